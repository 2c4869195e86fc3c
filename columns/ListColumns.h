#pragma once

#include "columns/ColumnLayout.h"

#include <wx/string.h>

#include <vector>

class wxListCtrl;
class wxListEvent;

// The layout settings of one server list (references into TheConfig).
struct SV_ListLayout
{
    std::vector<int>& order;
    std::vector<int>& show;
    std::vector<int>& width;
    const wxString (&names)[7];
};

// Removes every column of the list and builds them from the layout: the shown
// columns in order, then the hidden index column (empty title, width 0).
void BuildListColumns(wxListCtrl* list, const SV_ListLayout& layout);

// The hidden index column: the list's last column.
int IndexColumn(wxListCtrl* list);

// The record index held by a row's hidden index column, or -1.
long RowRecordIndex(wxListCtrl* list, long row);
// The row whose hidden index column holds index, or -1.
long FindRowOfRecord(wxListCtrl* list, long index);

// Begin-drag handler body: refuses a resize of the hidden index column.
void VetoIndexColumnDrag(wxListCtrl* list, wxListEvent& event);

// End-drag handler body: stores the dragged width under the id of the column
// shown at the dragged position.
void StoreDraggedWidth(wxListCtrl* list, const SV_ListLayout& layout, wxListEvent& event);

// Header text of a sort column: "[^] name" ascending, "[v] name" descending.
wxString SortHeaderText(const wxString& name, bool reverse);
// Sets a column's header text.
void SetColumnHeader(wxListCtrl* list, int column, const wxString& text);
