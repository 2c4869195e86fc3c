/*
 * Shows a joined game's live details in a modeless window: time left, team scores and the players
 * of both teams in two sortable lists. The page (SV_WOL) creates the window when joining and feeds
 * it parsed host answers through SetTimeLeft, SetTeamScore, AddPlayer and SetGamePort. Every
 * player received is kept in `players` in arrival order, and each list is rebuilt from it when its
 * sort column changes. Back and Connect hand control back to the page and then call Dismiss, which
 * detaches the window from the page before its deferred destruction.
 */
#include "wol/ServerInfo.h"

#include "app/Config.h"
#include "app/Frame.h"
#include "wol/WOL.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/stattext.h>

#include <algorithm>

namespace
{
// Indexed by team number, so team 0 is labelled NOD and team 1 GDI.
const char* const TeamNames[2] = {"NOD", "GDI"};
// A host that sends players without end cannot grow the window without end.
const int MaxPlayersPerTeam = 512;
} // namespace

wxBEGIN_EVENT_TABLE(SV_WolServerInfo, wxDialog)
    EVT_BUTTON(ID_WOLINFO_BACK, SV_WolServerInfo::OnBack)
    EVT_BUTTON(ID_WOLINFO_CONNECT, SV_WolServerInfo::OnConnect)
    EVT_LIST_COL_CLICK(ID_WOLINFO_NOD_LIST, SV_WolServerInfo::OnPlayerColumnClick)
    EVT_LIST_COL_CLICK(ID_WOLINFO_GDI_LIST, SV_WolServerInfo::OnPlayerColumnClick)
    EVT_LIST_COL_BEGIN_DRAG(ID_WOLINFO_NOD_LIST, SV_WolServerInfo::OnPlayerColumnDrag)
    EVT_LIST_COL_BEGIN_DRAG(ID_WOLINFO_GDI_LIST, SV_WolServerInfo::OnPlayerColumnDrag)
    EVT_TIMER(ID_WOLINFO_COUNTDOWN, SV_WolServerInfo::OnCountdown)
wxEND_EVENT_TABLE()

