// The columns editor: its layout, moving and ticking columns, Save and Cancel,
// and what it does to the GameSpy and WOL lists; the dragged widths with a
// hidden column; the ways it is opened.

#include "GuiTestSupport.h"
#include "GsaLab.h"

#include "app/Base.h"
#include "app/Config.h"
#include "app/Frame.h"
#include "columns/ColumnsDialog.h"
#include "columns/ListColumns.h"
#include "gamespy/GSA.h"
#include "wol/WOL.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/statline.h>
#include <wx/testing.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The editor's controls, driven by the events the user's actions send.
void SelectItem(SV_ColumnsDialogBase* dialog, int item)
{
    // Setting the selection from code sends no event, so the wxEVT_LISTBOX a click would send is
    // built by hand. It carries the list's id, the list as its object and the index, so the
    // editor's handler runs as it would for a user. Without it the Up and Down buttons would not
    // follow the selection.
    dialog->columnList->SetSelection(item);
    wxCommandEvent event(wxEVT_LISTBOX, dialog->columnList->GetId());
    event.SetEventObject(dialog->columnList);
    event.SetInt(item);
    dialog->columnList->GetEventHandler()->ProcessEvent(event);
}

void TickItem(SV_ColumnsDialogBase* dialog, int item, bool ticked)
{
    // Check() alone sends no event either. The wxEVT_CHECKLISTBOX sent here lets the editor update
    // its shown flags and set columnsChanged, as the tests then expect.
    dialog->columnList->Check(static_cast<unsigned int>(item), ticked);
    wxCommandEvent event(wxEVT_CHECKLISTBOX, dialog->columnList->GetId());
    event.SetEventObject(dialog->columnList);
    event.SetInt(item);
    dialog->columnList->GetEventHandler()->ProcessEvent(event);
}

// Each item is its label plus "+" when ticked and "-" when not, for example "Map-" for a hidden
// Map. A whole layout is then one comparable vector.
std::vector<std::string> Items(SV_ColumnsDialogBase* dialog)
{
    std::vector<std::string> items;
    for (unsigned int i = 0; i < dialog->columnList->GetCount(); ++i)
        items.push_back(std::string(dialog->columnList->GetString(i).utf8_str()) +
                        (dialog->columnList->IsChecked(i) ? "+" : "-"));
    return items;
}

// The titles of a list's columns, the hidden index column included as "".
std::vector<std::string> Headers(wxListCtrl* list)
{
    // The last entry is the list's index column, whose title is empty, so GsaDefaultHeaders ends
    // with "".
    std::vector<std::string> headers;
    for (int column = 0; column < list->GetColumnCount(); ++column)
        headers.push_back(ColumnTitle(list, column));
    return headers;
}

std::vector<int> Widths(wxListCtrl* list)
{
    // The widths include the index column, which the tests expect to be 0.
    std::vector<int> widths;
    for (int column = 0; column < list->GetColumnCount(); ++column)
        widths.push_back(list->GetColumnWidth(column));
    return widths;
}

// Destroy() on a top-level window takes effect only when the event loop runs. Callers therefore
// poll this with WaitFor instead of checking it once.
bool AnyColumnsEditorLeft()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (dynamic_cast<SV_ColumnsDialogBase*>(window))
            return true;
    return false;
}

using Strings = std::vector<std::string>;

// The main window against the GameSpy lab, with the list filled by a refresh.
class ColumnsEditor : public ::testing::Test
{
protected:
    // lab serves the fake master and game servers, and dir holds the test's configuration. frame
    // and gsa are set by Open. dialog is the editor under test: TearDown destroys it if a test
    // stops while it is still set.
    GsaLab lab;
    SV_TempWorkDir dir;
    SV_Frame* frame = nullptr;
    SV_GSA* gsa = nullptr;
    SV_ColumnsDialogBase* dialog = nullptr;
    wxAssertHandler_t previousAssertHandler = nullptr;

    // Any toolkit assertion during the test becomes a test failure instead of a message box. The
    // previous handler is kept so TearDown can restore it.
    ColumnsEditor() { previousAssertHandler = wxSetAssertHandler(FailOnAssert); }

    // The editor goes before the main window, and the assert handler is restored last, so an
    // assertion raised while closing still fails the test. SORVANE_GSA_MASTER is cleared so it
    // does not carry over into the next test.
    void TearDown() override
    {
        if (dialog)
            dialog->Destroy();
        if (frame)
            CloseFrame(frame);
        wxUnsetEnv("SORVANE_GSA_MASTER");
        wxSetAssertHandler(previousAssertHandler);
    }

