/*
 * Runs the online game browser page: it keeps one socket to the configured server, logs in, and
 * fills a sortable list with the games the server reports. Socket events go through ReadInput,
 * which frames bytes into lines. Those lines wait in `lineQueue` until ProcessLines takes them and
 * HandleLine dispatches them by numeric code or command word. Games live in `games`, and list rows
 * refer to them by their index there. Joining a game opens an SV_WolServerInfo window that this
 * page feeds with host answers and from which the game is launched. A lost connection arms a
 * one-shot reconnect timer.
 */
#include "wol/WOL.h"

#include "app/Config.h"
#include "app/Frame.h"
#include "columns/ColumnsDialog.h"
#include "columns/ListColumns.h"
#include "launcher/CommandLine.h"
#include "launcher/Launcher.h"
#include "platform/Endpoint.h"
#include "wol/ServerInfo.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/socket.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>

#include <algorithm>

namespace
{
// Stands for a failed lookup. Once stored, Connect does not resolve again, since it only looks the
// host up while `resolvedAddress` is empty.
const wxString UnresolvedAddress = "255.255.255.255";
// At most this many bytes are read per input notification.
const size_t ReadLimit = 8191;
const char WelcomeText[] = "Welcome to XCC Online!";
// The length excludes the terminating NUL, so it matches the text at the end of a received line.
const size_t WelcomeLength = sizeof(WelcomeText) - 1;

void ShowError(const wxString& message)
{
    // A message box runs a nested event loop; see ProcessLines.
    wxMessageBox(message, "Error", wxOK | wxICON_ERROR | wxCENTRE, TheFrame);
}
} // namespace

const wxString SV_WOL::ColumnNames[7] = {"Favorite", "Dedicated", "Passworded", "Nick", "Game name", "Map", "Players"};

wxBEGIN_EVENT_TABLE(SV_WOL, wxPanel)
    EVT_SOCKET(ID_WOL_SOCKET, SV_WOL::OnSocketEvent)
    EVT_LIST_COL_CLICK(ID_WOL_GAMELIST, SV_WOL::OnColumnClick)
    EVT_LIST_ITEM_SELECTED(ID_WOL_GAMELIST, SV_WOL::OnGameSelected)
    EVT_LIST_ITEM_RIGHT_CLICK(ID_WOL_GAMELIST, SV_WOL::OnGameMenu)
    EVT_LIST_ITEM_ACTIVATED(ID_WOL_GAMELIST, SV_WOL::OnGameActivated)
    EVT_LIST_COL_BEGIN_DRAG(ID_WOL_GAMELIST, SV_WOL::OnColumnBeginDrag)
    EVT_LIST_COL_END_DRAG(ID_WOL_GAMELIST, SV_WOL::OnColumnEndDrag)
    EVT_LIST_COL_RIGHT_CLICK(ID_WOL_GAMELIST, SV_WOL::OnColumnRightClick)
    EVT_BUTTON(ID_WOL_JOIN, SV_WOL::OnJoin)
    EVT_MENU(ID_WOL_MENU_JOIN, SV_WOL::OnJoin)
    EVT_BUTTON(ID_WOL_REFRESH, SV_WOL::OnRefresh)
    EVT_MENU(ID_WOL_MENU_REFRESH, SV_WOL::OnRefresh)
    EVT_MENU(ID_WOL_MENU_FAVORITE, SV_WOL::OnToggleFavorite)
    EVT_BUTTON(ID_WOL_CONNECT, SV_WOL::OnConnectButton)
    EVT_BUTTON(ID_WOL_BUDDYLIST, SV_WOL::OnBuddyListButton)
    EVT_TIMER(ID_WOL_RECONNECT_TIMER, SV_WOL::OnReconnectTimer)
wxEND_EVENT_TABLE()

static SV_ListLayout WolLayout()
{
    // The layout is built fresh on each call from the config's current column order, visibility
    // and widths.
    return {TheConfig->wolColumnOrder, TheConfig->wolColumnShow, TheConfig->wolColumnWidth, SV_WOL::ColumnNames};
}

// ---------------------------------------------------------------------------
// Construction and destruction

