/*
 * Keeps a registry of live sources: each SV_Base adds itself to SourceList when constructed and
 * removes itself when destroyed, so FindSource maps a notebook page id back to its source.
 * SetStatus changes the status line only when that source's page is the selected one.
 */
#include "app/Base.h"

#include "app/Frame.h"

#include <wx/control.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>

#include <algorithm>

std::vector<SV_Base*> SourceList;

SV_Base::SV_Base()
{
    SourceList.push_back(this);
}

SV_Base::~SV_Base()
{
    if (joinButton)
        joinButton->Destroy();
    if (refreshButton)
        refreshButton->Destroy();
    // Only the first match is erased, and each constructor adds the object exactly once.
    auto it = std::find(SourceList.begin(), SourceList.end(), this);
    if (it != SourceList.end())
        SourceList.erase(it);
}

void SV_Base::SetStatus(wxString text)
{
    if (TheFrame && TheFrame->notebook)
    {
        const int selection = TheFrame->notebook->GetSelection();
        wxWindow* page = selection != wxNOT_FOUND ? TheFrame->notebook->GetPage(selection) : nullptr;
        if (page && page->GetId() == GetId())
            TheFrame->SetStatusLine(text);
    }
    statusText = text;
}

SV_Base* FindSource(int id)
{
    for (SV_Base* source : SourceList)
        if (source->GetId() == id)
            return source;
    return nullptr;
}
