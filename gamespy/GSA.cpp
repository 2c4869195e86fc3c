/*
 * Drives the GameSpy server browser page. It resolves the master server, answers its TCP
 * challenge, decodes the server list, then queries the servers over one UDP socket and lists those
 * whose replies carry a game port. Favourites from the config are queried directly, before the
 * master list arrives. Records live in servers at their index. recordBySender maps a reply's
 * sender to that index, repliesSinceQuery caps the replies handled per query, and rowKeys holds a
 * frozen copy of each listed record's sort fields so that rows stay in a consistent sorted order.
 * queryTimer bounds each exchange, a worker thread sends the bulk queries through the shared
 * socket, and listSyncTimer batches screen updates.
 */
#include "gamespy/GSA.h"

#include "app/Config.h"
#include "app/Fields.h"
#include "app/Frame.h"
#include "columns/ColumnsDialog.h"
#include "columns/ListColumns.h"
#include "gamespy/QueryThread.h"
#include "launcher/CommandLine.h"
#include "launcher/Launcher.h"
#include "platform/Endpoint.h"
#include "platform/Udp.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/socket.h>
#include <wx/stopwatch.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include <cstdlib>
#include <cstring>

namespace
{
// The query text sent to each server; the length leaves out the terminating zero.
const char StatusQuery[] = "\\status\\";
const size_t StatusQueryLength = sizeof(StatusQuery) - 1;
// The receive buffers are sized from this: the master read uses exactly this many bytes, and the
// reply buffer has one more for a terminator.
const size_t ReadLimit = 8191;
// The marker for a failed lookup. Connect stores it and later stops whenever it sees it.
const wxString UnresolvedAddress = "255.255.255.255";
// Datagrams taken from one server per query; real servers send a handful.
const int MaxRepliesPerQuery = 64;
// Datagrams handled per socket notification before the event loop gets a turn.
const int MaxRepliesPerNotification = 256;

std::string SenderKey(const wxString& address, unsigned port)
{
    return std::string(address.utf8_str()) + ":" + std::to_string(port);
}
} // namespace

// Indexed by column id, the same way the columns editor and the list headers index names.
const wxString SV_GSA::ColumnNames[7] = {"Favorite", "IP:Port", "Game name", "Map", "Players", "Passworded", "Ping"};

wxBEGIN_EVENT_TABLE(SV_GSA, wxPanel)
    EVT_SOCKET(ID_GSA_MASTER_SOCKET, SV_GSA::OnMasterSocket)
    EVT_SOCKET(ID_GSA_QUERY_SOCKET, SV_GSA::OnQuerySocket)
    EVT_TIMER(ID_GSA_QUERY_TIMER, SV_GSA::OnQueryTimer)
    EVT_LIST_COL_BEGIN_DRAG(ID_GSA_SERVERLIST, SV_GSA::OnColumnBeginDrag)
    EVT_LIST_COL_CLICK(ID_GSA_SERVERLIST, SV_GSA::OnColumnClick)
    EVT_LIST_ITEM_SELECTED(ID_GSA_SERVERLIST, SV_GSA::OnServerSelected)
    EVT_LIST_ITEM_RIGHT_CLICK(ID_GSA_SERVERLIST, SV_GSA::OnServerRightClick)
    EVT_LIST_ITEM_ACTIVATED(ID_GSA_SERVERLIST, SV_GSA::OnServerActivated)
    EVT_MENU(ID_GSA_MENU_CONNECT, SV_GSA::OnConnectServer)
    EVT_MENU(ID_GSA_MENU_REFRESH_SERVER, SV_GSA::OnRefreshServer)
    EVT_MENU(ID_GSA_MENU_REFRESH_ALL, SV_GSA::OnRefreshAll)
    EVT_MENU(ID_GSA_MENU_FAVORITE, SV_GSA::OnToggleFavorite)
    EVT_BUTTON(ID_GSA_CONNECT, SV_GSA::OnConnectServer)
    EVT_BUTTON(ID_GSA_REFRESH, SV_GSA::OnRefreshAll)
    EVT_LIST_COL_RIGHT_CLICK(ID_GSA_SERVERLIST, SV_GSA::OnColumnRightClick)
    EVT_LIST_COL_END_DRAG(ID_GSA_SERVERLIST, SV_GSA::OnColumnEndDrag)
    EVT_MENU(ID_GSA_MENU_COPY, SV_GSA::OnCopyAddress)
    EVT_MENU(ID_GSA_PANEL, SV_GSA::OnQueryThreadDone)