SV_WOL::SV_WOL()
    : wxPanel(TheFrame->notebook, ID_WOL_PANEL, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
              "panel"),
      reconnectTimer(this, ID_WOL_RECONNECT_TIMER)
{
    gameList = new SV_RecordListCtrl(this, ID_WOL_GAMELIST, wxPoint(0, 0), wxSize(683, 250));
    // Rows hold record numbers into `games`. A number out of range gives empty text instead of
    // reading past the vector.
    gameList->cellText = [this](long record, int columnId) {
        if (record < 0 || static_cast<size_t>(record) >= games.size())
            return wxString();
        return WolCellText(*games[record], columnId);
    };

    detailsBox = new wxListCtrl(this, wxID_ANY, wxPoint(0, 250), wxSize(683, 100), wxLC_LIST | wxLC_SINGLE_SEL);
    detailsBox->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    // The 13 detail labels are laid out in four rows. The second label is 250 pixels wide, the
    // rest 150.
    static const wxPoint labelPositions[13] = {{10, 10}, {150, 10}, {10, 30},  {150, 30}, {290, 30},
                                               {430, 30}, {10, 50}, {150, 50}, {290, 50}, {430, 50},
                                               {10, 70},  {150, 70}, {290, 70}};
    for (int i = 0; i < 13; ++i)
        detailLabels[i] = new wxStaticText(detailsBox, wxID_ANY, wxString(), labelPositions[i],
                                           wxSize(i == 1 ? 250 : 150, 15));

    BuildListColumns(gameList, WolLayout());

    wxButton* join = new wxButton(this, ID_WOL_JOIN, "Join", wxPoint(0, 350), wxSize(75, 25));
    wxButton* refresh = new wxButton(this, ID_WOL_REFRESH, "Refresh", wxPoint(80, 350), wxSize(75, 25));
    // Wide enough for its longer label, which GTK's fonts do not fit into 100 pixels.
    connectButton = new wxButton(this, ID_WOL_CONNECT, "Disconnect WOL", wxPoint(240, 350), wxSize(100, 25));
    // The button is sized for its longer label before being given the shorter one, so it never
    // needs resizing when the label toggles.
    connectButton->SetSize(std::max(100, connectButton->GetBestSize().x), 25);
    connectButton->SetLabel("Connect WOL");
    buddyListButton = new wxButton(this, ID_WOL_BUDDYLIST, "Buddy list", wxPoint(160, 350), wxSize(75, 25));
    join->Disable();
    refresh->Disable();
    buddyListButton->Disable();
    joinButton = join;
    refreshButton = refresh;

    const SV_Endpoint server = WolServerEndpoint();
    serverHost = server.host;
    serverPort = server.port;

    // A three-character nickname is accepted by the settings but only connects
    // when the user asks for it.
    if (TheConfig->wolEnable && TheConfig->wolNick.length() >= 4 && TheConfig->wolPassword.length() == 8)
    {
        // An automatic connect needs a nickname of at least 4 characters and a password of exactly
        // 8.
        Connect();
    }
    else if (TheConfig->wolEnable)
    {
        SetStatus("WOL: Not connected");
    }
    else
    {
        connectButton->Disable();
        SetStatus("WOL: Disabled");
    }
}

SV_WOL::~SV_WOL()
{
    // Both timers stop before the games go, so neither fires on a half-destroyed page.
    reconnectTimer.Stop();
    listSyncTimer.Stop();
    ClearGames();
    // Dismiss clears `serverInfo` itself, so the window cannot call back into this page.
    if (serverInfo)
        serverInfo->Dismiss();
    ReleaseSocket();
}

// ---------------------------------------------------------------------------
// Connection and login

