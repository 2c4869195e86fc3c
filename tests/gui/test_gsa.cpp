// The GameSpy page against the loopback lab: refreshes, the sorted list with
// favourites on top, selection, the context menu, favourites, single-server
// refresh, connecting and the one-game-at-a-time rule.
#include "GuiTestSupport.h"
#include "FakeGameLog.h"
#include "GsaLab.h"

#include "app/Base.h"
#include "app/Config.h"
#include "app/Frame.h"
#include "columns/ListColumns.h"
#include "gamespy/GSA.h"
#include "launcher/Launcher.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/filename.h>
#include <wx/testing.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include <fstream>
#include <sstream>

namespace
{
// TearDown closes any frame still open and unsets the environment variables the tests set, so
// nothing carries over into the next test.
class GsaPage : public ::testing::Test
{
protected:
    GsaLab lab;
    SV_TempWorkDir dir;
    SV_Frame* frame = nullptr;
    SV_GSA* gsa = nullptr;

    void TearDown() override
    {
        if (frame)
            CloseFrame(frame);
        wxUnsetEnv("SORVANE_GSA_MASTER");
        wxUnsetEnv("SV_FAKE_GAME_LOG");
        wxUnsetEnv("SV_FAKE_GAME_SECONDS");
    }

    // Starts the lab's master and opens the main window with GSA enabled.
    void Open(const std::string& gsaExtra = "", const LabMasterOptions& master = {}, const std::string& rootExtra = "")
    {
        // As the tests below use it, gsaExtra carries GSA settings such as favorite or columnShow,
        // and rootExtra carries settings such as Renegade or multiparameter.
        frame = OpenFrameOnGsaLab(lab, dir, gsaExtra, master, rootExtra);
        gsa = frame->gsaPage;
    }

    bool RefreshDone() const { return GsaRefreshDone(gsa); }

    void WaitForRefresh(int timeoutMs = 15000) { ASSERT_TRUE(WaitFor([&] { return RefreshDone(); }, timeoutMs)); }

    std::string Cell(long row, int column) const { return CellText(gsa->serverList, row, column); }

    // Linear search on column 2, which holds Game name in the default layout. It returns the first
    // match, or -1 when no row has that name.
    long RowOf(const std::string& hostName) const
    {
        for (long row = 0; row < gsa->serverList->GetItemCount(); ++row)
            if (Cell(row, 2) == hostName)
                return row;
        return -1;
    }

    // Every row is cleared first so exactly one row ends up selected and focused. The pump lets
    // the selection event update selectedRow, which must then equal row.
    void Select(long row)
    {
        for (long other = 0; other < gsa->serverList->GetItemCount(); ++other)
            gsa->serverList->SetItemState(other, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        gsa->serverList->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                      wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        PumpFor(20);
        ASSERT_EQ(gsa->selectedRow, row);
    }

    void ClickHeader(int column) { SendHeaderEvent(gsa->serverList, wxEVT_LIST_COL_CLICK, column); }

    // Sends the command straight to the page's handler, as a context-menu choice would, without
    // showing a menu.
    void Command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        gsa->GetEventHandler()->ProcessEvent(event);
    }

    void ClickConnect() { Click(gsa->joinButton); }

    std::string Header(int column) const { return ColumnTitle(gsa->serverList, column); }

