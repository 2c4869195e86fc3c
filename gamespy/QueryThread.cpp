/*
 * Sends the status queries on a worker thread. Run starts a detached thread that runs Entry and
 * then deletes the object. Entry ends by posting the done event and then marking the job finished,
 * which is what StopAndWait waits for.
 */
#include "gamespy/QueryThread.h"

#include "gamespy/GSA.h"
#include "platform/Udp.h"

#include <wx/event.h>
#include <wx/utils.h>

#include <system_error>
#include <thread>

void SV_GsaQueryJob::StopAndWait()
{
    // The flag is set before the lock is taken, so the worker stops at its next target while this
    // call waits for MarkFinished.
    stopRequested = true;
    std::unique_lock<std::mutex> lock(mutex);
    finishedSignal.wait(lock, [this] { return finished; });
}

void SV_GsaQueryJob::MarkFinished()
{
    std::lock_guard<std::mutex> lock(mutex);
    finished = true;
    finishedSignal.notify_all();
}

SV_GsaServerQueryThread::SV_GsaServerQueryThread(wxEvtHandler* owner, std::shared_ptr<SV_GsaQueryJob> job)
    : owner(owner), job(std::move(job))
{
}

bool SV_GsaServerQueryThread::Run()
{
    try
    {
        std::thread([this] {
            Entry();
            delete this;
        }).detach();
        return true;
    }
    catch (const std::system_error&)
    {
        return false;
    }
}

void SV_GsaServerQueryThread::Entry()
{
    static const char query[] = "\\status\\";
    for (const SV_GsaQueryTarget& target : job->targets)
    {
        if (job->stopRequested)
            break;
        SV_GsaServer* record = target.record;
        if (target.port == 0 || record->queried)
            continue;
        // A target with address 0 gets no datagram. It is still timed and marked queried, so the
        // check above skips it next time.
        if (target.address != 0)
            SendDatagram(job->socket, target.address, target.port, query, sizeof(query) - 1);
        record->RestartSendTimer();
        record->queried = true;
        wxMilliSleep(1);
    }

    wxCommandEvent* done = new wxCommandEvent(wxEVT_COMMAND_MENU_SELECTED, ID_GSA_PANEL);
    done->SetInt(GSA_QUERY_THREAD_DONE);
    wxQueueEvent(owner, done);
    job->MarkFinished();
}