void SV_WOL::Connect()
{
    if (!TheConfig->wolEnable)
    {
        connectButton->Disable();
        return;
    }
    // The host is resolved once, on the first call; later calls reuse the stored address or
    // failure.
    if (resolvedAddress.empty())
    {
        wxIPV4address address;
        if (address.Hostname(serverHost) && address.IPAddress() != UnresolvedAddress)
            resolvedAddress = address.IPAddress();
        else
            resolvedAddress = UnresolvedAddress;
    }
    if (resolvedAddress == UnresolvedAddress)
    {
        SetStatus("WOL: Unable to resolve " + serverHost);
        return;
    }
    // A new attempt starts only when not logged in. When already connected, the call only
    // re-enables the button and shows the status.
    if (!connected)
    {
        SetStatus("WOL: Connecting...");
        connectButton->SetLabel("Disconnect WOL");
        // Arming means a failure of this attempt schedules one retry in OnConnectionLost.
        reconnectArmed = true;
        // A second press while an attempt is pending starts over: the pending
        // socket goes, so only one connection ever logs in.
        ReleaseSocket();
        // The framer and queue are reset so no partial line or unread line from an earlier socket
        // mixes with the new one.
        framer.Reset();
        lineQueue.clear();
        socket = new wxSocketClient(wxSOCKET_NOWAIT);
        socket->SetEventHandler(*this, ID_WOL_SOCKET);
        socket->SetNotify(wxSOCKET_INPUT_FLAG | wxSOCKET_CONNECTION_FLAG | wxSOCKET_LOST_FLAG);
        socket->Notify(true);
        wxIPV4address address;
        address.Hostname(resolvedAddress);
        address.Service(serverPort);
        // The connect does not block; its result comes back as a connection, input or lost socket
        // event.
        socket->Connect(address, false);
        receivingList = false;
    }
    connectButton->Enable();
    SetStatus(wxString::Format("WOL: Resolved %s to %s", serverHost, resolvedAddress));
}

void SV_WOL::ReleaseSocket()
{
    if (!socket)
        return;
    // Notifications are turned off before Destroy so no event arrives for the old socket.
    socket->Notify(false);
    socket->Destroy();
    socket = nullptr;
}

void SV_WOL::SendText(const std::string& text)
{
    // Nothing is sent while WOL is disabled, without a socket, or for empty text.
    if (!TheConfig->wolEnable || !socket || text.empty())
        return;
    socket->Write(text.data(), static_cast<wxUint32>(text.size()));
}

void SV_WOL::SendLogin()
{
    // The flag is set before sending, so the second of a connection and an input notification does
    // not log in twice.
    connected = true;
    SendText(WolLoginBlock(WolWireText(TheConfig->wolNick), WolWireText(TheConfig->wolPassword)));
    // The server's reply to the login is treated as list data, so the Refresh menu item stays
    // disabled until the list ends.
    receivingList = true;
    SetStatus("WOL: Connected. Sending login information...");
}

void SV_WOL::OnSocketEvent(wxSocketEvent& event)
{
    // Events from a socket that was already released are ignored by comparing them with the
    // current one.
    if (!socket || event.GetSocket() != socket)
        return;
    switch (event.GetSocketEvent())
    {
    case wxSOCKET_CONNECTION:
        if (!connected)
            SendLogin();
        break;
    case wxSOCKET_INPUT:
        // The server may speak before the connection is reported: the
        // connection is established by whichever notification comes first.
        if (!connected)
            SendLogin();
        ReadInput();
        break;
    case wxSOCKET_LOST:
        OnConnectionLost();
        break;
    default:
        break;
    }
}

void SV_WOL::ReadInput()
{
    if (!socket)
        return;
    char buffer[ReadLimit];
    socket->Read(buffer, sizeof(buffer));
    const size_t count = socket->LastReadCount();
    if (count == 0)
        return;
    std::vector<std::string> lines;
    // The framer returns only complete lines and keeps any unfinished tail for the next read.
    framer.Feed(buffer, count, lines);
    for (std::string& line : lines)
        lineQueue.push_back(std::move(line));
    ProcessLines();
}

void SV_WOL::OnConnectionLost()
{
    // Rows go at once, while `games` keeps its records until the next list or refresh clears them.
    gameList->ClearRows();
    refreshButton->Disable();
    joinButton->Disable();
    Disconnect();
    // A connect attempt that failed has no connection to close, but its
    // socket is dead all the same.
    ReleaseSocket();
    if (reconnectArmed)
    {
        // The delay is capped at 86400 seconds. For example, 30 becomes 30000 ms, and the cap
        // gives 86,400,000 ms, which still fits an int.
        reconnectTimer.StartOnce(static_cast<int>(std::min<wxUint32>(TheConfig->wolReconnectDelay, 86400) * 1000));
        // Disarming allows one retry per arm; OnReconnectTimer arms again for the next attempt.
        reconnectArmed = false;
    }
}

