/*
 * Runs a modal dialog in which the user orders a server list's seven columns and ticks the ones to
 * show. The base class loads its layout from XRC. It keeps a working order (item index to column
 * id) and shown flags (by column id) in step with the check list, and flags any tick or move. Two
 * subclasses bind it to the GameSpy or WOL settings and to the page whose list is rebuilt.
 * RunColumnsDialog creates, fills, shows and destroys each instance, so LoadColumns runs before
 * the dialog is shown, and only Save writes the settings back.
 */
#include "columns/ColumnsDialog.h"

#include "app/Config.h"
#include "app/Frame.h"
#include "gamespy/GSA.h"
#include "wol/WOL.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

#include <utility>

namespace
{
// The number of columns in each list. FillFrom adds every id below it that the order lacks, and
// each name table passed in has exactly this many entries.
constexpr int ColumnCount = 7;
// The size of the dialog in the layout.
const wxSize LayoutSize(195, 208);
} // namespace

// Selection and ticking come from the same list id; the two macros tell a selection from a tick by
// event type.
wxBEGIN_EVENT_TABLE(SV_ColumnsDialogBase, wxDialog)
    EVT_LISTBOX(XRCID("ID_LISTBOX_COLUMN"), SV_ColumnsDialogBase::OnSelect)
    EVT_CHECKLISTBOX(XRCID("ID_LISTBOX_COLUMN"), SV_ColumnsDialogBase::OnCheck)
    EVT_BUTTON(XRCID("ID_BUTTON_COLUMNUP"), SV_ColumnsDialogBase::OnUp)
    EVT_BUTTON(XRCID("ID_BUTTON_COLUMNDOWN"), SV_ColumnsDialogBase::OnDown)
    EVT_BUTTON(XRCID("ID_BUTTON_SAVE"), SV_ColumnsDialogBase::OnSave)
wxEND_EVENT_TABLE()

SV_ColumnsDialogBase::SV_ColumnsDialogBase()
{
    // When loading fails there is no window handle, and RunColumnsDialog deletes the object
    // instead of destroying it.
    if (!wxXmlResource::Get()->LoadDialog(this, nullptr, "ID_COLUMN_SETTINGS"))
        return;
    columnList = XRCCTRL(*this, "ID_LISTBOX_COLUMN", wxCheckListBox);
    upButton = XRCCTRL(*this, "ID_BUTTON_COLUMNUP", wxButton);
    downButton = XRCCTRL(*this, "ID_BUTTON_COLUMNDOWN", wxButton);
    // If any control is missing, columnList is reset so that IsLoaded reports false and
    // RunColumnsDialog destroys the dialog without showing it.
    if (!columnList || !upButton || !downButton)
    {
        columnList = nullptr;
        return;
    }
    FitList();
}

// Example: an order of {3, 3, 9, 0} gives a working order of {3, 0, 1, 2, 4, 5, 6}. The repeated 3
// and the out-of-range 9 are dropped, and the missing ids follow in ascending order.
void SV_ColumnsDialogBase::FillFrom(const std::vector<int>& columnOrder, const std::vector<int>& columnShow,
                                    const wxString (&names)[7])
{
    order.clear();
    bool listed[ColumnCount] = {};
    for (int id : columnOrder)
    {
        if (id < 0 || id >= ColumnCount || listed[id])
            continue;
        listed[id] = true;
        order.push_back(id);
    }
    for (int id = 0; id < ColumnCount; ++id)
        if (!listed[id])
            order.push_back(id);

    // Only a value of exactly 1 counts as shown. Ids past the end of a short columnShow stay
    // hidden, so an empty columnShow hides every column.
    shown.assign(ColumnCount, 0);
    for (int id = 0; id < ColumnCount && static_cast<size_t>(id) < columnShow.size(); ++id)
        shown[id] = columnShow[id] == 1 ? 1 : 0;

    columnList->Clear();
    for (size_t i = 0; i < order.size(); ++i)
    {
        const unsigned int item = static_cast<unsigned int>(i);
        // Item i shows the name of column order[i]; OnCheck and SwapItems rely on this match
        // between the list and the working order.
        columnList->Insert(names[order[i]], item);
        columnList->Check(item, shown[order[i]] == 1);
    }
    FitList();
}

void SV_ColumnsDialogBase::FitList()
{
    // The layout's list is as tall as seven rows of the classic Windows font;
    // rows of other themes are taller, so the list grows until every column
    // shows without scrolling. The dialog is never smaller than its layout.
    wxSize min = columnList->GetMinSize();
    // GetBestSize gives the height that fits every item. The minimum height only grows from the
    // layout's value and never shrinks below it.
    const int needed = columnList->GetBestSize().y;
    if (needed > min.y)
    {
        min.y = needed;
        columnList->SetMinSize(min);
    }
    if (wxSizer* sizer = GetSizer())
    {
        // SetSizeHints fits the dialog to the sizer's minimum, then IncTo raises each side to the
        // layout size. For example, a fitted 180x240 becomes 195x240.
        sizer->SetSizeHints(this);
        wxSize size = GetSize();
        size.IncTo(LayoutSize);
        SetSize(size);
        Layout();
    }
    CentreOnScreen();
}