    // Sets up the stand-in game as the configured executable.
    std::string UseFakeGame(int seconds)
    {
        const wxString game = FakeGamePath();
        EXPECT_TRUE(wxFileName::IsFileExecutable(game)) << game;
        const std::string log = std::string(dir.Path().utf8_str()) + "/game.log";
        // The program from FakeGamePath takes its log path and run length in seconds from these
        // variables. GameRuns later reads that log.
        wxSetEnv("SV_FAKE_GAME_LOG", log);
        wxSetEnv("SV_FAKE_GAME_SECONDS", wxString::Format("%d", seconds));
        // Setting an executable is what makes Connect available. Without one the join button stays
        // disabled, as the selection test shows.
        TheConfig->renegadePath = game;
        return log;
    }
};

// Builds a spec whose players are named from the first three letters of the host name plus an
// index, each scoring ten times that index. For example, "Crowded" with 3 players gives
// CroPlayer0, CroPlayer1 and CroPlayer2 with scores 0, 10 and 20.
LabServerSpec Server(const std::string& name, const std::string& hostport, int players = 0)
{
    LabServerSpec spec;
    spec.hostname = name;
    spec.hostport = hostport;
    spec.numplayers = players;
    for (int i = 0; i < players; ++i)
    {
        LabPlayer player;
        player.name = name.substr(0, 3) + "Player" + std::to_string(i);
        player.score = 10 * i;
        spec.players.push_back(player);
    }
    return spec;
}
} // namespace

TEST_F(GsaPage, WholeRefreshListsTheAnsweringServersInOrder)
{
    // Game ports out of order; the default sort is the IP:Port column, and
    // every lab server has the address 127.0.0.1, so the game port decides.
    lab.AddServer(Server("Charlie", "4003", 2));
    lab.AddServer(Server("Alpha", "4001"));
    lab.AddServer(Server("Bravo", "4002", 5));
    LabServerSpec silent = Server("Silent", "4004");
    // Listed by the master but never answers a status query.
    silent.answers = false;
    lab.AddServer(silent);
    // These two answer but have no usable game port, so they get no row. With Silent, six master
    // entries give "Total servers: 6 - Available: 3".
    lab.AddServer(Server("NoPort", ""));
    lab.AddServer(Server("ZeroPort", "0"));
    Open();
    WaitForRefresh();

    EXPECT_TRUE(lab.LastValidationOk());
    ASSERT_EQ(gsa->serverList->GetItemCount(), 3);
    EXPECT_EQ(Cell(0, 1), "127.0.0.1:4001");
    EXPECT_EQ(Cell(1, 1), "127.0.0.1:4002");
    EXPECT_EQ(Cell(2, 1), "127.0.0.1:4003");
    EXPECT_EQ(Cell(1, 2), "Bravo");
    EXPECT_EQ(Cell(1, 3), "C&C_Field");
    EXPECT_EQ(Cell(1, 4), "5/32");
    EXPECT_EQ(gsa->servers.size(), 6u);
    EXPECT_EQ(gsa->statusText, "GSA: Total servers: 6 - Available: 3");
    EXPECT_TRUE(gsa->refreshButton->IsEnabled());
    EXPECT_FALSE(gsa->joinButton->IsEnabled());
    // Every record, including the silent and portless ones, is marked queried once the refresh
    // ends.
    for (SV_GsaServer* record : gsa->servers)
        EXPECT_TRUE(record->queried) << record->hostName;
}

TEST_F(GsaPage, FavouritesAreQueriedDirectlyAndStayOnTop)
{
    lab.AddServer(Server("Alpha", "4001"));
    // AddServer returns the query port. Favourites are stored by that port, not by the game port
    // in hostport.
    const uint16_t favPort = lab.AddServer(Server("Zulu Favourite", "4009"));
    lab.AddServer(Server("Bravo", "4002"));
    const uint16_t favPort2 = lab.AddServer(Server("Yankee Favourite", "4008"));
    // The list includes an address no lab server uses and a malformed entry. Neither adds a row,
    // so only four rows appear.
    const std::string favorites = "127.0.0.1:" + std::to_string(favPort) + ";127.0.0.1:" + std::to_string(favPort2) +
                                  ";127.0.0.1:65535;not-a-favourite";
    Open("<favorite>" + favorites + "</favorite>");
    WaitForRefresh();

    ASSERT_EQ(gsa->serverList->GetItemCount(), 4);
    // Favourites stay above all others, marked * in column 0, and sort among themselves by the
    // same key: 4008 puts Yankee before Zulu at 4009.
    EXPECT_EQ(Cell(0, 2), "Yankee Favourite");
    EXPECT_EQ(Cell(0, 0), "*");
    EXPECT_EQ(Cell(1, 2), "Zulu Favourite");
    EXPECT_EQ(Cell(2, 2), "Alpha");
    EXPECT_EQ(Cell(2, 0), "");
    EXPECT_EQ(Cell(3, 2), "Bravo");
    EXPECT_EQ(gsa->favoritesShown, 2);
    // Each favourite was asked once, directly, not again from the master list.
    EXPECT_EQ(lab.StatusQueries(favPort), 1);
    EXPECT_EQ(lab.StatusQueries(favPort2), 1);
    // There are four records, not six: a favourite that the master also lists is not added a
    // second time.
    EXPECT_EQ(gsa->servers.size(), 4u);
}