void SV_WOL::Disconnect()
{
    if (connected)
    {
        // The quit line goes out before the socket is released.
        SendText(WolQuitLine);
        ReleaseSocket();
        gameList->ClearRows();
        joinButton->Disable();
        refreshButton->Disable();
        buddyListButton->Disable();
        connected = false;
        connectButton->SetLabel("Connect WOL");
        SetStatus("WOL: Not connected.");
    }
    else if (!TheConfig->wolEnable)
    {
        // Switched off while an attempt was pending: it must not log in later.
        ReleaseSocket();
    }
    // Connect stays available while WOL is enabled, even when nothing was open to close.
    if (TheConfig->wolEnable)
    {
        connectButton->Enable();
    }
    else
    {
        SetStatus("WOL: Disabled");
        connectButton->Disable();
    }
}

void SV_WOL::OnReconnectTimer(wxTimerEvent&)
{
    // Re-armed so a failure of this attempt schedules a further retry.
    reconnectArmed = true;
    Connect();
}

void SV_WOL::OnConnectButton(wxCommandEvent&)
{
    // While a retry is waiting, the button cancels it instead of connecting.
    if (reconnectTimer.IsRunning())
    {
        connectButton->SetLabel("Connect WOL");
        SetStatus("WOL: Disconnected.");
        reconnectArmed = false;
        reconnectTimer.Stop();
    }
    else if (connected)
    {
        Disconnect();
    }
    else
    {
        Connect();
    }
}

// ---------------------------------------------------------------------------
// Received lines

void SV_WOL::ProcessLines()
{
    // A message box shown for a line runs a nested event loop in which more
    // input can arrive; lines are therefore taken one at a time from the
    // front of the queue, so nested and outer calls share it safely.
    while (!lineQueue.empty())
    {
        std::string line = std::move(lineQueue.front());
        lineQueue.pop_front();
        HandleLine(line);
    }
}

void SV_WOL::HandleLine(const std::string& line)
{
    if (line.empty())
        return;
    // 321 starts a game list, 326 carries one game, 323 ends the list, and 471 and 475 refuse a
    // join. Lines without a known code are checked for a command word.
    switch (WolLineCode(line))
    {
    case 321:
        ClearGames();
        gameList->ClearRows();
        receivingList = true;
        favoritesShown = 0;
        break;
    case 326:
        // Game lines that arrive outside a list are ignored.
        if (receivingList)
            HandleGameLine(line);
        break;
    case 323:
        receivingList = false;
        refreshButton->Enable();
        // The list is shown in full at its end instead of waiting for the deferred sync.
        SyncList();
        break;
    case 372:
        HandleMotdLine(line);
        break;
    case 375:
        HandleWelcome(line);
        break;
    case 398:
        HandleFindUserReply(line);
        break;
    case 471:
        HandleJoinRefused("Game is full.");
        break;
    case 475:
        HandleJoinRefused("Incorrect password.");
        break;
    default:
    {
        // The third space-separated field of the line holds the command word.
        const std::string command = WolField(line, 2);
        if (command == "PAGE")
        {
            std::string sender, text;
            ParsePage(line, sender, text);
            DeliverPage(sender, text);
        }
        else if (command == "GAMEOPT")
        {
            HandleGameOpt(line);
        }
        break;
    }
    }
}

void SV_WOL::HandleWelcome(const std::string& line)
{
    // The nickname is taken from the config only when the line ends with the welcome text. The
    // buttons are enabled in either case.
    if (line.size() >= WelcomeLength && line.compare(line.size() - WelcomeLength, WelcomeLength, WelcomeText) == 0)
    {
        nickname = TheConfig->wolNick;
        SetStatus(wxString::Format("WOL: Connected as %s.", nickname));
    }
    connectButton->Enable();
    buddyListButton->Enable();
}

void SV_WOL::HandleMotdLine(const std::string& line)
{
    wxString message;
    if (line.find("Error: invalid password") != std::string::npos)
        message = "Your WOL password is incorrect.";
    else if (line.find("(Password needed for that nickname.)") != std::string::npos)
        message = "Reconnection too fast. Please try again later.";
    else
        return;
    // Disarmed before the box: the server may close the connection while it
    // is open, and a refused login must not come back by itself.
    reconnectArmed = false;
    // The box blocks while nested input is handled; the connection is closed afterwards.
    ShowError(message);
    Disconnect();
}

