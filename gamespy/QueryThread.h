#pragma once

#include "gamespy/GsaServer.h"

#include <wx/event.h>
#include <wx/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// One server the worker sends "\status\" to.
struct SV_GsaQueryTarget
{
    SV_GsaServer* record;
    uint32_t address; // network order; 0 when the address is not dotted IPv4
    uint16_t port;
};

// What the GUI thread and the worker share. The targets and the socket stay
// valid until the worker has finished: the panel stops it and waits before it
// closes the socket or frees the records.
struct SV_GsaQueryJob
{
    std::vector<SV_GsaQueryTarget> targets;
    wxSOCKET_T socket;
    std::atomic<bool> stopRequested{false};

    // Asks the worker to stop and waits until it has.
    void StopAndWait();
    void MarkFinished();

private:
    std::mutex mutex;
    std::condition_variable finishedSignal;
    bool finished = false;
};

// Sends "\status\" to every server of the master list, one every millisecond,
// then posts the end event (a menu command with the panel's id and the integer
// value GSA_QUERY_THREAD_DONE) to its owner. It runs as a detached thread of
// the standard library; the job tells the panel when it is finished, so the
// panel can wait for it before it closes the socket or frees the records.
class SV_GsaServerQueryThread
{
public:
    SV_GsaServerQueryThread(wxEvtHandler* owner, std::shared_ptr<SV_GsaQueryJob> job);
    // Starts the thread; false when it could not be started. The thread owns
    // and deletes this object.
    bool Run();

private:
    void Entry();

    wxEvtHandler* owner;
    std::shared_ptr<SV_GsaQueryJob> job;
};
