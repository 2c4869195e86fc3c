// The main window: title, size, menus, F5, the status line, placement, the
// first run and the file written at shutdown.
#include "GuiTestSupport.h"
#include "GsaLab.h"

#include "app/Base.h"
#include "app/Config.h"
#include "app/ConfigData.h"
#include "app/Frame.h"
#include "columns/ListColumns.h"
#include "gamespy/GSA.h"
#include "platform/ExeNames.h"
#include "wol/WOL.h"

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/testing.h>
#include <wx/uiaction.h>

#include <climits>

namespace
{
// Creates the main window and waits until it is on screen.
SV_Frame* OpenFrame()
{
    // Each test passes the returned pointer to CloseFrame at its end. The waits make sure the
    // window is mapped and its queued start-up events have run before any property is read.
    SV_Frame* frame = new SV_Frame;
    WaitFor([&] { return frame->IsShownOnScreen(); });
    PumpFor(50);
    return frame;
}

// A message box expectation that also checks the box's text and caption.
class ExpectMessage : public wxExpectModal<wxMessageDialog>
{
public:
    // answer is what the dialog returns once the checks have run. iconStyle is tested with a
    // bitwise AND, so the check passes when any of its flags is set in the dialog's style.
    ExpectMessage(int answer, const wxString& message, const wxString& caption, long iconStyle)
        : wxExpectModal<wxMessageDialog>(answer), message(message), caption(caption), iconStyle(iconStyle)
    {
    }

protected:
    // Runs when the code under test shows a message box. The EXPECT checks only record failures,
    // so the base class still returns the configured answer and the code under test goes on either
    // way.
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetMessage(), message);
        EXPECT_EQ(dialog->GetTitle(), caption);
        EXPECT_TRUE(dialog->GetMessageDialogStyle() & iconStyle);
        return wxExpectModal<wxMessageDialog>::OnInvoked(dialog);
    }

private:
    wxString message;
    wxString caption;
    long iconStyle;
};

// ExpectMessage compares this prompt character for character, so any change to the first-run
// wording or version in the frame must be made here as well.
const char* const FirstRunQuestion =
    "Thanks for using Sorvane v1.0.3. Would you like to configure Sorvane now?\n\n"
    "You may configure later from \"Options\" -> \"Settings\"";
} // namespace

TEST(Frame, TitleSizeStyleAndPages)
{
    SV_TempWorkDir dir;
    // Writing a config file first keeps the frame from showing the first-run boxes seen in the
    // test without a file, so no modal dialog blocks OpenFrame.
    dir.Write("Sorvane.xml", MinimalConfig());
    SV_Frame* frame = OpenFrame();

    EXPECT_EQ(frame->GetTitle(), "Sorvane v1.0.3");
    // The fixed 700x475 size is also the size the placement test uses to compute the centred
    // position.
    EXPECT_EQ(frame->GetSize(), wxSize(700, 475));
    EXPECT_FALSE(frame->HasFlag(wxRESIZE_BORDER));
    EXPECT_FALSE(frame->HasFlag(wxMAXIMIZE_BOX));
    EXPECT_TRUE(frame->HasFlag(wxMINIMIZE_BOX));
    EXPECT_TRUE(frame->HasFlag(wxCLOSE_BOX));

    ASSERT_EQ(frame->notebook->GetPageCount(), 2u);
    EXPECT_EQ(frame->notebook->GetPageText(0), "WOL");
    EXPECT_EQ(frame->notebook->GetPageText(1), "GSA");
    EXPECT_EQ(frame->notebook->GetSelection(), 0);
    // These page ids are the ones FindSource resolves in the test after a source is destroyed.
    EXPECT_EQ(frame->notebook->GetPage(0)->GetId(), 2000);
    EXPECT_EQ(frame->notebook->GetPage(1)->GetId(), 4000);

    // SourceList registers the pages in notebook order. It must be empty again after CloseFrame,
    // so each page removes itself when it is destroyed.
    ASSERT_EQ(SourceList.size(), 2u);
    EXPECT_STREQ(SourceList[0]->GetName(), "WOL");
    EXPECT_STREQ(SourceList[1]->GetName(), "GSA");
    EXPECT_EQ(frame->FindSelectedSource(), SourceList[0]);

    ASSERT_TRUE(CloseFrame(frame));
    EXPECT_TRUE(SourceList.empty());
}