    // The servers are added as Bravo, Alpha, Charlie, yet the tests read them back as Alpha,
    // Bravo, Charlie in the name column. The refresh gets 15000 ms, three times the default wait,
    // because it covers the master list and every server query.
    void Open(const std::string& gsaExtra = "")
    {
        lab.AddServer(Server("Bravo", "4002", "C&C_Hourglass.mix"));
        lab.AddServer(Server("Alpha", "4001", "C&C_Field.mix"));
        lab.AddServer(Server("Charlie", "4003", "C&C_Under.mix"));
        frame = OpenFrameOnGsaLab(lab, dir, gsaExtra, {});
        gsa = frame->gsaPage;
        ASSERT_TRUE(frame->IsShownOnScreen());
        ASSERT_TRUE(WaitFor([&] { return GsaRefreshDone(gsa); }, 15000));
        ASSERT_EQ(gsa->serverList->GetItemCount(), 3);
    }

    // Only the name, port and map are set; every other field keeps the default of LabServerSpec.
    static LabServerSpec Server(const std::string& name, const std::string& port, const std::string& map)
    {
        LabServerSpec spec;
        spec.hostname = name;
        spec.hostport = port;
        spec.mapname = map;
        return spec;
    }

    // The editor as EditColumns makes it, shown without a modal loop so the
    // test can drive it.
    SV_ColumnsDialogBase* OpenEditor() { return ShowEditor(new SV_GsaColumnsDialog(gsa)); }

    // The editor is kept in dialog before anything can fail, so TearDown still destroys it.
    // LoadColumns fills the item list, which is empty until then. Show() is used instead of
    // ShowModal so control comes back to the test.
    SV_ColumnsDialogBase* ShowEditor(SV_ColumnsDialogBase* editor)
    {
        dialog = editor;
        EXPECT_TRUE(dialog->IsLoaded());
        dialog->LoadColumns();
        dialog->Show();
        EXPECT_TRUE(WaitFor([this] { return dialog->IsShownOnScreen(); }));
        // Let the toolkit's own selection of the first item (on focus) pass
        // before the test selects.
        PumpFor(100);
        return dialog;
    }

    // dialog is set to null so TearDown does not destroy the editor a second time. The short pump
    // lets the deferred destruction happen before the next editor opens.
    void CloseEditor()
    {
        dialog->Destroy();
        dialog = nullptr;
        PumpFor(20);
    }

    std::string Cell(long row, int column) const { return CellText(gsa->serverList, row, column); }

    // Game names of the rows, top to bottom.
    Strings RowNames(int column) const
    {
        Strings names;
        for (long row = 0; row < gsa->serverList->GetItemCount(); ++row)
            names.push_back(Cell(row, column));
        return names;
    }

    // The row is selected and focused as a click would leave it. Several tests later read this
    // selection back: it survives only if the list was not rebuilt.
    void SelectRow(long row)
    {
        gsa->serverList->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                      wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        PumpFor(20);
    }

    // Searching from -1 gives the first selected row, or -1 when none is selected.
    long SelectedRow() const { return gsa->serverList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }
};

// By column id, the default order 0..6 is Favorite, IP:Port, Game name, Map, Players, Passworded,
// Ping, followed by the untitled index column.
const Strings GsaDefaultHeaders{"Favorite", "IP:Port", "Game name", "Map", "Players", "Passworded", "Ping", ""};

