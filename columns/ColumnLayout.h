#pragma once

#include <wx/string.h>

#include <vector>

// A column of a server list as built from the layout settings.
struct SV_ColumnSpec
{
    int id;
    wxString name;
    int width;
};

// The shown columns in display order: every id of `order` whose `show` entry is
// 1, titled from `names` (indexed by id) and as wide as its `width` entry. The
// hidden index column is not included. Ids outside the tables are skipped.
std::vector<SV_ColumnSpec> BuildColumnSpecs(const std::vector<int>& order, const std::vector<int>& show,
                                            const std::vector<int>& width, const wxString (&names)[7]);

// The id of the column shown at display position `position` (0-based among the
// shown columns), or -1 when no column is shown there.
int ColumnIdAtPosition(const std::vector<int>& order, const std::vector<int>& show, int position);