TEST_F(GsaPage, HeaderClicksSortAndMarkTheColumn)
{
    lab.AddServer(Server("bravo", "4001", 3));
    lab.AddServer(Server("Alpha", "4002", 1));
    lab.AddServer(Server("Charlie", "4003", 2));
    lab.AddServer(Server("alph", "4004", 9));
    Open();
    WaitForRefresh();
    ASSERT_EQ(gsa->serverList->GetItemCount(), 4);
    EXPECT_EQ(Header(2), "Game name");

    // The first click sorts ascending and prefixes "[^] ". The comparison ignores case, so alph,
    // Alpha, bravo, Charlie is the order, with the shorter alph before Alpha.
    ClickHeader(2);
    EXPECT_EQ(Header(2), "[^] Game name");
    EXPECT_EQ(Header(1), "IP:Port");
    EXPECT_EQ(Cell(0, 2), "alph");
    EXPECT_EQ(Cell(1, 2), "Alpha");
    EXPECT_EQ(Cell(2, 2), "bravo");
    EXPECT_EQ(Cell(3, 2), "Charlie");

    // A second click on the same column reverses the order, shows "[v] " and saves gsaSortReverse.
    ClickHeader(2);
    EXPECT_EQ(Header(2), "[v] Game name");
    EXPECT_EQ(Cell(0, 2), "Charlie");
    EXPECT_EQ(Cell(3, 2), "alph");
    EXPECT_TRUE(TheConfig->gsaSortReverse);

    // Clicking another column removes the old marker, resets to ascending and stores the column
    // index in gsaSortColumn.
    ClickHeader(4);
    EXPECT_EQ(Header(2), "Game name");
    EXPECT_EQ(Header(4), "[^] Players");
    EXPECT_FALSE(TheConfig->gsaSortReverse);
    EXPECT_EQ(TheConfig->gsaSortColumn, 4);
    EXPECT_EQ(Cell(0, 4), "1/32");
    EXPECT_EQ(Cell(3, 4), "9/32");

    // The first column does not sort.
    ClickHeader(0);
    // Column 0 holds the favourite marker, and clicking it leaves the sort column and its title
    // unchanged.
    EXPECT_EQ(TheConfig->gsaSortColumn, 4);
    EXPECT_EQ(Header(0), "Favorite");
}

TEST_F(GsaPage, HiddenColumnShiftsTheSortKey)
{
    lab.AddServer(Server("Beta", "4001"));
    lab.AddServer(Server("Alpha", "4002"));
    // IP:Port hidden: position 1 shows "Game name".
    Open("<columnShow>1;0;1;1;1;1;1</columnShow>");
    WaitForRefresh();
    ASSERT_EQ(gsa->serverList->GetColumnCount(), 7); // six shown + the index column
    // Column 6 is the extra index column, kept at zero width so it stays out of sight.
    EXPECT_EQ(gsa->serverList->GetColumnWidth(6), 0);
    EXPECT_EQ(Header(1), "Game name");
    // The sort column is a display position, so with IP:Port hidden, position 1 is Game name and
    // the rows sort by name.
    EXPECT_EQ(gsa->serverList->GetItemText(0, 1), "Alpha"); // sorted by name now
}

