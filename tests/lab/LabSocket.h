#pragma once

// What the loopback labs share: sockets on 127.0.0.1 and the loop of their
// background thread (epoll, a wake-up and a small timer queue). POSIX and the
// standard library only, like the labs themselves.

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <queue>
#include <string>
#include <vector>

// The address 127.0.0.1:port.
sockaddr_in LabLoopback(uint16_t port);
// The local port a socket is bound to, or 0.
uint16_t LabLocalPort(int fd);

// A non-blocking TCP socket listening on 127.0.0.1:port (0: a free port).
// Throws std::runtime_error, its text starting with owner, when it cannot.
int LabListenTcp(uint16_t port, const std::string& owner);
// A non-blocking UDP socket bound to a free port of 127.0.0.1. Throws
// std::runtime_error, its text starting with owner, when it cannot.
int LabBindUdp(const std::string& owner);
// The next connection waiting on a listening socket, non-blocking and with
// Nagle's algorithm off; -1 when none waits.
int LabAccept(int listenFd);

// The background thread's loop. Every socket is watched with a tag that
// names what it is; timers run on the thread. Calls other than Run are made
// with the lab's mutex held (or before the thread starts).
class LabPoller
{
public:
    using Clock = std::chrono::steady_clock;

    // Throws std::runtime_error, its text starting with owner, when epoll or
    // the wake-up cannot be created.
    explicit LabPoller(const std::string& owner);
    ~LabPoller();
    LabPoller(const LabPoller&) = delete;
    LabPoller& operator=(const LabPoller&) = delete;

    // A tag: what a socket is (kind, 1 and up) and which one (id).
    static uint64_t Tag(uint32_t kind, uint32_t id) { return (uint64_t(kind) << 32) | id; }

    void Watch(int fd, uint32_t events, uint64_t tag);
    void Rewatch(int fd, uint32_t events, uint64_t tag);
    void Unwatch(int fd);
    // Makes Run look at its timers and its stop flag again.
    void Wake();
    // Runs fn on the thread after ms milliseconds (0 for a negative ms).
    void After(int ms, std::function<void()> fn);
    void ClearTimers();

    // What Run does with an event of a socket of this kind: handler(id, events).
    using Handler = std::function<void(uint32_t id, uint32_t events)>;
    void Handle(uint32_t kind, Handler handler);

    // Until stopping is set (and Wake called): waits for sockets and timers,
    // then, with mutex held, hands every socket event to the handler of its
    // kind and runs the timers that are due.
    void Run(std::mutex& mutex, const std::atomic<bool>& stopping);

private:
    struct Timer
    {
        Clock::time_point when;
        uint64_t seq;
        std::function<void()> fn;
        bool operator>(const Timer& o) const { return when != o.when ? when > o.when : seq > o.seq; }
    };

    int epfd = -1;
    int wakefd = -1;
    std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>> timers;
    uint64_t timerSeq = 0;
    std::map<uint32_t, Handler> handlers;
};
