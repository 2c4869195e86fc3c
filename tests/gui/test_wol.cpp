// The WOL page against the loopback chat server: the login and its outcomes,
// the Connect WOL button through connecting, losing the connection,
// reconnecting and cancelling, the game list with favourites on top and its
// sorting, joining a game through the server information window up to the
// started game, and hostile input from the server.

#include "GuiTestSupport.h"
#include "FakeGameLog.h"
#include "WolLab.h"

#include "BuildSettings.h"
#include "app/Base.h"
#include "app/Config.h"
#include "app/Frame.h"
#include "columns/ListColumns.h"
#include "launcher/Launcher.h"
#include "platform/Credentials.h"
#include "wol/ServerInfo.h"
#include "wol/WOL.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/eventfilter.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>
#include <wx/app.h>
#include <wx/testing.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Drives the main window's WOL page against the loopback chat server in WolLab and checks the
// status text, the buttons, the game list and the lines the lab receives. The WolPage fixture
// writes a configuration file, starts the lab and points the page at it through
// SORVANE_WOL_SERVER, then builds SV_Frame; the login itself only happens once the event loop
// runs. Its helpers read the list control, select rows, click headers and buttons, and Saw and
// CountReceived inspect what the lab got. A test must call Open before it touches wol. TearDown
// waits for any running game to end, puts back the stored password and closes the frame. Nick and
// Password are the account the default configuration logs in with.
const char* const Nick = "Tester";
const char* const Password = "secret12";

// What a message box showed, and whether the server information window
// still existed then.
struct WolMessage : ShownMessage
{
    // Set by the fixture's RecordMessage from wol->serverInfo at the moment the box appears, so a
    // test can tell whether the window had already closed when the message was shown.
    bool serverInfoOpen = false;
};

// Counts the firings of the page's reconnect timer.
class ReconnectTimerCounter : public wxEventFilter
{
public:
    // Joins wxEvtHandler's global filter list on construction and leaves it on destruction, so it
    // only counts firings while the object is in scope.
    ReconnectTimerCounter() { wxEvtHandler::AddFilter(this); }
    ~ReconnectTimerCounter() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override
    {
        // Only timer events that carry the page's reconnect timer id are counted. Every event,
        // counted or not, is passed on with Event_Skip, so the page still handles it and counting
        // never changes the page's behaviour.
        if (event.GetEventType() == wxEVT_TIMER && event.GetId() == ID_WOL_RECONNECT_TIMER)
            ++count;
        return Event_Skip;
    }
    int count = 0;
};

// Builds a listed game whose name is the channel plus " game". For example, Game("charlie", 3, 4)
// shows "charlie game" in column 4 and "3/4" in the Players column. Other fields keep WolLabGame's
// defaults.
WolLabGame Game(const std::string& channel, int players = 3, int maxPlayers = 16)
{
    WolLabGame game;
    game.channel = channel;
    game.name = channel + " game";
    game.players = players;
    game.maxPlayers = maxPlayers;
    return game;
}

// Fills one roster entry in argument order. HostWithPlayers depends on the team number: 0 and 1
// put the player into one of the two team lists, and 2 puts the player in neither.
WolLabPlayer Player(const std::string& name, int team, unsigned rank, unsigned kills, unsigned deaths, int score)
{
    WolLabPlayer player;
    player.name = name;
    player.team = team;
    player.rank = rank;
    player.kills = kills;
    player.deaths = deaths;
    player.score = score;
    return player;
}

// Handles events for up to ms milliseconds, until pred() holds, without a
// loop of its own: for code that already runs inside WaitFor (a dialog
// answered from a socket handler), where a second loop would be stopped by
// the outer one's timer.
bool PumpInside(const std::function<bool()>& pred, int ms)
{
    // Each pass handles pending events with Yield(true), which returns quietly if a yield is
    // already under way, and then sleeps 2 ms so the loop does not spin. pred() is checked once
    // more after the loop, so a condition met at the last moment still counts. A false result
    // means the time ran out.
    wxStopWatch watch;
    while (!pred() && watch.Time() < ms)
    {
        wxTheApp->Yield(true);
        wxMilliSleep(2);
    }
    return pred();
}

std::string Text(const wxString& text)
{
    // Converts through UTF-8, so texts from the controls compare with the std::string literals
    // used throughout.
    return std::string(text.utf8_str());
}

class WolPage : public ::testing::Test
{
protected:
    // Declared first, so it is built before the other members and destroyed after them.
    WolLab lab;
    // Open writes Sorvane.xml here before SV_Frame is built, and the frame's settings come from
    // that file (enable 0 in it disables the page). UseFakeGame copies the executable into a
    // folder below it.
    SV_TempWorkDir dir;
    NoDialogExpected noUnexpectedDialogs;
    SV_Frame* frame = nullptr;
    SV_WOL* wol = nullptr;
    // Holds what LoadWolPassword gave before the test, or is empty if that load failed. TearDown
    // writes it back into TheConfig, so the test's password is not what the frame keeps when it
    // closes.
    wxString storedPassword;

    // Runs after a failed ASSERT too, so frame may still be null if Open never built it. A join
    // test can leave a game running, so the wait of up to 15 s for RunningGame to clear comes
    // before CloseFrame.
    void TearDown() override
    {
        if (frame)
        {
            WaitFor([] { return RunningGame == nullptr; }, 15000);
            // The test's password never reaches the credential store.
            if (TheConfig)
            {
                TheConfig->wolPassword = storedPassword;
                TheConfig->passwordReadFromFile = false;
            }
            CloseFrame(frame);
        }
        // Environment variables are process-wide, so the three that Open and UseFakeGame may set
        // are cleared here. Otherwise the next test would inherit the previous endpoint or game
        // settings.
        wxUnsetEnv("SORVANE_WOL_SERVER");
        wxUnsetEnv("SV_FAKE_GAME_LOG");
        wxUnsetEnv("SV_FAKE_GAME_SECONDS");
    }

    // Starts the lab (unless the server is given) and opens the main window
    // with the given WOL section. The event loop has not run yet when it
    // returns: the login is still to come.
    void Open(const std::string& wolBody = "", const std::string& server = "")
    {
        // With no server given, the lab starts and its endpoint goes into SORVANE_WOL_SERVER. With
        // a server given, the lab is never started; UnresolvableHostIsReportedAndNotRetried uses
        // this to pass a host that cannot be resolved.
        if (server.empty())
        {
            lab.Start();
            wxSetEnv("SORVANE_WOL_SERVER", lab.Endpoint());
        }
        else
        {
            wxSetEnv("SORVANE_WOL_SERVER", server);
        }
        // A body passed in replaces the default one entirely. A test that needs a three-letter
        // nick, favourites or enable 0 must therefore repeat enable, nick and password itself.
        const std::string body = wolBody.empty() ? "<enable>1</enable><nick>" + std::string(Nick) +
                                                       "</nick><password>" + Password + "</password>"
                                                 : wolBody;
        // Read from the credential store before the frame exists, so TearDown restores exactly the
        // value that was there.
        if (LoadWolPassword(storedPassword) != SV_CredentialResult::Ok)
            storedPassword.clear();
        // Every configuration written here has the GSA section switched off.
        dir.Write("Sorvane.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Sorvane>\n  <WOL>" + body +
                                     "</WOL>\n  <GSA><enable>0</enable></GSA>\n</Sorvane>\n");
        // frame is set before the ASSERT below, so TearDown still closes the frame even if the
        // page is missing.
        frame = new SV_Frame;
        wol = frame->wolPage;
        ASSERT_NE(wol, nullptr);
        // The file keeps the delay within 5..30 s; tests do not wait that long.
        TheConfig->wolReconnectDelay = 1;
    }

    wxString Status() const { return wol->statusText; }

    // The status text of a finished login. For example, "WOL: Connected as Abc." is expected in
    // the three-character nick test.
    std::string LoggedInStatus(const std::string& nick = Nick) const { return "WOL: Connected as " + nick + "."; }

    bool WaitForStatus(const std::string& status, int timeoutMs = 10000)
    {
        return WaitFor([&] { return Status() == status; }, timeoutMs);
    }

    // Waits until logged in and the whole list is shown.
    void WaitForList(size_t games, int timeoutMs = 10000)
    {
        // All four conditions must hold together. The welcome arrives before the list, so the
        // status alone does not show that the list is complete. ReceivingList and the refresh
        // button show that the 321..323 exchange has ended, and then the row count must equal
        // games exactly.
        ASSERT_TRUE(WaitFor(
            [&] {
                return Status() == LoggedInStatus() && !wol->ReceivingList() && wol->refreshButton->IsEnabled() &&
                       static_cast<size_t>(wol->gameList->GetItemCount()) == games;
            },
            timeoutMs))
            << Text(Status()) << ", rows " << wol->gameList->GetItemCount();
        // Also checks the page's games vector, so the model and the list control have the same
        // number of entries.
        ASSERT_EQ(wol->games.size(), games);
    }

    // Column 3 holds the channel under the "Nick" header, which is why Channels and RowOf read it.
    std::string Cell(long row, int column) const { return CellText(wol->gameList, row, column); }

    // The channels of the rows, top to bottom.
    std::vector<std::string> Channels() const
    {
        std::vector<std::string> channels;
        for (long row = 0; row < wol->gameList->GetItemCount(); ++row)
            channels.push_back(Cell(row, 3));
        return channels;
    }