// With order 2;0;1;3;4;5;6, Game name (id 2) comes first, and the 0 at id 3 leaves Map unticked.
TEST_F(ColumnsEditor, LayoutAndInitialState)
{
    Open("<columnOrder>2;0;1;3;4;5;6</columnOrder><columnShow>1;1;1;0;1;1;1</columnShow>");
    // The editor is built here without OpenEditor, so the test can see its list empty before
    // LoadColumns runs.
    dialog = new SV_GsaColumnsDialog(gsa);
    ASSERT_TRUE(dialog->IsLoaded());
    EXPECT_EQ(dialog->columnList->GetCount(), 0u);
    dialog->LoadColumns();

    // Before the user does anything: no selection, Up and Down disabled.
    wxButton* save = XRCCTRL(*dialog, "ID_BUTTON_SAVE", wxButton);
    // Cancel is found by its standard id and Save by its XRC name.
    wxWindow* cancel = dialog->FindWindow(wxID_CANCEL);
    ASSERT_NE(save, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(dialog->columnList->GetSelection(), wxNOT_FOUND);
    EXPECT_FALSE(dialog->upButton->IsEnabled());
    EXPECT_FALSE(dialog->downButton->IsEnabled());
    EXPECT_TRUE(save->IsEnabled());
    EXPECT_TRUE(cancel->IsEnabled());

    // The items follow the settings' order, ticked by their shown flag.
    EXPECT_EQ(Items(dialog), (Strings{"Game name+", "Favorite+", "IP:Port+", "Map-", "Players+", "Passworded+",
                                      "Ping+"}));
    EXPECT_EQ(dialog->order, (std::vector<int>{2, 0, 1, 3, 4, 5, 6}));
    EXPECT_EQ(dialog->shown, (std::vector<int>{1, 1, 1, 0, 1, 1, 1}));
    EXPECT_FALSE(dialog->columnsChanged);

    dialog->Show();
    ASSERT_TRUE(WaitFor([this] { return dialog->IsShownOnScreen(); }));
    PumpFor(50);
    // The toolkit may highlight the first item when the list takes the focus;
    // the buttons then follow it.
    const int selected = dialog->columnList->GetSelection();
    EXPECT_EQ(dialog->upButton->IsEnabled(), selected > 0);
    EXPECT_EQ(dialog->downButton->IsEnabled(), selected != wxNOT_FOUND && selected < 6);

    EXPECT_EQ(dialog->GetTitle(), "Columns editor");
    EXPECT_EQ(dialog->GetParent(), nullptr);
    EXPECT_TRUE(dialog->HasFlag(wxCAPTION));
    EXPECT_TRUE(dialog->HasFlag(wxCLOSE_BOX));
    EXPECT_GE(dialog->GetSize().x, 195);
    EXPECT_GE(dialog->GetSize().y, 208);

    // Centred on the screen.
    const wxRect screen = wxGetClientDisplayRect();
    const wxRect rect = dialog->GetScreenRect();
    EXPECT_NEAR(rect.x + rect.width / 2, screen.x + screen.width / 2, 40);
    EXPECT_NEAR(rect.y + rect.height / 2, screen.y + screen.height / 2, 40);

    EXPECT_GE(dialog->columnList->GetSize().x, 125);
    EXPECT_GE(dialog->columnList->GetSize().y, 150);
    EXPECT_GE(dialog->columnList->GetSize().y, dialog->columnList->GetBestSize().y) << "every item shows";
    EXPECT_EQ(dialog->upButton->GetSize().x, 50);
    EXPECT_EQ(dialog->downButton->GetSize().x, 50);
    EXPECT_EQ(save->GetSize().x, 60);
    EXPECT_EQ(cancel->GetSize().x, 60);
    EXPECT_EQ(dialog->upButton->GetLabel(), "Up");
    EXPECT_EQ(dialog->downButton->GetLabel(), "Down");
    EXPECT_EQ(save->GetLabel(), "Save");
    EXPECT_EQ(cancel->GetLabel(), "Cancel");

    // Every control inside the window and not cut; the line runs between the
    // list and Save/Cancel, which sit at the right.
    const wxRect area(dialog->GetClientSize());
    wxStaticLine* line = nullptr;
    // The children are copied into a vector first. The probe buttons made in the loop become
    // children of the dialog, and iterating the live child list while adding to it is not allowed.
    const std::vector<wxWindow*> controls(dialog->GetChildren().begin(), dialog->GetChildren().end());
    for (wxWindow* control : controls)
    {
        const wxRect r = control->GetRect();
        EXPECT_TRUE(area.Contains(r)) << control->GetName() << " at " << r.x << "," << r.y << " " << r.width
                                      << "x" << r.height << " outside " << area.width << "x" << area.height;
        // A probe button with wxBU_EXACTFIT reports the smallest width its label needs in this
        // theme. Each real button must be at least that wide, and the probe is destroyed at the
        // end of its block.
        if (auto* button = dynamic_cast<wxButton*>(control))
        {
            // The width the theme needs for the label itself.
            wxButton probe(dialog, wxID_ANY, button->GetLabel(), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
            EXPECT_GE(r.width, probe.GetBestSize().x) << control->GetLabel() << " is cut";
        }
        if (auto* found = dynamic_cast<wxStaticLine*>(control))
            line = found;
    }
    // The static line must lie below the list and above Save. Save must sit left of Cancel,
    // Cancel's right edge must be within 15 pixels of the client area's right side, and Up must be
    // right of the list.
    ASSERT_NE(line, nullptr);
    EXPECT_GT(line->GetRect().y, dialog->columnList->GetRect().GetBottom());
    EXPECT_LT(line->GetRect().GetBottom(), save->GetRect().y);
    EXPECT_LT(save->GetRect().x, cancel->GetRect().x);
    EXPECT_GT(cancel->GetRect().GetRight(), area.width - 15);
    EXPECT_GE(dialog->upButton->GetRect().x, dialog->columnList->GetRect().GetRight());
}

// columnShow 1;1;0;1;1;1;1 hides Game name (id 2). The steps run in order, and after each one the
// items, the two buttons and columnsChanged are checked. A move that cannot happen at either end
// leaves columnsChanged false.
TEST_F(ColumnsEditor, MovesAtBothEndsAndTheUpDownButtons)
{
    Open("<columnShow>1;1;0;1;1;1;1</columnShow>");
    OpenEditor();
    const Strings initial = Items(dialog);

    struct Step
    {
        const char* what;
        std::function<void()> act;
        Strings items;
        bool up, down, changed;
    };
    // In the step that moves the hidden column, Game name- at item 2 swaps with Map at item 3. The
    // selection moves with it to 3, so both buttons stay enabled.
    const std::vector<Step> steps{
        {"select the first", [&] { SelectItem(dialog, 0); }, initial, false, true, false},
        {"first up does nothing", [&] { ClickButton(dialog, "ID_BUTTON_COLUMNUP"); }, initial, false, true, false},
        {"select the last", [&] { SelectItem(dialog, 6); }, initial, true, false, false},
        {"last down does nothing", [&] { ClickButton(dialog, "ID_BUTTON_COLUMNDOWN"); }, initial, true, false, false},
        {"select a middle one", [&] { SelectItem(dialog, 3); }, initial, true, true, false},
        {"hidden column moves down with its tick",
         [&] {
             SelectItem(dialog, 2);
             ClickButton(dialog, "ID_BUTTON_COLUMNDOWN");
         },
         {"Favorite+", "IP:Port+", "Map+", "Game name-", "Players+", "Passworded+", "Ping+"}, true, true, true},
        {"Ping up once",
         [&] {
             SelectItem(dialog, 6);
             ClickButton(dialog, "ID_BUTTON_COLUMNUP");
         },
         {"Favorite+", "IP:Port+", "Map+", "Game name-", "Players+", "Ping+", "Passworded+"}, true, true, true},
        {"Favorite down to the end",
         [&] {
             SelectItem(dialog, 0);
             for (int i = 0; i < 6; ++i)
                 ClickButton(dialog, "ID_BUTTON_COLUMNDOWN");
         },
         {"IP:Port+", "Map+", "Game name-", "Players+", "Ping+", "Passworded+", "Favorite+"}, true, false, true},
        {"Passworded up to the top",
         [&] {
             SelectItem(dialog, 5);
             for (int i = 0; i < 5; ++i)
                 ClickButton(dialog, "ID_BUTTON_COLUMNUP");
         },
         {"Passworded+", "IP:Port+", "Map+", "Game name-", "Players+", "Ping+", "Favorite+"}, false, true, true},
    };
    for (const Step& step : steps)
    {
        step.act();
        EXPECT_EQ(Items(dialog), step.items) << step.what;
        EXPECT_EQ(dialog->upButton->IsEnabled(), step.up) << step.what;
        EXPECT_EQ(dialog->downButton->IsEnabled(), step.down) << step.what;
        EXPECT_EQ(dialog->columnsChanged, step.changed) << step.what;
    }
    // The moved item stays selected, and order follows the items.
    EXPECT_EQ(dialog->columnList->GetSelection(), 0);
    // order lists ids by position: Passworded(5), IP:Port(1), Map(3), Game name(2), Players(4),
    // Ping(6), Favorite(0). shown is indexed by id, not by position, so after all the moves the 0
    // is still at id 2.
    EXPECT_EQ(dialog->order, (std::vector<int>{5, 1, 3, 2, 4, 6, 0}));
    EXPECT_EQ(dialog->shown, (std::vector<int>{1, 1, 0, 1, 1, 1, 1}));
    // Nothing reaches the settings before Save.
    EXPECT_EQ(TheConfig->gsaColumnOrder, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

// The reversed order puts Passworded (id 5) at item 1, Game name (id 2) at item 4 and Favorite (id
// 0) at item 6. Unticking and reticking Favorite leaves its flag at 1.
TEST_F(ColumnsEditor, TicksChangeTheShownFlagOfTheItemsColumn)
{
    Open("<columnOrder>6;5;4;3;2;1;0</columnOrder>");
    OpenEditor();
    TickItem(dialog, 1, false); // Passworded
    EXPECT_TRUE(dialog->columnsChanged);
    TickItem(dialog, 6, false); // Favorite
    TickItem(dialog, 6, true);
    TickItem(dialog, 4, false); // Game name
    EXPECT_EQ(dialog->shown, (std::vector<int>{1, 1, 0, 1, 1, 0, 1}));
    EXPECT_EQ(TheConfig->gsaColumnShow, (std::vector<int>{1, 1, 1, 1, 1, 1, 1}));

    ClickButton(dialog, "ID_BUTTON_SAVE");
    // Save, even on an editor shown without a modal loop, hides it and sets wxID_OK as the return
    // code.
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_EQ(TheConfig->gsaColumnOrder, (std::vector<int>{6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(TheConfig->gsaColumnShow, (std::vector<int>{1, 1, 0, 1, 1, 0, 1}));
    // The headers follow the reversed order, without the two hidden columns, and end with the
    // index column.
    EXPECT_EQ(Headers(gsa->serverList), (Strings{"Ping", "Players", "Map", "IP:Port", "Favorite", ""}));
}

TEST_F(ColumnsEditor, SaveWithoutChangesLeavesSettingsAndListAlone)
{
    Open();
    SelectRow(1);
    ASSERT_EQ(SelectedRow(), 1);
    // A width set on the list but not stored would be lost to a rebuild.
    gsa->serverList->SetColumnWidth(2, 301);
    const std::vector<int> widths = Widths(gsa->serverList);
    const std::vector<int> order = TheConfig->gsaColumnOrder;
    const std::vector<int> show = TheConfig->gsaColumnShow;
    const std::vector<int> storedWidths = TheConfig->gsaColumnWidth;

    OpenEditor();
    SelectItem(dialog, 3); // looking is no change
    ClickButton(dialog, "ID_BUTTON_SAVE");
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);

    EXPECT_EQ(Widths(gsa->serverList), widths);
    EXPECT_EQ(Headers(gsa->serverList), GsaDefaultHeaders);
    EXPECT_EQ(SelectedRow(), 1) << "the list was rebuilt";
    EXPECT_EQ(gsa->serverList->GetItemCount(), 3);
    EXPECT_EQ(TheConfig->gsaColumnOrder, order);
    EXPECT_EQ(TheConfig->gsaColumnShow, show);
    EXPECT_EQ(TheConfig->gsaColumnWidth, storedWidths);

    // A move there and back is a change: the list is rebuilt.
    CloseEditor();
    OpenEditor();
    SelectItem(dialog, 3);
    // Up then Down restores the order but sets columnsChanged. The rebuild then gives Game name
    // its stored 225 in place of the unsaved 301.
    ClickButton(dialog, "ID_BUTTON_COLUMNUP");
    ClickButton(dialog, "ID_BUTTON_COLUMNDOWN");
    ClickButton(dialog, "ID_BUTTON_SAVE");
    EXPECT_EQ(Headers(gsa->serverList), GsaDefaultHeaders);
    EXPECT_EQ(gsa->serverList->GetColumnWidth(2), 225);
    EXPECT_EQ(gsa->serverList->GetItemCount(), 3);
}

// Map (id 3) is unticked and saved. The list then has seven columns, so the index column sits at
// position 6, and Players moves to position 3 and shows "0/32".
TEST_F(ColumnsEditor, HiddenColumnLeavesAndComesBackAtItsPlaceWithItsStoredWidth)
{
    Open();
    const Strings names = RowNames(2);
    EXPECT_EQ(names, (Strings{"Alpha", "Bravo", "Charlie"}));

    OpenEditor();
    TickItem(dialog, 3, false); // Map
    ClickButton(dialog, "ID_BUTTON_SAVE");
    EXPECT_EQ(Headers(gsa->serverList), (Strings{"Favorite", "IP:Port", "Game name", "Players", "Passworded", "Ping", ""}));
    EXPECT_EQ(gsa->serverList->GetColumnWidth(6), 0);
    // The rows are back at once, showing the remaining columns.
    ASSERT_EQ(gsa->serverList->GetItemCount(), 3);
    EXPECT_EQ(RowNames(2), names);
    EXPECT_EQ(Cell(0, 3), "0/32");
    EXPECT_EQ(TheConfig->gsaColumnShow, (std::vector<int>{1, 1, 1, 0, 1, 1, 1}));

    // Its width, stored while it was away, comes back with it.
    TheConfig->gsaColumnWidth[3] = 77;
    CloseEditor();
    OpenEditor();
    EXPECT_EQ(Items(dialog)[3], "Map-");
    TickItem(dialog, 3, true);
    ClickButton(dialog, "ID_BUTTON_SAVE");
    EXPECT_EQ(Headers(gsa->serverList), GsaDefaultHeaders);
    EXPECT_EQ(Widths(gsa->serverList), (std::vector<int>{30, 140, 225, 77, 60, 30, 50, 0}));
    EXPECT_EQ(RowNames(2), names);
    // Row 0 is Alpha, whose map is shown without its ".mix" ending.
    EXPECT_EQ(Cell(0, 3), "C&C_Field");
}

// Map moves from item 3 to item 1, and its 125 width moves with it. The rows keep their order:
// only the cells shift.
TEST_F(ColumnsEditor, MovedColumnIsRebuiltInItsNewPlace)
{
    Open();
    OpenEditor();
    SelectItem(dialog, 3); // Map
    ClickButton(dialog, "ID_BUTTON_COLUMNUP");
    ClickButton(dialog, "ID_BUTTON_COLUMNUP");
    ClickButton(dialog, "ID_BUTTON_SAVE");
    EXPECT_EQ(TheConfig->gsaColumnOrder, (std::vector<int>{0, 3, 1, 2, 4, 5, 6}));
    EXPECT_EQ(Headers(gsa->serverList),
              (Strings{"Favorite", "Map", "IP:Port", "Game name", "Players", "Passworded", "Ping", ""}));
    EXPECT_EQ(Widths(gsa->serverList), (std::vector<int>{30, 125, 140, 225, 60, 30, 50, 0}));
    ASSERT_EQ(gsa->serverList->GetItemCount(), 3);
    EXPECT_EQ(RowNames(1), (Strings{"C&C_Field", "C&C_Hourglass", "C&C_Under"}));
    EXPECT_EQ(RowNames(3), (Strings{"Alpha", "Bravo", "Charlie"}));
}

// Each pass makes the same move and untick, then leaves once by Cancel and once by the close box.
// Neither pass may reach the settings, and row 2 staying selected shows the list was not rebuilt.
TEST_F(ColumnsEditor, CancelAndTheCloseBoxChangeNothing)
{
    Open();
    SelectRow(2);
    for (const bool closeBox : {false, true})
    {
        OpenEditor();
        SelectItem(dialog, 2);
        ClickButton(dialog, "ID_BUTTON_COLUMNDOWN");
        TickItem(dialog, 0, false);
        if (closeBox)
            dialog->Close();
        else
            ClickButton(dialog, "wxID_CANCEL");
        EXPECT_FALSE(dialog->IsShown()) << closeBox;
        EXPECT_EQ(TheConfig->gsaColumnOrder, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(TheConfig->gsaColumnShow, (std::vector<int>{1, 1, 1, 1, 1, 1, 1}));
        EXPECT_EQ(Headers(gsa->serverList), GsaDefaultHeaders);
        EXPECT_EQ(SelectedRow(), 2);
        CloseEditor();
    }
}

// The drag happens at display position 1, which is Game name because IP:Port is hidden. The stored
// width therefore lands at id 2 (260), and IP:Port keeps its 140.
TEST_F(ColumnsEditor, DraggedWidthWithAHiddenColumnBelongsToTheColumnShownThere)
{
    // IP:Port hidden: the second displayed column is "Game name".
    Open("<columnShow>1;0;1;1;1;1;1</columnShow>");
    ASSERT_EQ(Headers(gsa->serverList), (Strings{"Favorite", "Game name", "Map", "Players", "Passworded", "Ping", ""}));

    gsa->serverList->SetColumnWidth(1, 260);
    SendHeaderEvent(gsa->serverList, wxEVT_LIST_COL_END_DRAG, 1);
    EXPECT_EQ(TheConfig->gsaColumnWidth, (std::vector<int>{30, 140, 260, 125, 60, 30, 50}));

    // The hidden index column cannot be dragged.
    wxListEvent begin(wxEVT_LIST_COL_BEGIN_DRAG, gsa->serverList->GetId());
    begin.SetEventObject(gsa->serverList);
    begin.m_col = 6;
    gsa->serverList->GetEventHandler()->ProcessEvent(begin);
    EXPECT_FALSE(begin.IsAllowed());

    // A rebuild shows the dragged width; IP:Port comes back with its own.
    OpenEditor();
    TickItem(dialog, 1, true);
    ClickButton(dialog, "ID_BUTTON_SAVE");
    EXPECT_EQ(Headers(gsa->serverList), GsaDefaultHeaders);
    EXPECT_EQ(Widths(gsa->serverList), (std::vector<int>{30, 140, 260, 125, 60, 30, 50, 0}));
    EXPECT_EQ(RowNames(2), (Strings{"Alpha", "Bravo", "Charlie"}));
}

// wxTEST_DIALOG runs EditColumns and answers its modal editor with the lambda. The lambda clicks
// Save and returns the code Save set, so the modal loop ends as it would for a user. Favorite
// moved down gives order 1;0;2;...
TEST_F(ColumnsEditor, EditColumnsRunsTheEditorModallyAndDestroysIt)
{
    Open();
    bool loaded = false;
    wxTEST_DIALOG(gsa->EditColumns(), ExpectModalDo<SV_GsaColumnsDialog>([&](SV_GsaColumnsDialog* shown) {
                      loaded = Items(shown).size() == 7 && Items(shown)[0] == "Favorite+";
                      SelectItem(shown, 0);
                      ClickButton(shown, "ID_BUTTON_COLUMNDOWN");
                      ClickButton(shown, "ID_BUTTON_SAVE");
                      return shown->GetReturnCode();
                  }));
    EXPECT_TRUE(loaded);
    EXPECT_EQ(TheConfig->gsaColumnOrder, (std::vector<int>{1, 0, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Headers(gsa->serverList)[0], "IP:Port");
    EXPECT_TRUE(WaitFor([] { return !AnyColumnsEditorLeft(); }, 2000)) << "the editor is destroyed";

    // Cancelled after a change: nothing applied.
    wxTEST_DIALOG(gsa->EditColumns(), ExpectModalDo<SV_GsaColumnsDialog>([&](SV_GsaColumnsDialog* shown) {
                      TickItem(shown, 0, false);
                      return static_cast<int>(wxID_CANCEL);
                  }));
    EXPECT_EQ(TheConfig->gsaColumnShow, (std::vector<int>{1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(Headers(gsa->serverList)[0], "IP:Port");
    EXPECT_TRUE(WaitFor([] { return !AnyColumnsEditorLeft(); }, 2000));
}

// The right click on column 2 and the Columns menu item, sent while the GameSpy page is selected,
// must each open the GameSpy editor. After page 0 is selected, the same menu item must open the
// WOL editor instead.
TEST_F(ColumnsEditor, OpenedByTheHeaderRightClickAndTheMenuForTheSelectedPage)
{
    Open();
    int opened = 0;
    wxTEST_DIALOG(SendHeaderEvent(gsa->serverList, wxEVT_LIST_COL_RIGHT_CLICK, 2),
                  ExpectModalDo<SV_GsaColumnsDialog>([&](SV_GsaColumnsDialog*) {
                      ++opened;
                      return static_cast<int>(wxID_CANCEL);
                  }));
    EXPECT_EQ(opened, 1);

    // Options > Columns editor opens the editor of the selected page's source.
    wxCommandEvent menu(wxEVT_MENU, ID_MENU_COLUMNS);
    wxTEST_DIALOG(frame->GetEventHandler()->ProcessEvent(menu),
                  ExpectModalDo<SV_GsaColumnsDialog>([&](SV_GsaColumnsDialog*) {
                      ++opened;
                      return static_cast<int>(wxID_CANCEL);
                  }));
    EXPECT_EQ(opened, 2);

    frame->notebook->SetSelection(0);
    PumpFor(20);
    wxTEST_DIALOG(frame->GetEventHandler()->ProcessEvent(menu),
                  ExpectModalDo<SV_WolColumnsDialog>([&](SV_WolColumnsDialog* shown) {
                      ++opened;
                      EXPECT_EQ(Items(shown)[1], "Dedicated+");
                      return static_cast<int>(wxID_CANCEL);
                  }));
    EXPECT_EQ(opened, 3);
    EXPECT_TRUE(WaitFor([] { return !AnyColumnsEditorLeft(); }, 2000));
}

// From 2;2;9;0;-1;3;6 the editor keeps the valid ids in first-seen order (2, 0, 3, 6) and drops
// the repeated 2 along with 9 and -1. It then appends the missing ids 1, 4, 5 in ascending order.
TEST_F(ColumnsEditor, DamagedOrderStillOffersEveryColumnOnce)
{
    // Seven entries, so the file is taken as it is, but an id repeats and one
    // is out of range: the editor lists each column once and nothing breaks.
    Open("<columnOrder>2;2;9;0;-1;3;6</columnOrder>");
    OpenEditor();
    EXPECT_EQ(Items(dialog),
              (Strings{"Game name+", "Favorite+", "Map+", "Ping+", "IP:Port+", "Players+", "Passworded+"}));
    EXPECT_EQ(dialog->order, (std::vector<int>{2, 0, 3, 6, 1, 4, 5}));
    // Item 6 is Passworded (id 5). Moving it up swaps it with Players, giving order 2;0;3;6;1;5;4.
    SelectItem(dialog, 6);
    ClickButton(dialog, "ID_BUTTON_COLUMNUP");
    ClickButton(dialog, "ID_BUTTON_SAVE");
    EXPECT_EQ(TheConfig->gsaColumnOrder, (std::vector<int>{2, 0, 3, 6, 1, 5, 4}));
    EXPECT_EQ(Headers(gsa->serverList),
              (Strings{"Game name", "Favorite", "Map", "Ping", "IP:Port", "Passworded", "Players", ""}));
}

// The WOL game list: the same editor on the WOL settings and list.
class WolColumnsEditor : public ColumnsEditor
{
protected:
    SV_WOL* wol = nullptr;

    // MinimalConfig keeps GSA disabled, and the frame is built directly with no lab servers. Each
    // game is moved into wol->games before InsertGameRow receives its pointer, so the row refers
    // to a game the list owns.
    void OpenWol()
    {
        dir.Write("Sorvane.xml", MinimalConfig());
        frame = new SV_Frame;
        wol = frame->wolPage;
        ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
        // Games as the chat server would have announced them.
        const char* names[] = {"Zeta game", "Alpha game", "Mid game"};
        const char* maps[] = {"C&C_Walls", "C&C_Field", "C&C_City"};
        for (int i = 0; i < 3; ++i)
        {
            auto game = std::make_unique<SV_WolGame>();
            game->index = i;
            game->channel = std::string("host") + std::to_string(i);
            game->gameName = names[i];
            game->map = maps[i];
            game->players = i;
            game->maxPlayers = 16;
            wol->games.push_back(std::move(game));
            wol->InsertGameRow(wol->games.back().get());
        }
        ASSERT_TRUE(WaitFor([&] { return wol->gameList->GetItemCount() == 3; }));
    }

    Strings Column(int column) const
    {
        Strings texts;
        for (long row = 0; row < wol->gameList->GetItemCount(); ++row)
            texts.push_back(CellText(wol->gameList, row, column));
        return texts;
    }

    SV_ColumnsDialogBase* OpenWolEditor() { return ShowEditor(new SV_WolColumnsDialog(wol)); }
};

// By WOL column id, the default order 0..6 is Favorite, Dedicated, Passworded, Nick, Game name,
// Map, Players, followed by the index column.
const Strings WolDefaultHeaders{"Favorite", "Dedicated", "Passworded", "Nick", "Game name", "Map", "Players", ""};

TEST_F(WolColumnsEditor, EditsTheWolLayoutAndRebuildsTheGameList)
{
    OpenWol();
    ASSERT_EQ(Headers(wol->gameList), WolDefaultHeaders);
    const Strings games = Column(4);
    const std::vector<int> gsaOrder = TheConfig->gsaColumnOrder;

    OpenWolEditor();
    EXPECT_EQ(Items(dialog), (Strings{"Favorite+", "Dedicated+", "Passworded+", "Nick+", "Game name+", "Map+",
                                      "Players+"}));
    // Game name to the top, Dedicated hidden.
    SelectItem(dialog, 4);
    for (int i = 0; i < 4; ++i)
        ClickButton(dialog, "ID_BUTTON_COLUMNUP");
    EXPECT_FALSE(dialog->upButton->IsEnabled());
    TickItem(dialog, 2, false);
    ClickButton(dialog, "ID_BUTTON_SAVE");

    EXPECT_EQ(TheConfig->wolColumnOrder, (std::vector<int>{4, 0, 1, 2, 3, 5, 6}));
    EXPECT_EQ(TheConfig->wolColumnShow, (std::vector<int>{1, 0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(TheConfig->gsaColumnOrder, gsaOrder) << "the other list's settings are untouched";
    EXPECT_EQ(Headers(wol->gameList), (Strings{"Game name", "Favorite", "Passworded", "Nick", "Map", "Players", ""}));
    // The widths follow their columns: Game name 225, Favorite 30, Passworded 50, Nick 85, Map
    // 125, Players 60, then 0 for the index column.
    EXPECT_EQ(Widths(wol->gameList), (std::vector<int>{225, 30, 50, 85, 125, 60, 0}));
    ASSERT_EQ(wol->gameList->GetItemCount(), 3);
    // The rebuild may put the rows in another order, so the game names are compared after sorting.
    Strings sorted = games;
    std::sort(sorted.begin(), sorted.end());
    Strings now = Column(0);
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, sorted) << "every game is listed again";

    // Saving without a change leaves the list alone.
    wol->gameList->SetColumnWidth(0, 199);
    CloseEditor();
    OpenWolEditor();
    ClickButton(dialog, "ID_BUTTON_SAVE");
    EXPECT_EQ(wol->gameList->GetColumnWidth(0), 199);

    // Cancel neither.
    CloseEditor();
    OpenWolEditor();
    TickItem(dialog, 1, true);
    ClickButton(dialog, "wxID_CANCEL");
    EXPECT_EQ(TheConfig->wolColumnShow, (std::vector<int>{1, 0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(wol->gameList->GetColumnWidth(0), 199);
}

TEST_F(WolColumnsEditor, DraggedWidthWithAHiddenColumnAndTheHeaderRightClick)
{
    OpenWol();
    // Setting the flags directly and rebuilding hides Dedicated, which puts Passworded (id 2) at
    // display position 1. Its dragged 71 is stored at id 2, while Dedicated keeps 50.
    TheConfig->wolColumnShow = {1, 0, 1, 1, 1, 1, 1};
    wol->RebuildGameList();
    wol->gameList->SetColumnWidth(1, 71); // "Passworded"
    SendHeaderEvent(wol->gameList, wxEVT_LIST_COL_END_DRAG, 1);
    EXPECT_EQ(TheConfig->wolColumnWidth, (std::vector<int>{30, 50, 71, 85, 225, 125, 60}));

    // The right click on the header opens the WOL editor; Dedicated comes
    // back with its width, Passworded keeps the dragged one.
    wxTEST_DIALOG(SendHeaderEvent(wol->gameList, wxEVT_LIST_COL_RIGHT_CLICK, 0),
                  ExpectModalDo<SV_WolColumnsDialog>([&](SV_WolColumnsDialog* shown) {
                      EXPECT_EQ(Items(shown)[1], "Dedicated-");
                      TickItem(shown, 1, true);
                      ClickButton(shown, "ID_BUTTON_SAVE");
                      return shown->GetReturnCode();
                  }));
    EXPECT_EQ(Headers(wol->gameList), WolDefaultHeaders);
    EXPECT_EQ(Widths(wol->gameList), (std::vector<int>{30, 50, 71, 85, 225, 125, 60, 0}));
    EXPECT_EQ(wol->gameList->GetItemCount(), 3);
    EXPECT_TRUE(WaitFor([] { return !AnyColumnsEditorLeft(); }, 2000));
}
} // namespace
