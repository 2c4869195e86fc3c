// Measures how fast the WOL page turns a game list into rows: the loopback
// chat server (wol-lab, run as a child process so its CPU time is not
// counted) announces N games; the clock starts when the page's socket reports
// the connection and the login block, whose last line asks for the list, is
// sent; it stops when the list shows every row and has been painted. Also
// reported: the CPU time of this process over the same span and the longest
// time the event loop was kept from running (a repeating 5 ms timer notes the
// gaps between its ticks).
//
//   wol_list_bench [--lab PROGRAM] [--runs R] [N ...]      (default: 200 2000, 3 runs)
//   needs a display: run it under xvfb-run (bench/run-wol-bench does).
#include "BenchSupport.h"

#include "app/Base.h"
#include "app/Config.h"
#include "app/Frame.h"
#include "columns/ListColumns.h"
#include "wol/WOL.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/eventfilter.h>
#include <wx/filename.h>
#include <wx/notebook.h>
#include <wx/socket.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <climits>

namespace
{
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// One measurement: notes the start (the page's first socket notification,
// which sends the login block), the moment the last row is in the list, its
// first paint after that, and the longest gap of the event loop in between.
class Measurement : public wxEventFilter, public wxTimer
{
public:
    Measurement(SV_WOL* wol, size_t games, wxEventLoopBase& loop) : wol(wol), games(games), loop(loop)
    {
        wxEvtHandler::AddFilter(this);
    }
    ~Measurement() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        if (started && !rowsReached)
            CheckRows(Clock::now());
        if (!started && type == wxEVT_SOCKET && event.GetId() == ID_WOL_SOCKET && !wol->IsConnected())
        {
            started = true;
            start = Clock::now();
            cpuStart = CpuSeconds();
            lastTick = start;
        }
        else if (type == wxEVT_PAINT && rowsReached && !painted)
        {
            wxWindow* window = wxDynamicCast(event.GetEventObject(), wxWindow);
            if (window && (window == wol->gameList || window->GetParent() == wol->gameList))
                Finish(Clock::now());
        }
        return Event_Skip;
    }

    // The stall meter's tick.
    void Notify() override
    {
        const auto now = Clock::now();
        if (started && !painted)
        {
            longestStall = std::max(longestStall, now - lastTick);
            lastTick = now;
            CheckRows(now);
            // A list that is never painted (hidden page) ends at its rows.
            if (rowsReached && now - rowsAt > std::chrono::seconds(2))
            {
                unpainted = true;
                Finish(rowsAt);
            }
        }
        if (painted || now - created > std::chrono::seconds(120))
            loop.Exit();
    }

    // Whether the list now shows every game (checked at every event).
    void CheckRows(Clock::time_point now)
    {
        if (!rowsReached && static_cast<size_t>(wol->gameList->GetItemCount()) == games && !wol->ReceivingList())
        {
            rowsReached = true;
            rowsAt = now;
            cpuRows = CpuSeconds();
        }
    }

    void Finish(Clock::time_point when)
    {
        painted = true;
        end = when;
        cpuEnd = unpainted ? cpuRows : CpuSeconds();
        longestStall = std::max(longestStall, when - lastTick);
    }

    SV_WOL* wol;
    size_t games;
    wxEventLoopBase& loop;
    const Clock::time_point created = Clock::now();
    bool started = false;
    bool rowsReached = false;
    bool painted = false;
    bool unpainted = false;
    Clock::time_point start, rowsAt, end, lastTick;
    double cpuStart = 0, cpuRows = 0, cpuEnd = 0;
    Clock::duration longestStall{};
};

void Settle(int rounds)
{
    for (int i = 0; i < rounds; ++i)
        wxTheApp->Yield(true);
}

struct Result
{
    int games = 0;
    long rows = 0;
    double rowsMs = 0;
    double shownMs = 0;
    double cpuMs = 0;
    double stallMs = 0;
    bool painted = false;
    bool ok = false;
};