    // Every cell of every row.
    std::vector<std::vector<std::string>> Table() const
    {
        // Reads columns 0 to 6 only. Column 7 has zero width (see FavouritesOnTopAndHeaderSorting)
        // and is left out.
        std::vector<std::vector<std::string>> table;
        for (long row = 0; row < wol->gameList->GetItemCount(); ++row)
        {
            std::vector<std::string> cells;
            for (int column = 0; column < 7; ++column)
                cells.push_back(Cell(row, column));
            table.push_back(cells);
        }
        return table;
    }

    // Returns -1 when no row shows the channel, so SelectChannel with a missing channel fails at
    // Select's ASSERT_GE.
    long RowOf(const std::string& channel) const
    {
        for (long row = 0; row < wol->gameList->GetItemCount(); ++row)
            if (Cell(row, 3) == channel)
                return row;
        return -1;
    }

    std::string Header(int column) const { return ColumnTitle(wol->gameList, column); }

    void Select(long row)
    {
        ASSERT_GE(row, 0);
        // Clears selection and focus on every row first, so only the chosen row ends up selected.
        // PumpFor(20) lets the selection events reach the page. The final check compares
        // selectedGame, an index into wol->games, with the record that row shows.
        for (long other = 0; other < wol->gameList->GetItemCount(); ++other)
            wol->gameList->SetItemState(other, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        wol->gameList->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                    wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        PumpFor(20);
        ASSERT_EQ(wol->selectedGame, wol->gameList->ShownRecord(row));
    }

    void SelectChannel(const std::string& channel) { Select(RowOf(channel)); }

    void ClickHeader(int column) { SendHeaderEvent(wol->gameList, wxEVT_LIST_COL_CLICK, column); }

    // Sends the menu command straight to the page's handler without showing a menu. The handler
    // acts on selectedGame, so a row must be selected first.
    void Command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        wol->GetEventHandler()->ProcessEvent(event);
    }

    void ClickConnectButton() { Click(wol->connectButton); }
    void ClickJoin() { Click(wol->joinButton); }

    // The id is looked up among the server information window's children. The ASSERT fails first
    // if no window is open.
    void ClickInfoButton(int id)
    {
        ASSERT_NE(wol->serverInfo, nullptr);
        Click(wol->serverInfo->FindWindow(id));
    }

    // team 0 and team 1 are the two team lists. Column -1 is used to click beside the columns.
    void ClickPlayerHeader(int team, int column)
    {
        SendHeaderEvent(wol->serverInfo->TeamList(team), wxEVT_LIST_COL_CLICK, column);
    }

    // The player names of a team's list, top to bottom.
    std::vector<std::string> TeamNames(int team) const
    {
        std::vector<std::string> names;
        // Column 1 is the Player column, which holds the name.
        wxListCtrl* list = wol->serverInfo->TeamList(team);
        for (long row = 0; row < list->GetItemCount(); ++row)
            names.push_back(Text(list->GetItemText(row, 1)));
        return names;
    }

    // Whether the lab received exactly this line (from line index `from` on).
    // The event loop runs meanwhile: the line may be the page's answer to
    // something the lab sent.
    bool Saw(const std::string& line, size_t from = 0, int timeoutMs = 5000) const
    {
        // The lines are fetched again on every check because the lab keeps receiving while the
        // loop runs. A test takes from as the received size before an action, so an older matching
        // line does not count. Returns false on timeout, and most callers wrap it in ASSERT_TRUE.
        return WaitFor(
            [&] {
                const std::vector<std::string> lines = lab.Received();
                return from < lines.size() &&
                       std::find(lines.begin() + static_cast<long>(from), lines.end(), line) != lines.end();
            },
            timeoutMs);
    }

    size_t CountReceived(const std::string& line) const
    {
        // Counts exact whole-line matches. A test uses a count taken before an action to show that
        // nothing more was sent.
        const std::vector<std::string> lines = lab.Received();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }

    // Puts a copy of the stand-in game in a folder whose name has a blank and
    // makes it the configured executable. Returns the log it writes.
    std::string UseFakeGame(double seconds)
    {
        // The copy sits in a folder whose name contains a space, so launching from such a path is
        // covered. The log path and run time reach the copy through SV_FAKE_GAME_LOG and
        // SV_FAKE_GAME_SECONDS, which TearDown clears. "%g" writes 2 as "2" and 0 as "0". The copy
        // is given mode 0700 explicitly, and renegadePath is set last, so the page launches the
        // copy.
        const wxString game = FakeGamePath();
        EXPECT_TRUE(wxFileName::IsFileExecutable(game)) << game;
        const wxString folder = dir.Path() + "/Renegade Folder";
        wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
        const wxString copy = folder + "/game";
        EXPECT_TRUE(wxCopyFile(game, copy));
        ::chmod(copy.fn_str(), 0700);
        const std::string log = Text(dir.Path()) + "/game.log";
        wxSetEnv("SV_FAKE_GAME_LOG", log);
        wxSetEnv("SV_FAKE_GAME_SECONDS", wxString::Format("%g", seconds));
        TheConfig->renegadePath = copy;
        return log;
    }

    // Wraps the shared RecordMessage with a callback that runs when the box appears and notes
    // whether the server information window exists at that moment. The WolMessage must outlive the
    // dialog expectation, which holds for the callers' locals.
    ExpectModalDo<wxMessageDialog> RecordMessage(WolMessage& shown)
    {
        return ::RecordMessage(shown,
                               [this, &shown](wxMessageDialog*) { shown.serverInfoOpen = wol->serverInfo != nullptr; });
    }
};

// A game host with players of both teams (and one of no team).
WolLabGame HostWithPlayers(const std::string& channel)
{
    // Team 1 holds Zed, amy and Bob, team 0 holds carl and Nina, and Ghost's team 2 lands in
    // neither list. The lists first show each team by ascending rank: amy (2), Zed (5), Bob (9),
    // and carl (1), Nina (7). timeLeft 3700.9 s is 1 h 1 min 40.9 s, so the countdown starts at
    // "Time left: 01:01:..".
    WolLabGame game = Game(channel, 5, 16);
    game.address = 0x0A000102; // 10.0.1.2
    game.gamePort = 4848;
    game.timeLeft = 3700.9;
    game.scoreNod = 1500;
    game.scoreGdi = -3;
    game.roster = {Player("Zed", 1, 5, 3, 1, 300), Player("carl", 0, 1, 0, 5, -20), Player("amy", 1, 2, 9, 2, 300),
                   Player("Ghost", 2, 3, 3, 3, 3),  Player("Nina", 0, 7, 4, 4, 120), Player("Bob", 1, 9, 1, 1, 50)};
    return game;
}
} // namespace

// ---------------------------------------------------------------------------
// Login

TEST_F(WolPage, LoginBlockInOneWriteAndWelcome)
{
    // SetAccount makes the lab accept Nick only with the APGAR value of Password. An empty
    // LoginProblem(0) means the lab found nothing wrong with connection 0's login.
    lab.SetAccount(Nick, Password);
    lab.SetGames({Game("Alpha"), Game("Bravo")});
    Open();
    // The label already reads "Disconnect WOL" right after Open, before the event loop has run, so
    // the connection attempt starts while the frame is being built.
    EXPECT_EQ(Text(wol->connectButton->GetLabel()), "Disconnect WOL");
    WaitForList(2);

    ASSERT_EQ(lab.Connections(), 1);
    EXPECT_EQ(lab.LoginProblem(0), "");
    // The nine login lines in a fixed order. The APGAR value is computed from the password by
    // WolLabApgar, and PASS and the USER host come from the build settings. FirstChunk(0) is the
    // first read on connection 0, so equality shows that the whole block arrived in one write.
    const std::string block = std::string("CVERS 11020 3072\n") + "PASS " + SV_BUILD_WOL_PASS + "\n" + "NICK " + Nick +
                              "\n" + "APGAR " + WolLabApgar(Password) + " 0\n" + "USER Username HostName " +
                              SV_BUILD_WOL_USER_HOST + " :RealName\n" +
                              "SETOPT 16,32\nverchk 32522 720916\nSETCODEPAGE 1252\nLIST 12 12\n";
    EXPECT_EQ(lab.FirstChunk(0), block) << "the nine login lines are one write";
    EXPECT_EQ(lab.Nick(0), Nick);

    EXPECT_EQ(Text(Status()), "WOL: Connected as Tester.");
    EXPECT_EQ(wol->Nickname(), Nick);
    EXPECT_TRUE(wol->IsConnected());
    EXPECT_TRUE(wol->connectButton->IsEnabled());
    EXPECT_EQ(Text(wol->connectButton->GetLabel()), "Disconnect WOL");
    EXPECT_TRUE(wol->buddyListButton->IsEnabled());
    EXPECT_TRUE(wol->refreshButton->IsEnabled());
    // Join stays disabled until a row is selected.
    EXPECT_FALSE(wol->joinButton->IsEnabled());
    // One list sent: the LIST in the login block is the only request so far.
    EXPECT_EQ(lab.ListsSent(), 1);
}

// what names the test instance. message is the exact text the error box must show.
struct RefusedLogin
{
    const char* what;
    bool wrongAccountPassword; // else the lab refuses as "too fast"
    const char* message;
};

class WolLoginRefused : public WolPage, public ::testing::WithParamInterface<RefusedLogin>
{
};