void SV_WOL::HandleGameLine(const std::string& line)
{
    auto game = std::make_unique<SV_WolGame>();
    // Lines that cannot be decoded are dropped without a row.
    if (!DecodeGameLine(line, *game))
        return;
    game->favourite = IsFavoriteChannel(game->channel);
    // The index is the game's position in `games`, which is the record number its row refers to.
    game->index = static_cast<int32_t>(games.size());
    SV_WolGame* added = game.get();
    games.push_back(std::move(game));
    InsertGameRow(added);
}

void SV_WOL::HandleGameOpt(const std::string& line)
{
    const SV_WolGameOpt option = ParseGameOpt(line);
    switch (option.kind)
    {
    case SV_WolGameOpt::GameInfo:
        if (serverInfo)
            serverInfo->SetTimeLeft(option.timeLeft);
        break;
    case SV_WolGameOpt::TeamInfo:
        if (serverInfo)
            serverInfo->SetTeamScore(option.team, option.score);
        break;
    case SV_WolGameOpt::PlayerInfo:
        // Players with team -1 are not passed on.
        if (serverInfo && option.player.team != -1)
            serverInfo->AddPlayer(new SV_WolPlayer(option.player));
        break;
    case SV_WolGameOpt::Other:
        break;
    }
    // A port reply sets the port on the selected game and on the server window's copy, then leaves
    // the game channel.
    if (option.hasPort)
    {
        SV_WolGame* game = SelectedGame();
        if (!game)
            return;
        game->port = option.port;
        if (serverInfo)
            serverInfo->SetGamePort(option.port);
        SendText(WolPartLine(game->channel));
    }
}

void SV_WOL::HandleJoinRefused(const wxString& message)
{
    // A refused join closes the server window before the box shows why.
    if (serverInfo)
        serverInfo->Dismiss();
    ShowError(message);
}

void SV_WOL::HandleFindUserReply(const std::string&)
{
    // The buddy list reads the status; the reply always answers the oldest lookup.
    if (!pendingLookups.empty())
        pendingLookups.pop_front();
}

void SV_WOL::DeliverPage(const std::string&, const std::string&)
{
    // Conversations are shown by the page window, which this page does not have yet.
}

// ---------------------------------------------------------------------------
// The game list

void SV_WOL::ClearGames()
{
    // Row record numbers into `games` become invalid here, so callers also clear the list's rows.
    games.clear();
    selectedGame = -1;
    joinedGame.reset();
}

bool SV_WOL::IsFavoriteChannel(const std::string& channel) const
{
    // Favorites are matched case-sensitively against the decoded channel name.
    return TheConfig->wolFavorites.Index(DecodeWireText(channel), true) != wxNOT_FOUND;
}

SV_WolGame* SV_WOL::SelectedGame() const
{
    if (selectedGame < 0 || static_cast<size_t>(selectedGame) >= games.size())
        return nullptr;
    return games[selectedGame].get();
}

void SV_WOL::InsertGameRow(SV_WolGame* game)
{
    // Favorites are counted before placing, so the count already includes this game when
    // SortedRowPlace is asked.
    if (game->favourite)
        ++favoritesShown;
    // The configured sort position is turned into the id of the column shown there.
    const int keyColumn = ColumnIdAtPosition(TheConfig->wolColumnOrder, TheConfig->wolColumnShow,
                                             TheConfig->wolSortColumn);
    const bool reverse = TheConfig->wolSortReverse;
    auto rowGame = [this](long row) -> const SV_WolGame& { return *games[gameList->RowRecord(row)]; };
    const long place = SortedRowPlace(
        gameList->RowCount(), favoritesShown, game->favourite,
        [&](long row) { return rowGame(row).favourite; },
        [&](long row) {
            // The "goes before" test follows the configured direction: ascending places the game
            // before the first row it compares less than.
            const int difference = CompareGames(*game, rowGame(row), keyColumn);
            return reverse ? difference > 0 : difference < 0;
        });
    if (gameList->columnIds.empty())
        return;
    gameList->InsertRow(place, game->index);
    // Showing the new row is deferred and batched, so a long list does not redraw for each game.
    ScheduleListSync();
}

