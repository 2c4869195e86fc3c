// The settings dialog: layout, filling from the configuration, validation,
// saving, switching sources on and off, Cancel, the file picker and the
// Resurrection box.

#include "GuiTestSupport.h"
#include "GsaLab.h"

#include "BuildSettings.h"
#include "app/Base.h"
#include "app/Config.h"
#include "app/Frame.h"
#include "app/SettingsDialog.h"
#include "columns/ListColumns.h"
#include "gamespy/GSA.h"
#include "wol/WOL.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/notebook.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
// A source that only records what the dialog asks of it.
class RecordingSource : public SV_Base
{
public:
    // Keeps the id that GetId reports and a reference to a log the test owns, so the log must
    // outlive the source. The tests expect the dialog to visit sources in the order they were
    // created, which SourcesAreWalkedInListOrder relies on.
    RecordingSource(int id, std::vector<std::string>& log) : id(id), log(log) {}
    const char* GetName() override { return "Test"; }
    int GetId() override { return id; }
    void Connect() override { Note("Connect"); }
    void Disconnect() override { Note("Disconnect"); }
    void Refresh() override { Note("Refresh"); }

private:
    // Each call adds one entry of the form "<id> <call>". For example, id 2000 and Connect give
    // "2000 Connect", the exact strings the SwitchCase tables expect.
    void Note(const char* what) { log.push_back(std::to_string(id) + " " + what); }
    int id;
    std::vector<std::string>& log;
};

// Sends a text-enter event to the field. LayoutHasEveryControlWithItsLabelAndLimits checks that
// the three text fields carry wxTE_PROCESS_ENTER, and the tests expect Enter in them to save just
// like the Save button.
void PressEnter(wxTextCtrl* field)
{
    // Click is the support helper's event sender; here it only raises the event type, and no key
    // is typed.
    Click(field, wxEVT_TEXT_ENTER);
}

// Each test gets a fresh global configuration whose values differ from the defaults, plus a
// temporary working directory and at most one live dialog. The destructor tears these down in the
// reverse order.
class SettingsDialog : public ::testing::Test
{
protected:
    SettingsDialog()
    {
        // The previous handler is kept so the destructor can restore it; while a test runs, any wx
        // assertion counts as a failure.
        previousAssertHandler = wxSetAssertHandler(FailOnAssert);
        // TheConfig is a global that the dialog reads in InitControls and writes on Save. This
        // fixture owns it and deletes it in the destructor.
        TheConfig = new SV_Config;
        // Values that differ from every default, so filling and copying show.
        TheConfig->wolEnable = false;
        TheConfig->wolNick = "Wolly";
        TheConfig->wolReconnectDelay = 22;
        TheConfig->gsaEnable = true;
        TheConfig->gsaNick = "Gamer";
        TheConfig->gsaTimeout = 9;
        TheConfig->renegadePath = "/games/renegade/game.exe";
        TheConfig->autoCheckUpdate = true;
        TheConfig->multiParameter = true;
        TheConfig->renegadeResurrection = false;
    }

    // A top-level window's Destroy only schedules deletion at idle time. The pump lets that happen
    // before the configuration the dialog was filled from is deleted.
    ~SettingsDialog() override
    {
        if (dialog)
            dialog->Destroy();
        // Also flushes the deletion of dialogs that tests destroyed and replaced through a second
        // Open, since only the latest one is still tracked in dialog.
        PumpFor(20);
        delete TheConfig;
        TheConfig = nullptr;
        // Restored last, so assertions raised during teardown still fail the test.
        wxSetAssertHandler(previousAssertHandler);
    }

    // Creates the dialog as RunSettingsDialog does, but shows it without a
    // modal loop so the test can drive it.
    SV_Settings_Dialog* Open()
    {
        // Overwrites dialog without destroying the previous one, so callers that reopen must have
        // destroyed the old dialog themselves.
        dialog = new SV_Settings_Dialog;
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(dialog->LoadLayout());
        // Fills every control from TheConfig as it is now, so tests change the configuration
        // before calling Open.
        dialog->InitControls();
        dialog->CentreOnScreen();
        // Shown without a modal loop, so the test keeps control and can set values and click
        // buttons directly.
        dialog->Show();
        EXPECT_TRUE(WaitFor([this] { return dialog->IsShownOnScreen(); }));
        // A short pump after mapping gives sizing and focus events time to settle before the test
        // measures or clicks anything.
        PumpFor(50);
        return dialog;
    }

    // True once Save has written Sorvane.xml into the temporary working directory. The fixture
    // never creates the file itself, so its presence proves a save happened.
    bool ConfigFileWritten() const { return wxFileName::FileExists(dir.Path() + "/Sorvane.xml"); }

    // Saves and expects exactly one error box from the dialog with this text.
    void ExpectRejected(const std::function<void()>& save, const wxString& message, wxTextCtrl* field)
    {
        // wxTEST_DIALOG requires save() to show exactly the modal boxes listed. RecordMessage
        // answers the one box and copies its text, caption, style and parent into shown, which the
        // checks below then read.
        ShownMessage shown;
        wxTEST_DIALOG(save(), RecordMessage(shown));
        EXPECT_EQ(shown.message, message);
        EXPECT_EQ(shown.caption, "Error");
        EXPECT_TRUE(shown.style & wxOK);
        EXPECT_TRUE(shown.style & wxICON_ERROR);
        EXPECT_EQ(shown.parent, dialog);
        EXPECT_EQ(wxWindow::FindFocus(), field);
        EXPECT_TRUE(field->IsShownOnScreen()) << "the field's page is brought forward";
        EXPECT_TRUE(dialog->IsShown()) << "the dialog stays open";
        // A rejected save must not write the file. Together with the config checks in the calling
        // test, this proves that nothing was applied.
        EXPECT_FALSE(ConfigFileWritten());
    }

    // Members are destroyed in reverse order after the destructor body has run. The working
    // directory therefore outlives the dialog and the configuration.
    SV_TempWorkDir dir;
    NoDialogExpected noDialogs;
    SV_Settings_Dialog* dialog = nullptr;
    // Filled in the constructor from wxSetAssertHandler and handed back in the destructor.
    wxAssertHandler_t previousAssertHandler = nullptr;
};

