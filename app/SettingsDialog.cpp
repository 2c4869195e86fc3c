#include "app/SettingsDialog.h"

#include "app/Base.h"
#include "app/Config.h"
#include "app/Frame.h"
#include "launcher/CommandLine.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace
{
// Window ids of the two sources' pages.
constexpr int WolSourceId = 2000;
constexpr int GsaSourceId = 4000;

// The file picker's filter. On Windows the game is an .exe; elsewhere it is an
// .exe run through Wine, and the file system is case-sensitive, so both
// spellings are offered along with every file.
#ifdef __WINDOWS__
const char* const ExecutableWildcard = "*.exe";
#else
const char* const ExecutableWildcard = "Renegade executable (*.exe)|*.exe;*.EXE|All files (*)|*";
#endif
} // namespace

wxBEGIN_EVENT_TABLE(SV_Settings_Dialog, wxDialog)
    EVT_BUTTON(XRCID("ID_GENERAL_BUTTON_RENPATHSEL"), SV_Settings_Dialog::OnBrowse)
    EVT_BUTTON(XRCID("ID_SETTINGS_BUTTON_OK"), SV_Settings_Dialog::OnSave)
    EVT_TEXT_ENTER(XRCID("ID_WOL_TEXT_NICK"), SV_Settings_Dialog::OnSave)
    EVT_TEXT_ENTER(XRCID("ID_WOL_TEXT_PASSWORD"), SV_Settings_Dialog::OnSave)
    EVT_TEXT_ENTER(XRCID("ID_GSA_TEXT_NICK"), SV_Settings_Dialog::OnSave)
wxEND_EVENT_TABLE()

namespace
{
void CollectLeaves(wxWindow* parent, std::vector<wxWindow*>& leaves)
{
    for (wxWindow* child : parent->GetChildren())
    {
        if (child->IsTopLevel())
            continue;
        if (child->GetChildren().empty())
            leaves.push_back(child);
        else
            CollectLeaves(child, leaves);
    }
}

// Widens every control whose width in the layout is too small for its content
// in the current theme and font (the layout's pixel widths are fixed; a larger
// font or another toolkit would otherwise cut labels and spin buttons).
// Controls of one kind that the layout gives the same width keep sharing one
// width, so columns of labels stay aligned.
void GrowToContent(wxWindow* dialog)
{
    std::vector<wxWindow*> leaves;
    CollectLeaves(dialog, leaves);

    std::map<std::pair<wxString, int>, int> widths;
    for (wxWindow* control : leaves)
    {
        const int width = control->GetMinSize().x;
        if (width == wxDefaultCoord)
            continue;
        int& shared = widths[{control->GetClassInfo()->GetClassName(), width}];
        shared = std::max({shared, width, control->GetBestSize().x});
    }
    for (wxWindow* control : leaves)
    {
        const wxSize min = control->GetMinSize();
        if (min.x == wxDefaultCoord)
            continue;
        const int shared = widths[{control->GetClassInfo()->GetClassName(), min.x}];
        if (shared > min.x)
        {
            control->SetMinSize(wxSize(shared, min.y));
            control->InvalidateBestSize();
        }
    }
}
} // namespace

bool SV_Settings_Dialog::LoadLayout()
{
    if (!wxXmlResource::Get()->LoadDialog(this, nullptr, "ID_SETTINGS"))
        return false;
    GrowToContent(this);
    if (wxSizer* sizer = GetSizer())
    {
        // Never smaller than the layout's size, larger only when the content needs it.
        const wxSize layoutSize = GetSize();
        sizer->SetSizeHints(this);
        wxSize size = GetSize();
        size.IncTo(layoutSize);
        SetSize(size);
        Layout();
    }
    return true;
}

void SV_Settings_Dialog::InitControls()
{
    renegadePath = XRCCTRL(*this, "ID_GENERAL_TEXT_RENPATH", wxTextCtrl);
    renegadePathSelect = XRCCTRL(*this, "ID_GENERAL_BUTTON_RENPATHSEL", wxButton);
    autoCheckUpdate = XRCCTRL(*this, "ID_GENERAL_AUTOCHECKUPDATE", wxCheckBox);
    multiParameter = XRCCTRL(*this, "ID_GENERAL_PARAMMULTI", wxCheckBox);
    renegadeResurrection = XRCCTRL(*this, "ID_GENERAL_PARAMRR", wxCheckBox);
    wolEnable = XRCCTRL(*this, "ID_WOL_ENABLE", wxCheckBox);
    wolNick = XRCCTRL(*this, "ID_WOL_TEXT_NICK", wxTextCtrl);
    wolPassword = XRCCTRL(*this, "ID_WOL_TEXT_PASSWORD", wxTextCtrl);
    wolReconnectDelay = XRCCTRL(*this, "ID_WOL_RECONNECTDELAY", wxSpinCtrl);
    gsaEnable = XRCCTRL(*this, "ID_GSA_ENABLE", wxCheckBox);
    gsaNick = XRCCTRL(*this, "ID_GSA_TEXT_NICK", wxTextCtrl);
    gsaTimeout = XRCCTRL(*this, "ID_GSA_SPIN_QUERYTIMEOUT", wxSpinCtrl);

    // The box only means something when the client is installed for this
    // very game; otherwise it keeps (and later saves) its value untouched.
    if (!IsResurrectionInstalledFor(TheConfig->renegadePath))
        renegadeResurrection->Disable();

    autoCheckUpdate->SetValue(TheConfig->autoCheckUpdate);
    multiParameter->SetValue(TheConfig->multiParameter);
    renegadeResurrection->SetValue(TheConfig->renegadeResurrection);
    renegadePath->ChangeValue(TheConfig->renegadePath);

    wolEnable->SetValue(TheConfig->wolEnable);
    wolNick->ChangeValue(TheConfig->wolNick);
    wolPassword->ChangeValue(TheConfig->wolPassword);
    wolReconnectDelay->SetValue(static_cast<int>(TheConfig->wolReconnectDelay));

    gsaEnable->SetValue(TheConfig->gsaEnable);
    gsaNick->ChangeValue(TheConfig->gsaNick);
    gsaTimeout->SetValue(static_cast<int>(TheConfig->gsaTimeout));
}