TEST_P(WolLoginRefused, ShowsTheReasonAndDoesNotReconnect)
{
    const RefusedLogin& c = GetParam();
    // Two kinds of refusal: an account with a different password, so the APGAR check fails, or a
    // login the lab answers as too fast.
    if (c.wrongAccountPassword)
        lab.SetAccount(Nick, "another1"); // the APGAR sent does not match this account
    else
        lab.SetLogin(Nick, WolLabLogin::TooFast);
    lab.SetGames({Game("Alpha")});
    Open();
    WolMessage shown;
    // wxTEST_DIALOG runs the WaitFor and answers the expected message box with RecordMessage. The
    // wait ends as soon as the box has been seen once.
    wxTEST_DIALOG(WaitFor([&] { return shown.count > 0; }, 10000), RecordMessage(shown));

    EXPECT_EQ(shown.count, 1);
    EXPECT_EQ(Text(shown.message), c.message);
    EXPECT_EQ(Text(shown.caption), "Error");
    EXPECT_TRUE(shown.style & wxICON_ERROR);
    EXPECT_EQ(shown.parent, frame);

    // The page still sends QUIT after a refused login before it closes.
    ASSERT_TRUE(Saw("QUIT"));
    EXPECT_EQ(Text(Status()), "WOL: Not connected.");
    EXPECT_FALSE(wol->IsConnected());
    EXPECT_EQ(Text(wol->connectButton->GetLabel()), "Connect WOL");
    EXPECT_TRUE(wol->connectButton->IsEnabled());
    EXPECT_FALSE(wol->buddyListButton->IsEnabled());
    // No reconnect, even after the reconnect delay has passed twice.
    PumpFor(2500);
    EXPECT_FALSE(wol->ReconnectPending());
    // Still one connection: no further attempt was made.
    EXPECT_EQ(lab.Connections(), 1);
    EXPECT_EQ(Text(Status()), "WOL: Not connected.");
}

// The fourth argument names each instance after what, giving the instances WrongPassword and
// TooFast.
INSTANTIATE_TEST_SUITE_P(WolLogin, WolLoginRefused,
                         ::testing::Values(RefusedLogin{"WrongPassword", true, "Your WOL password is incorrect."},
                                           RefusedLogin{"TooFast", false,
                                                        "Reconnection too fast. Please try again later."}),
                         [](const ::testing::TestParamInfo<RefusedLogin>& info) { return info.param.what; });

TEST_F(WolPage, ConnectionLostWhileTheRefusalIsShown)
{
    // A person takes a while to close the box; meanwhile the server closes
    // the connection. The refused login still does not come back by itself.
    lab.SetAccount(Nick, "another1");
    Open();
    int shown = 0;
    // The box handler runs inside the outer WaitFor's loop, so it uses PumpInside rather than
    // WaitFor. This lets the page handle the dropped connection before the box is answered.
    wxTEST_DIALOG(WaitFor([&] { return shown > 0; }, 10000),
                  ExpectModalDo<wxMessageDialog>([&](wxMessageDialog* box) {
                      ++shown;
                      EXPECT_EQ(Text(box->GetMessage()), "Your WOL password is incorrect.");
                      lab.DropAll();
                      PumpInside([&] { return !wol->IsConnected(); }, 5000);
                      EXPECT_FALSE(wol->IsConnected()) << "the loss is handled while the box is open";
                      return wxID_OK;
                  }));
    // Even though the loss arrived while the refusal was on screen, no reconnect is armed: the 2.5
    // s pump covers the 1 s delay twice and the connection count stays at 1.
    EXPECT_EQ(Text(Status()), "WOL: Not connected.");
    EXPECT_FALSE(wol->IsConnected());
    PumpFor(2500);
    EXPECT_FALSE(wol->ReconnectPending());
    EXPECT_EQ(lab.Connections(), 1);
    EXPECT_EQ(Text(wol->connectButton->GetLabel()), "Connect WOL");
}

TEST_F(WolPage, MotdStartWithoutWelcomeEnablesButtonsButKeepsTheNickname)
{
    // NoWelcome makes the lab skip the welcome reply, so the page sees the message of the day
    // start without a welcome first.
    lab.SetLogin(Nick, WolLabLogin::NoWelcome);
    lab.SetGames({Game("Alpha")});
    Open();
    ASSERT_TRUE(WaitFor([&] { return wol->buddyListButton->IsEnabled(); }, 10000));
    // The list still arrives (it was asked for in the login block).
    ASSERT_TRUE(WaitFor([&] { return wol->gameList->GetItemCount() == 1; }, 10000));
    // The status stays at the sending-login text and Nickname stays empty. With a welcome, as in
    // the first test, both reflect the nick.
    EXPECT_EQ(Text(Status()), "WOL: Connected. Sending login information...");
    EXPECT_EQ(wol->Nickname(), "");
    EXPECT_TRUE(wol->connectButton->IsEnabled());
    EXPECT_TRUE(wol->IsConnected());
}

TEST_F(WolPage, ThreeCharacterNickConnectsOnlyOnTheButton)
{
    lab.SetGames({Game("Alpha")});
    Open("<enable>1</enable><nick>Abc</nick><password>secret12</password>");
    // With a three-character nick nothing connects on start. The status is "WOL: Not connected"
    // with no full stop, unlike the "WOL: Not connected." shown after a disconnect.
    PumpFor(500);
    EXPECT_EQ(Text(Status()), "WOL: Not connected");
    EXPECT_EQ(lab.Connections(), 0);
    EXPECT_TRUE(wol->connectButton->IsEnabled());
    EXPECT_EQ(Text(wol->connectButton->GetLabel()), "Connect WOL");

    // The button still connects with the short nick, and the lab sees "Abc" with no login problem.
    ClickConnectButton();
    ASSERT_TRUE(WaitForStatus(LoggedInStatus("Abc")));
    EXPECT_EQ(lab.Connections(), 1);
    EXPECT_EQ(lab.Nick(0), "Abc");
    EXPECT_EQ(lab.LoginProblem(0), "");
}

TEST_F(WolPage, DisabledWolNeverConnects)
{
    Open("<enable>0</enable><nick>Tester</nick><password>secret12</password>");
    PumpFor(500);
    EXPECT_EQ(Text(Status()), "WOL: Disabled");
    EXPECT_FALSE(wol->connectButton->IsEnabled());
    EXPECT_EQ(lab.Connections(), 0);

    // With enable 0 in the file, Connect opens nothing and Disconnect leaves the status and the
    // disabled button as they were.
    wol->Connect();
    PumpFor(300);
    EXPECT_FALSE(wol->connectButton->IsEnabled());
    EXPECT_EQ(lab.Connections(), 0);
    wol->Disconnect();
    EXPECT_EQ(Text(Status()), "WOL: Disabled");
    EXPECT_FALSE(wol->connectButton->IsEnabled());
}

TEST_F(WolPage, SwitchedOffWhileConnected)
{
    lab.SetGames({Game("Alpha")});
    Open();
    WaitForList(1);
    // Connect while connected only says where the server is.
    wol->Connect();
    // Connect on a live connection only sets the resolve status. No second connection is opened.
    EXPECT_EQ(Text(Status()), "WOL: Resolved 127.0.0.1 to 127.0.0.1");
    EXPECT_TRUE(wol->IsConnected());
    EXPECT_EQ(lab.Connections(), 1);

    // With WOL switched off nothing more is sent, not even QUIT, but the
    // connection still closes.
    TheConfig->wolEnable = false;
    // from is taken after WOL is switched off, so any line written by SendText or Disconnect would
    // raise the count checked below.
    const size_t from = lab.Received().size();
    wol->SendText("LIST 12 12\n");
    wol->Disconnect();
    EXPECT_EQ(Text(Status()), "WOL: Disabled");
    EXPECT_FALSE(wol->connectButton->IsEnabled());
    EXPECT_FALSE(wol->IsConnected());
    ASSERT_TRUE(WaitFor([&] { return !lab.IsOpen(0); }));
    EXPECT_EQ(lab.Received().size(), from);
    // No reconnect is armed either, even after 1.5 s with a 1 s delay.
    PumpFor(1500);
    EXPECT_FALSE(wol->ReconnectPending());
    EXPECT_EQ(lab.Connections(), 1);
}

TEST_F(WolPage, UnresolvableHostIsReportedAndNotRetried)
{
    // The resolve failure shows right after Open, before the loop runs, because with a server
    // given the lab is never started.
    Open("", "sorvane-lab.invalid:4010");
    EXPECT_EQ(Text(Status()), "WOL: Unable to resolve sorvane-lab.invalid");
    EXPECT_FALSE(wol->IsConnected());
    EXPECT_EQ(Text(wol->connectButton->GetLabel()), "Connect WOL");
    PumpFor(1500);
    EXPECT_FALSE(wol->ReconnectPending());

    // The status is overwritten first, so the check below shows that the button really tried again
    // and failed the same way, again without arming a reconnect.
    wol->SetStatus("WOL: something else");
    ClickConnectButton();
    EXPECT_EQ(Text(Status()), "WOL: Unable to resolve sorvane-lab.invalid");
    EXPECT_FALSE(wol->ReconnectPending());
}

// ---------------------------------------------------------------------------
// The Connect WOL button and the connection's states