// Checks the structure loaded from the XRC layout: the notebook pages, the looked-up control
// pointers, the exact label texts, and the kinds and limits of the input controls.
TEST_F(SettingsDialog, LayoutHasEveryControlWithItsLabelAndLimits)
{
    Open();
    EXPECT_EQ(dialog->GetTitle(), "Settings");

    // XRCCTRL looks controls up by their XRC name, and the result is null when the name is
    // missing.
    wxNotebook* notebook = XRCCTRL(*dialog, "ID_SETTINGS_NOTEBOOK", wxNotebook);
    ASSERT_NE(notebook, nullptr);
    // ASSERT, because the page texts below index pages 0 to 2.
    ASSERT_EQ(notebook->GetPageCount(), 3u);
    EXPECT_EQ(notebook->GetPageText(0), "General");
    EXPECT_EQ(notebook->GetPageText(1), "WOL");
    EXPECT_EQ(notebook->GetPageText(2), "GSA");
    // The dialog opens on the General page; the rejection tests start from it on purpose.
    EXPECT_EQ(notebook->GetSelection(), 0);

    // Every pointer was looked up.
    for (wxWindow* control : std::vector<wxWindow*>{
             dialog->renegadePath, dialog->renegadePathSelect, dialog->autoCheckUpdate, dialog->multiParameter,
             dialog->renegadeResurrection, dialog->wolEnable, dialog->wolNick, dialog->wolPassword,
             dialog->wolReconnectDelay, dialog->gsaEnable, dialog->gsaNick, dialog->gsaTimeout})
        ASSERT_NE(control, nullptr);

    // Labels byte for byte, trailing blanks included.
    EXPECT_EQ(dialog->autoCheckUpdate->GetLabel(), "Automatically check for updates   ");
    EXPECT_EQ(dialog->multiParameter->GetLabel(), "Enable +multi parameter             ");
    EXPECT_EQ(dialog->renegadeResurrection->GetLabel(), "Enable Renegade Rescurrection   ");
    EXPECT_EQ(dialog->wolEnable->GetLabel(), "Enable WOL  ");
    EXPECT_EQ(dialog->gsaEnable->GetLabel(), "Enable GSA  ");
    EXPECT_EQ(dialog->renegadePathSelect->GetLabel(), "...");
    EXPECT_EQ(XRCCTRL(*dialog, "ID_SETTINGS_BUTTON_OK", wxButton)->GetLabel(), "Save");
    // The Cancel button is found by its stock id, not by an XRC name.
    wxWindow* cancel = dialog->FindWindow(wxID_CANCEL);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->GetLabel(), "Cancel");
    const std::vector<std::pair<const char*, const char*>> labels{
        {"ID_GENERAL_LABEL_RENPATH", "Renegade\nexecutable"},
        {"ID_WOL_LABEL_NICK", "Nickname"},
        {"ID_WOL_LABEL_PASSWORD", "Password"},
        {"ID_WOL_LABEL_RECONNECTDELAY", "Reconnect Delay"},
        {"ID_GSA_LABEL_NICK", "Nickname"},
        {"ID_GSA_LABEL_QUERYTIMEOUT", "Query Timeout"},
    };
    // Each XRC label name must exist and carry the exact text, which may contain a line break.
    for (const auto& [name, text] : labels)
    {
        wxStaticText* label = XRCCTRL(*dialog, name, wxStaticText);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->GetLabel(), text) << name;
    }

    // Kinds and limits.
    EXPECT_FALSE(dialog->renegadePath->IsEditable());
    // The WOL password is masked, and the three text fields accept Enter so that Enter can trigger
    // saving.
    EXPECT_TRUE(dialog->wolPassword->HasFlag(wxTE_PASSWORD));
    for (wxTextCtrl* field : {dialog->wolNick, dialog->wolPassword, dialog->gsaNick})
        EXPECT_TRUE(field->HasFlag(wxTE_PROCESS_ENTER)) << field->GetName();
    // Spin ranges are 5 to 30 for the reconnect delay and 2 to 30 for the timeout; other tests
    // save the end values 5, 30 and 2.
    EXPECT_EQ(dialog->wolReconnectDelay->GetMin(), 5);
    EXPECT_EQ(dialog->wolReconnectDelay->GetMax(), 30);
    EXPECT_EQ(dialog->gsaTimeout->GetMin(), 2);
    EXPECT_EQ(dialog->gsaTimeout->GetMax(), 30);

    // The text limits, as the user would meet them while typing.
    const std::vector<std::pair<wxTextCtrl*, size_t>> limits{
        {dialog->wolNick, 9}, {dialog->wolPassword, 8}, {dialog->gsaNick, 20}};
    // Clears the field and writes one character at a time, five more than the limit. For the WOL
    // nick this means 14 writes, and exactly 9 characters must remain.
    for (const auto& [field, limit] : limits)
    {
        // ChangeValue clears the text filled from the configuration, for example "Wolly", so that
        // only the typed characters are counted.
        field->ChangeValue("");
        for (size_t typed = 0; typed < limit + 5; ++typed)
            field->WriteText("x");
        EXPECT_EQ(field->GetValue().length(), limit) << field->GetName();
    }
}

// For every notebook page, checks that each child lies inside the page's client area and is at
// least as wide as its best size, so no text is clipped.
TEST_F(SettingsDialog, EveryControlFitsOnItsPageAndShowsItsWholeContent)
{
    Open();
    wxNotebook* notebook = XRCCTRL(*dialog, "ID_SETTINGS_NOTEBOOK", wxNotebook);
    ASSERT_NE(notebook, nullptr);
    // Lower bounds on the dialog's outer size in pixels.
    EXPECT_GE(dialog->GetSize().x, 264);
    EXPECT_GE(dialog->GetSize().y, 244);
    for (size_t i = 0; i < notebook->GetPageCount(); ++i)
    {
        // Selects the page first, because controls on a hidden page may not have their final
        // geometry.
        notebook->SetSelection(i);
        wxWindow* page = notebook->GetPage(i);
        ASSERT_TRUE(WaitFor([page] { return page->IsShownOnScreen(); }));
        PumpFor(50);
        // The area starts at 0,0. A child's rect is relative to its parent's client area, so the
        // two compare directly.
        const wxRect area(page->GetClientSize());
        for (wxWindow* control : page->GetChildren())
        {
            const wxRect rect = control->GetRect();
            EXPECT_TRUE(area.Contains(rect))
                << control->GetName() << " at " << rect.x << "," << rect.y << " " << rect.width << "x"
                << rect.height << " outside its page of " << area.width << "x" << area.height;
            // A control narrower than its best width would show cut-off text.
            EXPECT_GE(rect.width, control->GetBestSize().x) << control->GetName() << " is cut";
        }
    }
    // Controls that share a width in the layout still share one, so the
    // labels of a page line up.
    EXPECT_EQ(XRCCTRL(*dialog, "ID_GSA_LABEL_NICK", wxStaticText)->GetSize().x,
              XRCCTRL(*dialog, "ID_GSA_LABEL_QUERYTIMEOUT", wxStaticText)->GetSize().x);
    // Both enable boxes must have the same width, so the boxes of the WOL and GSA pages line up.
    EXPECT_EQ(dialog->wolEnable->GetSize().x, dialog->gsaEnable->GetSize().x);
}