wxEND_EVENT_TABLE()

// ---------------------------------------------------------------------------
// Construction and the source interface

SV_GSA::SV_GSA()
    : wxPanel(TheFrame->notebook, ID_GSA_PANEL, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER),
      queryTimer(this, ID_GSA_QUERY_TIMER)
{
    serverList = new SV_RecordListCtrl(this, ID_GSA_SERVERLIST, wxPoint(0, 0), wxSize(683, 250));
    // The list stores only record indexes. Cells are rendered from the row's frozen sort copy, so
    // a row's texts change only when the row is placed again.
    serverList->cellText = [this](long record, int columnId) {
        return GsaCellText(RowKeyOf(record), columnId);
    };
    detailsList = new wxListCtrl(this, ID_GSA_DETAILS, wxPoint(0, 250), wxSize(275, 100),
                                 wxLC_REPORT | wxLC_SINGLE_SEL);
    detailsList->InsertColumn(0, "Option", wxLIST_FORMAT_LEFT, 100);
    detailsList->InsertColumn(1, "Data", wxLIST_FORMAT_LEFT, 150);
    playersList = new wxListCtrl(this, ID_GSA_PLAYERS, wxPoint(275, 250), wxSize(408, 100),
                                 wxLC_REPORT | wxLC_SINGLE_SEL);
    static const struct
    {
        const char* name;
        int width;
    } playerColumns[] = {{"Player", 105}, {"Side", 50}, {"Score", 50}, {"Kills", 35},
                         {"Deaths", 35},  {"Ping", 40}, {"Time", 70}};
    int column = 0;
    for (const auto& c : playerColumns)
        playersList->InsertColumn(column++, c.name, wxLIST_FORMAT_LEFT, c.width);
    // Columns are built from the config before any row exists.
    BuildListColumns(serverList, Layout());

    wxButton* connect = new wxButton(this, ID_GSA_CONNECT, "Connect", wxPoint(0, 350), wxSize(75, 25));
    wxButton* refresh = new wxButton(this, ID_GSA_REFRESH, "Refresh", wxPoint(80, 350), wxSize(75, 25));
    connect->Disable();
    refresh->Disable();
    joinButton = connect;
    refreshButton = refresh;

    const SV_Endpoint master = GsaMasterEndpoint();
    masterHost = master.host;
    masterPort = master.port;

    // With the source disabled, no socket is opened and both buttons stay disabled.
    if (TheConfig->gsaEnable)
    {
        Connect();
        Refresh();
    }
    else
    {
        SetStatus("GSA: Disabled");
    }
}

SV_GSA::~SV_GSA()
{
    // Timers stop and the worker is joined before the sockets are closed, because the worker sends
    // through querySocket.
    queryTimer.Stop();
    listSyncTimer.Stop();
    StopQueryWorker();
    if (masterSocket)
    {
        masterSocket->Destroy();
        masterSocket = nullptr;
    }
    if (querySocket)
    {
        querySocket->Destroy();
        querySocket = nullptr;
    }
    for (SV_GsaServer* record : servers)
        delete record;
    servers.clear();
}

SV_ListLayout SV_GSA::Layout() const
{
    return {TheConfig->gsaColumnOrder, TheConfig->gsaColumnShow, TheConfig->gsaColumnWidth, ColumnNames};
}

void SV_GSA::Connect()
{
    // The master's address is looked up only once and then kept, even when the lookup failed.
    // After a failure, every later Connect stops without trying again.
    if (masterAddress.empty())
    {
        wxIPV4address address;
        // A lookup that answers with the unresolved marker also counts as a failure.
        if (address.Hostname(masterHost) && address.IPAddress() != UnresolvedAddress)
            masterAddress = address.IPAddress();
        else
            masterAddress = UnresolvedAddress;
        if (masterAddress != UnresolvedAddress)
            SetStatus(wxString::Format("GSA: Resolved %s to %s", masterHost, masterAddress));
        else
            SetStatus(wxString::Format("GSA: Unable to resolve %s", masterHost));
    }
    if (masterAddress == UnresolvedAddress)
        return;
    if (!querySocket)
        OpenQuerySocket();
}