TEST_F(WolPage, DisconnectSendsQuitAndEmptiesThePage)
{
    lab.SetGames({Game("Alpha"), Game("Bravo")});
    Open();
    WaitForList(2);
    // Selecting first lets the test check that disconnecting disables a join button that was
    // enabled.
    Select(0);
    EXPECT_TRUE(wol->joinButton->IsEnabled());

    const size_t from = lab.Received().size();
    ClickConnectButton();
    ASSERT_TRUE(Saw("QUIT", from));
    EXPECT_TRUE(WaitFor([&] { return !lab.IsOpen(0); }));
    EXPECT_EQ(Text(Status()), "WOL: Not connected.");
    EXPECT_EQ(Text(wol->connectButton->GetLabel()), "Connect WOL");
    EXPECT_TRUE(wol->connectButton->IsEnabled());
    EXPECT_FALSE(wol->joinButton->IsEnabled());
    EXPECT_FALSE(wol->refreshButton->IsEnabled());
    EXPECT_FALSE(wol->buddyListButton->IsEnabled());
    EXPECT_EQ(wol->gameList->GetItemCount(), 0);
    PumpFor(1500);
    EXPECT_FALSE(wol->ReconnectPending());
    EXPECT_EQ(lab.Connections(), 1);

    // And back.
    ClickConnectButton();
    // After a deliberate disconnect the button opens a second connection, which gets the full list
    // again.
    WaitForList(2);
    EXPECT_EQ(lab.Connections(), 2);
}

TEST_F(WolPage, LostConnectionReconnectsAfterTheDelay)
{
    lab.SetGames({Game("Alpha"), Game("Bravo"), Game("Charlie")});
    Open();
    WaitForList(3);

    // DropAll closes from the server side. Unlike the button's QUIT, this loss arms the reconnect,
    // which fires after the 1 s set in Open.
    lab.DropAll();
    ASSERT_TRUE(WaitFor([&] { return wol->ReconnectPending(); }, 5000));
    EXPECT_EQ(Text(Status()), "WOL: Not connected.");
    EXPECT_EQ(Text(wol->connectButton->GetLabel()), "Connect WOL");
    EXPECT_EQ(wol->gameList->GetItemCount(), 0);
    EXPECT_FALSE(wol->refreshButton->IsEnabled());
    EXPECT_FALSE(wol->joinButton->IsEnabled());
    EXPECT_FALSE(wol->buddyListButton->IsEnabled());

    WaitForList(3);
    EXPECT_EQ(lab.Connections(), 2);
    EXPECT_EQ(lab.LoginProblem(1), "");
    // After reconnecting, only the new connection is open.
    EXPECT_EQ(lab.OpenConnections(), 1);

    // A second loss is handled the same way (the reconnect was armed again).
    lab.DropAll();
    ASSERT_TRUE(WaitFor([&] { return wol->ReconnectPending(); }, 5000));
    WaitForList(3);
    EXPECT_EQ(lab.Connections(), 3);
}

TEST_F(WolPage, ButtonCancelsAPendingReconnectAndThenConnects)
{
    lab.SetGames({Game("Alpha")});
    Open();
    WaitForList(1);
    lab.DropAll();
    ASSERT_TRUE(WaitFor([&] { return wol->ReconnectPending(); }, 5000));

    // With a reconnect pending, the button cancels it and shows "WOL: Disconnected.", which
    // differs from the "Not connected." after a loss. The 2 s pump is twice the delay, and still
    // no new connection is made.
    ClickConnectButton();
    EXPECT_FALSE(wol->ReconnectPending());
    EXPECT_EQ(Text(Status()), "WOL: Disconnected.");
    EXPECT_EQ(Text(wol->connectButton->GetLabel()), "Connect WOL");
    PumpFor(2000);
    EXPECT_EQ(lab.Connections(), 1) << "the cancelled reconnect did not happen";
    EXPECT_EQ(Text(Status()), "WOL: Disconnected.");

    ClickConnectButton();
    WaitForList(1);
    EXPECT_EQ(lab.Connections(), 2);
}

TEST_F(WolPage, RefusedConnectionIsRetriedUntilTheServerListens)
{
    lab.SetGames({Game("Alpha")});
    Open();
    WaitForList(1);
    ReconnectTimerCounter timers;
    // StopListening makes every reconnect attempt fail to connect. Two timer firings with the
    // timer armed again show that each failed attempt rearms it.
    lab.StopListening();
    lab.DropAll();
    // Each refused attempt arms the timer again.
    ASSERT_TRUE(WaitFor([&] { return timers.count >= 2 && wol->ReconnectPending(); }, 10000));
    // The count stays at 1 because refused attempts never reach the lab as connections.
    EXPECT_EQ(lab.Connections(), 1);
    EXPECT_FALSE(wol->IsConnected());
    // The attempt never got a connection, so the button was not relabelled.
    EXPECT_EQ(Text(wol->connectButton->GetLabel()), "Disconnect WOL");
    // The status stays at the resolve text of the last attempt.
    EXPECT_EQ(Text(Status()), "WOL: Resolved 127.0.0.1 to 127.0.0.1");

    lab.ResumeListening();
    WaitForList(1);
    EXPECT_EQ(lab.Connections(), 2);
}

// ---------------------------------------------------------------------------
// The game list

TEST_F(WolPage, FavouritesOnTopAndHeaderSorting)
{
    // The favourite string names echo, Bravo and not-here. Only the two present games are marked
    // and counted, so favoritesShown is 2. Each block sorts by channel without regard to case:
    // Bravo, echo, then Alpha, charlie, delta.
    lab.SetGames({Game("delta", 3, 8), Game("Alpha", 5, 8), Game("charlie", 3, 4), Game("Bravo", 1, 8),
                  Game("echo", 2, 8)});
    Open("<enable>1</enable><nick>Tester</nick><password>secret12</password>"
         "<favorite>echo;Bravo;not-here</favorite>");
    WaitForList(5);

    // The default sort is the Nick column, ascending, without a mark.
    EXPECT_EQ(Channels(), (std::vector<std::string>{"Bravo", "echo", "Alpha", "charlie", "delta"}));
    EXPECT_EQ(Cell(0, 0), "*");
    EXPECT_EQ(Cell(1, 0), "*");
    EXPECT_EQ(Cell(2, 0), "");
    EXPECT_EQ(wol->favoritesShown, 2);
    EXPECT_EQ(Header(3), "Nick");
    EXPECT_EQ(Cell(RowOf("charlie"), 6), "3/4");
    EXPECT_EQ(Cell(RowOf("charlie"), 4), "charlie game");
    EXPECT_EQ(Cell(RowOf("charlie"), 5), "C&C_Field");
    EXPECT_EQ(wol->gameList->GetColumnWidth(7), 0);

    // Players ascending keeps the favourites on top: Bravo (1) and echo (2), then charlie (3/4),
    // delta (3/8) and Alpha (5/8). The clicked header gains "[^]", and the choice is stored in
    // wolSortColumn and wolSortReverse.
    ClickHeader(6);
    EXPECT_EQ(Header(6), "[^] Players");
    EXPECT_EQ(Header(3), "Nick");
    EXPECT_EQ(Channels(), (std::vector<std::string>{"Bravo", "echo", "charlie", "delta", "Alpha"}));
    EXPECT_EQ(TheConfig->wolSortColumn, 6);
    EXPECT_FALSE(TheConfig->wolSortReverse);

    // The second click on the same column gives "[v]" and reverses the order inside each block:
    // echo, Bravo, then Alpha, delta, charlie.
    ClickHeader(6);
    EXPECT_EQ(Header(6), "[v] Players");
    EXPECT_EQ(Channels(), (std::vector<std::string>{"echo", "Bravo", "Alpha", "delta", "charlie"}));
    EXPECT_TRUE(TheConfig->wolSortReverse);
    EXPECT_EQ(wol->favoritesShown, 2);

    // The first column's header does nothing.
    ClickHeader(0);
    EXPECT_EQ(Header(0), "Favorite");
    EXPECT_EQ(Header(6), "[v] Players");
    EXPECT_EQ(TheConfig->wolSortColumn, 6);
    EXPECT_TRUE(TheConfig->wolSortReverse);
    EXPECT_EQ(Channels(), (std::vector<std::string>{"echo", "Bravo", "Alpha", "delta", "charlie"}));

    // Another column sorts ascending.
    ClickHeader(3);
    // Nick now carries a mark, unlike the default, even though the order equals the default's. The
    // mark is removed from Players.
    EXPECT_EQ(Header(3), "[^] Nick");
    EXPECT_EQ(Header(6), "Players");
    EXPECT_FALSE(TheConfig->wolSortReverse);
    EXPECT_EQ(Channels(), (std::vector<std::string>{"Bravo", "echo", "Alpha", "charlie", "delta"}));
}