// Checks that InitControls copies each configuration field into its control, with every checkbox
// tried in both states.
TEST_F(SettingsDialog, ControlsAreFilledFromTheConfiguration)
{
    // These overrides come before Open, since the controls are filled only when the dialog opens.
    TheConfig->wolEnable = true;
    TheConfig->wolPassword = "pass1234";
    TheConfig->gsaEnable = false;
    TheConfig->renegadeResurrection = true;
    Open();

    EXPECT_EQ(dialog->renegadePath->GetValue(), "/games/renegade/game.exe");
    EXPECT_TRUE(dialog->autoCheckUpdate->GetValue());
    EXPECT_TRUE(dialog->multiParameter->GetValue());
    EXPECT_TRUE(dialog->renegadeResurrection->GetValue());
    EXPECT_TRUE(dialog->wolEnable->GetValue());
    EXPECT_EQ(dialog->wolNick->GetValue(), "Wolly");
    EXPECT_EQ(dialog->wolPassword->GetValue(), "pass1234");
    EXPECT_EQ(dialog->wolReconnectDelay->GetValue(), 22);
    EXPECT_FALSE(dialog->gsaEnable->GetValue());
    EXPECT_EQ(dialog->gsaNick->GetValue(), "Gamer");
    EXPECT_EQ(dialog->gsaTimeout->GetValue(), 9);

    // And the other way round for the boxes.
    dialog->Destroy();
    TheConfig->autoCheckUpdate = false;
    TheConfig->multiParameter = false;
    TheConfig->renegadeResurrection = false;
    TheConfig->wolEnable = false;
    TheConfig->gsaEnable = true;
    // Reopening after Destroy gives a dialog filled from the changed configuration; the old one is
    // freed at the next idle time.
    Open();
    EXPECT_FALSE(dialog->autoCheckUpdate->GetValue());
    EXPECT_FALSE(dialog->multiParameter->GetValue());
    EXPECT_FALSE(dialog->renegadeResurrection->GetValue());
    EXPECT_FALSE(dialog->wolEnable->GetValue());
    EXPECT_TRUE(dialog->gsaEnable->GetValue());

    // The password never reaches the credential store from this test.
    TheConfig->wolPassword.clear();
}

// Changes every control to a value that differs from the fixture's, presses Save, and checks both
// the global configuration and the file written to disk.
TEST_F(SettingsDialog, SaveCopiesEveryControlWritesTheFileAndCloses)
{
    Open();
    // ChangeValue sets the text without sending text events, so only Save can copy it across.
    dialog->renegadePath->ChangeValue("/other/place/game.exe");
    dialog->autoCheckUpdate->SetValue(false);
    dialog->multiParameter->SetValue(false);
    dialog->renegadeResurrection->SetValue(true);
    // Leading and trailing blanks must survive into the configuration and the file unchanged.
    dialog->wolNick->ChangeValue(" Alpha ");
    dialog->wolPassword->ChangeValue("secret12");
    // 30 and 2 are the top of the delay range and the bottom of the timeout range.
    dialog->wolReconnectDelay->SetValue(30);
    dialog->gsaNick->ChangeValue("Bravo");
    dialog->gsaTimeout->SetValue(2);

    // Without a reachable credential store the configuration says once that
    // the password is kept for this run only.
    wxTEST_DIALOG(ClickButton(dialog, "ID_SETTINGS_BUTTON_OK"), wxExpectModal<wxMessageDialog>(wxID_OK).Optional());

    // A successful Save hides the dialog.
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(TheConfig->renegadePath, "/other/place/game.exe");
    EXPECT_FALSE(TheConfig->autoCheckUpdate);
    EXPECT_FALSE(TheConfig->multiParameter);
    EXPECT_TRUE(TheConfig->renegadeResurrection);
    EXPECT_EQ(TheConfig->wolNick, " Alpha ") << "texts are taken as they stand";
    EXPECT_EQ(TheConfig->wolPassword, "secret12");
    // The numeric settings are unsigned, hence the u suffix on the expected values.
    EXPECT_EQ(TheConfig->wolReconnectDelay, 30u);
    EXPECT_EQ(TheConfig->gsaNick, "Bravo");
    EXPECT_EQ(TheConfig->gsaTimeout, 2u);

    // ASSERT, so the file is not read when it does not exist.
    ASSERT_TRUE(ConfigFileWritten());
    const std::string file = dir.Read("Sorvane.xml");
    EXPECT_NE(file.find("<nick> Alpha </nick>"), std::string::npos) << file;
    EXPECT_NE(file.find("<nick>Bravo</nick>"), std::string::npos) << file;
    EXPECT_NE(file.find("<timeout>2</timeout>"), std::string::npos) << file;
    EXPECT_NE(file.find("<reconnectdelay>30</reconnectdelay>"), std::string::npos) << file;
    EXPECT_NE(file.find("<windowposition>0:0</windowposition>"), std::string::npos) << file;
    // The password is kept out of the XML file, even though the configuration holds it in memory.
    EXPECT_EQ(file.find("secret12"), std::string::npos) << "the password stays out of the file";

    // Leave no password behind in the credential store.
    TheConfig->wolPassword.clear();
    // Saves again with the password cleared, so that no stored copy keeps the value from this
    // test.
    TheConfig->Save();
}

// One invalid combination for the rejection test: the three texts typed, the exact error text
// expected, and which field must get focus.
struct RejectCase
{
    const char* name;
    const char* wolNick;
    const char* wolPassword;
    const char* gsaNick;
    const char* message;
    int field; // 0 WOL nick, 1 WOL password, 2 GameSpy nick
};

// Runs the fixture once per RejectCase. Each run gets its own configuration and working directory.
class SettingsDialogRejects : public SettingsDialog, public ::testing::WithParamInterface<RejectCase>
{
};

// Each invalid combination is rejected alike by the Save button and by Enter in each text field.
// After all four tries, neither the configuration nor any source has been touched.
TEST_P(SettingsDialogRejects, InvalidFieldBlocksSaveWithItsMessageAndFocus)
{
    const RejectCase& c = GetParam();
    std::vector<std::string> log;
    // Registered sources record any Connect, Disconnect or Refresh, so a partly applied save would
    // show up in the log.
    RecordingSource wol(2000, log);
    RecordingSource gsa(4000, log);
    Open();
    // The boxes are set opposite to the configuration, so any copying before validation shows in
    // the checks at the end.
    dialog->wolEnable->SetValue(true);
    dialog->gsaEnable->SetValue(false);
    dialog->wolNick->ChangeValue(c.wolNick);
    dialog->wolPassword->ChangeValue(c.wolPassword);
    dialog->gsaNick->ChangeValue(c.gsaNick);
    dialog->multiParameter->SetValue(false);
    // Maps the case's field index 0, 1 or 2 to the WOL nick, the WOL password or the GameSpy nick.
    wxTextCtrl* field = c.field == 0 ? dialog->wolNick : c.field == 1 ? dialog->wolPassword : dialog->gsaNick;

    // The Save button and Enter in each of the three fields validate alike.
    const std::vector<std::function<void()>> saves{
        [this] { ClickButton(dialog, "ID_SETTINGS_BUTTON_OK"); },
        [this] { PressEnter(dialog->wolNick); },
        [this] { PressEnter(dialog->wolPassword); },
        [this] { PressEnter(dialog->gsaNick); },
    };
    // Four tries with the same bad values; each try must raise exactly one error box and leave the
    // dialog open for the next.
    for (const auto& save : saves)
    {
        // Start from the General page, so the field is on a hidden page.
        XRCCTRL(*dialog, "ID_SETTINGS_NOTEBOOK", wxNotebook)->SetSelection(0);
        // Lets the page change take effect before saving, so the page switch that ExpectRejected
        // requires is real.
        PumpFor(20);
        ExpectRejected(save, c.message, field);
    }

    // Nothing was applied.
    EXPECT_FALSE(TheConfig->wolEnable);
    EXPECT_TRUE(TheConfig->gsaEnable);
    EXPECT_EQ(TheConfig->wolNick, "Wolly");
    EXPECT_EQ(TheConfig->gsaNick, "Gamer");
    // The fixture never sets a password, so any value here would have come from the dialog.
    EXPECT_TRUE(TheConfig->wolPassword.empty());
    EXPECT_TRUE(TheConfig->multiParameter);
    EXPECT_TRUE(log.empty());
}