void SV_GSA::OpenQuerySocket()
{
    // Seeds rand with the time, so the chosen local ports differ between runs.
    srand(static_cast<unsigned>(wxGetLocalTimeMillis().GetLo()));
    // A random local port; when it is taken, try a few others and finally let
    // the system choose, so the source never ends up with a dead socket.
    for (int attempt = 0; attempt < 9 && !querySocket; ++attempt)
    {
        wxIPV4address local;
        local.AnyAddress();
        // Attempts 0 to 7 pick a port from 1 to 65535; the ninth attempt passes 0 so that the
        // system picks a port.
        local.Service(attempt < 8 ? static_cast<unsigned short>(1 + rand() % 65535) : 0);
        wxDatagramSocket* socket = new wxDatagramSocket(local, wxSOCKET_NONE);
        if (!socket->IsOk())
        {
            socket->Destroy();
            continue;
        }
        querySocket = socket;
    }
    if (!querySocket)
        return;
    querySocket->SetEventHandler(*this, ID_GSA_QUERY_SOCKET);
    // Only input notifications are requested; OnQuerySocket drains the waiting datagrams itself.
    querySocket->SetNotify(wxSOCKET_INPUT_FLAG);
    querySocket->Notify(true);
}

void SV_GSA::Disconnect()
{
    // The worker sends through the socket: stop it before the socket goes.
    StopQueryWorker();
    if (querySocket)
    {
        querySocket->Destroy();
        querySocket = nullptr;
    }
    serverList->ClearRows();
    detailsList->DeleteAllItems();
    playersList->DeleteAllItems();
    joinButton->Disable();
    refreshButton->Disable();
    SetStatus("GSA: Disabled");
}

void SV_GSA::Refresh()
{
    // Refused while the worker runs, when there is no query socket, or while a master exchange is
    // open. OnQueryTimer closes the master socket, which makes a refresh possible again.
    if (queryWorker || !querySocket || masterSocket)
        return;

    joinButton->Disable();
    refreshButton->Disable();
    favoritesShown = 0;
    selectedRow = -1;

    // The rows go first, because their indexes refer to the records that ClearServers deletes.
    serverList->ClearRows();
    ClearServers();
    detailsList->DeleteAllItems();
    playersList->DeleteAllItems();

    SetStatus(wxString::Format("GSA: Connecting to %s...", masterHost));

    masterPending.clear();
    // These resets make the next master data be read as a challenge again.
    validationSent = false;
    listDecoder.Reset();
    workerStarted = false;

    masterSocket = new wxSocketClient(wxSOCKET_NONE);
    masterSocket->SetEventHandler(*this, ID_GSA_MASTER_SOCKET);
    masterSocket->SetNotify(wxSOCKET_INPUT_FLAG | wxSOCKET_LOST_FLAG);
    masterSocket->Notify(true);
    masterSocket->SetTimeout(TheConfig->gsaTimeout);
    wxIPV4address address;
    address.Hostname(masterAddress);
    address.Service(masterPort);
    // The connect is non-blocking; the replies arrive as input events in OnMasterSocket.
    masterSocket->Connect(address, false);

    // Favourites are queried at once over UDP, so their replies can arrive before the master's
    // list does.
    QueryFavorites();

    // The config time-out is in seconds and is converted to milliseconds, so 5 gives 5000.
    queryTimer.StartOnce(static_cast<int>(TheConfig->gsaTimeout * 1000));
}

void SV_GSA::OnGameStarted()
{
    joinButton->Disable();
}

void SV_GSA::OnGameExited()
{
    if (TheConfig->gsaEnable)
        joinButton->Enable();
}

void SV_GSA::EditColumns()
{
    EditGsaColumns(this);
}

// ---------------------------------------------------------------------------
// Records

void SV_GSA::ClearServers()
{
    for (SV_GsaServer* record : servers)
        delete record;
    servers.clear();
    recordBySender.clear();
    availableServers = 0;
    repliesSinceQuery.clear();
    rowKeys.clear();
}

void SV_GSA::AddServer(SV_GsaServer* record)
{
    // The index is the record's place both in servers and in the side vectors, which grow together
    // here and are emptied together by ClearServers.
    record->index = static_cast<wxInt32>(servers.size());
    servers.push_back(record);
    repliesSinceQuery.push_back(0);
    rowKeys.emplace_back();
    // emplace keeps the first entry for a sender, so a repeated address and port sends replies to
    // the earlier record.
    recordBySender.emplace(SenderKey(record->address, record->queryPort), record->index);
}

SV_GsaServer* SV_GSA::RecordOfRow(long row) const
{
    const long index = serverList->RowRecord(row);
    if (index < 0 || static_cast<size_t>(index) >= servers.size())
        return nullptr;
    return servers[index];
}