TEST_F(GsaPage, SelectionShowsSettingsAndPlayers)
{
    lab.AddServer(Server("Crowded", "4001", 3));
    Open();
    WaitForRefresh();
    ASSERT_EQ(gsa->serverList->GetItemCount(), 1);
    // Selecting a row fills the players list and the details list, which shows the server's keys
    // and values starting with hostname.
    Select(0);
    EXPECT_EQ(gsa->playersList->GetItemCount(), 3);
    EXPECT_EQ(gsa->playersList->GetItemText(0, 0), "CroPlayer0");
    // Column 2 of the players list is the score: player 1 scores 10.
    EXPECT_EQ(gsa->playersList->GetItemText(1, 2), "10");
    ASSERT_GT(gsa->detailsList->GetItemCount(), 5);
    EXPECT_EQ(gsa->detailsList->GetItemText(0, 0), "hostname");
    EXPECT_EQ(gsa->detailsList->GetItemText(0, 1), "Crowded");
    // The nick is 6 characters but no game executable is set: no Connect.
    EXPECT_FALSE(gsa->joinButton->IsEnabled());
}

TEST_F(GsaPage, SelectionStaysWithItsServerWhileRowsArrive)
{
    lab.AddServer(Server("Early", "4900"));
    for (int i = 0; i < 5; ++i)
    {
        // Game ports 4001 to 4005 are below Early's 4900, so each late row sorts above the
        // selected one.
        LabServerSpec late = Server("Late " + std::to_string(i), std::to_string(4001 + i));
        // The delay makes these answer only after Early is already listed and selected.
        late.delayMs = 700;
        lab.AddServer(late);
    }
    Open();
    ASSERT_TRUE(WaitFor([&] { return gsa->serverList->GetItemCount() == 1; }, 5000));
    Select(0);
    // The late servers sort above the selected one (lower game ports).
    ASSERT_TRUE(WaitFor([&] { return gsa->serverList->GetItemCount() == 6; }, 5000));
    const long highlighted = gsa->serverList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    // The selection follows its record from row 0 to row 5, in both the highlight and selectedRow.
    EXPECT_EQ(highlighted, 5);
    EXPECT_EQ(Cell(highlighted, 2), "Early");
    EXPECT_EQ(gsa->selectedRow, 5);
    ASSERT_TRUE(gsa->RecordOfRow(gsa->selectedRow));
    EXPECT_EQ(gsa->RecordOfRow(gsa->selectedRow)->hostName, "Early");
}

TEST_F(GsaPage, ContextMenuEnabling)
{
    lab.AddServer(Server("Menu", "4001"));
    Open();
    ASSERT_TRUE(WaitFor([&] { return gsa->serverList->GetItemCount() == 1; }, 10000));
    SV_GsaServer* record = gsa->RecordOfRow(0);
    ASSERT_TRUE(record);

    // While the query window is open the refresh items are disabled.
    ASSERT_TRUE(gsa->QueryWindowOpen());
    // BuildServerMenu returns a menu the caller owns, hence unique_ptr. It is built just after the
    // first row arrives, while queries still run.
    std::unique_ptr<wxMenu> menu(gsa->BuildServerMenu(*record));
    EXPECT_FALSE(menu->IsEnabled(ID_GSA_MENU_REFRESH_SERVER));
    EXPECT_FALSE(menu->IsEnabled(ID_GSA_MENU_REFRESH_ALL));
    EXPECT_EQ(menu->GetLabel(ID_GSA_MENU_FAVORITE), "Add to favorite");
    EXPECT_EQ(menu->GetLabel(ID_GSA_MENU_COPY), "Copy IP:Port to clipboard");
    WaitForRefresh();

    // An executable plus the configured nick enables Connect. The two-character nick set below
    // disables it again.
    UseFakeGame(0);
    menu.reset(gsa->BuildServerMenu(*record));
    EXPECT_TRUE(menu->IsEnabled(ID_GSA_MENU_REFRESH_SERVER));
    EXPECT_TRUE(menu->IsEnabled(ID_GSA_MENU_REFRESH_ALL));
    EXPECT_TRUE(menu->IsEnabled(ID_GSA_MENU_CONNECT));

    TheConfig->gsaNick = "ab";
    menu.reset(gsa->BuildServerMenu(*record));
    EXPECT_FALSE(menu->IsEnabled(ID_GSA_MENU_CONNECT));
    Select(0);
    // The join button follows the same rule as the menu item.
    EXPECT_FALSE(gsa->joinButton->IsEnabled());
}

