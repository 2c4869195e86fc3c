/*
 * Support for the display tests. WaitFor runs a nested event loop until a predicate holds or a
 * deadline passes, and PumpFor is built on it. SV_TempWorkDir switches the working directory and
 * WINEPREFIX to a fresh directory and restores both afterwards. The modal hooks turn unexpected or
 * unanswered dialogs into GoogleTest failures, and a shared counter lets NoDialogExpected step
 * aside while a SV_GtestModalHook is live. The other helpers send synthetic events and read list
 * controls. OpenFrameOnGsaLab starts the lab servers and writes the config before it builds the
 * frame.
 */
#include "GuiTestSupport.h"
#include "FakeGameLog.h"
#include "GsaLab.h"

#include "app/Frame.h"
#include "gamespy/GSA.h"

#include <wx/app.h>
#include <wx/dir.h>
#include <wx/evtloop.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <fstream>
#include <sstream>

namespace
{
// The number of SV_GtestModalHook objects alive now; the constructor and destructor keep it in
// step.
int activeModalHooks = 0;

class PollTimer : public wxTimer
{
public:
    PollTimer(wxEventLoopBase& loop, const std::function<bool()>& pred, long deadline)
        : loop(loop), pred(pred), deadline(deadline)
    {
    }
    // Called every 5 ms while WaitFor's loop runs.
    void Notify() override
    {
        // A nested loop (a dialog answered inside this wait) must end first;
        // the timer fires again once this loop is the active one.
        if (wxEventLoopBase::GetActive() != &loop)
            return;
        if (pred() || wxGetLocalTimeMillis().GetValue() >= deadline)
            loop.Exit();
    }

private:
    wxEventLoopBase& loop;
    // Held by reference, which works because WaitFor stops the timer before its pred goes out of
    // scope.
    const std::function<bool()>& pred;
    long deadline;
};
} // namespace

bool WaitFor(const std::function<bool()>& pred, int timeoutMs)
{
    // If the condition already holds, no event loop is started.
    if (pred())
        return true;
    wxGUIEventLoop loop;
    // The deadline is in milliseconds of local time, the same clock Notify checks.
    const long deadline = static_cast<long>(wxGetLocalTimeMillis().GetValue()) + timeoutMs;
    PollTimer timer(loop, pred, deadline);
    timer.Start(5);
    loop.Run();
    timer.Stop();
    // The predicate is checked again after the loop, so a timeout returns false unless the
    // condition became true right at the end.
    return pred();
}

void PumpFor(int ms)
{
    wxStopWatch watch;
    // Events are pumped for ms milliseconds; the extra second of timeout lets the stopwatch
    // condition, not the deadline, end the wait.
    WaitFor([&] { return watch.Time() >= ms; }, ms + 1000);
}

SV_TempWorkDir::SV_TempWorkDir()
{
    previous = wxGetCwd();
    // The file is created only to reserve a unique name; it is removed and replaced by a directory
    // of that name.
    wxString base = wxFileName::CreateTempFileName("sv-gui-");
    wxRemoveFile(base);
    wxFileName::Mkdir(base, 0700, wxPATH_MKDIR_FULL);
    path = base;
    wxSetWorkingDirectory(path);
    // The old WINEPREFIX is saved so the destructor can restore or unset it. The registry reads of
    // the code under test then look only inside this directory.
    hadPrefix = wxGetEnv("WINEPREFIX", &previousPrefix);
    wxSetEnv("WINEPREFIX", path + "/wineprefix");
}

SV_TempWorkDir::~SV_TempWorkDir()
{
    // The working directory is restored before the recursive removal, so the test no longer works
    // inside the directory being deleted.
    wxSetWorkingDirectory(previous);
    if (hadPrefix)
        wxSetEnv("WINEPREFIX", previousPrefix);
    else
        wxUnsetEnv("WINEPREFIX");
    wxFileName::Rmdir(path, wxPATH_RMDIR_RECURSIVE);
}

void SV_TempWorkDir::Write(const wxString& name, const std::string& content) const
{
    std::ofstream out((path + "/" + name).utf8_string(), std::ios::binary);
    out << content;
}