void SV_GSA::SendStatusQuery(SV_GsaServer* record)
{
    uint32_t address = 0;
    if (querySocket && ParseDottedIPv4(record->address, address))
        SendDatagram(querySocket->GetSocket(), address, record->queryPort, StatusQuery, StatusQueryLength);
    repliesSinceQuery[record->index] = 0;
}

void SV_GSA::QueryFavorites()
{
    for (const wxString& text : TheConfig->gsaFavorites)
    {
        SV_GsaServer* record = new SV_GsaServer;
        ParseFavorite(text, record->address, record->queryPort);
        record->favourite = true;
        // A favourite whose text yields port 0 is dropped.
        if (record->queryPort == 0)
        {
            delete record;
            continue;
        }
        AddServer(record);
        SendStatusQuery(record);
        record->queried = true;
        // Sleeping one millisecond spaces the favourite queries apart.
        wxMilliSleep(1);
    }
}

// ---------------------------------------------------------------------------
// Master server

void SV_GSA::OnMasterSocket(wxSocketEvent& event)
{
    // Events from a socket that has already been replaced or destroyed are ignored.
    if (event.GetSocket() != masterSocket || !masterSocket)
        return;
    switch (event.GetSocketEvent())
    {
    case wxSOCKET_INPUT:
        HandleMasterInput();
        break;
    case wxSOCKET_LOST:
        // Losing the connection drops the socket; the timer still ends the refresh.
        masterSocket->Destroy();
        masterSocket = nullptr;
        break;
    default:
        break;
    }
}

void SV_GSA::HandleMasterInput()
{
    char buffer[ReadLimit];
    // A non-waiting read returns what is available without blocking, and a read of zero bytes is
    // ignored.
    masterSocket->SetFlags(wxSOCKET_NOWAIT_READ);
    masterSocket->Read(buffer, sizeof(buffer));
    const size_t count = masterSocket->LastReadCount();
    if (count == 0)
        return;

    if (validationSent)
    {
        HandleListData(buffer, count);
        return;
    }

    // Before the challenge is answered the data is gathered until it is a whole
    // challenge, or plainly something else.
    masterPending.append(buffer, count);
    const std::string prefix = GsaChallengePrefix;
    // A challenge is the prefix followed by six characters.
    const size_t challengeLength = prefix.size() + 6;
    const size_t compare = std::min(masterPending.size(), prefix.size());
    // Only as much of the prefix as has arrived is compared, so a partial prefix still counts as
    // challenge-like and waits for more data.
    const bool challengeLike = masterPending.compare(0, compare, prefix, 0, compare) == 0;
    if (challengeLike && masterPending.size() < challengeLength)
        return;
    std::string data;
    // Swapping empties masterPending, so later data after the answer goes straight to
    // HandleListData.
    data.swap(masterPending);
    if (!challengeLike)
    {
        HandleListData(data.data(), data.size());
        return;
    }

    SetStatus(wxString::Format("GSA: Received challenge key from %s. Calculating response...", masterHost));
    const std::string text(data.c_str()); // up to the first zero byte
    // The challenge is the last six characters of the text before the first zero byte; a text
    // shorter than six is used whole.
    const wxString challenge = wxString::From8BitData(text.substr(text.size() >= 6 ? text.size() - 6 : 0).c_str());
    const std::string request = GsaListRequest(ComputeValidation(challenge, GsaGameKey()));
    masterSocket->Write(request.data(), request.size());
    validationSent = true;
    SetStatus("GSA: Validation key is sent.");
    // The list must follow within the time-out, or the exchange is given up.
    queryTimer.StartOnce(static_cast<int>(TheConfig->gsaTimeout * 1000));
}

void SV_GSA::HandleListData(const char* data, size_t size)
{
    SetStatus("GSA: Receiving server list...");
    for (const SV_GsaMasterEntry& entry : listDecoder.Feed(data, size))
    {
        // Servers that are already favourites are skipped, because QueryFavorites has added them.
        if (TheConfig->gsaFavorites.Index(entry.AddressPort(), true) != wxNOT_FOUND)
            continue;
        SV_GsaServer* record = new SV_GsaServer;
        record->address = entry.Address();
        record->queryPort = entry.port;
        AddServer(record);
    }
    // The worker starts once, after the decoder has the whole list. workerStarted prevents a
    // second start after the worker has finished.
    if (listDecoder.Complete() && !queryWorker && !workerStarted)
        StartQueryWorker();
    // The time-out grows by one millisecond per record: 2000 records with a 5-second time-out give
    // 7000 ms.
    queryTimer.StartOnce(static_cast<int>(servers.size() + TheConfig->gsaTimeout * 1000));
    SetStatus("GSA: Server list received. Querying servers...");
}

