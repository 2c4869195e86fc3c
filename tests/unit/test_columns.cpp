/*
 * Checks that BuildColumnSpecs turns saved order, show and width lists into the visible columns,
 * and that ColumnIdAtPosition maps a visible position back to a column id, skipping hidden and bad
 * ids.
 */
#include "columns/ColumnLayout.h"

#include <gtest/gtest.h>

namespace
{
// Indexed by column id; each spec takes its name from here by id.
const wxString Names[7] = {"Favorite", "IP:Port", "Game name", "Map", "Players", "Passworded", "Ping"};

TEST(ColumnLayout, DefaultLayoutShowsEveryColumnInOrder)
{
    const auto columns = BuildColumnSpecs({0, 1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1, 1},
                                          {30, 140, 225, 125, 60, 30, 50}, Names);
    ASSERT_EQ(columns.size(), 7u);
    EXPECT_EQ(columns[1].name, "IP:Port");
    EXPECT_EQ(columns[1].width, 140);
    EXPECT_EQ(columns[6].id, 6);
}

TEST(ColumnLayout, HiddenAndReorderedColumns)
{
    // Order 6,0,1,...; column 1 hidden: widths follow the ids, not the positions.
    const std::vector<int> order{6, 0, 1, 2, 3, 4, 5};
    const std::vector<int> show{1, 0, 1, 1, 1, 1, 1};
    const auto columns = BuildColumnSpecs(order, show, {30, 140, 225, 125, 60, 30, 50}, Names);
    ASSERT_EQ(columns.size(), 6u);
    EXPECT_EQ(columns[0].name, "Ping");
    EXPECT_EQ(columns[0].width, 50);
    EXPECT_EQ(columns[1].name, "Favorite");
    EXPECT_EQ(columns[2].name, "Game name");
    EXPECT_EQ(columns[2].width, 225);

    // Positions count visible columns only: position 2 skips hidden id 1 and gives id 2; position
    // 6 is past the six visible ones and -1 is below, both giving -1.
    EXPECT_EQ(ColumnIdAtPosition(order, show, 0), 6);
    EXPECT_EQ(ColumnIdAtPosition(order, show, 1), 0);
    EXPECT_EQ(ColumnIdAtPosition(order, show, 2), 2);
    EXPECT_EQ(ColumnIdAtPosition(order, show, 5), 5);
    EXPECT_EQ(ColumnIdAtPosition(order, show, 6), -1);
    EXPECT_EQ(ColumnIdAtPosition(order, show, -1), -1);
}

TEST(ColumnLayout, OnlyExactlyOneMeansShownAndBadIdsAreSkipped)
{
    // Show and width are read by id, not by position: 9 and -1 are dropped, both 3s read show[3] =
    // 1 and stay, and id 4 reads show[4] = 0 and is hidden.
    const std::vector<int> order{0, 9, -1, 3, 3, 4, 5};
    const std::vector<int> show{1, 2, 1, 1, 0, 1, 1};
    const auto columns = BuildColumnSpecs(order, show, {1, 2, 3, 4, 5, 6, 7}, Names);
    ASSERT_EQ(columns.size(), 4u); // 0, 3, 3, 5 (9 and -1 skipped, 4 hidden)
    EXPECT_EQ(columns[0].id, 0);
    EXPECT_EQ(columns[1].id, 3);
    EXPECT_EQ(columns[2].id, 3);
    EXPECT_EQ(columns[3].id, 5);
    EXPECT_EQ(ColumnIdAtPosition(order, show, 1), 3);
}
} // namespace
