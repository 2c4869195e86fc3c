#pragma once

#include "app/Base.h"
#include "app/FunctionTimer.h"
#include "wol/WolProtocol.h"

#include <wx/panel.h>
#include <wx/timer.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

class SV_RecordListCtrl;
class SV_WolServerInfo;
class wxButton;
class wxListCtrl;
class wxListEvent;
class wxMenu;
class wxSocketClient;
class wxSocketEvent;
class wxStaticText;

// Window ids of the WOL page.
enum
{
    ID_WOL_PANEL = 2000,
    ID_WOL_SOCKET = 2001,
    ID_WOL_GAMELIST = 2002,
    ID_WOL_JOIN = 2003,
    ID_WOL_REFRESH = 2005,
    ID_WOL_CONNECT = 2006,
    ID_WOL_BUDDYLIST = 2007,
    ID_WOL_RECONNECT_TIMER = 2008,
    ID_WOL_MENU_JOIN = 2010,
    ID_WOL_MENU_FAVORITE = 2011,
    ID_WOL_MENU_REFRESH = 2012,
};

// The WOL source and its page: the connection to the chat server with its
// login, the game list announced by the server with favourites on top, the
// details of the selected game and the join handshake with a game's host.
class SV_WOL : public wxPanel, public SV_Base
{
public:
    SV_WOL();
    ~SV_WOL() override;

    const char* GetName() override { return "WOL"; }
    int GetId() override { return ID_WOL_PANEL; }
    void Connect() override;
    void Disconnect() override;
    void Refresh() override;
    void OnGameStarted() override;
    void OnGameExited() override;
    void EditColumns() override;

    // Writes the text (whole lines) to the chat server, when WOL is enabled.
    void SendText(const std::string& text);
    // Sends the login block; the connection is established.
    void SendLogin();
    // Handles every queued line in order.
    void ProcessLines();
    // Places the game's row at its sorted place (favourites first).
    void InsertGameRow(SV_WolGame* game);
    // Rebuilds the list's columns from the settings and inserts every game again.
    void RebuildGameList();
    // Starts joining the selected game.
    void JoinSelectedGame();
    // Starts the game of a finished join (the server information window's copy).
    void LaunchJoinedGame(const SV_WolGame& game);
    // The answer to a FINDUSEREX lookup: belongs to the oldest pending lookup.
    void HandleFindUserReply(const std::string& line);
    // A private message from a user.
    void DeliverPage(const std::string& sender, const std::string& text);
    // The context menu of a game (the caller owns it).
    wxMenu* BuildGameMenu(const SV_WolGame& game) const;

    // The game list's column names, indexed by column id.
    static const wxString ColumnNames[7];

    bool IsConnected() const { return connected; }
    bool ReconnectPending() const { return reconnectTimer.IsRunning(); }
    bool ReceivingList() const { return receivingList; }
    const wxString& Nickname() const { return nickname; }

    SV_RecordListCtrl* gameList = nullptr;
    wxButton* buddyListButton = nullptr;
    wxButton* connectButton = nullptr;
    wxStaticText* detailLabels[13] = {};
    std::vector<std::unique_ptr<SV_WolGame>> games;
    int favoritesShown = 0;
    int selectedGame = -1;
    SV_WolServerInfo* serverInfo = nullptr;
    std::deque<wxString> pendingLookups;

private:
    void OnSocketEvent(wxSocketEvent& event);
    void ReadInput();
    void OnConnectionLost();
    void OnConnectButton(wxCommandEvent& event);
    void OnReconnectTimer(wxTimerEvent& event);
    void OnColumnClick(wxListEvent& event);
    void OnColumnBeginDrag(wxListEvent& event);
    void OnColumnEndDrag(wxListEvent& event);
    void OnColumnRightClick(wxListEvent& event);
    void OnGameSelected(wxListEvent& event);
    void OnGameMenu(wxListEvent& event);
    void OnGameActivated(wxListEvent& event);
    void OnJoin(wxCommandEvent& event);
    void OnRefresh(wxCommandEvent& event);
    void OnToggleFavorite(wxCommandEvent& event);
    void OnBuddyListButton(wxCommandEvent& event);

    void HandleLine(const std::string& line);
    void HandleWelcome(const std::string& line);
    void HandleMotdLine(const std::string& line);
    void HandleGameLine(const std::string& line);
    void HandleGameOpt(const std::string& line);
    void HandleJoinRefused(const wxString& message);
    void ClearGames();
    void ReleaseSocket();
    void ReinsertAllRows();
    void ScheduleListSync();
    void SyncList();
    bool IsFavoriteChannel(const std::string& channel) const;
    SV_WolGame* SelectedGame() const;

    // Rows reach the screen at most every ListSyncInterval ms while a list
    // arrives, and at once after anything the user did.
    static const int ListSyncInterval = 500;
    SV_FunctionTimer listSyncTimer{[this] { SyncList(); }};

    wxString serverHost;
    unsigned short serverPort = 0;
    wxString resolvedAddress;
    wxSocketClient* socket = nullptr;
    bool connected = false;
    bool reconnectArmed = false;
    bool receivingList = false;
    SV_WolLineFramer framer;
    std::deque<std::string> lineQueue;
    wxString nickname;
    wxTimer reconnectTimer;
    std::unique_ptr<SV_WolGame> joinedGame;

    wxListCtrl* detailsBox = nullptr;

    wxDECLARE_EVENT_TABLE();
};