void SV_GSA::StartQueryWorker()
{
    if (!querySocket)
        return;
    auto job = std::make_shared<SV_GsaQueryJob>();
    // The job holds the raw socket handle and the record pointers, which is why StopQueryWorker
    // runs before the socket closes.
    job->socket = querySocket->GetSocket();
    job->targets.reserve(servers.size());
    for (SV_GsaServer* record : servers)
    {
        uint32_t address = 0;
        ParseDottedIPv4(record->address, address);
        job->targets.push_back({record, address, record->queryPort});
    }
    SV_GsaServerQueryThread* worker = new SV_GsaServerQueryThread(this, job);
    // If the thread fails to start, the job is dropped and workerStarted stays false, so later
    // complete list data can try again.
    if (!worker->Run())
    {
        delete worker;
        return;
    }
    queryWorker = worker;
    queryJob = job;
    workerStarted = true;
}

void SV_GSA::StopQueryWorker()
{
    if (queryJob)
    {
        // StopAndWait returns only once the worker no longer uses the job.
        queryJob->StopAndWait();
        queryJob.reset();
    }
}

void SV_GSA::OnQueryTimer(wxTimerEvent&)
{
    if (queryTimer.IsRunning())
        queryTimer.Stop();
    // At the time-out, rows waiting for a sync are shown, Refresh becomes possible again and any
    // open master exchange is closed.
    SyncList();
    refreshButton->Enable();
    // The remembered row is forgotten.
    selectedRow = -1;
    if (masterSocket)
    {
        masterSocket->Destroy();
        masterSocket = nullptr;
    }
}

void SV_GSA::OnQueryThreadDone(wxCommandEvent& event)
{
    // Commands with the panel's id are handled here; only the worker's done code is acted on.
    if (event.GetInt() != GSA_QUERY_THREAD_DONE)
        return;
    queryWorker = nullptr;
    // The worker has finished with the shared job by the time its end arrives.
    if (queryJob)
    {
        queryJob->StopAndWait();
        queryJob.reset();
    }
}

// ---------------------------------------------------------------------------
// Status replies

void SV_GSA::OnQuerySocket(wxSocketEvent& event)
{
    if (event.GetSocket() != querySocket || !querySocket || event.GetSocketEvent() != wxSOCKET_INPUT)
        return;
    char buffer[ReadLimit + 1];
    // At most 256 datagrams are handled per notification, and only while one is waiting, so a
    // flood cannot hold up the event loop.
    for (int handled = 0; handled < MaxRepliesPerNotification && querySocket &&
                          DatagramWaiting(querySocket->GetSocket());
         ++handled)
    {
        wxIPV4address sender;
        querySocket->RecvFrom(sender, buffer, ReadLimit);
        if (querySocket->Error())
            break;
        const size_t count = querySocket->LastCount();
        // The buffer has one byte more than ReadLimit, so the terminator always fits.
        buffer[count] = '\0';
        const std::string text(buffer); // up to the first zero byte
        // A datagram that starts with a zero byte is skipped.
        if (text.empty())
            continue;
        HandleReply(sender.IPAddress(), sender.Service(), text);
    }
}

void SV_GSA::HandleReply(const wxString& senderAddress, unsigned short senderPort, const std::string& text)
{
    const auto found = recordBySender.find(SenderKey(senderAddress, senderPort));
    if (found == recordBySender.end())
        return;
    SV_GsaServer* record = servers[found->second];
    // Once a record has had more than 64 replies since its last query, further replies are ignored
    // until it is queried again.
    if (++repliesSinceQuery[record->index] > MaxRepliesPerQuery)
        return;

    const bool hadGamePort = record->gamePort != 0;
    ApplyStatusReply(text, *record);
    // The difference of the two bools is +1, 0 or -1, so the record is counted as available when
    // its game port goes from 0 to set, and uncounted when it goes back to 0.
    availableServers += (record->gamePort != 0) - hadGamePort;
    // The delay of the first reply since the send timer started becomes the ping; later replies
    // keep that value.
    if (record->ping == 0)
        record->ping = record->SendTimerMs();

    for (const SV_GsaOption& option : record->optionList)
    {
        // A row is added or replaced only when the reply carries a hostport option that is not
        // "0".
        if (option.key != "hostport" || option.value == "0")
            continue;
        // A new server gets a row only while the timer runs; replies after the time-out update the
        // record but do not list it.
        if (!record->shown && queryTimer.IsRunning())
        {
            if (record->favourite)
                ++favoritesShown;
            InsertServerRow(record);
            record->shown = true;
            continue;
        }
        // The result of a single-server refresh: the record is placed again by its new fields, and
        // the refresh ends at once instead of waiting for the time-out.
        if (record->refreshPending)
        {
            // A record without a row gives -1, which DeleteRow ignores.
            serverList->DeleteRow(serverList->FindRecordRow(record->index));
            InsertServerRow(record);
            SyncList();
            record->refreshPending = false;
            queryTimer.Stop();
            refreshButton->Enable();
            selectedRow = -1;
            break;
        }
    }
}

