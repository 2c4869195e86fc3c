#pragma once

#include "columns/ColumnLayout.h"

#include <wx/listctrl.h>
#include <wx/string.h>

#include <functional>
#include <vector>

class wxListEvent;

// A server list: a report-view list control whose rows are records of the
// page's collection. It keeps only the record index of each row and asks for
// cell texts when it paints, so adding a row among thousands costs no more
// than moving a few numbers. Its last column is the hidden index column,
// whose text is the row's record index.
//
// Rows are changed in the list's own order at once (InsertRow, DeleteRow,
// RowRecord) but reach the screen only with Sync(): every change of the
// control's row count makes the toolkit lay out and repaint the whole window,
// which must not happen for each of thousands of rows arriving.
class SV_RecordListCtrl : public wxListCtrl
{
public:
    SV_RecordListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size);

    // The text of a cell: record index and column id.
    std::function<wxString(long record, int columnId)> cellText;

    void InsertRow(long row, long record);
    void DeleteRow(long row);
    // Removes every row, on screen too.
    void ClearRows();
    long RowCount() const { return static_cast<long>(rows.size()); }
    // The record index of a row, or -1.
    long RowRecord(long row) const;
    // The row of a record, or -1.
    long FindRecordRow(long record) const;

    // Shows the rows as they are now; a selected row keeps its record.
    void Sync();
    // The record of a row as shown on screen (row numbers of the control's
    // events), or -1.
    long ShownRecord(long row) const;
    // True while Sync moves the selection (its selection events are not the user's).
    bool MovingSelection() const { return movingSelection; }

    // Display column -> column id, as built by BuildListColumns.
    std::vector<int> columnIds;

protected:
    wxString OnGetItemText(long item, long column) const override;

private:
    std::vector<long> rows;
    std::vector<long> shown;
    bool movingSelection = false;
};

// The layout settings of one server list (references into TheConfig).
struct SV_ListLayout
{
    std::vector<int>& order;
    std::vector<int>& show;
    std::vector<int>& width;
    const wxString (&names)[7];
};

// Removes every row and column of the list and builds the columns from the
// layout: the shown columns in order, then the hidden index column (empty
// title, width 0).
void BuildListColumns(SV_RecordListCtrl* list, const SV_ListLayout& layout);

// The hidden index column: the list's last column.
int IndexColumn(wxListCtrl* list);

// Begin-drag handler body: refuses a resize of the hidden index column.
void VetoIndexColumnDrag(wxListCtrl* list, wxListEvent& event);

// End-drag handler body: stores the dragged width under the id of the column
// shown at the dragged position.
void StoreDraggedWidth(wxListCtrl* list, const SV_ListLayout& layout, wxListEvent& event);

// Header text of a sort column: "[^] name" ascending, "[v] name" descending.
wxString SortHeaderText(const wxString& name, bool reverse);
// Sets a column's header text.
void SetColumnHeader(wxListCtrl* list, int column, const wxString& text);
// A click on the header at `position` of a sorted list: the sorted column
// again flips the order, another column sorts ascending; the old sort column's
// header loses its mark and the new one gets it. Returns false, changing
// nothing, for the first column and the hidden index column.
bool ApplySortHeaderClick(wxListCtrl* list, const SV_ListLayout& layout, wxInt32& sortColumn, bool& reverse,
                          int position);