TEST_F(WolPage, FavouriteToggleMovesTheRow)
{
    lab.SetGames({Game("delta"), Game("Alpha"), Game("charlie"), Game("Bravo"), Game("echo")});
    Open("<enable>1</enable><nick>Tester</nick><password>secret12</password><favorite>echo;Bravo</favorite>");
    WaitForList(5);

    SelectChannel("delta");
    // detailLabels 0 and 1 show the selected game's channel and name.
    EXPECT_EQ(Text(wol->detailLabels[0]->GetLabel()), "Host: delta");
    EXPECT_EQ(Text(wol->detailLabels[1]->GetLabel()), "Game name: delta game");
    {
        // BuildGameMenu returns a new menu that the caller owns, hence the unique_ptr. The
        // favourite item's label depends on whether the game is already a favourite.
        std::unique_ptr<wxMenu> menu(wol->BuildGameMenu(*wol->games[wol->selectedGame]));
        EXPECT_EQ(Text(menu->GetLabel(ID_WOL_MENU_FAVORITE)), "Add to favorite");
        EXPECT_TRUE(menu->IsEnabled(ID_WOL_MENU_JOIN));
        EXPECT_TRUE(menu->IsEnabled(ID_WOL_MENU_REFRESH));
    }
    // Adding delta moves it into the favourite block in name order (Bravo, delta, echo) and
    // appends it to the end of wolFavorites.
    Command(ID_WOL_MENU_FAVORITE);
    EXPECT_EQ(Channels(), (std::vector<std::string>{"Bravo", "delta", "echo", "Alpha", "charlie"}));
    EXPECT_EQ(Cell(1, 0), "*");
    EXPECT_EQ(wol->favoritesShown, 3);
    ASSERT_EQ(TheConfig->wolFavorites.size(), 3u);
    EXPECT_EQ(TheConfig->wolFavorites[2], "delta");

    SelectChannel("Bravo");
    {
        std::unique_ptr<wxMenu> menu(wol->BuildGameMenu(*wol->games[wol->selectedGame]));
        EXPECT_EQ(Text(menu->GetLabel(ID_WOL_MENU_FAVORITE)), "Remove favorite");
    }
    // Removing Bravo moves it back among the other games in name order (Alpha, Bravo, charlie) and
    // removes it from wolFavorites.
    Command(ID_WOL_MENU_FAVORITE);
    EXPECT_EQ(Channels(), (std::vector<std::string>{"delta", "echo", "Alpha", "Bravo", "charlie"}));
    EXPECT_EQ(Cell(RowOf("Bravo"), 0), "");
    EXPECT_EQ(wol->favoritesShown, 2);
    EXPECT_EQ(TheConfig->wolFavorites.Index("Bravo"), wxNOT_FOUND);

    // Later arrivals still find the end of the favourite rows.
    lab.AddGame(Game("aardvark"));
    lab.AddGame(Game("Beaver"));
    wol->Refresh();
    WaitForList(7);
    // The new games sort without regard to case into the non-favourite block, after the two
    // favourites that remain.
    EXPECT_EQ(Channels(),
              (std::vector<std::string>{"delta", "echo", "aardvark", "Alpha", "Beaver", "Bravo", "charlie"}));
}

TEST_F(WolPage, RefreshAsksForTheListAgain)
{
    lab.SetGames({Game("Alpha"), Game("Bravo")});
    Open();
    WaitForList(2);
    SelectChannel("Bravo");
    EXPECT_EQ(Text(wol->detailLabels[0]->GetLabel()), "Host: Bravo");

    lab.AddGame(Game("Charlie"));
    const size_t from = lab.Received().size();
    // Refresh clears the selection, the details and games and disables both buttons at once,
    // before any reply. The reply then brings the added Charlie, and ListsSent reaches 2.
    wol->Refresh();
    EXPECT_FALSE(wol->refreshButton->IsEnabled());
    EXPECT_FALSE(wol->joinButton->IsEnabled());
    EXPECT_EQ(wol->selectedGame, -1);
    EXPECT_EQ(Text(wol->detailLabels[0]->GetLabel()), "");
    EXPECT_TRUE(wol->games.empty());
    ASSERT_TRUE(Saw("LIST 12 12", from));
    WaitForList(3);
    EXPECT_EQ(lab.ListsSent(), 2);

    // The Refresh button does the same; while it is disabled nothing is sent.
    const size_t lists = CountReceived("LIST 12 12");
    // Refresh checks the button's enabled state, so with the button disabled even the direct call
    // sends nothing.
    wol->refreshButton->Disable();
    wol->Refresh();
    PumpFor(200);
    EXPECT_EQ(CountReceived("LIST 12 12"), lists);
    wol->refreshButton->Enable();
    // Clicking the enabled button sends exactly one more LIST.
    Click(wol->refreshButton);
    WaitForList(3);
    EXPECT_EQ(CountReceived("LIST 12 12"), lists + 1);
}

TEST_F(WolPage, ListRepliesFromTheServer)
{
    const std::vector<WolLabGame> games = {Game("Alpha"), Game("Bravo"), Game("Charlie")};
    lab.SetGames(games);
    Open();
    WaitForList(3);
    SelectChannel("Bravo");

    // 321 empties the list and starts a new one.
    lab.SendLine(":lab 321 Tester Channel :Users Name");
    // The list and games empty on 321 and ReceivingList turns true, but the details label keeps
    // Bravo, as the message below notes.
    ASSERT_TRUE(WaitFor([&] { return wol->gameList->GetItemCount() == 0 && wol->games.empty(); }, 5000));
    EXPECT_TRUE(wol->ReceivingList());
    EXPECT_EQ(wol->selectedGame, -1);
    EXPECT_EQ(Text(wol->detailLabels[0]->GetLabel()), "Host: Bravo") << "321 leaves the details alone";
    lab.SendLine(WolLabListLine(Game("Delta"), Nick));
    lab.SendLine(":lab 323 Tester :End of /LIST");
    WaitForList(1);
    EXPECT_EQ(Channels(), std::vector<std::string>{"Delta"});

    // A 326 line outside a list is ignored.
    lab.SendLine(WolLabListLine(Game("Echo"), Nick));
    // A 372 line follows the stray 326 and also leaves the list alone.
    lab.SendLine(":lab 372 Tester :- marker");
    PumpFor(300);
    EXPECT_EQ(wol->games.size(), 1u);
    EXPECT_EQ(Channels(), std::vector<std::string>{"Delta"});

    // Other game types and short topics are dropped, the rest is listed.
    WolLabGame other = Game("Other");
    other.gameType = "120";
    lab.SendLine(":lab 321 Tester Channel :Users Name");
    lab.SendLine(WolLabListLine(other, Nick));
    // A hand-written 326 line with a short topic, sent in the same list as the game of type 120.
    // Both are dropped, and only Fox remains.
    lab.SendLine(":lab 326 Tester #Short 3 0 12 0 0 2130706433 :too short a topic");
    lab.SendLine(WolLabListLine(Game("Fox"), Nick));
    lab.SendLine(":lab 323 Tester :End of /LIST");
    ASSERT_TRUE(WaitFor([&] { return Channels() == std::vector<std::string>{"Fox"} && !wol->ReceivingList(); }));
    EXPECT_EQ(wol->games.size(), 1u);
}

TEST_F(WolPage, ListCutIntoSingleBytesGivesTheSameList)
{
    std::vector<WolLabGame> games = {Game("Alpha", 3, 8), Game("bravo", 8, 8), Game("Charlie", 1, 4)};
    WolLabGame dedicated = Game("Dedi", 5, 9);
    dedicated.dedicated = true;
    dedicated.passworded = true;
    dedicated.map = "C&C_Hourglass.mix";
    games.push_back(dedicated);
    WolLabGame quick = Game("Quick", 2, 6);
    quick.quickMatch = true;
    quick.laddered = true;
    games.push_back(quick);
    lab.SetGames(games);
    // SetChunking(1, 1) makes the lab cut what it sends into single bytes. That is why this wait
    // allows 30 s, and why the single-byte table is kept to compare with an unchunked refresh.
    lab.SetChunking(1, 1);
    Open("<enable>1</enable><nick>Tester</nick><password>secret12</password><favorite>Quick</favorite>");
    WaitForList(5, 30000);
    const auto chunked = Table();
    EXPECT_GT(lab.Connections(), 0);

    lab.SetChunking(0);
    wol->Refresh();
    WaitForList(5);
    EXPECT_EQ(Table(), chunked);
    // Quick is the favourite and comes first. The rest sort by name without regard to case.
    EXPECT_EQ(Channels(), (std::vector<std::string>{"Quick", "Alpha", "bravo", "Charlie", "Dedi"}));
    const long dedi = RowOf("Dedi");
    // Column 1 marks a dedicated game and column 2 a passworded one. The map shows without ".mix",
    // and Players shows 5/9.
    EXPECT_EQ(Cell(dedi, 1), "x");
    EXPECT_EQ(Cell(dedi, 2), "x");
    EXPECT_EQ(Cell(dedi, 5), "C&C_Hourglass");
    EXPECT_EQ(Cell(dedi, 6), "5/9");
}

// ---------------------------------------------------------------------------
// Joining