void SV_GSA::RefreshServer()
{
    // Refused while any query time-out runs, when there is no socket, or when no row is
    // remembered.
    if (queryTimer.IsRunning() || !querySocket || selectedRow < 0)
        return;
    SV_GsaServer* record = RecordOfRow(selectedRow);
    if (!record)
        return;

    joinButton->Disable();
    refreshButton->Disable();
    record->ping = 0;
    // Ping 0 together with a restarted send timer makes the next reply measure a new ping.
    record->RestartSendTimer();
    record->refreshPending = true;
    record->playerList.clear();
    record->optionList.clear();
    detailsList->DeleteAllItems();
    playersList->DeleteAllItems();
    SetStatus(wxString::Format("GSA: Updating server: %s:%u", record->address,
                               static_cast<unsigned>(record->queryPort)));
    SendStatusQuery(record);
    queryTimer.StartOnce(static_cast<int>(TheConfig->gsaTimeout * 1000));
}

// ---------------------------------------------------------------------------
// The server list

bool SV_GSA::SortsBefore(const SV_GsaServer& n, const SV_GsaServer& r, int keyColumn) const
{
    const int order = CompareServers(n, r, keyColumn);
    // Reversing flips the comparison, so equal keys sort before each other in neither direction
    // and keep their arrival order.
    return TheConfig->gsaSortReverse ? order > 0 : order < 0;
}

const SV_GsaServer& SV_GSA::RowKey(long row) const
{
    return RowKeyOf(serverList->RowRecord(row));
}

const SV_GsaServer& SV_GSA::RowKeyOf(long record) const
{
    // A row reads the frozen copy made when it was placed; a record without one falls back to the
    // live record.
    const SV_GsaServer* key = rowKeys[record].get();
    return key ? *key : *servers[record];
}

// Only these fields go into the frozen row key; the option and player lists stay with the record.
static void CopySortFields(const SV_GsaServer& from, SV_GsaServer& to)
{
    to.index = from.index;
    to.address = from.address;
    to.gamePort = from.gamePort;
    to.hostName = from.hostName;
    to.map = from.map;
    to.numPlayers = from.numPlayers;
    to.maxPlayers = from.maxPlayers;
    to.passworded = from.passworded;
    to.ping = from.ping;
    to.favourite = from.favourite;
}

void SV_GSA::InsertServerRow(SV_GsaServer* record)
{
    // A record without a game port never gets a row.
    if (record->gamePort == 0)
        return;

    // The rows form a sorted sequence (favourites first, then the rest, each in
    // sort order with equal keys in arrival order), so the place a scan from the
    // top would find is found by bisection: after every row that does not sort
    // behind the new record.
    const int keyColumn = ColumnIdAtPosition(TheConfig->gsaColumnOrder, TheConfig->gsaColumnShow,
                                             TheConfig->gsaSortColumn);
    // favoritesShown marks where the favourites block ends, and every caller counts a favourite
    // before placing it here.
    const long place = SortedRowPlace(
        serverList->RowCount(), favoritesShown, record->favourite,
        [this](long row) { return RowKey(row).favourite; },
        [&](long row) { return SortsBefore(*record, RowKey(row), keyColumn); });

    // The row shows the record as it is now; its texts are kept with its sort
    // fields and do not change until the row is placed again.
    if (!serverList->columnIds.empty())
    {
        // A fresh copy replaces any earlier key of this record.
        auto key = std::make_unique<SV_GsaServer>();
        CopySortFields(*record, *key);
        rowKeys[record->index] = std::move(key);
        serverList->InsertRow(place, record->index);
        // The row is now in rows but reaches the screen only at the next sync.
        ScheduleListSync();
    }
    UpdateTotals();
}

