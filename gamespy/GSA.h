#pragma once

#include "app/Base.h"
#include "app/FunctionTimer.h"
#include "gamespy/GsaProtocol.h"
#include "gamespy/GsaServer.h"

#include <wx/panel.h>
#include <wx/timer.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class wxListCtrl;
class SV_RecordListCtrl;
class wxListEvent;
class wxMenu;
class wxSocketClient;
class wxDatagramSocket;
class wxSocketEvent;
class SV_GsaServerQueryThread;
struct SV_GsaQueryJob;
struct SV_ListLayout;

// Window ids of the GameSpy page.
enum
{
    ID_GSA_PANEL = 4000,
    ID_GSA_MASTER_SOCKET = 4001,
    ID_GSA_QUERY_SOCKET = 4002,
    ID_GSA_QUERY_TIMER = 4004,
    ID_GSA_SERVERLIST = 4005,
    ID_GSA_DETAILS = 4006,
    ID_GSA_PLAYERS = 4007,
    ID_GSA_CONNECT = 4008,
    ID_GSA_REFRESH = 4009,
    ID_GSA_MENU_CONNECT = 4011,
    ID_GSA_MENU_REFRESH_SERVER = 4012,
    ID_GSA_MENU_REFRESH_ALL = 4013,
    ID_GSA_MENU_FAVORITE = 4014,
    ID_GSA_MENU_COPY = 4015,
};

// The integer value of the event the query worker posts when it ends.
const int GSA_QUERY_THREAD_DONE = 3034;

// The GameSpy source and its page: the master-server client, the status
// queries of every server, the sorted server list with favourites on top and
// the details of the selected server.
class SV_GSA : public wxPanel, public SV_Base
{
public:
    SV_GSA();
    ~SV_GSA() override;

    const char* GetName() override { return "GSA"; }
    int GetId() override { return ID_GSA_PANEL; }
    void Connect() override;
    void Disconnect() override;
    void Refresh() override;
    void OnGameStarted() override;
    void OnGameExited() override;
    void EditColumns() override;

    // Places the record's row at its sorted place (favourites first).
    void InsertServerRow(SV_GsaServer* record);
    // Re-queries the server of the selected row.
    void RefreshServer();
    // Rebuilds the list's columns from the settings and inserts every record again.
    void RebuildServerList();
    // Removes every row and inserts every record again in collection order.
    void ReinsertAllRows();

    // The list's column names, indexed by column id.
    static const wxString ColumnNames[7];

    bool QueryWindowOpen() const { return queryTimer.IsRunning(); }
    bool QueryWorkerRunning() const { return queryWorker != nullptr; }
    bool MasterConnected() const { return masterSocket != nullptr; }
    bool QuerySocketOpen() const { return querySocket != nullptr; }
    // The context menu of a row's record (the caller owns it).
    wxMenu* BuildServerMenu(const SV_GsaServer& record) const;
    // The record of a row, or null.
    SV_GsaServer* RecordOfRow(long row) const;

    SV_RecordListCtrl* serverList = nullptr;
    wxListCtrl* detailsList = nullptr;
    wxListCtrl* playersList = nullptr;
    std::vector<SV_GsaServer*> servers;
    int selectedRow = -1;
    int favoritesShown = 0;

private:
    void OnMasterSocket(wxSocketEvent& event);
    void OnQuerySocket(wxSocketEvent& event);
    void OnQueryTimer(wxTimerEvent& event);
    void OnColumnBeginDrag(wxListEvent& event);
    void OnColumnClick(wxListEvent& event);
    void OnServerSelected(wxListEvent& event);
    void OnServerRightClick(wxListEvent& event);
    void OnServerActivated(wxListEvent& event);
    void OnConnectServer(wxCommandEvent& event);
    void OnRefreshServer(wxCommandEvent& event);
    void OnRefreshAll(wxCommandEvent& event);
    void OnToggleFavorite(wxCommandEvent& event);
    void OnColumnRightClick(wxListEvent& event);
    void OnColumnEndDrag(wxListEvent& event);
    void OnCopyAddress(wxCommandEvent& event);
    void OnQueryThreadDone(wxCommandEvent& event);

    SV_ListLayout Layout() const;
    void OpenQuerySocket();
    void ClearServers();
    void AddServer(SV_GsaServer* record);
    void QueryFavorites();
    void HandleMasterInput();
    void HandleListData(const char* data, size_t size);
    void StartQueryWorker();
    void StopQueryWorker();
    void HandleReply(const wxString& senderAddress, unsigned short senderPort, const std::string& text);
    void SendStatusQuery(SV_GsaServer* record);
    bool ConnectAllowed() const;
    void ShowDetails(SV_GsaServer* record);
    void UpdateTotals();
    // Sort order of the list: is new record n placed before the row holding r?
    bool SortsBefore(const SV_GsaServer& n, const SV_GsaServer& r, int keyColumn) const;
    const SV_GsaServer& RowKey(long row) const;
    const SV_GsaServer& RowKeyOf(long record) const;

    // Rows arrive by the thousand during a refresh, and every change of the
    // list's row count on screen lays out and repaints the whole window. New
    // rows are therefore brought to the screen every ListSyncInterval ms while
    // they arrive, and at once after anything the user did.
    void ScheduleListSync();
    void SyncList();
    int ShownRowNow(long shownRow);
    static const int ListSyncInterval = 500;
    SV_FunctionTimer listSyncTimer{[this] { SyncList(); }};

    wxString masterHost;
    unsigned short masterPort = 0;
    wxString masterAddress;
    wxSocketClient* masterSocket = nullptr;
    std::string masterPending;   // bytes of the challenge not yet complete
    bool validationSent = false;
    SV_GsaMasterListDecoder listDecoder;
    bool workerStarted = false;

    wxDatagramSocket* querySocket = nullptr;
    wxTimer queryTimer;
    SV_GsaServerQueryThread* queryWorker = nullptr;
    std::shared_ptr<SV_GsaQueryJob> queryJob;

    // "address:port" of a record -> its index (the first record with that sender).
    std::unordered_map<std::string, int> recordBySender;
    // Records whose game port is known (not 0).
    int availableServers = 0;
    // Replies taken from each record since its last query (bounds what a
    // flooding server can cost).
    std::vector<int> repliesSinceQuery;
    // The sort fields of each shown record as they were when its row was
    // placed, so the rows stay a sorted sequence for the search.
    std::vector<std::unique_ptr<SV_GsaServer>> rowKeys;

    wxDECLARE_EVENT_TABLE();
};