TEST_F(GsaPage, FavouriteToggleMovesTheRowAndStoresTheQueryPort)
{
    lab.AddServer(Server("Alpha", "4001"));
    const uint16_t bravoPort = lab.AddServer(Server("Bravo", "4002"));
    lab.AddServer(Server("Charlie", "4003"));
    Open();
    WaitForRefresh();
    ASSERT_EQ(gsa->serverList->GetItemCount(), 3);

    Select(RowOf("Bravo"));
    // Toggling stores the query address, the IP with the port AddServer returned rather than game
    // port 4002. It also moves the row to the top with a *.
    Command(ID_GSA_MENU_FAVORITE);
    const wxString text = wxString::Format("127.0.0.1:%u", bravoPort);
    ASSERT_EQ(TheConfig->gsaFavorites.size(), 1u);
    EXPECT_EQ(TheConfig->gsaFavorites[0], text);
    EXPECT_EQ(Cell(0, 2), "Bravo");
    EXPECT_EQ(Cell(0, 0), "*");
    EXPECT_EQ(gsa->favoritesShown, 1);

    Select(0);
    // Row 0 is now Bravo. Toggling again removes the only favourite, and Bravo returns to its
    // sorted place between Alpha and Charlie.
    Command(ID_GSA_MENU_FAVORITE);
    EXPECT_TRUE(TheConfig->gsaFavorites.empty());
    EXPECT_EQ(gsa->favoritesShown, 0);
    EXPECT_EQ(Cell(0, 2), "Alpha");
    EXPECT_EQ(Cell(1, 2), "Bravo");
    EXPECT_EQ(Cell(1, 0), "");
    EXPECT_EQ(Cell(2, 2), "Charlie");
}

TEST_F(GsaPage, CopyAddressPutsTheGamePortOnTheClipboard)
{
    lab.AddServer(Server("Copy", "4567"));
    Open();
    WaitForRefresh();
    Select(0);
    // The copied address uses the game port from hostport, 4567, not the query port.
    Command(ID_GSA_MENU_COPY);
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTextDataObject data;
    EXPECT_TRUE(wxTheClipboard->GetData(data));
    wxTheClipboard->Close();
    EXPECT_EQ(data.GetText(), "127.0.0.1:4567");
}