void SV_GSA::ScheduleListSync()
{
    // The first insert starts the timer, and later inserts within the interval join the same sync.
    if (!listSyncTimer.IsRunning())
        listSyncTimer.StartOnce(ListSyncInterval);
}

void SV_GSA::SyncList()
{
    // Any pending batched sync is stopped, because this one covers it.
    listSyncTimer.Stop();
    // The remembered row follows the highlighted row when it moves with its server.
    const long before = serverList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    serverList->Sync();
    // The remembered row is updated only if it was the highlighted one.
    if (before >= 0 && selectedRow == before)
        selectedRow = static_cast<int>(serverList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

void SV_GSA::UpdateTotals()
{
    SetStatus(wxString::Format("GSA: Total servers: %d - Available: %d", static_cast<int>(servers.size()),
                               availableServers));
}

void SV_GSA::RebuildServerList()
{
    BuildListColumns(serverList, Layout());
    ReinsertAllRows();
}

void SV_GSA::ReinsertAllRows()
{
    serverList->ClearRows();
    // Favourites are counted again as they are placed, so the rebuilt list has
    // the same order a fresh refresh would give.
    favoritesShown = 0;
    for (SV_GsaServer* record : servers)
    {
        // Only favourites with a game port are counted, matching the records InsertServerRow
        // actually places.
        if (record->favourite && record->gamePort != 0)
            ++favoritesShown;
        InsertServerRow(record);
    }
    SyncList();
}

void SV_GSA::OnColumnBeginDrag(wxListEvent& event)
{
    VetoIndexColumnDrag(serverList, event);
}

void SV_GSA::OnColumnEndDrag(wxListEvent& event)
{
    StoreDraggedWidth(serverList, Layout(), event);
    // Skipping lets the control finish its own handling of the drag.
    event.Skip();
}

void SV_GSA::OnColumnRightClick(wxListEvent&)
{
    EditColumns();
}

void SV_GSA::OnColumnClick(wxListEvent& event)
{
    // A new sort column or direction places every row again.
    if (ApplySortHeaderClick(serverList, Layout(), TheConfig->gsaSortColumn, TheConfig->gsaSortReverse,
                             event.GetColumn()))
        ReinsertAllRows();
}

bool SV_GSA::ConnectAllowed() const
{
    // Joining needs the game executable to exist, a nick of at least three characters and no
    // running game.
    return wxFileName::FileExists(TheConfig->renegadePath) && TheConfig->gsaNick.length() >= 3 && !RunningGame;
}

void SV_GSA::OnServerSelected(wxListEvent& event)
{
    // Selection changes made by Sync are not the user's and are ignored.
    if (serverList->MovingSelection())
        return;
    // Converts the event's on-screen row to the row in the list's own order.
    selectedRow = ShownRowNow(event.GetIndex());
    joinButton->Enable(ConnectAllowed());
    ShowDetails(RecordOfRow(selectedRow));
}

void SV_GSA::ShowDetails(SV_GsaServer* record)
{
    detailsList->DeleteAllItems();
    playersList->DeleteAllItems();
    if (!record)
        return;
    long row = 0;
    for (const SV_GsaOption& option : record->optionList)
    {
        detailsList->InsertItem(row, option.key);
        detailsList->SetItem(row, 1, option.value);
        ++row;
    }
    row = 0;
    for (const SV_GsaPlayer& player : record->playerList)
    {
        playersList->InsertItem(row, player.name);
        playersList->SetItem(row, 1, player.side);
        playersList->SetItem(row, 2, wxString::Format("%d", player.score));
        // Negative kills or deaths show as empty cells.
        playersList->SetItem(row, 3, player.kills < 0 ? wxString() : wxString::Format("%u", player.kills));
        playersList->SetItem(row, 4, player.deaths < 0 ? wxString() : wxString::Format("%u", player.deaths));
        playersList->SetItem(row, 5, wxString::Format("%d", player.ping));
        playersList->SetItem(row, 6, player.time);
        ++row;
    }
}

// The row number an event gives is the row on screen; rows that arrived since
// the screen was last brought up to date are shown first, so the number names
// the same server in the list's own order.
int SV_GSA::ShownRowNow(long shownRow)
{
    // The record is read before the sync, because the sync can move it to another row. A shown row
    // without a record is passed through unchanged.
    const long record = serverList->ShownRecord(shownRow);
    SyncList();
    return static_cast<int>(record >= 0 ? serverList->FindRecordRow(record) : shownRow);
}

void SV_GSA::OnServerRightClick(wxListEvent& event)
{
    // A click that hits no item forgets the remembered row.
    if (event.GetIndex() == -1)
    {
        selectedRow = -1;
        return;
    }
    selectedRow = ShownRowNow(event.GetIndex());
    if (selectedRow == -1)
        return;
    SV_GsaServer* record = RecordOfRow(selectedRow);
    if (!record)
        return;

    // The menu is owned here and freed after PopupMenu returns.
    std::unique_ptr<wxMenu> menu(BuildServerMenu(*record));
    PopupMenu(menu.get());
}

wxMenu* SV_GSA::BuildServerMenu(const SV_GsaServer& record) const
{
    wxMenu* menu = new wxMenu;
    menu->Append(ID_GSA_MENU_CONNECT, "Connect");
    menu->Enable(ID_GSA_MENU_CONNECT, ConnectAllowed());
    menu->Append(ID_GSA_MENU_FAVORITE, record.favourite ? "Remove favorite" : "Add to favorite");
    menu->AppendSeparator();
    menu->Append(ID_GSA_MENU_REFRESH_SERVER, "Refresh server");
    menu->Append(ID_GSA_MENU_REFRESH_ALL, "Refresh all");
    // The refresh entries are off while a query time-out runs, matching the checks in Refresh and
    // RefreshServer.
    if (queryTimer.IsRunning())
    {
        menu->Enable(ID_GSA_MENU_REFRESH_SERVER, false);
        menu->Enable(ID_GSA_MENU_REFRESH_ALL, false);
    }
    menu->AppendSeparator();
    menu->Append(ID_GSA_MENU_COPY, "Copy IP:Port to clipboard");
    return menu;
}

void SV_GSA::OnServerActivated(wxListEvent&)
{
    // A double-click or Enter joins the remembered row, which the selection event has set.
    wxCommandEvent event;
    OnConnectServer(event);
}

void SV_GSA::OnConnectServer(wxCommandEvent&)
{
    if (selectedRow == -1)
        return;
    if (!wxFileName::FileExists(TheConfig->renegadePath))
    {
        wxMessageBox("Renegade executable does not exist.", "Error", wxOK | wxICON_ERROR);
        return;
    }
    joinButton->Disable();
    SV_GsaServer* record = RecordOfRow(selectedRow);
    if (!record)
        return;

    wxString password;
    if (record->passworded)
    {
        // The password is typed hidden, like every password field.
        wxPasswordEntryDialog dialog(this, wxString::Format("Please enter server password for: %s", record->hostName),
                                     "Enter password", wxString(), wxOK | wxCANCEL | wxCENTRE);
        // Cancelling or entering an empty password ends the join, leaving the join button
        // disabled.
        if (dialog.ShowModal() != wxID_OK || dialog.GetValue().empty())
            return;
        password = dialog.GetValue();
    }
    const wxString commandLine = ComposeGsaCommandLine(TheConfig->renegadePath, record->address, record->gamePort,
                                                       TheConfig->gsaNick, password);
    if (LaunchGame(commandLine))
        joinButton->Disable();
}

void SV_GSA::OnRefreshServer(wxCommandEvent&)
{
    RefreshServer();
}

void SV_GSA::OnRefreshAll(wxCommandEvent&)
{
    Refresh();
}

void SV_GSA::OnToggleFavorite(wxCommandEvent&)
{
    SV_GsaServer* record = RecordOfRow(selectedRow);
    if (!record)
        return;
    // The favourite text uses the query port, in the form that QueryFavorites parses back.
    const wxString text = wxString::Format("%s:%d", record->address, static_cast<int>(record->queryPort));
    const int existing = TheConfig->gsaFavorites.Index(text, true);
    if (existing != wxNOT_FOUND)
        TheConfig->gsaFavorites.RemoveAt(existing);
    else
        TheConfig->gsaFavorites.Add(text);

    record->favourite = !record->favourite;
    // The row is taken out and placed again, moving it into or out of the favourites block after
    // the count changes.
    serverList->DeleteRow(serverList->FindRecordRow(record->index));
    favoritesShown += record->favourite ? 1 : -1;
    InsertServerRow(record);
    SyncList();
}

void SV_GSA::OnCopyAddress(wxCommandEvent&)
{
    SV_GsaServer* record = RecordOfRow(selectedRow);
    if (!record || !wxTheClipboard->Open())
        return;
    wxTheClipboard->SetData(
        new wxTextDataObject(wxString::Format("%s:%u", record->address, static_cast<unsigned>(record->gamePort))));
    wxTheClipboard->Close();
}
