#pragma once

#include "app/FunctionTimer.h"

#include <wx/frame.h>

class wxNotebook;
class wxBookCtrlEvent;
class SV_WOL;
class SV_GSA;
class SV_Base;
class SV_Config;
class SV_RenegadeApp;

// Window ids of the main window.
enum
{
    ID_NOTEBOOK = 1000,
    ID_MENU_EXIT = 1001,
    ID_MENU_ABOUT = 1002,
    ID_MENU_SETTINGS = 1003,
    ID_MENU_COLUMNS = 1004,
    ID_MENU_UPDATE = 1005,
};

// The main window: the notebook with the WOL and GSA pages, the menus and the
// status line. It owns TheConfig.
class SV_Frame : public wxFrame
{
public:
    SV_Frame();
    ~SV_Frame() override;

    // The source whose page is selected, or null.
    SV_Base* FindSelectedSource();
    // Opens the settings dialog modally.
    void ShowSettingsDialog();
    // The update check; runs on the GUI thread.
    void CheckForUpdates();
    // Shows a text in the status line. Writes come at most every
    // StatusLineInterval milliseconds; a later text replaces a waiting one, so
    // the line always ends up showing the last text.
    void SetStatusLine(const wxString& text);
    static const int StatusLineInterval = 500;

    wxNotebook* notebook = nullptr;
    SV_WOL* wolPage = nullptr;
    SV_GSA* gsaPage = nullptr;
    bool silentUpdateCheck = false;
    wxString updateFile;
    wxUint32 updateSize = 0;

private:
    void OnMenuExit(wxCommandEvent& event);
    void OnMenuAbout(wxCommandEvent& event);
    void OnMenuSettings(wxCommandEvent& event);
    void OnMenuCheckUpdates(wxCommandEvent& event);
    void OnPageChanged(wxBookCtrlEvent& event);
    void OnMenuColumns(wxCommandEvent& event);
    void WriteStatusLine();

    // Writing the status bar repaints the window at once, which costs far
    // more than a status change during a refresh of thousands of servers.
    SV_FunctionTimer statusTimer{[this] { WriteStatusLine(); }};
    wxString pendingStatus;
    wxLongLong lastStatusWrite = 0;

    wxDECLARE_EVENT_TABLE();
};

// Process-wide pointers of the GUI thread.
extern SV_Frame* TheFrame;
extern SV_Config* TheConfig;
extern SV_RenegadeApp* RunningGame;

// True when the window position (x, y) from the settings means "centre".
bool ShouldCentreWindow(int x, int y);

// The About box's description text for a build made on date/time (the
// compiler's __DATE__ and __TIME__ forms).
wxString AboutDescription(const char* buildDate, const char* buildTime);