TEST_F(GsaPage, SingleServerRefreshReplacesTheRow)
{
    const uint16_t port = lab.AddServer(Server("Before", "4001", 1));
    lab.AddServer(Server("Other", "4002"));
    Open();
    WaitForRefresh();
    ASSERT_EQ(lab.StatusQueries(port), 1);

    LabServerSpec changed = Server("After", "4001", 4);
    // The same query port now answers with a new name and player count, which the row must take
    // over.
    lab.SetServer(port, changed);
    Select(RowOf("Before"));
    // While the single query runs, the refresh button is disabled and the status names the
    // server's address.
    gsa->RefreshServer();
    EXPECT_FALSE(gsa->refreshButton->IsEnabled());
    EXPECT_EQ(gsa->statusText, wxString::Format("GSA: Updating server: 127.0.0.1:%u", port));
    ASSERT_TRUE(WaitFor([&] { return RowOf("After") >= 0; }, 5000));
    // A second status query for this port, with the row count unchanged, shows the row was
    // replaced rather than added.
    EXPECT_EQ(lab.StatusQueries(port), 2);
    EXPECT_EQ(gsa->serverList->GetItemCount(), 2);
    EXPECT_EQ(Cell(RowOf("After"), 4), "4/32");
    EXPECT_TRUE(gsa->refreshButton->IsEnabled());
    EXPECT_FALSE(gsa->QueryWindowOpen());
    // The selection is cleared once the row is replaced.
    EXPECT_EQ(gsa->selectedRow, -1);
}

TEST_F(GsaPage, ConnectStartsTheGameWithItsCommandLine)
{
    lab.AddServer(Server("Open", "4001"));
    Open();
    WaitForRefresh();
    // The game is set after the refresh and runs for about a second, so its disabled state can be
    // observed.
    const std::string log = UseFakeGame(1);
    Select(0);
    ASSERT_TRUE(gsa->joinButton->IsEnabled());
    ClickConnect();
    // RunningGame is non-null while a game runs, and Connect is disabled during that time.
    EXPECT_TRUE(RunningGame != nullptr);
    EXPECT_FALSE(gsa->joinButton->IsEnabled());
    ASSERT_TRUE(WaitFor([&] { return RunningGame == nullptr; }, 10000));
    EXPECT_TRUE(gsa->joinButton->IsEnabled());

    const auto runs = GameRuns(log);
    ASSERT_EQ(runs.size(), 1u);
    // The command line is +connect with the game address, then +netplayername with the configured
    // nick.
    const std::vector<std::string> expected{"+connect", "127.0.0.1:4001", "+netplayername", "Tester"};
    EXPECT_EQ(runs[0], expected);
}

TEST_F(GsaPage, PasswordedServerAsksForThePassword)
{
    LabServerSpec locked = Server("Locked", "4001");
    locked.password = true;
    lab.AddServer(locked);
    Open("", {}, "<multiparameter>1</multiparameter>");
    WaitForRefresh();
    // Column 5 shows x for a server that needs a password.
    EXPECT_EQ(Cell(0, 5), "x");
    const std::string log = UseFakeGame(0);

    // Cancel: nothing starts and Connect stays disabled.
    Select(0);
    wxTEST_DIALOG(ClickConnect(), ExpectPassword("Locked", "typed", wxID_CANCEL));
    EXPECT_EQ(RunningGame, nullptr);
    EXPECT_FALSE(gsa->joinButton->IsEnabled());

    // An empty password starts nothing either.
    Select(0);
    wxTEST_DIALOG(ClickConnect(), ExpectPassword("Locked", ""));
    EXPECT_EQ(RunningGame, nullptr);
    EXPECT_FALSE(gsa->joinButton->IsEnabled());

    Select(0);
    wxTEST_DIALOG(ClickConnect(), ExpectPassword("Locked", "se cret"));
    ASSERT_TRUE(WaitFor([&] { return RunningGame == nullptr && GameRuns(log).size() == 1; }, 10000));
    // The password stays one argument with its space kept. +multi is added because the root config
    // sets multiparameter to 1.
    const std::vector<std::string> expected{"+connect", "127.0.0.1:4001", "+netplayername", "Tester",
                                            "+password", "se cret", "+multi"};
    EXPECT_EQ(GameRuns(log)[0], expected);
}