TEST_F(WolPage, JoinShowsTheHostsAnswersAndConnectStartsTheGame)
{
    lab.SetGames({Game("Alpha"), HostWithPlayers("Hosty")});
    Open();
    WaitForList(2);
    // The executable is set up after the list arrives and runs for 2 s once started.
    const std::string log = UseFakeGame(2);
    SelectChannel("Hosty");
    ASSERT_TRUE(wol->joinButton->IsEnabled());

    const size_t from = lab.Received().size();
    ClickJoin();
    // Join disables its button and opens the window at once. Connect stays disabled until the host
    // answers.
    EXPECT_FALSE(wol->joinButton->IsEnabled());
    ASSERT_NE(wol->serverInfo, nullptr);
    SV_WolServerInfo* info = wol->serverInfo;
    EXPECT_EQ(Text(info->GetTitle()), "Server: Hosty");
    EXPECT_TRUE(info->IsShown());
    EXPECT_FALSE(info->ConnectButton()->IsEnabled());

    // The three join lines, byte for byte, in one write.
    ASSERT_TRUE(Saw("GAMEOPT Hosty :NAT:hTester", from));
    const std::vector<std::string> lines = lab.Received();
    ASSERT_GE(lines.size(), from + 3);
    // The JOINGAME line ends with a space because the password field is empty;
    // PasswordedGameAsksForThePassword shows "s3cret" in that place.
    EXPECT_EQ(lines[from], "JOINGAME #Hosty 1 ");
    EXPECT_EQ(lines[from + 1], "GAMEOPT Hosty :RGINFO");
    EXPECT_EQ(lines[from + 2], "GAMEOPT Hosty :NAT:hTester");
    const std::vector<std::string> chunks = lab.Chunks(0);
    // Chunks(0) holds the reads on connection 0, so finding the three lines as a single chunk
    // shows that they were one write.
    EXPECT_NE(std::find(chunks.begin(), chunks.end(),
                        "JOINGAME #Hosty 1 \nGAMEOPT Hosty :RGINFO\nGAMEOPT Hosty :NAT:hTester\n"),
              chunks.end());

    // The host's answers; the channel is left once the port is known.
    ASSERT_TRUE(Saw("PART #Hosty", from));
    ASSERT_TRUE(WaitFor([&] { return info->TeamList(1)->GetItemCount() == 3 && info->Game().port == 4848; }));
    EXPECT_EQ(TeamNames(1), (std::vector<std::string>{"amy", "Zed", "Bob"}));
    EXPECT_EQ(TeamNames(0), (std::vector<std::string>{"carl", "Nina"}));
    EXPECT_EQ(Text(info->CountLabel(1)->GetLabel()), "[3]");
    EXPECT_EQ(Text(info->CountLabel(0)->GetLabel()), "[2]");
    wxListCtrl* gdi = info->TeamList(1);
    // Row 0 is amy. The columns are rank (2), player, kills (9), deaths (2) and score (300).
    // carl's score -20 shows with its sign.
    EXPECT_EQ(Text(gdi->GetItemText(0, 0)), "2");
    EXPECT_EQ(Text(gdi->GetItemText(0, 2)), "9");
    EXPECT_EQ(Text(gdi->GetItemText(0, 3)), "2");
    EXPECT_EQ(Text(gdi->GetItemText(0, 4)), "300");
    EXPECT_EQ(Text(info->TeamList(0)->GetItemText(0, 4)), "-20");
    ASSERT_NE(info->ScoreLabel(0), nullptr);
    ASSERT_NE(info->ScoreLabel(1), nullptr);
    // ScoreLabel(0) carries scoreNod and ScoreLabel(1) carries scoreGdi.
    EXPECT_EQ(Text(info->ScoreLabel(0)->GetLabel()), "NOD Score: 1500");
    EXPECT_EQ(Text(info->ScoreLabel(1)->GetLabel()), "GDI Score: -3");
    // The port from the host's answer is also copied into the listed game.
    EXPECT_EQ(wol->games[wol->selectedGame]->port, 4848);

    // The countdown runs and goes down.
    EXPECT_TRUE(info->CountdownRunning());
    const std::string first = Text(info->TimeLabel()->GetLabel());
    EXPECT_EQ(first.substr(0, 17), "Time left: 01:01:") << first; // 3700.9 s, less the ticks so far
    ASSERT_TRUE(WaitFor([&] { return Text(info->TimeLabel()->GetLabel()) != first; }, 4000));
    // The text has a fixed-width format, so a plain string comparison shows that the time went
    // down.
    EXPECT_LT(Text(info->TimeLabel()->GetLabel()), first);

    // Refresh is refused while the window is open.
    const size_t lists = CountReceived("LIST 12 12");
    // While the window is open Refresh sends no LIST and leaves games intact.
    wol->Refresh();
    PumpFor(200);
    EXPECT_EQ(CountReceived("LIST 12 12"), lists);
    EXPECT_EQ(wol->games.size(), 2u);

    // Connect starts the game with the host's address and port.
    ASSERT_TRUE(info->ConnectButton()->IsEnabled());
    const size_t beforeConnect = lab.Received().size();
    ClickInfoButton(ID_WOLINFO_CONNECT);
    // Connect closes the window and starts the game at once.
    EXPECT_EQ(wol->serverInfo, nullptr);
    ASSERT_NE(RunningGame, nullptr);
    EXPECT_FALSE(wol->joinButton->IsEnabled());
    ASSERT_TRUE(Saw("JOINGAME #Hosty 1", beforeConnect)) << "the game's channel is joined again while it runs";
    EXPECT_NE(RunningGame, nullptr);
    // Still one PART: the rejoin while the game runs is not followed by a leave yet.
    EXPECT_EQ(CountReceived("PART #Hosty"), 1u);

    // When the 2 s game ends, the page leaves the channel a second time and enables Join again.
    ASSERT_TRUE(WaitFor([] { return RunningGame == nullptr; }, 15000));
    ASSERT_TRUE(Saw("PART #Hosty", beforeConnect));
    EXPECT_EQ(CountReceived("PART #Hosty"), 2u);
    EXPECT_TRUE(wol->joinButton->IsEnabled());
    const auto runs = GameRuns(log);
    ASSERT_EQ(runs.size(), 1u);
    // The game gets the host address as dotted digits joined to the port, and the nick. There is
    // no password argument because the game has none.
    const std::vector<std::string> expected{"+connect", "10.0.1.2:4848", "+netplayername", "Tester"};
    EXPECT_EQ(runs[0], expected);
}

TEST_F(WolPage, PasswordedGameAsksForThePassword)
{
    WolLabGame locked = HostWithPlayers("Locked");
    locked.passworded = true;
    locked.password = "s3cret";
    lab.SetGames({locked});
    Open();
    WaitForList(1);
    EXPECT_EQ(Cell(0, 2), "x");
    const std::string log = UseFakeGame(1);

    // Cancel, or OK with nothing typed, sends nothing.
    const size_t from = lab.Received().size();
    Select(0);
    // Select(0) comes before each try because the join button ends disabled after each one, as
    // checked below. Cancel, and OK with an empty entry, both send nothing and open no window.
    wxTEST_DIALOG(ClickJoin(), ExpectPassword("Locked", "typed", wxID_CANCEL));
    Select(0);
    wxTEST_DIALOG(ClickJoin(), ExpectPassword("Locked", ""));
    PumpFor(200);
    EXPECT_EQ(wol->serverInfo, nullptr);
    EXPECT_EQ(lab.Received().size(), from);
    EXPECT_FALSE(wol->joinButton->IsEnabled());

    Select(0);
    // The typed password goes at the end of the JOINGAME line, and again on the rejoin when
    // Connect is clicked.
    wxTEST_DIALOG(ClickJoin(), ExpectPassword("Locked", "s3cret"));
    ASSERT_NE(wol->serverInfo, nullptr);
    ASSERT_TRUE(Saw("JOINGAME #Locked 1 s3cret", from));
    ASSERT_TRUE(WaitFor([&] { return wol->serverInfo && wol->serverInfo->Game().port == 4848; }));
    ASSERT_TRUE(WaitFor([&] { return wol->serverInfo->ConnectButton()->IsEnabled(); }));
    const size_t beforeConnect = lab.Received().size();
    ClickInfoButton(ID_WOLINFO_CONNECT);
    ASSERT_TRUE(Saw("JOINGAME #Locked 1 s3cret", beforeConnect));
    ASSERT_TRUE(WaitFor([] { return RunningGame == nullptr; }, 15000));
    // One PART when the port was known, one when the game ended.
    ASSERT_TRUE(WaitFor([&] { return CountReceived("PART #Locked") == 2; }));
    const auto runs = GameRuns(log);
    ASSERT_EQ(runs.size(), 1u);
    // The password also reaches the game as the +password argument.
    const std::vector<std::string> expected{"+connect", "10.0.1.2:4848", "+netplayername", "Tester",
                                            "+password", "s3cret"};
    EXPECT_EQ(runs[0], expected);
}

TEST_F(WolPage, ListReplacedWhileThePasswordIsAsked)
{
    WolLabGame locked = Game("Locked");
    locked.passworded = true;
    locked.password = "s3cret";
    lab.SetGames({locked});
    Open();
    WaitForList(1);
    Select(0);
    const size_t from = lab.Received().size();
    // While the prompt is open the server sends a new list: the game asked
    // about is gone, so nothing is joined.
    wxTEST_DIALOG(ClickJoin(), ExpectModalDo<wxTextEntryDialog>([&](wxTextEntryDialog* dialog) {
                      // The handler replaces the list while the prompt is open and waits until
                      // games holds only Other. The answer it then gives is the correct password.
                      lab.SendLine(":lab 321 Tester Channel :Users Name");
                      lab.SendLine(WolLabListLine(Game("Other"), Nick));
                      lab.SendLine(":lab 323 Tester :End of /LIST");
                      EXPECT_TRUE(WaitFor([&] {
                          return wol->games.size() == 1 && wol->games[0]->channel == "Other" && !wol->ReceivingList();
                      }));
                      dialog->SetValue("s3cret");
                      return wxID_OK;
                  }));
    // Because the game asked about is no longer listed, no window opens and nothing is sent.
    EXPECT_EQ(wol->serverInfo, nullptr);
    PumpFor(200);
    EXPECT_EQ(lab.Received().size(), from);
    EXPECT_EQ(Channels(), std::vector<std::string>{"Other"});
}

TEST_F(WolPage, ClosingWhileAReconnectIsPending)
{
    lab.SetGames({Game("Alpha")});
    Open();
    WaitForList(1);
    // StopListening keeps every reconnect failing, so the timer is still armed when TearDown
    // closes the frame.
    lab.StopListening();
    lab.DropAll();
    ASSERT_TRUE(WaitFor([&] { return wol->ReconnectPending(); }, 5000));
    // The main window closes now (TearDown); its timer must not fire later.
}