void SV_Settings_Dialog::OnBrowse(wxCommandEvent&)
{
    const wxString path = wxFileSelector("Select Renegade executable", wxEmptyString, wxEmptyString,
                                         wxEmptyString, ExecutableWildcard, wxFD_OPEN, nullptr);
    if (!path.empty())
        renegadePath->ChangeValue(path);
}

void SV_Settings_Dialog::RejectField(wxTextCtrl* field, const wxString& message)
{
    wxMessageBox(message, "Error", wxOK | wxICON_ERROR, this);

    // The field may sit on a page that is not shown: bring its page forward
    // so the focus can land in it.
    wxWindow* page = field->GetParent();
    if (wxNotebook* notebook = wxDynamicCast(page ? page->GetParent() : nullptr, wxNotebook))
    {
        const int index = notebook->FindPage(page);
        if (index != wxNOT_FOUND && index != notebook->GetSelection())
            notebook->SetSelection(static_cast<size_t>(index));
    }
    field->SetFocus();
}

void SV_Settings_Dialog::OnSave(wxCommandEvent&)
{
    const wxString newWolNick = wolNick->GetValue();
    const wxString newWolPassword = wolPassword->GetValue();
    const wxString newGsaNick = gsaNick->GetValue();

    if (!newWolNick.empty() && newWolNick.length() < 3)
    {
        RejectField(wolNick, "Nickname length must be greater than or equal to 3.");
        return;
    }
    if (!newWolPassword.empty() && newWolPassword.length() != 8)
    {
        RejectField(wolPassword, "Password length must be equal to 8.");
        return;
    }
    if (!newGsaNick.empty() && newGsaNick.length() < 3)
    {
        RejectField(gsaNick, "Nickname length must be greater than or equal to 3.");
        return;
    }

    const bool gsaWasOn = TheConfig->gsaEnable;
    const bool gsaIsOn = gsaEnable->GetValue();
    const bool wolWasOn = TheConfig->wolEnable;
    const bool wolIsOn = wolEnable->GetValue();

    TheConfig->wolEnable = wolIsOn;
    TheConfig->wolNick = newWolNick;
    TheConfig->wolPassword = newWolPassword;
    TheConfig->wolReconnectDelay = static_cast<wxUint32>(wolReconnectDelay->GetValue());
    TheConfig->gsaEnable = gsaIsOn;
    TheConfig->gsaNick = newGsaNick;
    TheConfig->gsaTimeout = static_cast<wxUint32>(gsaTimeout->GetValue());
    TheConfig->renegadePath = renegadePath->GetValue();
    TheConfig->autoCheckUpdate = autoCheckUpdate->GetValue();
    TheConfig->multiParameter = multiParameter->GetValue();
    TheConfig->renegadeResurrection = renegadeResurrection->GetValue();

    TheConfig->Save();

    for (size_t i = 0; i < SourceList.size(); ++i)
    {
        SV_Base* source = SourceList[i];
        bool wasOn;
        bool isOn;
        switch (source->GetId())
        {
        case GsaSourceId:
            wasOn = gsaWasOn;
            isOn = gsaIsOn;
            break;
        case WolSourceId:
            wasOn = wolWasOn;
            isOn = wolIsOn;
            break;
        default:
            continue;
        }
        if (wasOn == isOn)
            continue;
        if (isOn)
        {
            source->Connect();
            source->Refresh();
        }
        else
        {
            source->Disconnect();
        }
    }

    Close();
}

void RunSettingsDialog()
{
    SV_Settings_Dialog* dialog = new SV_Settings_Dialog;
    if (!dialog->LoadLayout())
    {
        delete dialog;
        return;
    }
    dialog->InitControls();
    dialog->CentreOnScreen();
    dialog->ShowModal();
    dialog->Destroy();
}
