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

// The place of a new row in a list kept favourites first, then the others, each
// part in sort order with equal keys in arrival order: the place a scan from
// the top finds, found by bisection. rows is the row count, favouritesShown the
// number of favourite rows at the top, rowIsFavourite(row) tells whether a row
// is a favourite and sortsBefore(row) whether the new row sorts before that row
// by the sort key.
template <class RowIsFavourite, class SortsBefore>
long SortedRowPlace(long rows, long favouritesShown, bool favourite, RowIsFavourite rowIsFavourite,
                    SortsBefore sortsBefore)
{
    long first = 0;
    long last = rows;
    if (favourite)
    {
        // The favourite rows end at the first row that is not a favourite.
        long high = rows;
        while (first < high)
        {
            const long middle = first + (high - first) / 2;
            if (rowIsFavourite(middle))
                first = middle + 1;
            else
                high = middle;
        }
        last = first;
        first = 0;
    }
    else
    {
        first = favouritesShown < 0 ? 0 : (favouritesShown > rows ? rows : favouritesShown);
    }
    while (first < last)
    {
        const long middle = first + (last - first) / 2;
        if (sortsBefore(middle))
            last = middle;
        else
            first = middle + 1;
    }
    return first;
}
