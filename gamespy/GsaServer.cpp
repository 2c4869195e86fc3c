#include "gamespy/GsaServer.h"

#include <chrono>
#include <limits>

namespace
{
// Milliseconds of a monotonic clock: the send timer must not jump when the
// wall clock is set.
long long MonotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

SV_GsaServer::SV_GsaServer()
{
    RestartSendTimer();
}

void SV_GsaServer::RestartSendTimer()
{
    sendStartMs.store(MonotonicMs(), std::memory_order_release);
}

wxUint32 SV_GsaServer::SendTimerMs() const
{
    const long long elapsed = MonotonicMs() - sendStartMs.load(std::memory_order_acquire);
    if (elapsed <= 0)
        return 0;
    if (elapsed > static_cast<long long>(std::numeric_limits<wxUint32>::max()))
        return std::numeric_limits<wxUint32>::max();
    return static_cast<wxUint32>(elapsed);
}
