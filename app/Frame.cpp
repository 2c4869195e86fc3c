/*
 * Holds the main window, which sets the process-wide pointers, loads the settings, builds the WOL
 * and GSA pages and the menus, and places itself. Closing it reverses this: the pages are deleted
 * first, then TheConfig. Status texts pass through SetStatusLine, which keeps the latest text in
 * pendingStatus and writes it either at once or from a one-shot timer, so the bar is repainted at
 * most every StatusLineInterval milliseconds.
 */
#include "app/Frame.h"

#include "app/Base.h"
#include "app/Config.h"
#include "app/Icons.h"
#include "app/SettingsDialog.h"
#include "app/Version.h"
#include "gamespy/GSA.h"
#include "platform/ExeNames.h"
#include "wol/WOL.h"

#include <wx/aboutdlg.h>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>

#include <climits>

SV_Frame* TheFrame = nullptr;
SV_Config* TheConfig = nullptr;
SV_RenegadeApp* RunningGame = nullptr;

wxBEGIN_EVENT_TABLE(SV_Frame, wxFrame)
    EVT_MENU(ID_MENU_EXIT, SV_Frame::OnMenuExit)
    EVT_MENU(ID_MENU_ABOUT, SV_Frame::OnMenuAbout)
    EVT_MENU(ID_MENU_SETTINGS, SV_Frame::OnMenuSettings)
    EVT_MENU(ID_MENU_UPDATE, SV_Frame::OnMenuCheckUpdates)
    EVT_NOTEBOOK_PAGE_CHANGED(ID_NOTEBOOK, SV_Frame::OnPageChanged)
    EVT_MENU(ID_MENU_COLUMNS, SV_Frame::OnMenuColumns)
wxEND_EVENT_TABLE()

bool ShouldCentreWindow(int x, int y)
{
    // The defaults of INT_MIN give true through x < 0; a saved (100, 50) gives false and the
    // window moves there.
    return x == INT_MAX || y == INT_MAX || x < 0 || y < 0;
}

wxString AboutDescription(const char* buildDate, const char* buildTime)
{
    return wxString::Format("Sorvane is a utility to list Renegade servers from WOL and GameSpy\n"
                            "and let you connect to selected server with direct-connect.\n\n"
                            "Sorvane v%d.%d.%d is built on %s %s",
                            ProgramVersion.major, ProgramVersion.minor, ProgramVersion.patch,
                            buildDate, buildTime);
}

SV_Frame::SV_Frame()
    : wxFrame(nullptr, wxID_ANY, "Sorvane v" + ProgramVersionText(), wxPoint(0, 0), wxSize(700, 475),
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX, "frame")
{
    TheFrame = this;

    // TheConfig is loaded before the pages are built and before autoCheckUpdate and the window
    // position are read further down.
    TheConfig = new SV_Config;
    TheConfig->Load();

    SetIcons(LoadProgramIcons());

    RunningGame = nullptr;
    silentUpdateCheck = false;
    updateSize = 0;

    CreateStatusBar(1, wxSTB_DEFAULT_STYLE, 0, "status_line");
    SetStatusText("");

    notebook = new wxNotebook(this, ID_NOTEBOOK, wxPoint(0, 0), wxSize(700, 475), 0, "notebook");

    wolPage = new SV_WOL;
    gsaPage = new SV_GSA;

    notebook->AddPage(wolPage, "WOL", true);
    notebook->AddPage(gsaPage, "GSA", false);
    // Selecting the first page is a page change; make sure the status line
    // shows the WOL source's text whether or not the toolkit reported it.
    if (SV_Base* source = FindSelectedSource())
        SetStatusLine(source->statusText);

    wxMenu* fileMenu = new wxMenu;
    fileMenu->Append(ID_MENU_EXIT, "Exit", "");
    wxMenu* optionsMenu = new wxMenu;
    optionsMenu->Append(ID_MENU_SETTINGS, "&Settings", "");
    optionsMenu->Append(ID_MENU_COLUMNS, "&Columns editor", "");
    wxMenu* helpMenu = new wxMenu;
    helpMenu->Append(ID_MENU_UPDATE, "Check for &updates", "");
    helpMenu->AppendSeparator();
    helpMenu->Append(ID_MENU_ABOUT, "About", "");
    // The update item stays greyed out when the updater executable is not found.
    if (!wxFileName::FileExists(UpdaterExeName()))
        helpMenu->Enable(ID_MENU_UPDATE, false);
    wxMenuBar* menuBar = new wxMenuBar;
    menuBar->Append(fileMenu, "&File");
    menuBar->Append(optionsMenu, "&Options");
    menuBar->Append(helpMenu, "&Help");
    SetMenuBar(menuBar);

    // A start-up check is silent; CheckForUpdates clears the flag again, so it holds for this one
    // call only.
    if (TheConfig->autoCheckUpdate)
    {
        silentUpdateCheck = true;
        CheckForUpdates();
    }

    if (ShouldCentreWindow(TheConfig->windowX, TheConfig->windowY))
        Centre(wxBOTH);
    else
        Move(TheConfig->windowX, TheConfig->windowY);

    Show();
}