TEST(Frame, MenusAndTheUpdateItem)
{
    // The whole check runs twice. The update item is enabled only when the updater executable
    // exists in the working directory, and an empty file is enough.
    for (bool withUpdater : {false, true})
    {
        SV_TempWorkDir dir;
        dir.Write("Sorvane.xml", MinimalConfig());
        if (withUpdater)
            dir.Write(UpdaterExeName(), "");
        SV_Frame* frame = OpenFrame();
        wxMenuBar* bar = frame->GetMenuBar();
        ASSERT_EQ(bar->GetMenuCount(), 3u);
        EXPECT_EQ(bar->GetMenuLabel(0), "&File");
        EXPECT_EQ(bar->GetMenuLabel(1), "&Options");
        EXPECT_EQ(bar->GetMenuLabel(2), "&Help");

        const struct
        {
            int id;
            const char* label;
        } items[] = {{ID_MENU_EXIT, "Exit"},
                     {ID_MENU_SETTINGS, "&Settings"},
                     {ID_MENU_COLUMNS, "&Columns editor"},
                     {ID_MENU_UPDATE, "Check for &updates"},
                     {ID_MENU_ABOUT, "About"}};
        for (const auto& item : items)
        {
            wxMenuItem* menuItem = bar->FindItem(item.id);
            ASSERT_TRUE(menuItem) << item.label;
            EXPECT_EQ(menuItem->GetItemLabel(), item.label);
        }
        wxMenu* help = bar->GetMenu(2);
        // Help holds exactly three entries with a separator at position 1.
        ASSERT_EQ(help->GetMenuItemCount(), 3u);
        EXPECT_TRUE(help->FindItemByPosition(1)->IsSeparator());
        EXPECT_EQ(bar->IsEnabled(ID_MENU_UPDATE), withUpdater);
        EXPECT_TRUE(bar->IsEnabled(ID_MENU_ABOUT));
        ASSERT_TRUE(CloseFrame(frame));
    }
}

TEST(Frame, AboutDescriptionUsesTheBuildDate)
{
    // The date and time strings are used exactly as given, including the double space that
    // __DATE__ produces for a single-digit day.
    EXPECT_EQ(AboutDescription("Apr  4 2009", "16:23:50"),
              "Sorvane is a utility to list Renegade servers from WOL and GameSpy\n"
              "and let you connect to selected server with direct-connect.\n\n"
              "Sorvane v1.0.3 is built on Apr  4 2009 16:23:50");
}

TEST(Frame, StatusLineFollowsTheSelectedPage)
{
    SV_TempWorkDir dir;
    dir.Write("Sorvane.xml", MinimalConfig());
    SV_Frame* frame = OpenFrame();
    SV_Base* wol = SourceList[0];
    SV_Base* gsa = SourceList[1];

    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "WOL: Disabled");
    EXPECT_EQ(gsa->statusText, "GSA: Disabled");

    // A hidden page's status only records its text.
    gsa->SetStatus("GSA: set while hidden");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "WOL: Disabled");

    // Changing the selection copies the newly selected page's stored text to the status bar right
    // away.
    frame->notebook->SetSelection(1);
    PumpFor(20);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "GSA: set while hidden");
    EXPECT_EQ(frame->FindSelectedSource(), gsa);

    // Text from the shown page reaches the bar on a timer, hence WaitFor. Pumping for twice
    // StatusLineInterval afterwards shows that a hidden page's text never reaches the bar.
    auto statusLine = [&] { return frame->GetStatusBar()->GetStatusText(); };
    gsa->SetStatus("GSA: while shown");
    EXPECT_TRUE(WaitFor([&] { return statusLine() == "GSA: while shown"; }, 1000));
    wol->SetStatus("WOL: while hidden");
    PumpFor(2 * SV_Frame::StatusLineInterval);
    EXPECT_EQ(statusLine(), "GSA: while shown");

    // A burst of texts ends with the last one shown.
    for (int i = 0; i < 50; ++i)
        gsa->SetStatus(wxString::Format("GSA: burst %d", i));
    // Fifty texts arrive within one interval. The bar may skip the ones in between, but it must
    // end on the last, "GSA: burst 49".
    EXPECT_TRUE(WaitFor([&] { return statusLine() == "GSA: burst 49"; }, 1000));

    frame->notebook->SetSelection(0);
    PumpFor(20);
    EXPECT_EQ(statusLine(), "WOL: while hidden");
    ASSERT_TRUE(CloseFrame(frame));
}

