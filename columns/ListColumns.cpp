/*
 * Implements the virtual server list, which maps rows to record indexes, together with helpers
 * that build its columns from a layout and keep column widths and the sort header in step. The
 * control keeps two sequences. The rows sequence is changed at once by InsertRow and DeleteRow;
 * the shown sequence is the copy the control paints from, and Sync copies rows into it. Column
 * positions map to column ids through columnIds, which BuildListColumns fills, and the last column
 * is an index column of width 0.
 */
#include "columns/ListColumns.h"

#include <algorithm>

// wxLC_VIRTUAL makes the control ask OnGetItemText for each cell instead of storing the texts
// itself.
SV_RecordListCtrl::SV_RecordListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size)
    : wxListCtrl(parent, id, position, size, wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_VIRTUAL)
{
}

wxString SV_RecordListCtrl::OnGetItemText(long item, long column) const
{
    // Paint requests use on-screen row numbers, so the record is looked up in shown, not in rows.
    // A row outside shown gets empty text.
    const long record = ShownRecord(item);
    if (record < 0)
        return wxString();
    // columnIds holds only the visible columns, so any column at or past its size is the trailing
    // index column.
    if (column >= static_cast<long>(columnIds.size()))
        return wxString::Format("%ld", record); // the hidden index column
    return cellText ? cellText(record, columnIds[column]) : wxString();
}

void SV_RecordListCtrl::InsertRow(long row, long record)
{
    // Out-of-range rows are clamped: a negative row inserts at the top, and a row past the end
    // appends.
    row = std::clamp<long>(row, 0, RowCount());
    rows.insert(rows.begin() + row, record);
}

void SV_RecordListCtrl::DeleteRow(long row)
{
    if (row >= 0 && row < RowCount())
        rows.erase(rows.begin() + row);
}

void SV_RecordListCtrl::ClearRows()
{
    rows.clear();
    shown.clear();
    DeleteAllItems();
    Refresh();
}

void SV_RecordListCtrl::Sync()
{
    // When rows already match shown, nothing changes on screen.
    if (rows == shown)
        return;
    // The selection is remembered by record rather than by row, because row numbers change with
    // the new order.
    const long selected = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    const long selectedRecord = ShownRecord(selected);
    shown = rows;
    // The flag is set while the selection is cleared and set again, so that event handlers can
    // ignore these selection events through MovingSelection.
    movingSelection = true;
    if (selected >= 0)
        SetItemState(selected, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    // The control's row count changes once per Sync, so the whole window is laid out and repainted
    // once, not once for each added row.
    SetItemCount(RowCount());
    // If the selected record is no longer among the rows, nothing stays selected.
    const long row = selectedRecord >= 0 ? FindRecordRow(selectedRecord) : -1;
    if (row >= 0)
        SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    movingSelection = false;
    Refresh();
}

long SV_RecordListCtrl::ShownRecord(long row) const
{
    if (row < 0 || row >= static_cast<long>(shown.size()))
        return -1;
    return shown[row];
}

long SV_RecordListCtrl::RowRecord(long row) const
{
    if (row < 0 || row >= RowCount())
        return -1;
    return rows[row];
}

long SV_RecordListCtrl::FindRecordRow(long record) const
{
    const auto found = std::find(rows.begin(), rows.end(), record);
    // A linear search; a record that is not present, including -1, gives -1.
    return found == rows.end() ? -1 : static_cast<long>(found - rows.begin());
}

void BuildListColumns(SV_RecordListCtrl* list, const SV_ListLayout& layout)
{
    // Rows are removed first, before the columns their cells refer to are rebuilt.
    list->ClearRows();
    list->DeleteAllColumns();
    list->columnIds.clear();
    int column = 0;
    for (const SV_ColumnSpec& spec : BuildColumnSpecs(layout.order, layout.show, layout.width, layout.names))
    {
        list->InsertColumn(column++, spec.name, wxLIST_FORMAT_LEFT, spec.width);
        list->columnIds.push_back(spec.id);
    }
    // The index column is appended last at width 0, so that IndexColumn (column count minus one)
    // finds it.
    list->InsertColumn(column, wxString(), wxLIST_FORMAT_LEFT, 0);
}

int IndexColumn(wxListCtrl* list)
{
    return list->GetColumnCount() - 1;
}

void VetoIndexColumnDrag(wxListCtrl* list, wxListEvent& event)
{
    if (event.GetColumn() == IndexColumn(list))
        event.Veto();
}

void StoreDraggedWidth(wxListCtrl* list, const SV_ListLayout& layout, wxListEvent& event)
{
    const int column = event.GetColumn();
    // Only visible columns before the index column keep a width; the dragged position is mapped
    // back to a column id through the shown order.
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

bool ApplySortHeaderClick(wxListCtrl* list, const SV_ListLayout& layout, wxInt32& sortColumn, bool& reverse,
                          int position)
{
    // Position 0 is refused, as are the index column and anything past it. Example: with
    // sortColumn 2 and reverse false, a click at 2 sets reverse to true, while a click at 4 sets
    // reverse to false and moves the mark from 2 to 4.
    if (position <= 0 || position >= IndexColumn(list))
        return false;
    reverse = position == sortColumn ? !reverse : false;
    const int oldId = ColumnIdAtPosition(layout.order, layout.show, sortColumn);
    if (oldId >= 0)
        SetColumnHeader(list, sortColumn, layout.names[oldId]);
    sortColumn = position;
    const int newId = ColumnIdAtPosition(layout.order, layout.show, position);
    if (newId >= 0)
        SetColumnHeader(list, position, SortHeaderText(layout.names[newId], reverse));
    return true;
}
