/*
 * Creates non-blocking, close-on-exec sockets on the loopback address and runs the event loop of a
 * lab's background thread. Each socket is registered with epoll under a 64-bit tag. Its high half
 * selects a handler registered through Handle, and its low half is passed to that handler as the
 * id. An eventfd, watched with kind 0, lets other threads interrupt the wait. Timers queued by
 * After sit in a min-heap ordered by due time, then by sequence number. Run releases the caller's
 * mutex only while it is blocked in epoll_wait, so handlers and timer callbacks always execute
 * with it held.
 */
#include "LabSocket.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace
{
// Tag kind of the eventfd. Run drains it itself instead of dispatching it, so handler kinds start
// at 1.
const uint32_t kWakeKind = 0;
}

sockaddr_in LabLoopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // INADDR_LOOPBACK, so the sockets are reachable only from this machine.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

uint16_t LabLocalPort(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    // On failure the result is 0, the same value an unbound socket reports.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

int LabListenTcp(uint16_t port, const std::string& owner)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error(owner + ": socket: " + strerror(errno));
    int one = 1;
    // SO_REUSEADDR lets the same port be bound again while old connections linger in TIME_WAIT. A
    // failure here is ignored.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = LabLoopback(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 128) != 0)
    {
        // errno is saved first because close may change it.
        int e = errno;
        close(fd);
        throw std::runtime_error(owner + ": cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                                 strerror(e));
    }
    return fd;
}

int LabBindUdp(const std::string& owner)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error(owner + ": socket: " + strerror(errno));
    sockaddr_in a = LabLoopback(0);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    {
        int e = errno;
        close(fd);
        throw std::runtime_error(owner + ": bind: " + strerror(e));
    }
    return fd;
}

int LabAccept(int listenFd)
{
    for (;;)
    {
        // The accepted socket is made non-blocking and close-on-exec in the same call.
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
        {
            if (errno == EINTR)
                continue;
            // EAGAIN means the queue is empty. Every other error also gives -1.
            return -1;
        }
        int one = 1;
        // TCP_NODELAY sends small lines at once instead of holding them back to coalesce.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return fd;
    }
}

LabPoller::LabPoller(const std::string& owner)
{
    epfd = epoll_create1(EPOLL_CLOEXEC);
    wakefd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // If only one of the two descriptors was created, it is closed before throwing.
    if (epfd < 0 || wakefd < 0)
    {
        if (wakefd >= 0)
            close(wakefd);
        if (epfd >= 0)
            close(epfd);
        throw std::runtime_error(owner + ": cannot create epoll or eventfd");
    }
    // Registered with kind 0, which Run handles itself rather than passing to a handler.
    Watch(wakefd, EPOLLIN, Tag(kWakeKind, 0));
}

LabPoller::~LabPoller()
{
    close(wakefd);
    close(epfd);
}

void LabPoller::Watch(int fd, uint32_t events, uint64_t tag)
{
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = tag;
    // Failures of epoll_ctl are ignored, here and in Rewatch and Unwatch.
    epoll_ctl(epfd, EPOLL_CTL_ADD, fd, &ev);
}

void LabPoller::Rewatch(int fd, uint32_t events, uint64_t tag)
{
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = tag;
    epoll_ctl(epfd, EPOLL_CTL_MOD, fd, &ev);
}

void LabPoller::Unwatch(int fd)
{
    epoll_ctl(epfd, EPOLL_CTL_DEL, fd, nullptr);
}

void LabPoller::Wake()
{
    uint64_t one = 1;
    // Adds 1 to the eventfd counter, which makes it readable. A failed write means the counter is
    // already non-zero, so a wake-up is already pending.
    ssize_t r = write(wakefd, &one, sizeof one);
    (void)r;
}

void LabPoller::After(int ms, std::function<void()> fn)
{
    // Negative delays are clamped to 0. seq makes timers due at the same instant run in the order
    // After queued them. Wake makes a blocked Run recompute its timeout.
    timers.push(Timer{Clock::now() + std::chrono::milliseconds(std::max(0, ms)), timerSeq++, std::move(fn)});
    Wake();
}

void LabPoller::ClearTimers()
{
    // std::priority_queue has no clear, so the timers are popped one at a time.
    while (!timers.empty())
        timers.pop();
}

void LabPoller::Handle(uint32_t kind, Handler handler)
{
    handlers[kind] = std::move(handler);
}

void LabPoller::Run(std::mutex& mutex, const std::atomic<bool>& stopping)
{
    // At most 512 events are taken per wait; any others stay pending for the next wait.
    std::vector<epoll_event> events(512);
    while (!stopping)
    {
        int timeout = -1;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!timers.empty())
            {
                auto wait =
                    std::chrono::duration_cast<std::chrono::milliseconds>(timers.top().when - Clock::now()).count();
                // duration_cast truncates, so 1 ms is added: 2.7 ms left gives 2, then a timeout
                // of 3, so the timer is due on waking. Overdue timers give a timeout of 0.
                timeout = int(std::max<long long>(0, wait + 1));
            }
        }
        int n = epoll_wait(epfd, events.data(), int(events.size()), timeout);
        // On EINTR n is -1, so no events are handled, but due timers still run.
        if (n < 0 && errno != EINTR)
            break;
        // Held from here to the end of the iteration, covering every handler and timer callback.
        std::lock_guard<std::mutex> lock(mutex);
        for (int i = 0; i < n; ++i)
        {
            uint64_t tag = events[i].data.u64;
            // The kind comes from the high 32 bits of the tag and the id from the low 32 bits.
            uint32_t kind = uint32_t(tag >> 32), id = uint32_t(tag);
            if (kind == kWakeKind)
            {
                uint64_t v;
                // Reading resets the eventfd counter to zero, so it stops reporting readable.
                ssize_t r = read(wakefd, &v, sizeof v);
                (void)r;
            }
            else
            {
                auto handler = handlers.find(kind);
                // Events of a kind without a handler are dropped.
                if (handler != handlers.end())
                    handler->second(id, events[i].events);
            }
        }
        auto now = Clock::now();
        while (!timers.empty() && timers.top().when <= now)
        {
            // The callback is copied and popped before it runs, so it can call After itself.
            auto fn = timers.top().fn;
            timers.pop();
            fn();
        }
    }
}
