#include "columns/ListColumns.h"

#include <wx/listctrl.h>

void BuildListColumns(wxListCtrl* list, const SV_ListLayout& layout)
{
    list->DeleteAllItems();
    list->DeleteAllColumns();
    int column = 0;
    for (const SV_ColumnSpec& spec : BuildColumnSpecs(layout.order, layout.show, layout.width, layout.names))
        list->InsertColumn(column++, spec.name, wxLIST_FORMAT_LEFT, spec.width);
    list->InsertColumn(column, wxString(), wxLIST_FORMAT_LEFT, 0);
}

int IndexColumn(wxListCtrl* list)
{
    return list->GetColumnCount() - 1;
}

long RowRecordIndex(wxListCtrl* list, long row)
{
    if (row < 0 || row >= list->GetItemCount())
        return -1;
    long index = -1;
    if (!list->GetItemText(row, IndexColumn(list)).ToLong(&index))
        return -1;
    return index;
}

long FindRowOfRecord(wxListCtrl* list, long index)
{
    const long rows = list->GetItemCount();
    for (long row = 0; row < rows; ++row)
        if (RowRecordIndex(list, row) == index)
            return row;
    return -1;
}

void VetoIndexColumnDrag(wxListCtrl* list, wxListEvent& event)
{
    if (event.GetColumn() == IndexColumn(list))
        event.Veto();
}

void StoreDraggedWidth(wxListCtrl* list, const SV_ListLayout& layout, wxListEvent& event)
{
    const int column = event.GetColumn();
    if (column < 0 || column >= IndexColumn(list))
        return;
    const int id = ColumnIdAtPosition(layout.order, layout.show, column);
    if (id >= 0 && static_cast<size_t>(id) < layout.width.size())
        layout.width[id] = list->GetColumnWidth(column);
}

wxString SortHeaderText(const wxString& name, bool reverse)
{
    return wxString::Format("%s %s", reverse ? "[v]" : "[^]", name);
}

void SetColumnHeader(wxListCtrl* list, int column, const wxString& text)
{
    if (column < 0 || column >= list->GetColumnCount())
        return;
    wxListItem item;
    item.SetMask(wxLIST_MASK_TEXT);
    item.SetText(text);
    list->SetColumn(column, item);
}
