#include "wol/WOL.h"

#include "app/Config.h"
#include "app/Frame.h"
#include "columns/ListColumns.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/stattext.h>

const wxString SV_WOL::ColumnNames[7] = {"Favorite", "Dedicated", "Passworded", "Nick", "Game name", "Map", "Players"};

wxBEGIN_EVENT_TABLE(SV_WOL, wxPanel)
    EVT_LIST_COL_BEGIN_DRAG(ID_WOL_GAMELIST, SV_WOL::OnColumnBeginDrag)
    EVT_LIST_COL_END_DRAG(ID_WOL_GAMELIST, SV_WOL::OnColumnEndDrag)
wxEND_EVENT_TABLE()

static SV_ListLayout WolLayout()
{
    return {TheConfig->wolColumnOrder, TheConfig->wolColumnShow, TheConfig->wolColumnWidth, SV_WOL::ColumnNames};
}

SV_WOL::SV_WOL()
    : wxPanel(TheFrame->notebook, ID_WOL_PANEL, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
              "panel")
{
    gameList = new SV_RecordListCtrl(this, ID_WOL_GAMELIST, wxPoint(0, 0), wxSize(683, 250));
    BuildListColumns(gameList, WolLayout());

    detailsBox = new wxListCtrl(this, wxID_ANY, wxPoint(0, 250), wxSize(683, 100), wxLC_LIST | wxLC_SINGLE_SEL);
    detailsBox->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    static const wxPoint labelPositions[13] = {{10, 10}, {150, 10}, {10, 30},  {150, 30}, {290, 30},
                                               {430, 30}, {10, 50}, {150, 50}, {290, 50}, {430, 50},
                                               {10, 70},  {150, 70}, {290, 70}};
    for (int i = 0; i < 13; ++i)
        detailLabels[i] = new wxStaticText(detailsBox, wxID_ANY, wxString(), labelPositions[i]);

    wxButton* join = new wxButton(this, ID_WOL_JOIN, "Join", wxPoint(0, 350), wxSize(75, 25));
    wxButton* refresh = new wxButton(this, ID_WOL_REFRESH, "Refresh", wxPoint(80, 350), wxSize(75, 25));
    buddyListButton = new wxButton(this, ID_WOL_BUDDYLIST, "Buddy list", wxPoint(160, 350), wxSize(75, 25));
    connectButton = new wxButton(this, ID_WOL_CONNECT, "Connect WOL", wxPoint(240, 350), wxSize(100, 25));
    join->Disable();
    refresh->Disable();
    buddyListButton->Disable();
    joinButton = join;
    refreshButton = refresh;

    if (!TheConfig->wolEnable)
    {
        connectButton->Disable();
        SetStatus("WOL: Disabled");
    }
    else
    {
        SetStatus("WOL: Not connected");
    }
}

SV_WOL::~SV_WOL() = default;

void SV_WOL::Disconnect()
{
    gameList->ClearRows();
    joinButton->Disable();
    refreshButton->Disable();
    buddyListButton->Disable();
    connectButton->SetLabel("Connect WOL");
    SetStatus("WOL: Not connected.");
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

void SV_WOL::OnGameStarted()
{
    joinButton->Disable();
}

void SV_WOL::OnGameExited()
{
    // Joining a WOL game needs the chat-server connection, which this build does
    // not make yet, so the Join button has nothing to come back to.
}

void SV_WOL::OnColumnBeginDrag(wxListEvent& event)
{
    VetoIndexColumnDrag(gameList, event);
}

void SV_WOL::OnColumnEndDrag(wxListEvent& event)
{
    StoreDraggedWidth(gameList, WolLayout(), event);
    event.Skip();
}