TEST_F(WolPage, FullGameIsNotJoined)
{
    lab.SetGames({Game("Packed", 8, 8), Game("Over", 9, 8)});
    Open();
    WaitForList(2);
    const size_t from = lab.Received().size();
    SelectChannel("Packed");
    WolMessage shown;
    // Packed has 8 of 8 players. The page refuses it with its own box and sends nothing.
    wxTEST_DIALOG(ClickJoin(), RecordMessage(shown));
    EXPECT_EQ(Text(shown.message), "Server \"Packed\" is full.");
    EXPECT_EQ(Text(shown.caption), "Game is full");
    EXPECT_TRUE(shown.style & wxICON_ERROR);
    EXPECT_EQ(shown.parent, frame);
    EXPECT_EQ(wol->serverInfo, nullptr);
    EXPECT_FALSE(wol->joinButton->IsEnabled());
    PumpFor(200);
    EXPECT_EQ(lab.Received().size(), from) << "nothing is sent for a full game";

    // Only equality counts as full: the lab refuses this one itself.
    SelectChannel("Over");
    WolMessage refused;
    // Over has 9 of 8 players, which is not equal, so the page sends the join and the box comes
    // from the lab's refusal. The block waits until that box has been recorded.
    wxTEST_DIALOG(
        {
            ClickJoin();
            WaitFor([&] { return refused.count > 0; });
        },
        RecordMessage(refused));
    EXPECT_TRUE(Saw("JOINGAME #Over 1 ", from));
    EXPECT_EQ(Text(refused.message), "Game is full.");
}

struct JoinRefusal
{
    const char* what;
    // The lab's answer to a JOINGAME on this game.
    WolLabJoin answer;
    const char* message;
};

class WolJoinRefused : public WolPage, public ::testing::WithParamInterface<JoinRefusal>
{
};

TEST_P(WolJoinRefused, ClosesTheWindowAndSaysWhy)
{
    WolLabGame game = HostWithPlayers("Refuser");
    game.join = GetParam().answer;
    lab.SetGames({game});
    Open();
    WaitForList(1);
    Select(0);
    WolMessage shown;
    bool opened = false;
    // The block clicks Join, notes whether the window opened, and waits for the box.
    // RecordMessage's callback notes whether the window still existed when the box appeared.
    wxTEST_DIALOG(
        {
            ClickJoin();
            opened = wol->serverInfo != nullptr;
            WaitFor([&] { return shown.count > 0; });
        },
        RecordMessage(shown));
    EXPECT_TRUE(opened);
    EXPECT_EQ(shown.count, 1);
    EXPECT_FALSE(shown.serverInfoOpen) << "the window closes before the message";
    EXPECT_EQ(Text(shown.message), GetParam().message);
    EXPECT_EQ(Text(shown.caption), "Error");
    EXPECT_TRUE(shown.style & wxICON_ERROR);
    EXPECT_EQ(shown.parent, frame);
    EXPECT_EQ(wol->serverInfo, nullptr);
    // A second join of the same game opens a new window.
    Select(0);
    // With Silent the lab gives no refusal, so the new window stays open until Back closes it.
    // SetGame replaces the game's settings in the lab.
    game.join = WolLabJoin::Silent;
    lab.SetGame(game);
    ClickJoin();
    EXPECT_NE(wol->serverInfo, nullptr);
    ClickInfoButton(ID_WOLINFO_BACK);
    EXPECT_EQ(wol->serverInfo, nullptr);
}

INSTANTIATE_TEST_SUITE_P(WolJoin, WolJoinRefused,
                         ::testing::Values(JoinRefusal{"Full471", WolLabJoin::Full, "Game is full."},
                                           JoinRefusal{"BadKey475", WolLabJoin::BadKey, "Incorrect password."}),
                         [](const ::testing::TestParamInfo<JoinRefusal>& info) { return info.param.what; });

TEST_F(WolPage, BackLeavesTheChannelAndClosesTheWindow)
{
    WolLabGame game = HostWithPlayers("Backy");
    game.gamePort = -1; // the host never says its port: no automatic PART
    lab.SetGames({game, Game("Other")});
    Open();
    WaitForList(2);
    SelectChannel("Backy");
    const int backy = wol->selectedGame;
    const size_t from = lab.Received().size();
    ClickJoin();
    ASSERT_NE(wol->serverInfo, nullptr);
    ASSERT_TRUE(WaitFor([&] { return wol->serverInfo->TeamList(0)->GetItemCount() == 2; }));
    // The port is -1, so no PART comes on its own, even after a short pump.
    PumpFor(200);
    EXPECT_EQ(CountReceived("PART #Backy"), 0u);

    // While the window is open another row's selection is not taken over,
    // and activating it repeats the join of the game being joined in the
    // same window.
    SV_WolServerInfo* info = wol->serverInfo;
    const long other = RowOf("Other");
    wol->gameList->SetItemState(other, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    PumpFor(20);
    EXPECT_EQ(wol->selectedGame, backy);
    EXPECT_EQ(Text(wol->detailLabels[0]->GetLabel()), "Host: Backy");
    const size_t again = lab.Received().size();
    // An activation event is built by hand with the row index of Other. The page answers with
    // another JOINGAME for Backy in the same window and none for Other.
    wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, ID_WOL_GAMELIST);
    activate.SetEventObject(wol->gameList);
    activate.m_itemIndex = other;
    wol->gameList->GetEventHandler()->ProcessEvent(activate);
    EXPECT_EQ(wol->serverInfo, info);
    ASSERT_TRUE(Saw("JOINGAME #Backy 1 ", again));
    EXPECT_EQ(CountReceived("JOINGAME #Other 1 "), 0u);

    // Back sends exactly one PART for the channel, closes the window and starts no game.
    ClickInfoButton(ID_WOLINFO_BACK);
    EXPECT_EQ(wol->serverInfo, nullptr);
    ASSERT_TRUE(Saw("PART #Backy", from));
    EXPECT_EQ(CountReceived("PART #Backy"), 1u);
    PumpFor(100);
    EXPECT_EQ(RunningGame, nullptr);
}

TEST_F(WolPage, GameWithoutPortIsNotStarted)
{
    WolLabGame game = HostWithPlayers("Portless");
    game.gamePort = -1;
    lab.SetGames({game});
    Open();
    WaitForList(1);
    const std::string log = UseFakeGame(0);
    Select(0);
    ClickJoin();
    ASSERT_NE(wol->serverInfo, nullptr);
    // Connect enables even though no port ever came, and the window's game keeps port 0.
    ASSERT_TRUE(WaitFor([&] { return wol->serverInfo->ConnectButton()->IsEnabled(); }));
    EXPECT_EQ(wol->serverInfo->Game().port, 0);
    // With port 0, Connect closes the window but starts nothing, and the log stays empty.
    ClickInfoButton(ID_WOLINFO_CONNECT);
    EXPECT_EQ(wol->serverInfo, nullptr);
    EXPECT_EQ(RunningGame, nullptr);
    PumpFor(500);
    EXPECT_TRUE(GameRuns(log).empty());
}

TEST_F(WolPage, ExecutableGoneBeforeConnectIsReported)
{
    lab.SetGames({HostWithPlayers("Vanish")});
    Open();
    WaitForList(1);
    UseFakeGame(0);
    Select(0);
    ClickJoin();
    ASSERT_NE(wol->serverInfo, nullptr);
    ASSERT_TRUE(WaitFor([&] { return wol->serverInfo->ConnectButton()->IsEnabled() &&
                                     wol->serverInfo->Game().port == 4848; }));
    // The executable is deleted after the window is ready, so Connect finds it missing, reports
    // that and still closes the window.
    ASSERT_TRUE(wxRemoveFile(TheConfig->renegadePath));
    WolMessage shown;
    wxTEST_DIALOG(ClickInfoButton(ID_WOLINFO_CONNECT), RecordMessage(shown));
    EXPECT_EQ(Text(shown.message), "Renegade executable does not exist.");
    EXPECT_EQ(Text(shown.caption), "Error");
    EXPECT_TRUE(shown.style & wxICON_ERROR);
    EXPECT_EQ(shown.parent, frame);
    EXPECT_EQ(wol->serverInfo, nullptr) << "the window closes all the same";
    EXPECT_EQ(RunningGame, nullptr);
}

TEST_F(WolPage, ServerInfoSortsByColumnClicks)
{
    lab.SetGames({HostWithPlayers("Sorter")});
    Open();
    WaitForList(1);
    Select(0);
    ClickJoin();
    ASSERT_NE(wol->serverInfo, nullptr);
    ASSERT_TRUE(WaitFor([&] { return wol->serverInfo->TeamList(1)->GetItemCount() == 3; }));
    EXPECT_EQ(TeamNames(1), (std::vector<std::string>{"amy", "Zed", "Bob"}));

    // Rank is the order at creation: its first click sorts descending.
    ClickPlayerHeader(1, 0);
    // Ranks 2, 5 and 9: the first rank click gives Bob (9), Zed (5), amy (2).
    EXPECT_EQ(TeamNames(1), (std::vector<std::string>{"Bob", "Zed", "amy"}));
    // Another column sorts ascending; equal scores keep their arrival order.
    ClickPlayerHeader(1, 4);
    // Scores are Bob 50, Zed 300 and amy 300. Ascending puts Bob first and keeps Zed before amy.
    // Descending gives Zed, amy, Bob, with the tie still in that order.
    EXPECT_EQ(TeamNames(1), (std::vector<std::string>{"Bob", "Zed", "amy"}));
    ClickPlayerHeader(1, 4);
    EXPECT_EQ(TeamNames(1), (std::vector<std::string>{"Zed", "amy", "Bob"}));
    // Names compare without regard to letter case.
    ClickPlayerHeader(1, 1);
    EXPECT_EQ(TeamNames(1), (std::vector<std::string>{"amy", "Bob", "Zed"}));
    // Kills ascending: Bob (1), Zed (3), amy (9).
    ClickPlayerHeader(1, 2);
    EXPECT_EQ(TeamNames(1), (std::vector<std::string>{"Bob", "Zed", "amy"}));
    // A click beside the columns does nothing; the other team is untouched.
    ClickPlayerHeader(1, -1);
    EXPECT_EQ(TeamNames(1), (std::vector<std::string>{"Bob", "Zed", "amy"}));
    EXPECT_EQ(TeamNames(0), (std::vector<std::string>{"carl", "Nina"}));
    EXPECT_EQ(Text(wol->serverInfo->CountLabel(1)->GetLabel()), "[3]");

    // Only the Player column can be resized.
    for (int column = 0; column < 5; ++column)
    {
        wxListCtrl* list = wol->serverInfo->TeamList(0);
        wxListEvent drag(wxEVT_LIST_COL_BEGIN_DRAG, list->GetId());
        drag.SetEventObject(list);
        drag.m_col = column;
        list->GetEventHandler()->ProcessEvent(drag);
        // Each drag event is processed by the list, and only column 1 is left allowed.
        EXPECT_EQ(drag.IsAllowed(), column == 1) << column;
    }
    // The window is still open when the main window closes.
}