// The cases show the rules: a WOL nick of 1 or 2 characters, a password that is not empty and not
// 8 characters long, and a GameSpy nick of 1 or 2 characters are each rejected. Checks run in the
// order WOL nick, password, GameSpy nick. For example, "ab", "abc", "ab" fails on the WOL nick
// first. The lambda turns each case's name into the test's name suffix, so the names must be
// unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsDialogRejects,
    ::testing::Values(
        RejectCase{"WolNickOfTwo", "ab", "", "", "Nickname length must be greater than or equal to 3.", 0},
        RejectCase{"WolNickOfOne", "a", "abcdefgh", "abc", "Nickname length must be greater than or equal to 3.", 0},
        RejectCase{"PasswordOfSeven", "abc", "abcdefg", "", "Password length must be equal to 8.", 1},
        RejectCase{"PasswordOfOne", "", "a", "abc", "Password length must be equal to 8.", 1},
        RejectCase{"GsaNickOfTwo", "", "", "ab", "Nickname length must be greater than or equal to 3.", 2},
        // The first failure in the order WOL nick, password, GameSpy nick wins.
        RejectCase{"WolNickBeforePassword", "ab", "abc", "ab", "Nickname length must be greater than or equal to 3.",
                   0},
        RejectCase{"PasswordBeforeGsaNick", "", "abc", "ab", "Password length must be equal to 8.", 1}),
    [](const ::testing::TestParamInfo<RejectCase>& info) { return std::string(info.param.name); });

// Empty texts and the shortest and longest allowed nicks all pass validation. Each save closes the
// dialog and copies the texts.
TEST_F(SettingsDialog, EmptyFieldsAndShortestValidValuesAreAccepted)
{
    struct Accepted
    {
        const char* wolNick;
        const char* gsaNick;
    };
    // The third case has a 9-character WOL nick, which is its limit, and a 21-character GameSpy
    // string, one more than that field's limit of 20.
    for (const Accepted& c : {Accepted{"", ""}, Accepted{"abc", "abc"}, Accepted{"abcdefghi", "x12345678901234567890"}})
    {
        Open();
        dialog->wolNick->ChangeValue(c.wolNick);
        dialog->wolPassword->ChangeValue("");
        dialog->gsaNick->ChangeValue(c.gsaNick);
        ClickButton(dialog, "ID_SETTINGS_BUTTON_OK");
        EXPECT_FALSE(dialog->IsShown()) << c.wolNick;
        // Compares against the control's text rather than the literal, so the check holds whether
        // or not the control trimmed the value it was given.
        EXPECT_EQ(TheConfig->wolNick, dialog->wolNick->GetValue());
        EXPECT_EQ(TheConfig->gsaNick, dialog->gsaNick->GetValue());
        EXPECT_TRUE(TheConfig->wolPassword.empty());
        dialog->Destroy();
        // Nulled after Destroy so that the next Open and the fixture destructor do not touch the
        // freed dialog.
        dialog = nullptr;
    }
    EXPECT_TRUE(ConfigFileWritten());
}

// Enter in each of the three text fields saves and closes the dialog just as the Save button does,
// with a valid configuration and an empty password.
TEST_F(SettingsDialog, EnterInEachTextFieldSavesLikeTheSaveButton)
{
    for (int which = 0; which < 3; ++which)
    {
        Open();
        dialog->wolNick->ChangeValue(wxString::Format("Wol%d", which));
        dialog->gsaNick->ChangeValue(wxString::Format("Gsa%d", which));
        // Gives each round its own timeout of 10, 11 or 12, so each save is told apart from the
        // one before.
        dialog->gsaTimeout->SetValue(10 + which);
        wxTextCtrl* field = which == 0 ? dialog->wolNick : which == 1 ? dialog->wolPassword : dialog->gsaNick;
        PressEnter(field);
        EXPECT_FALSE(dialog->IsShown()) << field->GetName();
        EXPECT_EQ(TheConfig->wolNick, wxString::Format("Wol%d", which));
        EXPECT_EQ(TheConfig->gsaNick, wxString::Format("Gsa%d", which));
        EXPECT_EQ(TheConfig->gsaTimeout, static_cast<wxUint32>(10 + which));
        dialog->Destroy();
        dialog = nullptr;
    }
    EXPECT_TRUE(ConfigFileWritten());
}

// One enable-box transition, with the exact calls the sources must log when Save is pressed.
struct SwitchCase
{
    const char* name;
    bool wolBefore, wolAfter, gsaBefore, gsaAfter;
    std::vector<std::string> calls;
};

class SettingsDialogSwitches : public SettingsDialog, public ::testing::WithParamInterface<SwitchCase>
{
};

// On Save, only a source whose enable box changed is connected or disconnected. Other edits to its
// settings do not touch it.
TEST_P(SettingsDialogSwitches, ChangedEnableBoxesConnectOrDisconnectTheirSource)
{
    const SwitchCase& c = GetParam();
    std::vector<std::string> log;
    // WOL first and GameSpy second, as the main window registers them; a
    // source with another id is never touched.
    RecordingSource wol(2000, log);
    RecordingSource gsa(4000, log);
    // Id 3000 matches neither page, so an entry with 3000 in the log would mean an unrelated
    // source was touched.
    RecordingSource other(3000, log);
    // Starting states are set before Open, so the dialog sees them as the "before" values.
    TheConfig->wolEnable = c.wolBefore;
    TheConfig->gsaEnable = c.gsaBefore;
    Open();
    dialog->wolEnable->SetValue(c.wolAfter);
    dialog->gsaEnable->SetValue(c.gsaAfter);
    // Changed settings of an unchanged source do not reconnect it.
    dialog->wolNick->ChangeValue("NewWol");
    dialog->gsaNick->ChangeValue("NewGsa");
    // 5 is the lowest allowed delay and 30 the highest allowed timeout.
    dialog->wolReconnectDelay->SetValue(5);
    dialog->gsaTimeout->SetValue(30);

    ClickButton(dialog, "ID_SETTINGS_BUTTON_OK");

    // Order matters: the entries must match exactly, including Connect before Refresh.
    EXPECT_EQ(log, c.calls);
    EXPECT_EQ(TheConfig->wolEnable, c.wolAfter);
    EXPECT_EQ(TheConfig->gsaEnable, c.gsaAfter);
    EXPECT_TRUE(ConfigFileWritten());
}

