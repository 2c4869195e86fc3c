#pragma once

#include <wx/app.h>

// The application object. Its OnInit builds the main window; tests derive from
// it and call InitToolkit() alone.
class SV_App : public wxApp
{
public:
    bool OnInit() override;
    int OnExit() override;

    // The start-up steps before the main window: XRC handlers and document,
    // application name, socket layer.
    void InitToolkit();

protected:
    void OnKeyDown(wxKeyEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// Deletes a left-over old updater file from the working folder; failures are silent.
void DeleteOldUpdater();
