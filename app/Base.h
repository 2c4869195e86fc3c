#pragma once

#include <wx/string.h>

#include <vector>

class wxControl;

// A source of game servers with its own notebook page. The shell talks to the
// sources only through this interface; a page's window id equals GetId().
// GetName and GetId are deliberately not const: the pages also derive from
// wxWindow, whose const GetName/GetId (the window's name and id) they must not
// override.
class SV_Base
{
public:
    SV_Base();
    virtual const char* GetName() = 0;
    virtual int GetId() = 0;
    virtual ~SV_Base();
    virtual void Connect() {}
    virtual void Disconnect() {}
    virtual void Refresh() {}
    virtual void OnGameStarted() {}
    virtual void OnGameExited() {}
    virtual void EditColumns() {}

    // Stores the text and shows it in the status line when this source's page
    // is the selected one.
    void SetStatus(wxString text);

    wxString statusText;
    wxControl* joinButton = nullptr;
    wxControl* refreshButton = nullptr;

    SV_Base(const SV_Base&) = delete;
    SV_Base& operator=(const SV_Base&) = delete;
};

// Every source, in registration order (WOL first, GameSpy second). Not owning.
extern std::vector<SV_Base*> SourceList;

// The first source in SourceList whose GetId() equals id, or null.
SV_Base* FindSource(int id);