TEST(Frame, SourceListAfterASourceIsDestroyed)
{
    SV_TempWorkDir dir;
    dir.Write("Sorvane.xml", MinimalConfig());
    SV_Frame* frame = OpenFrame();
    SV_Base* gsa = SourceList[1];
    // Destroying the WOL page unregisters it; GSA keeps its place.
    frame->notebook->RemovePage(0);
    delete frame->wolPage;
    frame->wolPage = nullptr;
    ASSERT_EQ(SourceList.size(), 1u);
    EXPECT_EQ(SourceList[0], gsa);
    // FindSource looks sources up by window id. The destroyed page's id 2000 no longer resolves.
    EXPECT_EQ(FindSource(2000), nullptr);
    EXPECT_EQ(FindSource(4000), gsa);
    ASSERT_TRUE(CloseFrame(frame));
}

TEST(Frame, PlacementFromTheWindowPosition)
{
    // position is the text of windowposition and centred says whether the frame must fall back to
    // the centre. Only the two well-formed non-negative pairs, 120:80 and 0:0, are used as given.
    // Negative, non-numeric, empty and 2147483647 values all centre the frame.
    const struct
    {
        const char* position;
        bool centred;
        wxPoint expected;
    } cases[] = {
        {"120:80", false, wxPoint(120, 80)}, {"-8:-8", true, {}},      {"10:-1", true, {}},
        {"2147483647:5", true, {}},          {"12:x", true, {}},       {"", true, {}},
        {"-20:30", true, {}},                {"0:0", false, wxPoint(0, 0)},
    };
    const wxRect screen = wxDisplay(0u).GetClientArea();
    // This is the centre of the primary display's client area for a 700x475 window. For example,
    // an area of 1920x1040 at (0,0) gives ((1920-700)/2, (1040-475)/2) = (610, 282) in integer
    // division.
    const wxPoint centre((screen.width - 700) / 2 + screen.x, (screen.height - 475) / 2 + screen.y);
    for (const auto& c : cases)
    {
        SV_TempWorkDir dir;
        dir.Write("Sorvane.xml",
                  MinimalConfig("<enable>0</enable>", std::string("<windowposition>") + c.position + "</windowposition>"));
        SV_Frame* frame = OpenFrame();
        const wxPoint position = frame->GetPosition();
        if (c.centred)
        {
            // A tolerance of 2 pixels allows for rounding in how the frame centres itself.
            EXPECT_NEAR(position.x, centre.x, 2) << c.position;
            EXPECT_NEAR(position.y, centre.y, 2) << c.position;
        }
        else
        {
            EXPECT_EQ(position, c.expected) << c.position;
        }
        ASSERT_TRUE(CloseFrame(frame));
    }
}

TEST(Frame, ShutdownWritesThePositionOfThatMoment)
{
    SV_TempWorkDir dir;
    dir.Write("Sorvane.xml", MinimalConfig("<enable>0</enable>", "<windowposition>120:80</windowposition>"));
    SV_Frame* frame = OpenFrame();
    frame->Move(200, 150);
    // The wait makes sure the move has taken effect before closing, so the position written
    // reflects it.
    WaitFor([&] { return frame->GetPosition() == wxPoint(200, 150); });
    ASSERT_TRUE(CloseFrame(frame));
    const std::string written = dir.Read("Sorvane.xml");
    // The file must carry the position at the moment of closing, 200:150, not the 120:80 it was
    // read with.
    EXPECT_NE(written.find("<windowposition>200:150</windowposition>"), std::string::npos) << written;
}