SV_Frame::~SV_Frame()
{
    statusTimer.Stop();
    SetStatusText("");

    // Pages go first, each releasing its own sockets, timers and windows.
    if (wolPage)
    {
        // RemovePage takes the page out of the notebook without destroying it, so the delete below
        // is its one destruction.
        notebook->RemovePage(notebook->FindPage(wolPage));
        delete wolPage;
        wolPage = nullptr;
    }
    if (gsaPage)
    {
        notebook->RemovePage(notebook->FindPage(gsaPage));
        delete gsaPage;
        gsaPage = nullptr;
    }

    // Writes the configuration file with this window's position.
    delete TheConfig;
    TheConfig = nullptr;
    TheFrame = nullptr;
}

SV_Base* SV_Frame::FindSelectedSource()
{
    if (!notebook)
        return nullptr;
    const int selection = notebook->GetSelection();
    if (selection == wxNOT_FOUND)
        return nullptr;
    wxWindow* page = notebook->GetPage(selection);
    if (!page)
        return nullptr;
    // Each step above returns null when there is no notebook, no selection or no page; the page's
    // window id is what picks the source.
    return FindSource(page->GetId());
}

void SV_Frame::ShowSettingsDialog()
{
    RunSettingsDialog();
}

void SV_Frame::CheckForUpdates()
{
    // The update check arrives with the updater; until then a silent check at
    // start-up does nothing and the menu says so plainly.
    const bool silent = silentUpdateCheck;
    // The flag is reset before anything else, so a later call from the menu is never silent.
    silentUpdateCheck = false;
    if (!silent)
        wxMessageBox("Checking for updates is not available in this build.", "Sorvane",
                     wxOK | wxICON_INFORMATION, this);
}

void SV_Frame::OnMenuExit(wxCommandEvent&)
{
    wxTheApp->ExitMainLoop();
}

void SV_Frame::OnMenuAbout(wxCommandEvent&)
{
    wxAboutDialogInfo info;
    info.SetName("Sorvane");
    info.SetVersion(ProgramVersionText());
    info.SetDescription(AboutDescription(__DATE__, __TIME__));
    wxAboutBox(info, this);
}

void SV_Frame::OnMenuSettings(wxCommandEvent&)
{
    ShowSettingsDialog();
}

void SV_Frame::OnMenuCheckUpdates(wxCommandEvent&)
{
    silentUpdateCheck = false;
    CheckForUpdates();
}

void SV_Frame::OnPageChanged(wxBookCtrlEvent& event)
{
    // Skip lets the notebook's own handling of the event go on.
    event.Skip();
    if (SV_Base* source = FindSelectedSource())
    {
        // A page change shows its source's text at once.
        statusTimer.Stop();
        pendingStatus = source->statusText;
        WriteStatusLine();
    }
}

void SV_Frame::SetStatusLine(const wxString& text)
{
    pendingStatus = text;
    // While the timer runs, the new text only replaces the waiting one; the timer will write
    // whichever text is last.
    if (statusTimer.IsRunning())
        return;
    const wxLongLong since = wxGetLocalTimeMillis() - lastStatusWrite;
    // With the last write at 1000 ms and a call at 1200 ms, since is 200, so the timer fires after
    // 300 ms. A negative since, as after the clock has been set back, writes at once.
    if (since >= StatusLineInterval || since < 0)
        WriteStatusLine();
    else
        statusTimer.StartOnce(static_cast<int>(StatusLineInterval - since.GetLo()));
}

void SV_Frame::WriteStatusLine()
{
    SetStatusText(pendingStatus);
    // The time of this write is the base for the interval check in SetStatusLine.
    lastStatusWrite = wxGetLocalTimeMillis();
}

void SV_Frame::OnMenuColumns(wxCommandEvent&)
{
    if (SV_Base* source = FindSelectedSource())
        source->EditColumns();
}
