#pragma once

#include "wol/WolProtocol.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include <memory>
#include <vector>

class SV_WOL;
class wxButton;
class wxListCtrl;
class wxListEvent;
class wxStaticText;

// Window ids of the server information window.
enum
{
    ID_WOLINFO_NOD_LIST = 3000,
    ID_WOLINFO_GDI_LIST = 3001,
    ID_WOLINFO_BACK = 3002,
    ID_WOLINFO_CONNECT = 3003,
    ID_WOLINFO_COUNTDOWN = 3004,
};

// The window that is open while a WOL game is joined: the host's answers (time
// left, team scores, players of both teams) and the ways out, Back (leave the
// game channel) and Connect (start the game). It keeps its own copy of the
// game; the page's `serverInfo` points here while it exists.
class SV_WolServerInfo : public wxDialog
{
public:
    SV_WolServerInfo(SV_WOL* panel, const SV_WolGame& game);
    ~SV_WolServerInfo() override;

    void SetTimeLeft(double seconds);
    void SetTeamScore(int team, int score);
    // Takes ownership of the player.
    void AddPlayer(SV_WolPlayer* player);
    void SetGamePort(uint16_t port);
    // Stops the countdown, detaches from the page (which forgets the window at
    // once) and destroys the window.
    void Dismiss();

    const SV_WolGame& Game() const { return game; }
    double TimeLeft() const { return timeLeft; }
    wxListCtrl* TeamList(int team) const { return team == 0 ? nodList : gdiList; }
    wxStaticText* TimeLabel() const { return timeLabel; }
    wxStaticText* CountLabel(int team) const { return team == 0 ? nodCount : gdiCount; }
    wxStaticText* ScoreLabel(int team) const { return team == 0 ? nodScore : gdiScore; }
    wxButton* ConnectButton() const { return connectButton; }
    bool CountdownRunning() const { return countdown.IsRunning(); }

private:
    void OnBack(wxCommandEvent& event);
    void OnConnect(wxCommandEvent& event);
    void OnPlayerColumnClick(wxListEvent& event);
    void OnPlayerColumnDrag(wxListEvent& event);
    void OnCountdown(wxTimerEvent& event);
    void ShowTimeLeft();
    void InsertPlayerRow(const SV_WolPlayer& player);

    SV_WOL* panel;
    SV_WolGame game;
    double timeLeft = 0;
    std::vector<std::unique_ptr<SV_WolPlayer>> players;
    int playerCount[2] = {0, 0};
    int sortColumn[2] = {0, 0};
    bool descending[2] = {false, false};

    wxStaticText* timeLabel = nullptr;
    wxListCtrl* nodList = nullptr;
    wxListCtrl* gdiList = nullptr;
    wxStaticText* nodCount = nullptr;
    wxStaticText* gdiCount = nullptr;
    wxStaticText* nodScore = nullptr;
    wxStaticText* gdiScore = nullptr;
    wxButton* connectButton = nullptr;
    wxTimer countdown;

    wxDECLARE_EVENT_TABLE();
};