TEST(Frame, FirstRunAnsweredNoWritesTheDefaultFileAtShutdown)
{
    SV_TempWorkDir dir;
    SV_Frame* frame = nullptr;
    // With no Sorvane.xml, construction shows two modal boxes in this order: the installation
    // error, answered OK, then the first-run question, answered No.
    wxTEST_DIALOG(frame = new SV_Frame,
                  ExpectMessage(wxID_OK, "Unable to detect Renegade installation.", "Error", wxICON_ERROR),
                  ExpectMessage(wxID_NO, FirstRunQuestion, "Thanks for using Sorvane!", wxICON_INFORMATION));
    ASSERT_TRUE(frame);
    WaitFor([&] { return frame->IsShownOnScreen(); });
    // No file until the program ends.
    EXPECT_EQ(dir.Read("Sorvane.xml"), "");
    EXPECT_EQ(frame->notebook->GetSelection(), 0);
    const wxPoint position = frame->GetPosition();
    ASSERT_TRUE(CloseFrame(frame));

    // At shutdown the file must equal the serialisation of default settings plus the position the
    // frame had just before closing.
    EXPECT_EQ(dir.Read("Sorvane.xml"), WriteConfigXml(SV_ConfigData(), position.x, position.y));
}

TEST(Frame, F5RefreshesTheSelectedSourceWhateverTheModifiers)
{
    GsaLab lab;
    lab.AddServer(LabServerSpec());
    lab.StartMaster();
    lab.Start();
    // This variable points the GSA page at the lab's loopback master instead of the real one.
    wxSetEnv("SORVANE_GSA_MASTER", lab.MasterEndpoint());

    SV_TempWorkDir dir;
    // A short timeout keeps each refresh in the loop below brief.
    dir.Write("Sorvane.xml", MinimalConfig("<enable>1</enable><timeout>2</timeout>"));
    SV_Frame* frame = OpenFrame();
    SV_GSA* gsa = frame->gsaPage;
    // A refresh counts as finished once the master socket, the query window and the worker are all
    // closed. Each press below waits for this, so every F5 starts a fresh refresh.
    auto refreshDone = [&] { return !gsa->MasterConnected() && !gsa->QueryWindowOpen() && !gsa->QueryWorkerRunning(); };
    // The refresh at start-up accounts for the first master connection.
    ASSERT_TRUE(WaitFor([&] { return lab.MasterConnections() == 1 && refreshDone(); }, 10000));

    frame->Raise();
    wxUIActionSimulator sim;
    // Focus and the mouse go to the GSA list, so the key arrives inside the frame even while a
    // different page is selected.
    auto pressF5 = [&](int modifiers) {
        gsa->serverList->SetFocus();
        sim.MouseMove(gsa->serverList->GetScreenPosition() + wxPoint(50, 50));
        PumpFor(50);
        sim.KeyDown(WXK_F5, modifiers);
        sim.KeyUp(WXK_F5, modifiers);
        PumpFor(100);
    };

    // WOL selected: F5 goes to WOL, not GSA.
    pressF5(wxMOD_NONE);
    // The count stays at 1 because the F5 went to the selected WOL page.
    EXPECT_EQ(lab.MasterConnections(), 1);

    frame->notebook->SetSelection(1);
    PumpFor(50);
    // Each modifier must add exactly one master connection, so expected climbs 2, 3, 4.
    const int modifiers[] = {wxMOD_NONE, wxMOD_SHIFT, wxMOD_CONTROL};
    int expected = 1;
    for (int modifier : modifiers)
    {
        pressF5(modifier);
        ++expected;
        EXPECT_TRUE(WaitFor([&] { return lab.MasterConnections() == expected; }, 3000)) << "modifiers " << modifier;
        ASSERT_TRUE(WaitFor(refreshDone, 10000));
    }

    ASSERT_TRUE(CloseFrame(frame));
    // Cleared so the lab endpoint does not carry over into later tests.
    wxUnsetEnv("SORVANE_GSA_MASTER");
}