std::string SV_TempWorkDir::Read(const wxString& name) const
{
    std::ifstream in((path + "/" + name).utf8_string(), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::string MinimalConfig(const std::string& gsaBody, const std::string& rootExtra)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Sorvane>\n  <WOL><enable>0</enable></WOL>\n  <GSA>" + gsaBody +
           "</GSA>\n" + rootExtra + "</Sorvane>\n";
}

SV_GtestModalHook::SV_GtestModalHook(const char* file, int line, const char* func)
    : wxTestingModalHook(file, line, func)
{
    ++activeModalHooks;
}

SV_GtestModalHook::~SV_GtestModalHook()
{
    --activeModalHooks;
}

int SV_GtestModalHook::Active()
{
    return activeModalHooks;
}

int SV_GtestModalHook::Enter(wxDialog* dialog)
{
    const int result = wxTestingModalHook::Enter(dialog);
    // A wxID_NONE result from the base hook is turned into a cancel, so the dialog is dismissed.
    return result == wxID_NONE ? wxID_CANCEL : result;
}

void SV_GtestModalHook::ReportFailure(const wxString& message)
{
    ADD_FAILURE() << message.utf8_string();
}

int NoDialogExpected::Enter(wxDialog* dialog)
{
    // While any SV_GtestModalHook is alive, wxID_NONE is returned and the dialog is left to it.
    // Otherwise the title, and a message box's text, go into the failure report and the dialog is
    // cancelled.
    if (SV_GtestModalHook::Active() > 0)
        return wxID_NONE;
    wxString text = dialog->GetTitle();
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        text += ": " + box->GetMessage();
    ADD_FAILURE() << "unexpected modal dialog \"" << text.utf8_string() << "\"";
    return wxID_CANCEL;
}

ExpectModalDo<wxMessageDialog> RecordMessage(ShownMessage& shown, std::function<void(wxMessageDialog*)> also)
{
    // shown is captured by reference and must outlive the expectation. Each dialog overwrites the
    // recorded fields, increments count and is answered with OK.
    return ExpectModalDo<wxMessageDialog>([&shown, also](wxMessageDialog* box) {
        shown.message = box->GetMessage();
        shown.caption = box->GetCaption();
        shown.style = box->GetMessageDialogStyle();
        shown.parent = box->GetParent();
        if (also)
            also(box);
        ++shown.count;
        return static_cast<int>(wxID_OK);
    });
}

int ExpectPassword::OnInvoked(wxTextEntryDialog* dialog) const
{
    EXPECT_TRUE(dynamic_cast<wxPasswordEntryDialog*>(dialog)) << "the password is typed hidden";
    EXPECT_EQ(dialog->GetTitle(), "Enter password");
    EXPECT_TRUE(HasLabel(dialog, "Please enter server password for: " + server));
    EXPECT_EQ(dialog->GetValue(), "");
    // The value is typed only after the checks confirm the field started empty.
    dialog->SetValue(value);
    return id;
}

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE() << "wx assertion " << cond.utf8_string() << " (" << msg.utf8_string() << ") in "
                  << func.utf8_string() << " at " << file.utf8_string() << ":" << line;
}

bool HasLabel(wxWindow* window, const wxString& label)
{
    if (auto* text = dynamic_cast<wxStaticText*>(window))
        if (text->GetLabel() == label)
            return true;
    // The whole window tree is searched depth first for a static text with exactly this label.
    for (wxWindow* child : window->GetChildren())
        if (HasLabel(child, label))
            return true;
    return false;
}

void Click(wxWindow* control, wxEventType type)
{
    // The event carries the control's id and object and goes through its handler, as a real click
    // would.
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(event);
}

void ClickButton(wxWindow* parent, const char* xrcName)
{
    wxWindow* button = parent->FindWindow(XRCID(xrcName));
    // If the button is missing, the failure names it and the function returns before clicking.
    ASSERT_NE(button, nullptr) << xrcName;
    Click(button, wxEVT_BUTTON);
}

void SendHeaderEvent(wxListCtrl* list, wxEventType type, int column)
{
    wxListEvent event(type, list->GetId());
    event.SetEventObject(list);
    // The column index is stored straight on the event, as a header click would report it.
    event.m_col = column;
    list->GetEventHandler()->ProcessEvent(event);
}

std::string ColumnTitle(wxListCtrl* list, int column)
{
    wxListItem item;
    item.SetMask(wxLIST_MASK_TEXT);
    list->GetColumn(column, item);
    return std::string(item.GetText().utf8_str());
}

std::string CellText(wxListCtrl* list, long row, int column)
{
    return std::string(list->GetItemText(row, column).utf8_str());
}

bool CloseFrame(SV_Frame* frame)
{
    frame->Close(true);
    // A forced close; the frame is gone once TheFrame is null, within WaitFor's default timeout.
    return WaitFor([] { return TheFrame == nullptr; });
}

SV_Frame* OpenFrameOnGsaLab(GsaLab& lab, SV_TempWorkDir& dir, const std::string& gsaExtra,
                            const LabMasterOptions& master, const std::string& rootExtra)
{
    // The servers, the master endpoint variable and the config must all be in place before the
    // frame is built, because it reads them when constructed.
    lab.StartMaster(master);
    lab.Start();
    wxSetEnv("SORVANE_GSA_MASTER", lab.MasterEndpoint());
    dir.Write("Sorvane.xml",
              MinimalConfig("<enable>1</enable><timeout>2</timeout><nick>Tester</nick>" + gsaExtra, rootExtra));
    SV_Frame* frame = new SV_Frame;
    frame->notebook->SetSelection(1);
    WaitFor([&] { return frame->IsShownOnScreen(); });
    return frame;
}

bool GsaRefreshDone(const SV_GSA* gsa)
{
    // A refresh is done only when all three are idle: the master connection, the query window and
    // the query worker.
    return !gsa->MasterConnected() && !gsa->QueryWindowOpen() && !gsa->QueryWorkerRunning();
}

wxString FakeGamePath()
{
    wxString game;
    if (!wxGetEnv("SV_TEST_GAME", &game))
        game = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + "/../../bin/sv-fake-game";
    return game;
}

std::vector<std::vector<std::string>> GameRuns(const std::string& log)
{
    std::vector<std::vector<std::string>> runs;
    // Only each run's arguments are kept, in the order the log lists them.
    for (const FakeGameRun& run : ReadFakeGameLog(log))
        runs.push_back(run.args);
    return runs;
}
