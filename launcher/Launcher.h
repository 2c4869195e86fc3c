#pragma once

#include <wx/process.h>

// The running game's process. Creating it tells every source that the game
// starts; its end tells them that it ended, clears RunningGame and deletes it.
class SV_RenegadeApp : public wxProcess
{
public:
    SV_RenegadeApp();
    void OnTerminate(int pid, int status) override;
};

// The one way to start the game: adds the configured extras to the command
// line and starts it. Returns true when the game was started; false when a
// game is already running (nothing happens then) or when the program could
// not be started at all (the start is undone and the user is told).
bool LaunchGame(wxString commandLine);