TEST_F(WolPage, ServerInfoEdgeAnswers)
{
    WolLabGame game = Game("Edge", 3, 16);
    game.gamePort = -1; // the port comes by hand below
    // Lines from the host Edge to Tester; the lab sends each as a raw answer to the join.
    const std::string prefix = ":Edge!u@h GAMEOPT Tester ";
    game.rawJoinLines = {
        prefix + ":GINFO:C&C_Field.mix 16 2.5",
        prefix + ":TINFO:7 99",                   // no such team: no label, but Connect
        prefix + ":PINFO:Ghost 2 50 1 2 3 4",     // no such team: no row
        prefix + ":PINFO:Nobody -1 50 1 2 3 4",   // no player at all
        prefix + ":PINFO:Solo 1 50 12 0 0 -5",
    };
    lab.SetGames({game});
    Open();
    WaitForList(1);
    UseFakeGame(0);
    Select(0);
    ClickJoin();
    ASSERT_NE(wol->serverInfo, nullptr);
    SV_WolServerInfo* info = wol->serverInfo;
    ASSERT_TRUE(WaitFor([&] { return info->TeamList(1)->GetItemCount() == 1; }));
    // The TINFO line names team 7, so neither score label is created, yet Connect enables. Of the
    // three PINFO lines only Solo, on team 1, gets a row, and its score -5 is the last field.
    EXPECT_TRUE(info->ConnectButton()->IsEnabled());
    EXPECT_EQ(info->ScoreLabel(0), nullptr);
    EXPECT_EQ(info->ScoreLabel(1), nullptr);
    EXPECT_EQ(info->TeamList(0)->GetItemCount(), 0);
    EXPECT_EQ(Text(info->CountLabel(0)->GetLabel()), "[0]");
    EXPECT_EQ(Text(info->CountLabel(1)->GetLabel()), "[1]");
    EXPECT_EQ(Text(info->TeamList(1)->GetItemText(0, 4)), "-5");

    // The countdown stops at zero and stays there while its timer runs on.
    const std::string first = Text(info->TimeLabel()->GetLabel());
    // GINFO gives 2.5 s, which first shows as 00:00:02, or 00:00:01 if a tick has already passed.
    EXPECT_TRUE(first == "Time left: 00:00:02" || first == "Time left: 00:00:01") << first;
    ASSERT_TRUE(WaitFor([&] { return Text(info->TimeLabel()->GetLabel()) == "Time left: 00:00:00"; }, 5000));
    // Two more seconds at zero: the label does not go below zero while CountdownRunning stays true
    // and TimeLeft is 0.
    PumpFor(2200);
    EXPECT_EQ(Text(info->TimeLabel()->GetLabel()), "Time left: 00:00:00");
    EXPECT_TRUE(info->CountdownRunning());
    EXPECT_EQ(info->TimeLeft(), 0);

    // Game options without a window change nothing but the port.
    const size_t from = lab.Received().size();
    ClickInfoButton(ID_WOLINFO_BACK);
    ASSERT_TRUE(Saw("PART #Edge", from));
    // With no window, GINFO and PINFO change nothing. The NAT line's port "1234" is read as
    // hexadecimal, so the listed game's port becomes 0x1234 (4660), and the known port brings the
    // second PART.
    lab.SendLine(prefix + ":GINFO:x 16 100");
    lab.SendLine(prefix + ":PINFO:Late 1 50 1 2 3 4");
    lab.SendLine(prefix + ":NAT:b7F000001:1234");
    ASSERT_TRUE(WaitFor([&] { return CountReceived("PART #Edge") == 2; }));
    EXPECT_EQ(wol->games[wol->selectedGame]->port, 0x1234);
    EXPECT_EQ(wol->serverInfo, nullptr);
}

// ---------------------------------------------------------------------------
// Hostile input and lost connections

TEST_F(WolPage, LongLinesNulBytesAndFloodsAreSurvived)
{
    lab.SetGames({Game("Alpha"), Game("Bravo")});
    Open();
    WaitForList(2);

    // 2 << 20 is a 2 MiB line, followed by a line with a NUL inside. The length 43 is given
    // explicitly so the bytes after the zero are sent too.
    lab.SendLongLine(size_t(2) << 20);
    lab.SendRaw(std::string(":lab 372 Tester :- before\0after the zero\r\n", 43));
    PumpFor(300);
    lab.SendRaw("\r\n");
    PumpFor(200);
    // Empty and bare line endings. A refresh afterwards must still give the full list with the
    // login status intact.
    lab.SendRaw("\r\n\n\r\n");
    wol->Refresh();
    WaitForList(2, 20000);
    EXPECT_EQ(Text(Status()), "WOL: Connected as Tester.");

    // A flood of game lines in one list.
    const std::vector<WolLabGame> many = WolLabGenerateGames(3000, 11);
    std::string flood = ":lab 321 Tester Channel :Users Name\r\n";
    for (const WolLabGame& game : many)
        flood += WolLabListLine(game, Nick) + "\r\n";
    flood += ":lab 323 Tester :End of /LIST\r\n";
    lab.SendRaw(flood);
    // All 3000 games of the one list must show, within 60 s.
    WaitForList(many.size(), 60000);

    // The same flood outside a list changes nothing.
    std::string outside;
    for (const WolLabGame& game : many)
        outside += WolLabListLine(game, Nick) + "\r\n";
    // The same game lines outside a list, closed by a 372 line, leave the 3000 games as they are.
    lab.SendRaw(outside + ":lab 372 Tester :- end\r\n");
    PumpFor(1000);
    EXPECT_EQ(wol->games.size(), many.size());

    // Still alive: a normal refresh works.
    wol->Refresh();
    WaitForList(2, 20000);
    // One connection throughout: none of this input dropped the link.
    EXPECT_EQ(lab.Connections(), 1);
}

TEST_F(WolPage, ConnectionDroppedDuringLogin)
{
    lab.SetGames({Game("Alpha"), Game("Bravo")});
    // The lab drops the connection after receiving 4 lines. The page reconnects on its own, and
    // the second login has no problem.
    lab.DropAfterReceivedLines(4); // in the middle of the login block
    Open();
    WaitForList(2);
    EXPECT_EQ(lab.Connections(), 2);
    EXPECT_EQ(lab.LoginProblem(1), "");
}

TEST_F(WolPage, ConnectionDroppedDuringTheList)
{
    lab.SetGames(WolLabGenerateGames(60, 3));
    // The welcome and message of the day are 6 lines; then 321 and the games.
    lab.DropAfterSentLines(30);
    // Dropping after 30 sent lines cuts the first list short. The reconnect brings all 60 games,
    // and only the new connection stays open.
    Open();
    WaitForList(60);
    EXPECT_EQ(lab.Connections(), 2);
    EXPECT_EQ(lab.OpenConnections(), 1);
}

TEST_F(WolPage, ConnectionDroppedWhileTheServerInfoWindowIsOpen)
{
    WolLabGame game = HostWithPlayers("Stayer");
    game.gamePort = -1;
    lab.SetGames({game, Game("Other")});
    Open();
    WaitForList(2);
    SelectChannel("Stayer");
    ClickJoin();
    ASSERT_NE(wol->serverInfo, nullptr);
    ASSERT_TRUE(WaitFor([&] { return wol->serverInfo->TeamList(1)->GetItemCount() == 3; }));

    lab.DropAll();
    ASSERT_TRUE(WaitFor([&] { return wol->ReconnectPending(); }, 5000));
    // The lost connection arms the reconnect but leaves the window open.
    EXPECT_NE(wol->serverInfo, nullptr) << "a lost connection does not close the window";
    // The new list arrives; the window keeps its own copy of the game.
    WaitForList(2);
    ASSERT_NE(wol->serverInfo, nullptr);
    // The window keeps its roster and channel after the new list replaces games.
    EXPECT_EQ(wol->serverInfo->TeamList(1)->GetItemCount(), 3);
    EXPECT_EQ(wol->serverInfo->Game().channel, "Stayer");

    ClickInfoButton(ID_WOLINFO_BACK);
    EXPECT_EQ(wol->serverInfo, nullptr);
    ASSERT_TRUE(Saw("PART #Stayer"));
    // Received(1) holds connection 1's lines, so the PART for Stayer went over the new connection.
    const std::vector<std::string> second = lab.Received(1);
    EXPECT_NE(std::find(second.begin(), second.end(), "PART #Stayer"), second.end());
}