void SV_WOL::ScheduleListSync()
{
    // An already running timer is left alone, so many inserts share one sync.
    if (!listSyncTimer.IsRunning())
        listSyncTimer.StartOnce(ListSyncInterval);
}

void SV_WOL::SyncList()
{
    listSyncTimer.Stop();
    gameList->Sync();
}

void SV_WOL::ReinsertAllRows()
{
    gameList->ClearRows();
    favoritesShown = 0;
    for (const auto& game : games)
        InsertGameRow(game.get());
    // The list shows in one sync after every game has been placed again.
    SyncList();
}

void SV_WOL::RebuildGameList()
{
    BuildListColumns(gameList, WolLayout());
    ReinsertAllRows();
}

void SV_WOL::OnColumnClick(wxListEvent& event)
{
    // The list is rebuilt only when the click changed the stored sort.
    if (ApplySortHeaderClick(gameList, WolLayout(), TheConfig->wolSortColumn, TheConfig->wolSortReverse,
                             event.GetColumn()))
        ReinsertAllRows();
}

void SV_WOL::OnColumnBeginDrag(wxListEvent& event)
{
    VetoIndexColumnDrag(gameList, event);
}

void SV_WOL::OnColumnEndDrag(wxListEvent& event)
{
    StoreDraggedWidth(gameList, WolLayout(), event);
    // Skip lets the list finish its own column resize after the width is stored.
    event.Skip();
}

void SV_WOL::OnColumnRightClick(wxListEvent&)
{
    EditColumns();
}

void SV_WOL::EditColumns()
{
    EditWolColumns(this);
}

void SV_WOL::OnGameSelected(wxListEvent& event)
{
    // Selections are ignored while the list moves its selection itself, for no item, or while a
    // server window is open, so the selected game stays the joined one.
    if (gameList->MovingSelection() || event.GetIndex() == -1 || serverInfo)
        return;
    const long record = gameList->ShownRecord(event.GetIndex());
    if (record < 0 || static_cast<size_t>(record) >= games.size())
        return;
    // Join is offered only while no game is running.
    if (!RunningGame)
        joinButton->Enable();
    selectedGame = static_cast<int>(record);
    const std::array<wxString, 13> texts = WolDetailTexts(*games[record]);
    for (int i = 0; i < 13; ++i)
        detailLabels[i]->SetLabel(texts[i]);
}

wxMenu* SV_WOL::BuildGameMenu(const SV_WolGame& game) const
{
    wxMenu* menu = new wxMenu;
    menu->Append(ID_WOL_MENU_JOIN, "Join");
    // Join is disabled while a server window is open or a game runs. Refresh is disabled while a
    // list is still arriving.
    menu->Enable(ID_WOL_MENU_JOIN, !serverInfo && !RunningGame);
    menu->Append(ID_WOL_MENU_FAVORITE, IsFavoriteChannel(game.channel) ? "Remove favorite" : "Add to favorite");
    menu->AppendSeparator();
    menu->Append(ID_WOL_MENU_REFRESH, "Refresh list");
    menu->Enable(ID_WOL_MENU_REFRESH, !receivingList);
    return menu;
}

void SV_WOL::OnGameMenu(wxListEvent& event)
{
    if (event.GetIndex() == -1)
        return;
    // The menu uses the game set by the last selection event.
    SV_WolGame* game = SelectedGame();
    if (!game)
        return;
    // The popup is modal, so the menu is freed when PopupMenu returns.
    std::unique_ptr<wxMenu> menu(BuildGameMenu(*game));
    PopupMenu(menu.get());
}

void SV_WOL::OnToggleFavorite(wxCommandEvent&)
{
    SV_WolGame* game = SelectedGame();
    if (!game)
        return;
    const wxString channel = DecodeWireText(game->channel);
    const int existing = TheConfig->wolFavorites.Index(channel, true);
    if (existing != wxNOT_FOUND)
        TheConfig->wolFavorites.RemoveAt(existing);
    else
        TheConfig->wolFavorites.Add(channel);

    // Only the config and this game's flag change; other games from the same channel keep theirs.
    game->favourite = !game->favourite;
    // The row is removed and inserted again, so it moves between the favorite and other groups.
    gameList->DeleteRow(gameList->FindRecordRow(game->index));
    // The count drops only when leaving favorites, because InsertGameRow counts a favorite when it
    // is added.
    if (!game->favourite)
        --favoritesShown;
    InsertGameRow(game);
    SyncList();
}