SV_WolServerInfo::SV_WolServerInfo(SV_WOL* panel, const SV_WolGame& game)
    : wxDialog(nullptr, wxID_ANY, "Server info", wxPoint(0, 0), wxSize(600, 330), wxCAPTION),
      panel(panel),
      game(game),
      countdown(this, ID_WOLINFO_COUNTDOWN)
{
    timeLabel = new wxStaticText(this, wxID_ANY, wxString(), wxPoint(240, 10), wxSize(80, 15),
                                 wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    // The team 0 (NOD) list sits on the right and the team 1 (GDI) list on the left, and each
    // team's count and score labels are placed above its own list.
    nodList = new wxListCtrl(this, ID_WOLINFO_NOD_LIST, wxPoint(298, 30), wxSize(285, 225),
                             wxLC_REPORT | wxLC_SINGLE_SEL);
    gdiList = new wxListCtrl(this, ID_WOLINFO_GDI_LIST, wxPoint(10, 30), wxSize(285, 225),
                             wxLC_REPORT | wxLC_SINGLE_SEL);
    nodCount = new wxStaticText(this, wxID_ANY, "[0]", wxPoint(355, 10), wxSize(30, 15),
                                wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    gdiCount = new wxStaticText(this, wxID_ANY, "[0]", wxPoint(210, 10), wxSize(30, 15),
                                wxALIGN_LEFT | wxST_NO_AUTORESIZE);
    new wxButton(this, ID_WOLINFO_BACK, "Back", wxPoint(10, 265), wxSize(75, 25));
    connectButton = new wxButton(this, ID_WOLINFO_CONNECT, "Connect", wxPoint(510, 265), wxSize(75, 25));
    // Connect stays off until a team score arrives and the configured game executable exists; see
    // SetTeamScore.
    connectButton->Disable();

    static const struct
    {
        const char* title;
        int width;
        // Player has no widest value, so its measured width comes from its title alone.
        const char* widest; // the widest value the column should show whole
    } columns[] = {{"Rank", 30, "999"}, {"Player", 90, ""}, {"Kills", 38, "999"}, {"Deaths", 38, "999"},
                   {"Score", 65, "99999"}};
    // The widths suit a small font. With larger fonts the number columns grow
    // to show their title and values whole; Score and then Player (the column
    // the user can resize) give the room back, so no list scrolls sideways.
    int widths[5];
    for (int c = 0; c < 5; ++c)
    {
        const int title = nodList->GetTextExtent(columns[c].title).x;
        const int value = nodList->GetTextExtent(columns[c].widest).x;
        // Each column is measured in the list's own font as the wider of its title and its widest
        // value, plus 12 pixels.
        widths[c] = std::max(title, value) + 12;
    }
    // Usable width is the list's 285 pixels less 4 and the width of a vertical scrollbar, so a
    // full list still fits. With a 17-pixel scrollbar, room is 264.
    const int room = 285 - 4 - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, nodList);
    // The number columns never shrink below their designed widths; they only grow for larger
    // fonts.
    for (int c : {0, 2, 3})
        widths[c] = std::max(widths[c], columns[c].width);
    const int numbers = widths[0] + widths[2] + widths[3];
    // Score keeps its measured width and otherwise gets up to 65 from what the numbers and a
    // 90-pixel Player leave. With room 264 and numbers 30+38+38=106, that is min(65, 68)=65.
    widths[4] = std::max(widths[4], std::min(columns[4].width, room - numbers - columns[1].width));
    // Player takes the rest, at most 90 and never under 60. Continuing the example, it gets
    // min(90, 264-106-65=93)=90, so all columns together use 261 of 264 pixels.
    widths[1] = std::max(60, std::min(columns[1].width, room - numbers - widths[4]));
    // Both lists get the same widths, so the two halves match.
    for (wxListCtrl* list : {nodList, gdiList})
    {
        for (int c = 0; c < 5; ++c)
            list->InsertColumn(c, columns[c].title, wxLIST_FORMAT_LEFT, widths[c]);
    }
    // The time label is centred between the two counts and keeps its text whole.
    const int timeWidth = timeLabel->GetTextExtent("Time left: 00:00:00").x + 4;
    if (timeWidth > 80)
        timeLabel->SetSize(297 - timeWidth / 2, 10, timeWidth, 15);

    // The channel arrives as wire text and is decoded before it is shown in the title.
    SetTitle(wxString::Format("Server: %s", DecodeWireText(game.channel)));
    Centre(wxBOTH);
    // The window has no parent and is modeless; the page keeps the pointer in its `serverInfo`.
    Show();
}

SV_WolServerInfo::~SV_WolServerInfo()
{
    countdown.Stop();
    // The page's pointer is cleared only while it still names this window. After Dismiss, `panel`
    // is null and this is skipped.
    if (panel && panel->serverInfo == this)
        panel->serverInfo = nullptr;
}

void SV_WolServerInfo::Dismiss()
{
    // The timer is stopped first so no tick reaches a window that is waiting to be deleted.
    countdown.Stop();
    // The page forgets the window at once: it is only deleted later, and no
    // answer may reach it or bring it back in the meantime.
    if (panel && panel->serverInfo == this)
        panel->serverInfo = nullptr;
    // With `panel` null, OnBack, OnConnect and the destructor no longer touch the page.
    panel = nullptr;
    // Destroy defers deletion of a top-level window until the event loop is idle.
    Destroy();
}

void SV_WolServerInfo::ShowTimeLeft()
{
    timeLabel->SetLabel(WolTimeLeftText(timeLeft));
}

void SV_WolServerInfo::SetTimeLeft(double seconds)
{
    timeLeft = seconds;
    // Each host answer replaces the local count. Restarting the timer makes the next tick come one
    // second after the latest value.
    ShowTimeLeft();
    countdown.Start(1000);
}

void SV_WolServerInfo::OnCountdown(wxTimerEvent&)
{
    timeLeft -= 1;
    // The countdown stops at zero rather than going negative, but the timer keeps running.
    if (timeLeft < 0)
        timeLeft = 0;
    ShowTimeLeft();
    countdown.Start(1000);
}

void SV_WolServerInfo::SetTeamScore(int team, int score)
{
    if (team == 0 || team == 1)
    {
        // `label` is a reference to the member, so creating a label here stores it for later
        // calls.
        wxStaticText*& label = team == 0 ? nodScore : gdiScore;
        const wxString text = wxString::Format("%s Score: %d", TeamNames[team], score);
        // Score labels are created on the first score for their team: team 0 right-aligned at x
        // 430, team 1 left-aligned at x 10.
        if (label)
            label->SetLabel(text);
        else if (team == 0)
            label = new wxStaticText(this, wxID_ANY, text, wxPoint(430, 10), wxSize(150, 15),
                                     wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
        else
            label = new wxStaticText(this, wxID_ANY, text, wxPoint(10, 10), wxSize(150, 15),
                                     wxALIGN_LEFT | wxST_NO_AUTORESIZE);
    }
    // A score is the first sign that the host answered. Connect is enabled only if the game
    // executable path exists at that moment.
    if (wxFileName::FileExists(TheConfig->renegadePath))
        connectButton->Enable();
}

void SV_WolServerInfo::AddPlayer(SV_WolPlayer* player)
{
    // Ownership is taken at once, so a player rejected below is freed on return.
    std::unique_ptr<SV_WolPlayer> owned(player);
    const int team = owned->team;
    if (team != 0 && team != 1)
        return;
    // A team stops at 512 listed players, and further players of that team are dropped.
    if (playerCount[team] >= MaxPlayersPerTeam)
        return;
    // The row is placed before the player is stored; `players` keeps arrival order for resorting.
    InsertPlayerRow(*owned);
    players.push_back(std::move(owned));
    ++playerCount[team];
    // The count label shows players listed, e.g. "[3]".
    CountLabel(team)->SetLabel(wxString::Format("[%d]", playerCount[team]));
}

void SV_WolServerInfo::InsertPlayerRow(const SV_WolPlayer& player)
{
    wxListCtrl* list = TeamList(player.team);
    const int column = sortColumn[player.team];
    const bool down = descending[player.team];
    const long rows = list->GetItemCount();
    long place = rows;
    for (long row = 0; row < rows; ++row)
    {
        // The new player is compared with each row's text in the team's sort column, and it goes
        // before the first row it should precede. Ascending with scores 10, 20, 20 and a new 20,
        // no row qualifies, so the new row is appended and ties keep arrival order.
        const int difference = ComparePlayerToRow(player, column, list->GetItemText(row, column));
        if (down ? difference > 0 : difference < 0)
        {
            place = row;
            break;
        }
    }
    // The row texts come from the player, so sorting compares values that use the same formatting
    // as the list.
    const std::array<wxString, 5> texts = WolPlayerRowTexts(player);
    const long row = list->InsertItem(place, texts[0]);
    for (int c = 1; c < 5; ++c)
        list->SetItem(row, c, texts[c]);
}

void SV_WolServerInfo::SetGamePort(uint16_t port)
{
    // The port reaches the copy of the game that OnConnect passes to the page. Without it the page
    // does not launch.
    game.port = port;
}

void SV_WolServerInfo::OnPlayerColumnClick(wxListEvent& event)
{
    const int column = event.GetColumn();
    if (column < 0 || column > 4)
        return;
    // Team comes from the list id: the NOD list gives 0 and the GDI list gives 1.
    const int team = event.GetId() - ID_WOLINFO_NOD_LIST;
    if (team != 0 && team != 1)
        return;
    // Clicking the current sort column flips its direction. Clicking another column sorts by it
    // ascending.
    if (column == sortColumn[team])
    {
        descending[team] = !descending[team];
    }
    else
    {
        descending[team] = false;
        sortColumn[team] = column;
    }
    wxListCtrl* list = TeamList(team);
    // Freeze keeps the list from redrawing while every row is removed and inserted again.
    list->Freeze();
    list->DeleteAllItems();
    // Reinserting in arrival order through the sorted insert gives a fully sorted list with ties
    // in arrival order.
    for (const auto& player : players)
        if (player->team == team)
            InsertPlayerRow(*player);
    list->Thaw();
}

void SV_WolServerInfo::OnPlayerColumnDrag(wxListEvent& event)
{
    // Only the Player column can be resized; dragging any other column edge is vetoed.
    if (event.GetColumn() != 1)
        event.Veto();
}

void SV_WolServerInfo::OnBack(wxCommandEvent&)
{
    // The part line is sent before Dismiss, because Dismiss clears `panel`.
    if (panel)
        panel->SendText(WolPartLine(game.channel));
    Dismiss();
}

void SV_WolServerInfo::OnConnect(wxCommandEvent&)
{
    // Launching needs the port that SetGamePort stored; LaunchJoinedGame returns early while it is
    // 0.
    if (panel)
        panel->LaunchJoinedGame(game);
    Dismiss();
}
