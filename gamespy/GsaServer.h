#pragma once

#include <wx/string.h>

#include <atomic>
#include <climits>
#include <vector>

// One player of a GameSpy status reply.
struct SV_GsaPlayer
{
    wxInt32 number = 0;
    wxString name;
    wxString side;
    wxInt32 kills = -1;
    wxInt32 deaths = -1;
    wxInt32 score = INT_MIN;
    wxInt32 ping = -1;
    wxString time;
};

// A key/value pair of a status reply that is not a player key.
struct SV_GsaOption
{
    wxString key;   // lower case as parsed
    wxString value; // as received
};

// A known GameSpy server of the current refresh. The query worker reads the
// address, query port and queried flag and writes the send timer and the
// queried flag; everything else belongs to the GUI thread.
struct SV_GsaServer
{
    SV_GsaServer();

    wxInt32 index = 0;
    wxString address;
    wxUint16 queryPort = 0;
    wxUint32 gamePort = 0;
    wxString hostName;
    wxUint32 numPlayers = 0;
    wxUint32 maxPlayers = 0;
    wxString map;
    bool passworded = false;
    wxUint32 ping = 0;
    bool favourite = false;
    bool shown = false;
    bool refreshPending = false;
    std::atomic<bool> queried{false};
    std::vector<SV_GsaPlayer> playerList;
    std::vector<SV_GsaOption> optionList;

    // The send timer: restarted at each send; SendTimerMs() is the time since.
    void RestartSendTimer();
    wxUint32 SendTimerMs() const;

    SV_GsaServer(const SV_GsaServer&) = delete;
    SV_GsaServer& operator=(const SV_GsaServer&) = delete;

private:
    std::atomic<long long> sendStartMs{0};
};