void SV_WOL::OnRefresh(wxCommandEvent&)
{
    Refresh();
}

void SV_WOL::Refresh()
{
    // Refresh is refused without a socket, while a list is arriving (the button is off), or while
    // a server window is open.
    if (!socket || !refreshButton->IsEnabled() || serverInfo)
        return;
    ClearGames();
    gameList->ClearRows();
    refreshButton->Disable();
    joinButton->Disable();
    for (wxStaticText* label : detailLabels)
        label->SetLabel(wxString());
    // The server answers with a new list starting with code 321.
    SendText(WolListLine);
}

// ---------------------------------------------------------------------------
// Joining

void SV_WOL::OnGameActivated(wxListEvent&)
{
    // A double-click joins as if Join were pressed.
    wxCommandEvent event;
    OnJoin(event);
}

void SV_WOL::OnJoin(wxCommandEvent&)
{
    if (selectedGame == -1)
        return;
    joinButton->Disable();
    JoinSelectedGame();
}

void SV_WOL::JoinSelectedGame()
{
    SV_WolGame* game = SelectedGame();
    if (!game || RunningGame)
        return;
    const wxString channel = DecodeWireText(game->channel);
    // A game is full when its player count equals its maximum.
    if (game->players == static_cast<int32_t>(game->maxPlayers))
    {
        wxMessageBox(wxString::Format("Server \"%s\" is full.", channel), "Game is full",
                     wxOK | wxICON_ERROR | wxCENTRE, TheFrame);
        return;
    }
    if (game->passworded)
    {
        // Typed hidden, like every password field.
        wxPasswordEntryDialog dialog(this, wxString::Format("Please enter server password for: %s", channel),
                                     "Enter password", wxString(), wxOK | wxCANCEL | wxCENTRE);
        // Cancelling or leaving the password empty stops the join.
        if (dialog.ShowModal() != wxID_OK || dialog.GetValue().empty())
            return;
        // The dialog's loop may have run a list refresh.
        game = SelectedGame();
        if (!game)
            return;
        // The password is kept on the game so launching and rejoining can pass it on.
        game->password = dialog.GetValue();
    }
    // An open server window is brought forward instead of opening a second one.
    if (serverInfo)
    {
        serverInfo->Show();
        serverInfo->Raise();
        serverInfo->SetFocus();
    }
    else
    {
        serverInfo = new SV_WolServerInfo(this, *game);
    }
    // Channel, password and nickname are sent in wire form.
    SendText(WolJoinLines(game->channel, WolWireText(game->password), WolWireText(TheConfig->wolNick)));
    // The joined game is kept as its own copy, which OnGameStarted and OnGameExited use for its
    // channel and password.
    joinedGame = std::make_unique<SV_WolGame>(*game);
}

void SV_WOL::LaunchJoinedGame(const SV_WolGame& game)
{
    // Nothing launches until a port reply has set the port.
    if (game.port == 0)
        return;
    if (!wxFileName::FileExists(TheConfig->renegadePath))
    {
        ShowError("Renegade executable does not exist.");
        return;
    }
    const wxString commandLine = ComposeWolCommandLine(TheConfig->renegadePath, game.address, game.port, nickname,
                                                       game.passworded ? game.password : wxString());
    if (LaunchGame(commandLine))
        joinButton->Disable();
}

void SV_WOL::OnGameStarted()
{
    if (joinedGame)
        SendText(WolRejoinLine(joinedGame->channel, WolWireText(joinedGame->password)));
    joinButton->Disable();
}

void SV_WOL::OnGameExited()
{
    if (joinedGame)
        SendText(WolPartLine(joinedGame->channel));
    // Leaving the channel ends the join, and Join is offered again while WOL is enabled.
    joinedGame.reset();
    if (TheConfig->wolEnable)
        joinButton->Enable();
}

void SV_WOL::OnBuddyListButton(wxCommandEvent&)
{
    // The buddy list window is not part of this page yet.
}