// Switching a source on logs Connect and then Refresh, switching it off logs Disconnect, and an
// unchanged box logs nothing. For example, in WolOnGsaOff WOL goes from false to true, giving
// "2000 Connect" and "2000 Refresh", and GameSpy goes from true to false, giving "4000
// Disconnect". WOL comes first because it was created first.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsDialogSwitches,
    ::testing::Values(
        SwitchCase{"NothingChanged", false, false, true, true, {}},
        SwitchCase{"BothStayOn", true, true, true, true, {}},
        SwitchCase{"WolOn", false, true, true, true, {"2000 Connect", "2000 Refresh"}},
        SwitchCase{"WolOff", true, false, true, true, {"2000 Disconnect"}},
        SwitchCase{"GsaOn", false, false, false, true, {"4000 Connect", "4000 Refresh"}},
        SwitchCase{"GsaOff", false, false, true, false, {"4000 Disconnect"}},
        SwitchCase{"BothOn", false, true, false, true, {"2000 Connect", "2000 Refresh", "4000 Connect", "4000 Refresh"}},
        SwitchCase{"WolOnGsaOff", false, true, true, false, {"2000 Connect", "2000 Refresh", "4000 Disconnect"}}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

// With the GameSpy source created before WOL, the disconnects come out GameSpy first. The dialog
// follows creation order, not a fixed WOL-then-GameSpy order.
TEST_F(SettingsDialog, SourcesAreWalkedInListOrder)
{
    std::vector<std::string> log;
    RecordingSource gsa(4000, log);
    RecordingSource wol(2000, log);
    TheConfig->wolEnable = true;
    TheConfig->gsaEnable = true;
    Open();
    dialog->wolEnable->SetValue(false);
    dialog->gsaEnable->SetValue(false);
    ClickButton(dialog, "ID_SETTINGS_BUTTON_OK");
    EXPECT_EQ(log, (std::vector<std::string>{"4000 Disconnect", "2000 Disconnect"}));
}

// Cancel closes the dialog without copying any control, calling any source or writing the file.
TEST_F(SettingsDialog, CancelAppliesNothing)
{
    std::vector<std::string> log;
    RecordingSource wol(2000, log);
    RecordingSource gsa(4000, log);
    Open();
    dialog->wolEnable->SetValue(true);
    dialog->gsaEnable->SetValue(false);
    dialog->wolNick->ChangeValue("Changed");
    dialog->gsaTimeout->SetValue(30);
    dialog->autoCheckUpdate->SetValue(false);

    // Clicked through the same name-based helper as Save, using the stock id's name.
    ClickButton(dialog, "wxID_CANCEL");

    EXPECT_FALSE(dialog->IsShown());
    EXPECT_FALSE(TheConfig->wolEnable);
    EXPECT_TRUE(TheConfig->gsaEnable);
    EXPECT_EQ(TheConfig->wolNick, "Wolly");
    EXPECT_EQ(TheConfig->gsaTimeout, 9u);
    EXPECT_TRUE(TheConfig->autoCheckUpdate);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(ConfigFileWritten());
}

// The modal path: RunSettingsDialog creates, fills, runs and destroys the dialog.
bool AnySettingsDialogLeft()
{
    // Top-level windows stay in this list until their deferred deletion runs, so callers poll with
    // WaitFor rather than checking once.
    for (wxWindow* window : wxTopLevelWindows)
        if (dynamic_cast<SV_Settings_Dialog*>(window))
            return true;
    return false;
}

// RunSettingsDialog fills the dialog before its modal loop starts, and a Save inside that loop
// applies the changes, starts the switched-on source and writes the file.
TEST_F(SettingsDialog, RunSettingsDialogSavesWhatTheUserEntered)
{
    std::vector<std::string> log;
    RecordingSource wol(2000, log);
    bool filled = false;
    // The callback runs while the dialog is modal. Its return value only answers wxTEST_DIALOG,
    // because the Save click already ended the dialog.
    wxTEST_DIALOG(RunSettingsDialog(), ExpectModalDo<wxDialog>([&](wxDialog* shown) {
                      auto* settings = dynamic_cast<SV_Settings_Dialog*>(shown);
                      // Any other dialog type gets wxID_NONE, so the checks below fail instead of
                      // dereferencing a null pointer.
                      if (!settings)
                          return static_cast<int>(wxID_NONE);
                      // Checked inside the callback, so it proves the controls were filled before
                      // the modal loop began.
                      filled = settings->gsaNick->GetValue() == "Gamer" && settings->gsaTimeout->GetValue() == 9;
                      settings->wolEnable->SetValue(true);
                      settings->wolNick->ChangeValue("Modal");
                      ClickButton(settings, "ID_SETTINGS_BUTTON_OK");
                      return static_cast<int>(wxID_OK);
                  }));
    EXPECT_TRUE(filled);
    EXPECT_EQ(TheConfig->wolNick, "Modal");
    EXPECT_TRUE(TheConfig->wolEnable);
    // Only the WOL source is registered, so switching it on gives exactly Connect and then
    // Refresh.
    EXPECT_EQ(log, (std::vector<std::string>{"2000 Connect", "2000 Refresh"}));
    EXPECT_TRUE(ConfigFileWritten());
    // Polls for up to 2000 ms, because destruction is deferred to idle time.
    EXPECT_TRUE(WaitFor([] { return !AnySettingsDialogLeft(); }, 2000)) << "the dialog is destroyed";
}

// Ending the modal loop with wxID_CANCEL, without clicking Save, discards every edit made in the
// dialog.
TEST_F(SettingsDialog, RunSettingsDialogCancelledLeavesEverything)
{
    wxTEST_DIALOG(RunSettingsDialog(), ExpectModalDo<wxDialog>([&](wxDialog* shown) {
                      auto* settings = dynamic_cast<SV_Settings_Dialog*>(shown);
                      if (!settings)
                          return static_cast<int>(wxID_NONE);
                      settings->wolNick->ChangeValue("Nope");
                      settings->gsaEnable->SetValue(false);
                      return static_cast<int>(wxID_CANCEL);
                  }));
    EXPECT_EQ(TheConfig->wolNick, "Wolly");
    EXPECT_TRUE(TheConfig->gsaEnable);
    EXPECT_FALSE(ConfigFileWritten());
    EXPECT_TRUE(WaitFor([] { return !AnySettingsDialogLeft(); }, 2000));
}

// The "..." button opens a file picker. A confirmed choice goes into the read-only path field, and
// the configuration changes only on Save.
TEST_F(SettingsDialog, BrowsePutsTheChosenFileIntoThePath)
{
    Open();
    const wxString chosen = dir.Path() + "/Renegade/game.exe";
    wxFileName::Mkdir(dir.Path() + "/Renegade");
    // Creates a real file, so the picker can select an existing path.
    dir.Write("Renegade/game.exe", "MZ");

    wxString message;
    wxString wildcard;
    wxTEST_DIALOG(ClickButton(dialog, "ID_GENERAL_BUTTON_RENPATHSEL"),
                  ExpectModalDo<wxFileDialog>([&](wxFileDialog* picker) {
                      // Copied out while the picker is open, so they can be checked after it has
                      // closed.
                      message = picker->GetMessage();
                      wildcard = picker->GetWildcard();
                      picker->SetPath(chosen);
                      // Polls for up to 3000 ms until the picker reports the path, before
                      // answering OK.
                      WaitFor([&] { return picker->GetPath() == chosen; }, 3000);
                      return static_cast<int>(wxID_OK);
                  }));
    EXPECT_EQ(message, "Select Renegade executable");
    EXPECT_NE(wildcard.find("*.exe"), wxString::npos) << wildcard;
    EXPECT_EQ(dialog->renegadePath->GetValue(), chosen);
    // Choosing a file updates only the control, so the configuration still holds the fixture's
    // path.
    EXPECT_FALSE(TheConfig->renegadePath == chosen) << "applied only by Save";

    // Cancelling the picker keeps the path.
    wxTEST_DIALOG(ClickButton(dialog, "ID_GENERAL_BUTTON_RENPATHSEL"),
                  wxExpectModal<wxFileDialog>(dir.Path() + "/elsewhere.exe", wxID_CANCEL));
    // A cancelled picker leaves the field as it was, even though a different path was offered.
    EXPECT_EQ(dialog->renegadePath->GetValue(), chosen);

    ClickButton(dialog, "ID_SETTINGS_BUTTON_OK");
    EXPECT_EQ(TheConfig->renegadePath, chosen);
}

// The Resurrection box: enabled only when the client's registry "path" is the
// configured game's folder.
class SettingsResurrection : public SettingsDialog
{
protected:
    // A Wine prefix whose user registry holds the client's key with a Windows
    // path; returns the game's executable inside the prefix for that path.
    void InstallClient(const std::string& windowsPath)
    {
        // Everything lives under the temporary directory, so the test never reads or writes a real
        // prefix.
        const wxString prefix = dir.Path() + "/wineprefix";
        // wxPATH_MKDIR_FULL creates every missing parent folder along the way.
        wxFileName::Mkdir(prefix + "/drive_c/Games/Renegade", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        dir.Write("wineprefix/drive_c/Games/Renegade/game.exe", "MZ");
        // Registry file strings escape each backslash by doubling it. The path C:\Games\Renegade
        // is therefore written as C:\\Games\\Renegade.
        std::string escaped;
        for (char ch : windowsPath)
        {
            if (ch == '\\')
                escaped += "\\\\";
            else
                escaped += ch;
        }
        // Binary mode keeps the \n line ends exactly as written.
        std::ofstream reg((prefix + "/user.reg").utf8_string(), std::ios::binary);
        // Writes a version header, a key line and one "path" value. The key name is built by
        // joining string literals at compile time, so SV_BUILD_RR_VENDOR_DOMAIN must be a string
        // literal.
        reg << "WINE REGISTRY Version 2\n"
               ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
               "\n"
               "#arch=win32\n"
               "\n"
               "[Software\\\\" SV_BUILD_RR_VENDOR_DOMAIN "\\\\Resurrection\\\\client] 1700000000\n"
               "#time=1da1b2c3d4e5f60\n"
               "\"path\"=\""
            << escaped << "\"\n\n";
    }

    // The same executable that InstallClient writes, so setting renegadePath to this points at the
    // folder C:\Games\Renegade inside the prefix.
    wxString GameInPrefix() const { return dir.Path() + "/wineprefix/drive_c/Games/Renegade/game.exe"; }
};

// Without a client, the box is disabled, yet it still shows the configured value and Save keeps
// it.
TEST_F(SettingsResurrection, DisabledWithoutTheClientButKeepsAndSavesItsValue)
{
    TheConfig->renegadePath = GameInPrefix();
    TheConfig->renegadeResurrection = true;
    Open();
    EXPECT_FALSE(dialog->renegadeResurrection->IsEnabled());
    EXPECT_TRUE(dialog->renegadeResurrection->GetValue());
    ClickButton(dialog, "ID_SETTINGS_BUTTON_OK");
    EXPECT_TRUE(TheConfig->renegadeResurrection);
}

// When the registry path matches the configured game's folder, the box is enabled and can be
// turned on and saved.
TEST_F(SettingsResurrection, EnabledWhenTheClientIsInstalledForTheConfiguredGame)
{
    InstallClient("C:\\Games\\Renegade");
    TheConfig->renegadePath = GameInPrefix();
    Open();
    EXPECT_TRUE(dialog->renegadeResurrection->IsEnabled());
    // Unchecked because the fixture sets renegadeResurrection to false.
    EXPECT_FALSE(dialog->renegadeResurrection->GetValue());
    dialog->renegadeResurrection->SetValue(true);
    ClickButton(dialog, "ID_SETTINGS_BUTTON_OK");
    EXPECT_TRUE(TheConfig->renegadeResurrection);
}

// A client registered for another folder does not enable the box.
TEST_F(SettingsResurrection, DisabledWhenTheClientBelongsToAnotherFolder)
{
    InstallClient("C:\\Games\\Other");
    TheConfig->renegadePath = GameInPrefix();
    Open();
    EXPECT_FALSE(dialog->renegadeResurrection->IsEnabled());
}

// The box's enabled state is decided when the dialog opens. Choosing a matching executable changes
// it only after Save and a reopen.
TEST_F(SettingsResurrection, ChoosingAnotherExecutableDoesNotChangeTheBoxUntilReopened)
{
    InstallClient("C:\\Games\\Renegade");
    TheConfig->renegadePath = dir.Path() + "/elsewhere/game.exe";
    Open();
    EXPECT_FALSE(dialog->renegadeResurrection->IsEnabled());
    wxTEST_DIALOG(ClickButton(dialog, "ID_GENERAL_BUTTON_RENPATHSEL"),
                  ExpectModalDo<wxFileDialog>([&](wxFileDialog* picker) {
                      picker->SetPath(GameInPrefix());
                      WaitFor([&] { return picker->GetPath() == GameInPrefix(); }, 3000);
                      return static_cast<int>(wxID_OK);
                  }));
    // Still disabled, although the path field now names the game inside the prefix.
    EXPECT_FALSE(dialog->renegadeResurrection->IsEnabled());
    ClickButton(dialog, "ID_SETTINGS_BUTTON_OK");
    dialog->Destroy();
    // Reopening reads the newly saved path, so now the box is enabled.
    Open();
    EXPECT_TRUE(dialog->renegadeResurrection->IsEnabled());
}

// A plain TCP listener on 127.0.0.1 standing in for the WOL chat server: it
// only accepts connections and notices when the client closes them.
class LoopbackListener
{
public:
    LoopbackListener()
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 asks bind to pick a free port; getsockname then reports which one was chosen.
        address.sin_port = 0;
        // length is both input and output for getsockname.
        socklen_t length = sizeof(address);
        // The checks short-circuit, so later calls are skipped after the first failure; a socket
        // created before the failure is still closed by the destructor.
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(listener, 8) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        {
            ADD_FAILURE() << "cannot listen on 127.0.0.1: " << errno;
            return;
        }
        // Non-blocking, so Connections can call accept without waiting when nothing is queued.
        fcntl(listener, F_SETFL, O_NONBLOCK);
        // getsockname returns the port in network byte order, so it is converted for Endpoint.
        port = ntohs(address.sin_port);
    }
    // Closes every accepted peer and then the listening socket; a listener that was never created
    // (-1) is skipped.
    ~LoopbackListener()
    {
        for (int peer : peers)
            close(peer);
        if (listener >= 0)
            close(listener);
    }

    wxString Endpoint() const { return wxString::Format("127.0.0.1:%u", static_cast<unsigned>(port)); }

    // Accepts whatever is waiting; the number of connections so far.
    int Connections()
    {
        // Accepts until accept fails, which on the non-blocking socket happens as soon as the
        // queue is empty. The count is cumulative: one earlier connection plus one waiting returns
        // 2.
        for (;;)
        {
            const int peer = accept(listener, nullptr, nullptr);
            if (peer < 0)
                break;
            // Non-blocking peers let LatestClosed read without hanging.
            fcntl(peer, F_SETFL, O_NONBLOCK);
            peers.push_back(peer);
        }
        return static_cast<int>(peers.size());
    }

    // True when the latest connection was closed by the client (what it sent
    // is read and dropped).
    bool LatestClosed()
    {
        // Without any accepted connection, nothing can have been closed.
        if (peers.empty())
            return false;
        char buffer[1024];
        for (;;)
        {
            // Reads and drops data until recv returns 0, which means the client closed the
            // connection in order. An error means reset, giving true, or nothing pending, giving
            // false, in which case the connection is still open.
            const ssize_t got = recv(peers.back(), buffer, sizeof(buffer), 0);
            if (got == 0)
                return true;
            if (got < 0)
                return errno == ECONNRESET;
        }
    }

private:
    // -1 until the constructor gets a socket; accept on -1 fails at once, so Connections then
    // reports 0.
    int listener = -1;
    unsigned short port = 0;
    // Every accepted connection in accept order; LatestClosed looks only at the last.
    std::vector<int> peers;
};

// The settings dialog run from the main window, with the real sources: the
// GameSpy page against the lab, the WOL page against a bare listener.
class SettingsWithSources : public ::testing::Test
{
protected:
    // Members are built before the constructor body runs, so the lab, the listener and the working
    // directory exist before the servers are added and the environment is set.
    GsaLab lab;
    LoopbackListener wolServer;
    SV_TempWorkDir dir;
    SV_Frame* frame = nullptr;

    // Sets up two lab servers behind a lab master and points both sources at local endpoints
    // through environment variables. These must be set before OpenFrame creates the frame.
    SettingsWithSources()
    {
        LabServerSpec alpha;
        alpha.hostname = "Alpha";
        alpha.hostport = "4001";
        lab.AddServer(alpha);
        LabServerSpec bravo;
        bravo.hostname = "Bravo";
        bravo.hostport = "4002";
        lab.AddServer(bravo);
        lab.StartMaster();
        lab.Start();
        // The GameSpy source is sent to the lab's master and the WOL source to the loopback
        // listener, so no traffic leaves the machine.
        wxSetEnv("SORVANE_GSA_MASTER", lab.MasterEndpoint());
        wxSetEnv("SORVANE_WOL_SERVER", wolServer.Endpoint());
    }

    // Closes the frame first, while the lab and the listener are still up; they are destroyed
    // after this body.
    ~SettingsWithSources() override
    {
        if (frame)
            CloseFrame(frame);
        wxUnsetEnv("SORVANE_GSA_MASTER");
        wxUnsetEnv("SORVANE_WOL_SERVER");
    }

    // Writes a configuration whose GameSpy section is enabled or disabled, then creates the main
    // window, which starts from that file.
    void OpenFrame(bool gsaOn)
    {
        dir.Write("Sorvane.xml", MinimalConfig(gsaOn ? "<enable>1</enable><timeout>2</timeout><nick>Tester</nick>"
                                                     : "<enable>0</enable><timeout>2</timeout><nick>Tester</nick>"));
        frame = new SV_Frame;
        ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
        // With GameSpy on, waits for the first refresh so that later checks start from a steady
        // list.
        if (gsaOn)
            WaitForGsaList();
    }

    SV_GSA* Gsa() const { return frame->gsaPage; }
    SV_WOL* Wol() const { return frame->wolPage; }

    void WaitForGsaList()
    {
        // Waits up to 15000 ms for a finished refresh listing both lab servers, Alpha and Bravo.
        ASSERT_TRUE(WaitFor([&] { return GsaRefreshDone(Gsa()) && Gsa()->serverList->GetItemCount() == 2; }, 15000));
    }

    // Opens the settings dialog as Options > Settings does, lets edit change
    // the controls and presses Save.
    void SaveSettings(const std::function<void(SV_Settings_Dialog*)>& edit)
    {
        // Set inside the callback, so a save that never showed the dialog fails here.
        bool shown = false;
        // Uses the main window's own entry point, so the real sources react to the saved settings.
        wxTEST_DIALOG(frame->ShowSettingsDialog(), ExpectModalDo<SV_Settings_Dialog>([&](SV_Settings_Dialog* dialog) {
                          shown = true;
                          edit(dialog);
                          ClickButton(dialog, "ID_SETTINGS_BUTTON_OK");
                          return static_cast<int>(wxID_OK);
                      }));
        ASSERT_TRUE(shown);
    }
};

// GameSpy starts disabled. Switching it on contacts the master once and lists both servers;
// switching it off clears the list, closes the query socket and does not contact the master again.
TEST_F(SettingsWithSources, SwitchingGsaOnConnectsAndRefreshesAndOffDisconnects)
{
    OpenFrame(false);
    EXPECT_EQ(Gsa()->statusText, "GSA: Disabled");
    PumpFor(200);
    // 200 ms of pumping shows that a disabled source makes no contact with the master.
    EXPECT_EQ(lab.MasterConnections(), 0);

    SaveSettings([](SV_Settings_Dialog* dialog) { dialog->gsaEnable->SetValue(true); });
    EXPECT_TRUE(TheConfig->gsaEnable);
    WaitForGsaList();
    // Exactly one master contact for the one refresh triggered by switching the source on.
    EXPECT_EQ(lab.MasterConnections(), 1);
    EXPECT_TRUE(Gsa()->QuerySocketOpen());
    EXPECT_EQ(Gsa()->statusText, "GSA: Total servers: 2 - Available: 2");

    SaveSettings([](SV_Settings_Dialog* dialog) { dialog->gsaEnable->SetValue(false); });
    EXPECT_FALSE(TheConfig->gsaEnable);
    EXPECT_EQ(Gsa()->statusText, "GSA: Disabled");
    EXPECT_FALSE(Gsa()->QuerySocketOpen());
    EXPECT_EQ(Gsa()->serverList->GetItemCount(), 0);
    PumpFor(200);
    // Still one contact, so switching the source off did not start a new refresh.
    EXPECT_EQ(lab.MasterConnections(), 1);
    // The WOL source was never switched, so it never connected.
    EXPECT_EQ(wolServer.Connections(), 0);
}

// Changing nicks, timeouts and delays while both enable boxes stay the same must not refresh
// GameSpy or connect WOL.
TEST_F(SettingsWithSources, SourcesWhoseEnableBoxDidNotChangeAreLeftAlone)
{
    OpenFrame(true);
    // Baseline taken after the initial refresh, so any later status query would raise the count.
    const int queries = lab.TotalStatusQueries();
    EXPECT_EQ(lab.MasterConnections(), 1);

    SaveSettings([](SV_Settings_Dialog* dialog) {
        dialog->gsaNick->ChangeValue("Renamed");
        dialog->gsaTimeout->SetValue(7);
        dialog->wolNick->ChangeValue("Someone");
        dialog->wolReconnectDelay->SetValue(6);
    });
    EXPECT_EQ(TheConfig->gsaNick, "Renamed");
    EXPECT_EQ(TheConfig->gsaTimeout, 7u);
    EXPECT_EQ(TheConfig->wolNick, "Someone");
    // Gives any unwanted refresh or connection 500 ms to show up before counting.
    PumpFor(500);
    EXPECT_EQ(lab.MasterConnections(), 1) << "no new refresh";
    EXPECT_EQ(lab.TotalStatusQueries(), queries);
    EXPECT_EQ(Gsa()->serverList->GetItemCount(), 2);
    EXPECT_TRUE(Gsa()->QuerySocketOpen());
    EXPECT_EQ(wolServer.Connections(), 0);
    EXPECT_EQ(Wol()->statusText, "WOL: Disabled");
}

// WOL starts disabled. Switching it on opens one TCP connection to the listener, and switching it
// off closes that connection without reconnecting.
TEST_F(SettingsWithSources, SwitchingWolOnConnectsToTheChatServerAndOffClosesTheConnection)
{
    OpenFrame(false);
    EXPECT_EQ(Wol()->statusText, "WOL: Disabled");
    PumpFor(200);
    EXPECT_EQ(wolServer.Connections(), 0);

    SaveSettings([](SV_Settings_Dialog* dialog) {
        dialog->wolEnable->SetValue(true);
        // "Tester" is 6 characters, within the 3 to 9 allowed for the WOL nick, so validation
        // passes.
        dialog->wolNick->ChangeValue("Tester");
    });
    EXPECT_TRUE(TheConfig->wolEnable);
    // Polls for up to 5000 ms, because the connection is made asynchronously.
    EXPECT_TRUE(WaitFor([&] { return wolServer.Connections() == 1; }, 5000)) << "no connection attempt";
    // Still open: recv reports no data rather than end of stream.
    EXPECT_FALSE(wolServer.LatestClosed());

    SaveSettings([](SV_Settings_Dialog* dialog) { dialog->wolEnable->SetValue(false); });
    EXPECT_FALSE(TheConfig->wolEnable);
    EXPECT_TRUE(WaitFor([&] { return wolServer.LatestClosed(); }, 5000)) << "the connection stays open";
    EXPECT_EQ(Wol()->statusText, "WOL: Disabled");
    PumpFor(300);
    // After 300 ms there is still one accepted connection, so the source did not reconnect after
    // being switched off.
    EXPECT_EQ(wolServer.Connections(), 1) << "no reconnection";
    EXPECT_EQ(lab.MasterConnections(), 0) << "GSA was never switched";
}

// The first run: answering Yes opens the settings dialog while the main window
// is still hidden and no source exists; its Save writes the file, and the
// sources then start from what was saved.
TEST(SettingsFirstRun, YesOpensTheDialogBeforeTheMainWindowAndSaveWritesTheFile)
{
    // Starts with no Sorvane.xml, which makes SV_Frame take the first-run path.
    SV_TempWorkDir dir;
    // Nothing must leave the machine should a source start after all.
    LoopbackListener nowhere;
    // Both sources point at the same idle listener, so any connection attempt from either would be
    // counted.
    wxSetEnv("SORVANE_GSA_MASTER", nowhere.Endpoint());
    wxSetEnv("SORVANE_WOL_SERVER", nowhere.Endpoint());

    // These flags are recorded while the settings dialog is modal and checked after the frame's
    // constructor returns.
    bool beforeMainWindow = false;
    bool noSources = false;
    bool noFileYet = false;
    SV_Frame* frame = nullptr;
    wxTEST_DIALOG(
        frame = new SV_Frame,
        ExpectModalDo<wxMessageDialog>([](wxMessageDialog* box) {
            // The boxes must appear in this order: the detection failure notice, then the Yes/No
            // question, then the settings dialog.
            EXPECT_EQ(box->GetMessage(), "Unable to detect Renegade installation.");
            return static_cast<int>(wxID_OK);
        }),
        ExpectModalDo<wxMessageDialog>([](wxMessageDialog* box) {
            EXPECT_EQ(box->GetTitle(), "Thanks for using Sorvane!");
            EXPECT_TRUE(box->GetMessageDialogStyle() & wxYES_NO);
            return static_cast<int>(wxID_YES);
        }),
        ExpectModalDo<SV_Settings_Dialog>([&](SV_Settings_Dialog* dialog) {
            // TheFrame already exists but is not yet shown at the time the settings dialog runs.
            beforeMainWindow = TheFrame != nullptr && !TheFrame->IsShown();
            // No source has been created yet when the dialog appears.
            noSources = SourceList.empty();
            // A relative path, because the temporary directory is the working directory; the file
            // must not exist before Save.
            noFileYet = !wxFileName::FileExists("Sorvane.xml");
            // GameSpy is switched off here, so the source built after the dialog must come up
            // disabled.
            dialog->gsaEnable->SetValue(false);
            dialog->gsaNick->ChangeValue("FirstRun");
            dialog->gsaTimeout->SetValue(12);
            ClickButton(dialog, "ID_SETTINGS_BUTTON_OK");
            return static_cast<int>(wxID_OK);
        }));
    // ASSERT, since every later check uses frame.
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(beforeMainWindow);
    EXPECT_TRUE(noSources);
    EXPECT_TRUE(noFileYet);

    // Written by the dialog's Save, before the main window was placed.
    const std::string written = dir.Read("Sorvane.xml");
    // These values can only have come from the dialog's Save.
    EXPECT_NE(written.find("<nick>FirstRun</nick>"), std::string::npos) << written;
    EXPECT_NE(written.find("<timeout>12</timeout>"), std::string::npos) << written;
    EXPECT_NE(written.find("<windowposition>0:0</windowposition>"), std::string::npos) << written;

    // The sources were built from the saved settings.
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    // The source was built from the saved settings, with GameSpy disabled.
    EXPECT_EQ(frame->gsaPage->statusText, "GSA: Disabled");
    EXPECT_FALSE(frame->gsaPage->QuerySocketOpen());
    // Neither source contacted the listener.
    EXPECT_EQ(nowhere.Connections(), 0);

    // CloseFrame reports whether the frame closed. The environment is restored afterwards so later
    // tests start clean.
    EXPECT_TRUE(CloseFrame(frame));
    wxUnsetEnv("SORVANE_GSA_MASTER");
    wxUnsetEnv("SORVANE_WOL_SERVER");
}
} // namespace
