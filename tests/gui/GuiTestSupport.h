#pragma once

// Helpers shared by the display tests. Include this header before any other
// wx header of a test file: it chooses the hook class that wxTEST_DIALOG uses.
#define wxTEST_DIALOG_HOOK_CLASS SV_GtestModalHook

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/string.h>
#include <wx/testing.h>
#include <wx/textdlg.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class wxListCtrl;
class SV_Frame;
class SV_GSA;
class GsaLab;
struct LabMasterOptions;

// Runs a real event loop until pred() holds or timeoutMs passes; returns pred().
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 5000);
// Runs the event loop for about ms milliseconds.
void PumpFor(int ms);

// Makes a fresh empty folder the working folder for one test, with an empty
// Wine prefix (so no registry of the machine is seen), and goes back and
// removes it afterwards.
class SV_TempWorkDir
{
public:
    SV_TempWorkDir();
    ~SV_TempWorkDir();
    const wxString& Path() const { return path; }
    // Writes a file in the folder.
    void Write(const wxString& name, const std::string& content) const;
    std::string Read(const wxString& name) const;

private:
    wxString path;
    wxString previous;
    wxString previousPrefix;
    bool hadPrefix = false;
};

// A Sorvane.xml holding the given GSA section body and extra root elements,
// everything else default. Handy for tests that need a frame without the
// first-run questions.
std::string MinimalConfig(const std::string& gsaBody = "<enable>0</enable>", const std::string& rootExtra = "");

// ---- modal dialogs ------------------------------------------------------------

// The hook of every wxTEST_DIALOG: a failed expectation becomes a test failure,
// and an unexpected dialog is answered with Cancel instead of blocking the test.
class SV_GtestModalHook : public wxTestingModalHook
{
public:
    SV_GtestModalHook(const char* file, int line, const char* func);
    ~SV_GtestModalHook() override;
    // How many wxTEST_DIALOG blocks are running.
    static int Active();

protected:
    int Enter(wxDialog* dialog) override;
    void ReportFailure(const wxString& message) override;
};

// Outside wxTEST_DIALOG no modal dialog may appear while this lives: the test
// fails and the dialog is answered with Cancel, so nothing waits for a person.
class NoDialogExpected : public wxModalDialogHook
{
public:
    NoDialogExpected() { Register(); }
    ~NoDialogExpected() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}
};

// Answers a modal dialog of type T with the result of an action that may look
// at it, change it and drive it.
template <class T>
class ExpectModalDo : public wxExpectModalBase<T, ExpectModalDo<T>>
{
public:
    explicit ExpectModalDo(std::function<int(T*)> action) : action(std::move(action)) {}

protected:
    int OnInvoked(T* dialog) const override { return action(dialog); }

private:
    std::function<int(T*)> action;
};

// What a message box showed, and how many boxes were answered.
struct ShownMessage
{
    wxString message;
    wxString caption;
    long style = 0;
    wxWindow* parent = nullptr;
    int count = 0;
};

// Answers a message box with OK and notes what it showed in shown; also(box),
// when given, runs first and may note more.
ExpectModalDo<wxMessageDialog> RecordMessage(ShownMessage& shown,
                                             std::function<void(wxMessageDialog*)> also = nullptr);

// Answers the server password prompt: checks it is a hidden-input prompt with
// the expected texts for this server, types the value and closes it with the
// given button.
class ExpectPassword : public wxExpectModalBase<wxTextEntryDialog, ExpectPassword>
{
public:
    ExpectPassword(const wxString& server, const wxString& value, int id = wxID_OK)
        : server(server), value(value), id(id)
    {
    }

protected:
    int OnInvoked(wxTextEntryDialog* dialog) const override;

private:
    wxString server;
    wxString value;
    int id;
};

// ---- windows and controls -----------------------------------------------------

// A failed toolkit assertion becomes a test failure naming the condition
// (for wxSetAssertHandler).
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg);

// Whether a window or one of its children is a static text with this label.
bool HasLabel(wxWindow* window, const wxString& label);

// Sends the command event of a user's click (or other action of this type)
// on a control.
void Click(wxWindow* control, wxEventType type = wxEVT_BUTTON);
// Clicks the button with this XRC name inside a window.
void ClickButton(wxWindow* parent, const char* xrcName);

// Sends a list header event (a click, a right click, a drag) for a column.
void SendHeaderEvent(wxListCtrl* list, wxEventType type, int column);
// The title of a list's column.
std::string ColumnTitle(wxListCtrl* list, int column);
// The text of a list's cell.
std::string CellText(wxListCtrl* list, long row, int column);

// ---- the main window ----------------------------------------------------------

// Closes the main window as the close box does; returns whether it is gone
// within the usual wait.
bool CloseFrame(SV_Frame* frame);

// Starts the lab's master and game servers, writes a configuration with GSA
// enabled (and gsaExtra in its section), opens the main window on the GameSpy
// page and waits until it is on screen.
SV_Frame* OpenFrameOnGsaLab(GsaLab& lab, SV_TempWorkDir& dir, const std::string& gsaExtra,
                            const LabMasterOptions& master, const std::string& rootExtra = "");

// Whether the GameSpy page has finished a refresh: master list and queries done.
bool GsaRefreshDone(const SV_GSA* gsa);

// The stand-in game: named by SV_TEST_GAME (ctest sets it), else looked up in
// the build's bin folder.
wxString FakeGamePath();
// The argument lists of the stand-in game's runs recorded in its log.
std::vector<std::vector<std::string>> GameRuns(const std::string& log);
