#include "GuiTestSupport.h"

#include <wx/app.h>
#include <wx/dir.h>
#include <wx/evtloop.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <fstream>
#include <sstream>

namespace
{
class PollTimer : public wxTimer
{
public:
    PollTimer(wxEventLoopBase& loop, const std::function<bool()>& pred, long deadline)
        : loop(loop), pred(pred), deadline(deadline)
    {
    }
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
    const std::function<bool()>& pred;
    long deadline;
};
} // namespace

bool WaitFor(const std::function<bool()>& pred, int timeoutMs)
{
    if (pred())
        return true;
    wxGUIEventLoop loop;
    const long deadline = static_cast<long>(wxGetLocalTimeMillis().GetValue()) + timeoutMs;
    PollTimer timer(loop, pred, deadline);
    timer.Start(5);
    loop.Run();
    timer.Stop();
    return pred();
}

void PumpFor(int ms)
{
    wxStopWatch watch;
    WaitFor([&] { return watch.Time() >= ms; }, ms + 1000);
}

SV_TempWorkDir::SV_TempWorkDir()
{
    previous = wxGetCwd();
    wxString base = wxFileName::CreateTempFileName("sv-gui-");
    wxRemoveFile(base);
    wxFileName::Mkdir(base, 0700, wxPATH_MKDIR_FULL);
    path = base;
    wxSetWorkingDirectory(path);
    hadPrefix = wxGetEnv("WINEPREFIX", &previousPrefix);
    wxSetEnv("WINEPREFIX", path + "/wineprefix");
}

SV_TempWorkDir::~SV_TempWorkDir()
{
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