TEST_F(GsaPage, OneGameAtATime)
{
    lab.AddServer(Server("Busy", "4001"));
    Open();
    WaitForRefresh();
    // Two seconds keeps the game running through the double click below.
    const std::string log = UseFakeGame(2);
    Select(0);
    ClickConnect();
    ASSERT_NE(RunningGame, nullptr);
    // A double click while the game runs starts nothing more.
    wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, ID_GSA_SERVERLIST);
    activate.SetEventObject(gsa->serverList);
    activate.m_itemIndex = 0;
    gsa->serverList->GetEventHandler()->ProcessEvent(activate);
    // LaunchGame itself also refuses while a game is running.
    EXPECT_FALSE(LaunchGame("\"/bin/true\""));
    ASSERT_TRUE(WaitFor([&] { return RunningGame == nullptr; }, 10000));
    // Only one run was logged despite the double click and the direct call.
    EXPECT_EQ(GameRuns(log).size(), 1u);
    // After the game ended a new start works.
    Select(0);
    ClickConnect();
    ASSERT_TRUE(WaitFor([&] { return RunningGame == nullptr && GameRuns(log).size() == 2; }, 10000));
}

TEST_F(GsaPage, GameThatCannotStartIsUndoneAndReported)
{
    lab.AddServer(Server("Broken", "4001"));
    Open();
    WaitForRefresh();
    // A file that exists but is not a program.
    dir.Write("notagame", "just text");
    // The file exists but cannot be run, so launching fails after Connect is allowed.
    TheConfig->renegadePath = dir.Path() + "/notagame";
    Select(0);
    ASSERT_TRUE(gsa->joinButton->IsEnabled());
    // The failure shows a message box, RunningGame is reset to null and Connect is enabled again.
    wxTEST_DIALOG(ClickConnect(), wxExpectModal<wxMessageDialog>(wxID_OK));
    EXPECT_EQ(RunningGame, nullptr);
    EXPECT_TRUE(gsa->joinButton->IsEnabled());
}

TEST_F(GsaPage, MissingExecutableIsReported)
{
    lab.AddServer(Server("Somewhere", "4001"));
    // The configured path does not exist, so Connect shows a message box and nothing runs.
    Open("", {}, "<Renegade>/nonexistent/game.exe</Renegade>");
    WaitForRefresh();
    Select(0);
    wxTEST_DIALOG(ClickConnect(), wxExpectModal<wxMessageDialog>(wxID_OK));
    EXPECT_EQ(RunningGame, nullptr);
}

TEST_F(GsaPage, MasterListInPiecesWithACapitalTerminator)
{
    for (int i = 0; i < 40; ++i)
        lab.AddServer(Server("Piece " + std::to_string(i), std::to_string(5000 + i)));
    LabMasterOptions master;
    // The master list arrives in seven pieces and ends with an upper-case terminator. All 40 rows
    // appear, so the pieces are joined and the terminator is matched regardless of case.
    master.chunks = 7;
    master.terminator = "\\FINAL\\";
    Open("", master);
    WaitForRefresh();
    EXPECT_EQ(gsa->serverList->GetItemCount(), 40);
    EXPECT_EQ(gsa->servers.size(), 40u);
}

TEST_F(GsaPage, TrickledMasterList)
{
    for (int i = 0; i < 5; ++i)
        lab.AddServer(Server("Trickle " + std::to_string(i), std::to_string(5000 + i)));
    LabMasterOptions master;
    // The master sends its list slowly in small pieces, and all five servers must still be listed.
    master.trickle = true;
    Open("", master);
    WaitForRefresh();
    EXPECT_EQ(gsa->serverList->GetItemCount(), 5);
}

TEST_F(GsaPage, MasterWithoutTerminatorQueriesNothingAndGivesUp)
{
    lab.AddServer(Server("Never asked", "4001"));
    LabMasterOptions master;
    // With no terminator and the connection left open, the list never completes. No status query
    // is sent, and the refresh ends by timeout with the button enabled again.
    master.terminator = "";
    master.closeAfterList = false;
    Open("", master);
    WaitForRefresh();
    EXPECT_EQ(gsa->serverList->GetItemCount(), 0);
    EXPECT_EQ(lab.TotalStatusQueries(), 0);
    EXPECT_TRUE(gsa->refreshButton->IsEnabled());
}

