/*
 * Starts the game and tracks its process. LaunchGame builds the final command line and creates an
 * SV_RenegadeApp, whose constructor tells every source the game started, and hands it to
 * wxExecute. When the process ends, OnTerminate tells the sources and deletes the object.
 * RunningGame holds the one running game, so further launches are refused until OnTerminate clears
 * it.
 */
#include "launcher/Launcher.h"

#include "app/Base.h"
#include "app/Config.h"
#include "app/Frame.h"
#include "launcher/CommandLine.h"

#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

namespace
{
const int ID_GAME_PROCESS = 10000;

void TellSourcesGameExited()
{
    for (SV_Base* source : SourceList)
        source->OnGameExited();
}

// Whether the first word of a command line names a program that can be run.
bool ProgramExists(const wxString& commandLine)
{
#ifdef __WINDOWS__
    wxUnusedVar(commandLine);
    return true; // wxExecute reports a missing program at once on Windows
#else
    // After PlatformCommandLine the first word may be wine, and then wine is the program looked
    // up. A word with a slash is checked as a path; otherwise each non-empty PATH entry is tried.
    const wxArrayString args = wxCmdLineParser::ConvertStringToArgs(commandLine, wxCMD_LINE_SPLIT_UNIX);
    if (args.empty())
        return false;
    const wxString& program = args[0];
    if (program.Contains("/"))
        return wxFileName::IsFileExecutable(program);
    wxString path;
    if (!wxGetEnv("PATH", &path))
        return false;
    for (const wxString& dir : wxSplit(path, ':'))
        if (!dir.empty() && wxFileName::IsFileExecutable(dir + "/" + program))
            return true;
    return false;
#endif
}
} // namespace

SV_RenegadeApp::SV_RenegadeApp()
    : wxProcess(nullptr, ID_GAME_PROCESS)
{
    for (SV_Base* source : SourceList)
        source->OnGameStarted();
}

void SV_RenegadeApp::OnTerminate(int, int)
{
    TellSourcesGameExited();
    RunningGame = nullptr;
    delete this;
}

bool LaunchGame(wxString commandLine)
{
    commandLine = AddLaunchExtras(commandLine, TheConfig->multiParameter,
                                  IsResurrectionInstalledFor(TheConfig->renegadePath),
                                  TheConfig->renegadeResurrection);
    if (RunningGame)
        return false;

    // The object is created, and the sources told, before wxExecute so that it can receive the
    // termination. A failed start below undoes both.
    SV_RenegadeApp* game = new SV_RenegadeApp;
    RunningGame = game;

    const wxString toRun = PlatformCommandLine(commandLine);
    if (!ProgramExists(toRun) || wxExecute(toRun, wxEXEC_ASYNC, game) == 0)
    {
        // Nothing was started, so no end of the game will be reported: undo the start.
        TellSourcesGameExited();
        RunningGame = nullptr;
        delete game;
        wxMessageBox("The game could not be started. Check the Renegade executable in Options -> Settings.",
                     "Error", wxOK | wxICON_ERROR, TheFrame);
        return false;
    }
    return true;
}
