/*
 * Turns the column settings into the list of shown columns and maps a display position back to a
 * column id; both walk `order` and skip any id whose `show` entry is not 1.
 */
#include "columns/ColumnLayout.h"

static bool IsShown(const std::vector<int>& show, int id)
{
    return id >= 0 && static_cast<size_t>(id) < show.size() && show[id] == 1;
}

std::vector<SV_ColumnSpec> BuildColumnSpecs(const std::vector<int>& order, const std::vector<int>& show,
                                            const std::vector<int>& width, const wxString (&names)[7])
{
    std::vector<SV_ColumnSpec> columns;
    for (int id : order)
    {
        // Ids are also limited to 7 because names has 7 entries.
        if (id < 0 || id >= 7 || !IsShown(show, id))
            continue;
        // A missing width entry gives width 0.
        const int w = static_cast<size_t>(id) < width.size() ? width[id] : 0;
        columns.push_back({id, names[id], w});
    }
    return columns;
}

int ColumnIdAtPosition(const std::vector<int>& order, const std::vector<int>& show, int position)
{
    if (position < 0)
        return -1;
    int shown = 0;
    for (int id : order)
    {
        if (!IsShown(show, id))
            continue;
        // Example: order {2,0,5} with only 2 and 5 shown; position 1 gives 5.
        if (shown == position)
            return id;
        ++shown;
    }
    return -1;
}
