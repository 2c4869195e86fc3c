#pragma once

#include "app/Base.h"

#include <wx/panel.h>

class wxListCtrl;
class SV_RecordListCtrl;
class wxListView;
class wxButton;
class wxStaticText;
class wxListEvent;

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
};

// The WOL source's page: the game list, the details pane and the buttons. The
// chat-server connection is not part of this build yet: the page shows its
// lists and reports whether the source is switched on.
class SV_WOL : public wxPanel, public SV_Base
{
public:
    SV_WOL();
    ~SV_WOL() override;

    const char* GetName() override { return "WOL"; }
    int GetId() override { return ID_WOL_PANEL; }
    void Disconnect() override;
    void OnGameStarted() override;
    void OnGameExited() override;

    // The game list's column names, indexed by column id.
    static const wxString ColumnNames[7];

    SV_RecordListCtrl* gameList = nullptr;
    wxButton* buddyListButton = nullptr;
    wxButton* connectButton = nullptr;

private:
    void OnColumnBeginDrag(wxListEvent& event);
    void OnColumnEndDrag(wxListEvent& event);

    wxListCtrl* detailsBox = nullptr;
    wxStaticText* detailLabels[13] = {};

    wxDECLARE_EVENT_TABLE();
};
