#pragma once

#include <wx/dialog.h>

class wxButton;
class wxCheckBox;
class wxCommandEvent;
class wxSpinCtrl;
class wxTextCtrl;

// The settings dialog: the XRC layout ID_SETTINGS. Every value lives in the
// controls until Save copies them into TheConfig, writes the file and switches
// the sources whose Enable box changed.
class SV_Settings_Dialog : public wxDialog
{
public:
    // Creates the dialog object without a window; LoadLayout makes the window.
    SV_Settings_Dialog() = default;

    // Loads ID_SETTINGS from the XRC resource into this dialog (no parent).
    bool LoadLayout();
    // Looks up the controls, enables the Resurrection box only when the client
    // is installed for the configured game, and fills every control from TheConfig.
    void InitControls();

    void OnBrowse(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);

    // The controls, in the order of the layout's pages.
    wxTextCtrl* renegadePath = nullptr;
    wxButton* renegadePathSelect = nullptr;
    wxCheckBox* autoCheckUpdate = nullptr;
    wxCheckBox* multiParameter = nullptr;
    wxCheckBox* renegadeResurrection = nullptr;
    wxCheckBox* wolEnable = nullptr;
    wxTextCtrl* wolNick = nullptr;
    wxTextCtrl* wolPassword = nullptr;
    wxSpinCtrl* wolReconnectDelay = nullptr;
    wxCheckBox* gsaEnable = nullptr;
    wxTextCtrl* gsaNick = nullptr;
    wxSpinCtrl* gsaTimeout = nullptr;

private:
    // Shows the validation message and puts the focus into the field.
    void RejectField(wxTextCtrl* field, const wxString& message);

    wxDECLARE_EVENT_TABLE();
};

// Shows the settings dialog modally (created, run and destroyed here).
void RunSettingsDialog();