TEST_F(GsaPage, MasterGarbageAndSilence)
{
    LabMasterOptions master;
    // The explicit length keeps the embedded zero byte. The master sends these bytes instead of a
    // list, and no row results.
    master.garbage = std::string("\x00\x5c\xff garbage \\final", 17);
    Open("", master);
    WaitForRefresh();
    EXPECT_EQ(gsa->serverList->GetItemCount(), 0);

    // A master that accepts and says nothing: the time-out ends the refresh.
    master.garbage.clear();
    // The master accepts the connection but sends nothing at all.
    master.sendChallenge = false;
    lab.SetMasterOptions(master);
    gsa->Refresh();
    // Refresh connects at once, and only the timeout ends it.
    EXPECT_TRUE(gsa->MasterConnected());
    WaitForRefresh();
    EXPECT_TRUE(gsa->refreshButton->IsEnabled());
}

TEST_F(GsaPage, HostileRepliesAreSurvived)
{
    // The replies are binary junk, text with no separators, 9000 backslashes, 500 player keys
    // followed by valid fields, and an 8000-character host name. Only Normal and Many are required
    // to appear.
    const std::vector<std::string> replies = {
        std::string("\x00\x01\x02\xff\\\\\\", 7),
        "no backslashes at all",
        std::string(9000, '\\'),
        [] {
            std::string many;
            for (int i = 0; i < 500; ++i)
                many += "\\player_" + std::to_string(i) + "\\n";
            return many + "\\hostport\\4100\\hostname\\Many\\final\\\\queryid\\1.1";
        }(),
        "\\hostname\\" + std::string(8000, 'A') + "\\hostport\\4101\\final\\\\queryid\\1.1",
    };
    for (const std::string& reply : replies)
    {
        LabServerSpec spec;
        spec.rawReply = reply;
        lab.AddServer(spec);
    }
    lab.AddServer(Server("Normal", "4200"));
    Open();
    WaitForRefresh();
    EXPECT_GE(RowOf("Normal"), 0);
    EXPECT_GE(RowOf("Many"), 0);
    // Selecting every row must not fail, and no row may show more than 4096 players.
    for (long row = 0; row < gsa->serverList->GetItemCount(); ++row)
    {
        Select(row);
        EXPECT_LE(gsa->playersList->GetItemCount(), 4096);
    }
}

TEST_F(GsaPage, DisconnectAndDestructionWhileTheWorkerRuns)
{
    // 1500 servers keep the query worker busy long enough to disconnect in mid-run.
    for (int i = 0; i < 1500; ++i)
        lab.AddServer(Server("Many " + std::to_string(i), std::to_string(6000 + i)));
    Open();
    ASSERT_TRUE(WaitFor([&] { return gsa->QueryWorkerRunning(); }, 10000));
    // Disconnecting mid-run sets the status to Disabled, closes the query socket and empties the
    // list.
    gsa->Disconnect();
    EXPECT_EQ(gsa->statusText, "GSA: Disabled");
    EXPECT_FALSE(gsa->QuerySocketOpen());
    EXPECT_EQ(gsa->serverList->GetItemCount(), 0);
    // The worker's end still arrives, so a later connect can refresh again.
    ASSERT_TRUE(WaitFor([&] { return !gsa->QueryWorkerRunning(); }, 10000));
    WaitForRefresh();
    // Connect followed by Refresh starts a new run once the earlier worker has ended.
    gsa->Connect();
    gsa->Refresh();
    ASSERT_TRUE(WaitFor([&] { return gsa->QueryWorkerRunning(); }, 10000));
    // Closing the window while the worker sends.
    ASSERT_TRUE(CloseFrame(frame));
    // Cleared so TearDown does not close the frame a second time.
    frame = nullptr;
}