bool SV_ColumnsDialogBase::StoreInto(std::vector<int>& columnOrder, std::vector<int>& columnShow,
                                     const wxString (&names)[7]) const
{
    if (!columnsChanged)
        return false;
    columnOrder.clear();
    columnShow.clear();
    // The order is read back from the item texts, not from the order vector, by matching each text
    // against the name table. A text that matches no name adds nothing.
    for (unsigned int item = 0; item < columnList->GetCount(); ++item)
    {
        const wxString text = columnList->GetString(item);
        for (int id = 0; id < ColumnCount; ++id)
        {
            if (names[id] == text)
            {
                columnOrder.push_back(id);
                break;
            }
        }
    }
    // The ticks come from shown, which is kept by column id, so they need no reordering to match
    // the new order.
    columnShow.assign(shown.begin(), shown.end());
    return true;
}

void SV_ColumnsDialogBase::UpdateButtons()
{
    const int selected = columnList->GetSelection();
    // With nothing selected, both buttons keep their previous state.
    if (selected == wxNOT_FOUND)
        return;
    // Up is off on the first item and Down is off on the last; with a single item, both are off.
    upButton->Enable(selected != 0);
    downButton->Enable(selected != static_cast<int>(columnList->GetCount()) - 1);
}

void SV_ColumnsDialogBase::OnSelect(wxCommandEvent&)
{
    UpdateButtons();
}

void SV_ColumnsDialogBase::OnCheck(wxCommandEvent& event)
{
    // GetInt is the index of the item whose tick changed. It is mapped through order to a column
    // id, because shown is indexed by id.
    const int item = event.GetInt();
    if (item < 0 || static_cast<size_t>(item) >= order.size())
        return;
    const int id = order[item];
    if (id >= 0 && static_cast<size_t>(id) < shown.size())
        shown[id] = columnList->IsChecked(static_cast<unsigned int>(item)) ? 1 : 0;
    columnsChanged = true;
}

void SV_ColumnsDialogBase::SwapItems(int first, int from)
{
    const unsigned int upper = static_cast<unsigned int>(first);
    const unsigned int lower = upper + 1;
    std::swap(order[upper], order[lower]);

    const wxString upperText = columnList->GetString(upper);
    const bool upperTicked = columnList->IsChecked(upper);
    columnList->SetString(upper, columnList->GetString(lower));
    columnList->Check(upper, columnList->IsChecked(lower));
    columnList->SetString(lower, upperText);
    columnList->Check(lower, upperTicked);

    // Example: OnUp on item 3 calls SwapItems(2, 3) and selects 2. OnDown on item 3 calls
    // SwapItems(3, 3) and selects 4, so the moved column stays selected.
    columnList->SetSelection(from == first ? static_cast<int>(lower) : first);
    UpdateButtons();
}

void SV_ColumnsDialogBase::OnUp(wxCommandEvent&)
{
    const int selected = columnList->GetSelection();
    // The bounds check against order keeps the swap inside both the check list and the working
    // copy.
    if (selected == wxNOT_FOUND || selected <= 0 || static_cast<size_t>(selected) >= order.size())
        return;
    SwapItems(selected - 1, selected);
    columnsChanged = true;
}

void SV_ColumnsDialogBase::OnDown(wxCommandEvent&)
{
    const int selected = columnList->GetSelection();
    if (selected == wxNOT_FOUND || selected < 0 || static_cast<size_t>(selected) + 1 >= order.size())
        return;
    SwapItems(selected, selected);
    columnsChanged = true;
}

void SV_ColumnsDialogBase::OnSave(wxCommandEvent&)
{
    // SaveColumns is virtual; the base version does nothing, and the subclasses store the settings
    // only when something changed.
    SaveColumns();
    SetReturnCode(wxID_OK);
    // Ends the modal loop; a dialog shown without one is hidden the same way.
    EndDialog(wxID_OK);
}

// ---------------------------------------------------------------------------
// The two lists

void SV_GsaColumnsDialog::LoadColumns()
{
    FillFrom(TheConfig->gsaColumnOrder, TheConfig->gsaColumnShow, SV_GSA::ColumnNames);
}

void SV_GsaColumnsDialog::SaveColumns()
{
    // A Save with nothing changed leaves both the config and the page's list as they are.
    if (StoreInto(TheConfig->gsaColumnOrder, TheConfig->gsaColumnShow, SV_GSA::ColumnNames))
        page->RebuildServerList();
}

void SV_WolColumnsDialog::LoadColumns()
{
    FillFrom(TheConfig->wolColumnOrder, TheConfig->wolColumnShow, SV_WOL::ColumnNames);
}

void SV_WolColumnsDialog::SaveColumns()
{
    if (StoreInto(TheConfig->wolColumnOrder, TheConfig->wolColumnShow, SV_WOL::ColumnNames))
        page->RebuildGameList();
}

namespace
{
// Takes ownership of the dialog: every path ends in either delete or Destroy.
void RunColumnsDialog(SV_ColumnsDialogBase* dialog)
{
    if (!dialog->GetHandle())
    {
        // The layout is missing: there is no window to destroy.
        delete dialog;
        return;
    }
    // A window whose controls were not found is destroyed without being shown, because FillFrom
    // would dereference the null list.
    if (dialog->IsLoaded())
    {
        dialog->LoadColumns();
        // ShowModal blocks until OnSave ends it or the user closes the dialog; Destroy then
        // schedules the window's deletion.
        dialog->ShowModal();
    }
    dialog->Destroy();
}
} // namespace

void EditGsaColumns(SV_GSA* page)
{
    RunColumnsDialog(new SV_GsaColumnsDialog(page));
}

void EditWolColumns(SV_WOL* page)
{
    RunColumnsDialog(new SV_WolColumnsDialog(page));
}
