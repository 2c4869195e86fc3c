// Measures one GameSpy refresh of Sorvane against the loopback lab: wall time
// from F5 to the last row, the CPU time Sorvane spent, its peak memory, and the
// longest time the event loop was kept from running. The lab runs as a child
// process so its CPU time is not counted.
//
//   gsa_refresh_bench <servers> [lab program]       (needs a display: xvfb-run)
#include "BenchSupport.h"

#include "app/Base.h"
#include "app/Frame.h"
#include "columns/ListColumns.h"
#include "gamespy/GSA.h"

#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
using Clock = std::chrono::steady_clock;

// Watches the event loop: a 10 ms timer notes the longest gap between ticks.
class StallMeter : public wxTimer
{
public:
    // Each tick measures the time since the previous one, i.e. how long the loop was busy; the
    // first tick only sets the reference. Gaps above 50 ms are printed with the seconds since
    // origin and the current row count.
    void Notify() override
    {
        const auto now = Clock::now();
        if (started)
        {
            const auto gap = now - last;
            longest = std::max(longest, gap);
            if (gap > std::chrono::milliseconds(50))
                std::fprintf(stderr, "stall of %.0f ms at %.3f s (%ld rows)\n",
                             std::chrono::duration<double, std::milli>(gap).count(),
                             std::chrono::duration<double>(now - origin).count(), rows ? rows() : 0L);
        }
        last = now;
        started = true;
        // done is also what records row changes, so lastRow is only as precise as the 10 ms tick.
        if (done && done())
            loop->Exit();
    }
    Clock::time_point last;
    bool started = false;
    Clock::duration longest{};
    std::function<bool()> done;
    std::function<long()> rows;
    // Set by main to the moment just before the refresh starts.
    Clock::time_point origin;
    wxEventLoopBase* loop = nullptr;
};

// Counts paint events per window class (printed with SV_BENCH_PAINTS=1).
class PaintCounter : public wxEventFilter
{
public:
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_PAINT)
            if (wxWindow* window = wxDynamicCast(event.GetEventObject(), wxWindow))
                ++counts[std::string(wxString(window->GetClassInfo()->GetClassName()).utf8_str()) + "/" +
                         std::string(window->GetName().utf8_str()) + "/" +
                         std::to_string(window->GetId())];
        // Event_Skip lets every event go on to its normal handling; the filter only counts.
        return Event_Skip;
    }
    std::map<std::string, int> counts;
};

} // namespace

int main(int argc, char** argv)
{
    // Defaults to 500 servers; a non-numeric argument gives 0 through atoi.
    const int servers = argc > 1 ? std::atoi(argv[1]) : 500;
    const char* labProgram = argc > 2 ? argv[2] : SV_GSA_LAB_PROGRAM;

    std::string endpoint;
    const pid_t lab =
        StartLabProgram(labProgram, {"--servers", std::to_string(servers), "--quiet", "--seed", "7"}, endpoint);
    if (lab <= 0 || endpoint.empty())
    {
        std::fprintf(stderr, "could not start the lab %s\n", labProgram);
        return 2;
    }
    // Set before the frame is created.
    setenv("SORVANE_GSA_MASTER", endpoint.c_str(), 1);

    // Both Enable entries are 0; the GSA source is connected explicitly below, so the measurement
    // starts where this code chooses.
    const std::string folder =
        EnterScratchFolder("/tmp/sv-bench-XXXXXX", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Sorvane><WOL><enable>0"
                                                  "</enable></WOL><GSA><enable>0</enable><timeout>5</timeout></GSA>"
                                                  "</Sorvane>\n");
    // On any failure from here on, the lab child is stopped before returning.
    if (folder.empty())
    {
        StopLabProgram(lab);
        return 2;
    }

    if (!StartBenchApp(argv))
    {
        StopLabProgram(lab);
        return 2;
    }

    SV_Frame* frame = new SV_Frame;
    SV_GSA* gsa = frame->gsaPage;
    // Unless SV_BENCH_HIDDEN is set, notebook page 1 is selected so the list is shown and painted
    // during the run.
    if (!getenv("SV_BENCH_HIDDEN"))
        frame->notebook->SetSelection(1);
    // Lets the new frame's pending events run before the clock starts.
    for (int i = 0; i < 50; ++i)
        wxTheApp->Yield(true);

    // F5 on a connected source, as the user does it.
    gsa->Connect();
    // Both are updated by the done callback below.
    long rows = 0;
    Clock::time_point lastRow;
    const auto start = Clock::now();
    const double cpuStart = CpuSeconds();
    // Started only after the wall clock and CPU baselines are taken, so it is counted in full.
    gsa->Refresh();

    // A nested loop that runs until the meter's done callback reports no master connection, no
    // open query window and no running worker.
    wxGUIEventLoop loop;
    StallMeter meter;
    meter.loop = &loop;
    meter.origin = start;
    meter.rows = [&] { return static_cast<long>(gsa->serverList->GetItemCount()); };
    // Captures by reference; it notes the time whenever the row count differs from the last one
    // seen.
    meter.done = [&] {
        const long now = gsa->serverList->GetItemCount();
        if (now != rows)
        {
            rows = now;
            lastRow = Clock::now();
        }
        return !gsa->MasterConnected() && !gsa->QueryWindowOpen() && !gsa->QueryWorkerRunning();
    };
    PaintCounter paints;
    if (getenv("SV_BENCH_PAINTS"))
        wxEvtHandler::AddFilter(&paints);
    meter.Start(10);
    loop.Run();
    meter.Stop();
    if (getenv("SV_BENCH_PAINTS"))
    {
        wxEvtHandler::RemoveFilter(&paints);
        for (const auto& [name, count] : paints.counts)
            std::fprintf(stderr, "paints %6d %s\n", count, name.c_str());
    }

    // Counts this process only; the lab runs as a separate process.
    const double cpu = CpuSeconds() - cpuStart;
    const double lastRowSeconds = std::chrono::duration<double>(lastRow - start).count();
    const double stallMs = std::chrono::duration<double, std::milli>(meter.longest).count();
    // rows is the list's row count at the end, listed the size of the page's servers container.
    std::printf("servers=%d rows=%ld listed=%zu last_row_s=%.3f cpu_s=%.3f peak_rss_kb=%ld longest_stall_ms=%.1f\n",
                servers, rows, gsa->servers.size(), lastRowSeconds, cpu, PeakKilobytes(), stallMs);
    std::fflush(stdout);

    // The lab is stopped first; the frame's Destroy is carried out in the yields that follow,
    // before wxEntryCleanup shuts the toolkit down.
    StopLabProgram(lab);
    frame->Destroy();
    for (int i = 0; i < 20; ++i)
        wxTheApp->Yield(true);
    wxEntryCleanup();
    // The folder is still the working folder; the recursive removal also takes Sorvane.xml with
    // it.
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    return 0;
}