Result RunOnce(const char* labProgram, int games)
{
    Result result;
    result.games = games;
    std::string endpoint;
    const pid_t lab =
        StartLabProgram(labProgram, {"--games", std::to_string(games), "--seed", "7", "--quiet"}, endpoint);
    if (lab <= 0 || endpoint.empty())
    {
        std::fprintf(stderr, "could not start the lab %s\n", labProgram);
        return result;
    }
    setenv("SORVANE_WOL_SERVER", endpoint.c_str(), 1);

    SV_Frame* frame = new SV_Frame;
    SV_WOL* wol = frame->wolPage;
    frame->notebook->SetSelection(0);
    Settle(50);

    // The configured nickname has three characters, so the page did not log
    // in by itself; the password is given for this run only and never saved.
    const wxString keptPassword = TheConfig->wolPassword;
    TheConfig->wolPassword = "benchpw1";

    wxGUIEventLoop loop;
    Measurement meter(wol, static_cast<size_t>(games), loop);
    meter.Start(5);
    wol->Connect();
    loop.Run();
    meter.Stop();

    result.rows = wol->gameList->GetItemCount();
    result.ok = meter.started && meter.rowsReached;
    if (result.ok)
    {
        result.rowsMs = Ms(meter.rowsAt - meter.start);
        result.shownMs = Ms(meter.end - meter.start);
        result.cpuMs = (meter.cpuEnd - meter.cpuStart) * 1000;
        result.stallMs = Ms(meter.longestStall);
        result.painted = !meter.unpainted;
    }

    TheConfig->wolPassword = keptPassword;
    frame->Destroy();
    while (TheFrame)
        Settle(1);
    Settle(10);
    StopLabProgram(lab);
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    const char* labProgram = SV_WOL_LAB_PROGRAM;
    int runs = 3;
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--lab" && i + 1 < argc)
            labProgram = argv[++i];
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::atoi(arg.c_str()) > 0)
            counts.push_back(std::atoi(arg.c_str()));
        else
        {
            std::fprintf(stderr, "usage: wol_list_bench [--lab PROGRAM] [--runs R] [N ...]\n");
            return 2;
        }
    }
    if (counts.empty())
        counts = {200, 2000};

    // The benchmark works in a folder of its own: name the lab absolutely.
    char labPath[PATH_MAX];
    if (!realpath(labProgram, labPath))
    {
        std::fprintf(stderr, "no lab program at %s\n", labProgram);
        return 2;
    }
    labProgram = labPath;

    const std::string folder =
        EnterScratchFolder("/tmp/sv-wolbench-XXXXXX", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Sorvane><WOL>"
                                                     "<enable>1</enable><nick>Ben</nick></WOL><GSA><enable>0</enable>"
                                                     "</GSA></Sorvane>\n");
    if (folder.empty() || !StartBenchApp(argv))
        return 2;

    std::printf("%6s %6s %4s %12s %12s %10s %14s\n", "games", "rows", "run", "all_rows_ms", "painted_ms", "cpu_ms",
                "max_stall_ms");
    int failures = 0;
    for (int games : counts)
    {
        for (int run = 1; run <= runs; ++run)
        {
            const Result r = RunOnce(labProgram, games);
            if (!r.ok)
            {
                std::printf("%6d %6ld %4d   failed (the list did not arrive)\n", games, r.rows, run);
                ++failures;
                continue;
            }
            std::printf("%6d %6ld %4d %12.1f %12.1f%s %10.1f %14.1f\n", games, r.rows, run, r.rowsMs, r.shownMs,
                        r.painted ? " " : "*", r.cpuMs, r.stallMs);
            std::fflush(stdout);
        }
    }
    std::printf("(times from the login block being sent; * = not painted, time of the last row)\n");

    wxEntryCleanup();
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    return failures ? 1 : 0;
}
