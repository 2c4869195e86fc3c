// The loopback GameSpy lab. One background thread serves a TCP master server
// and one UDP socket per game server through epoll; delayed answers and the
// pauses between the writes of a chunked list go through a small timer queue
// run by the same thread.

#include "GsaLab.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <queue>
#include <random>
#include <stdexcept>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

const char kGameKey[] = "tY1S8q";
const char kStatusQuery[] = "\\status\\";
const size_t kMaxDatagram = 1400;
const int kRequestIdleMs = 300;    // a request that stops short is taken as complete after this
const int kLingerMs = 5000;        // how long a half-closed connection waits for the client

enum Kind : uint32_t { KindWake = 1, KindListen = 2, KindConn = 3, KindServer = 4 };

uint64_t Tag(Kind kind, uint32_t id) { return (uint64_t(kind) << 32) | id; }

void RaiseFileLimit()
{
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur >= rl.rlim_max)
        return;
    rlimit want = rl;
    want.rlim_cur = rl.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &want) != 0 && rl.rlim_cur < 65536)
    {
        want.rlim_cur = 65536;
        setrlimit(RLIMIT_NOFILE, &want);
    }
}

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

uint16_t LocalPort(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

std::string Pair(const std::string& key, const std::string& value)
{
    return "\\" + key + "\\" + value;
}

std::string RandomChallenge(std::mt19937& rng)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::uniform_int_distribution<int> pick(0, 51);
    std::string s;
    for (int i = 0; i < 6; ++i)
        s += letters[pick(rng)];
    return s;
}

// Cuts data into `chunks` pieces of nearly equal size; a cut that would fall
// on an entry boundary is moved by one byte so that entries (and the
// terminator) get split across writes.
std::vector<std::string> SplitPayload(const std::string& data, int chunks, bool trickle)
{
    std::vector<std::string> pieces;
    if (data.empty())
        return pieces;
    if (trickle)
    {
        for (char c : data)
            pieces.emplace_back(1, c);
        return pieces;
    }
    size_t n = data.size();
    size_t k = size_t(std::max(1, chunks));
    if (k > n)
        k = n;
    std::vector<size_t> cuts{0};
    for (size_t i = 1; i < k; ++i)
    {
        size_t cut = i * n / k;
        if (cut % 6 == 0 && cut + 1 < n)
            ++cut;
        if (cut > cuts.back() && cut < n)
            cuts.push_back(cut);
    }
    cuts.push_back(n);
    for (size_t i = 0; i + 1 < cuts.size(); ++i)
        pieces.push_back(data.substr(cuts[i], cuts[i + 1] - cuts[i]));
    return pieces;
}

} // namespace

std::string LabValidation(const std::string& challenge, const std::string& key)
{
    unsigned char S[256];
    for (int i = 0; i < 256; ++i)
        S[i] = static_cast<unsigned char>(i);
    if (!key.empty())
    {
        unsigned j = 0;
        for (unsigned i = 0; i < 256; ++i)
        {
            j = (j + S[i] + static_cast<unsigned char>(key[i % key.size()])) & 255;
            std::swap(S[i], S[j]);
        }
    }
    std::vector<unsigned char> out;
    unsigned a = 0, b = 0;
    for (char ch : challenge)
    {
        unsigned c = static_cast<unsigned char>(ch);
        a = (a + c + 1) & 255;
        unsigned char x = S[a];
        b = (b + x) & 255;
        unsigned char y = S[b];
        S[b] = x;
        S[a] = y;
        out.push_back(static_cast<unsigned char>(c ^ S[(x + y) & 255]));
    }
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string result;
    for (size_t i = 0; i + 3 <= out.size(); i += 3)
    {
        unsigned p = out[i], q = out[i + 1], r = out[i + 2];
        result += alphabet[p >> 2];
        result += alphabet[((p & 3) << 4) | (q >> 4)];
        result += alphabet[((q & 15) << 2) | (r >> 6)];
        result += alphabet[r & 63];
    }
    return result;
}

std::string LabExpectedRequest(const std::string& challenge)
{
    return "\\gamename\\ccrenegade\\enctype\\0\\validate\\" + LabValidation(challenge, kGameKey) +
           "\\final\\\\queryid\\1.1\\list\\cmp\\gamename\\ccrenegade\\where\\\\final\\";
}

std::vector<std::string> LabStatusReply(const LabServerSpec& spec, int queryId)
{
    // Units are kept whole within a datagram: the server keys, each extra
    // option, each player, the team totals.
    std::string header = Pair("hostname", spec.hostname) + Pair("gamename", "ccrenegade") +
                         Pair("gamever", "838");
    if (!spec.hostport.empty())
        header += Pair("hostport", spec.hostport);
    header += Pair("mapname", spec.mapname) + Pair("gametype", "C&C") +
              Pair("numplayers", std::to_string(spec.numplayers)) +
              Pair("maxplayers", std::to_string(spec.maxplayers)) +
              Pair("gamemode", "openplaying") + Pair("password", spec.password ? "1" : "0");
    for (const auto& kv : spec.extra)
        header += Pair(kv.first, kv.second);

    std::vector<std::string> players;
    long gdi = 0, nod = 0;
    for (size_t i = 0; i < spec.players.size(); ++i)
    {
        const LabPlayer& p = spec.players[i];
        std::string n = std::to_string(i);
        players.push_back(Pair("player_" + n, p.name) + Pair("team_" + n, p.team) +
                          Pair("score_" + n, std::to_string(p.score)) +
                          Pair("ping_" + n, std::to_string(p.ping)) +
                          Pair("kills_" + n, std::to_string(p.kills)) +
                          Pair("deaths_" + n, std::to_string(p.deaths)) +
                          Pair("time_" + n, p.time));
        (p.team == "Nod" ? nod : gdi) += p.score;
    }
    std::string teams;
    if (spec.teamTotals && !spec.players.empty())
        teams = Pair("team_t0", "GDI") + Pair("score_t0", std::to_string(gdi)) +
                Pair("team_t1", "Nod") + Pair("score_t1", std::to_string(nod));

    // Spread the players over the requested number of datagrams: the server
    // keys lead the first, the team totals close the last.
    size_t groups = size_t(std::max(1, spec.datagrams));
    groups = std::min(groups, std::max<size_t>(1, players.size()));
    std::vector<std::vector<std::string>> units(groups);
    units[0].push_back(header);
    for (size_t g = 0; g < groups; ++g)
        for (size_t i = g * players.size() / groups; i < (g + 1) * players.size() / groups; ++i)
            units[g].push_back(players[i]);
    if (!teams.empty())
        units.back().push_back(teams);

    // Keep every datagram within kMaxDatagram, leaving room for the ending.
    const size_t room = kMaxDatagram - 48;
    std::vector<std::string> bodies;
    for (const auto& group : units)
    {
        std::string body;
        for (const auto& unit : group)
        {
            if (!body.empty() && body.size() + unit.size() > room)
            {
                bodies.push_back(body);
                body.clear();
            }
            body += unit;
        }
        bodies.push_back(body);
    }

    std::vector<std::string> datagrams;
    std::string id = std::to_string(queryId) + ".";
    for (size_t k = 0; k < bodies.size(); ++k)
    {
        bool last = k + 1 == bodies.size();
        std::string d = bodies[k];
        if (last)
            d += "\\final\\\\queryid\\" + id + std::to_string(k + 1);
        else if (int(k + 1) != spec.datagramWithoutQueryid)
            d += "\\queryid\\" + id + std::to_string(k + 1);
        datagrams.push_back(d);
    }
    return datagrams;
}

struct GsaLab::Impl
{
    struct Server
    {
        int fd = -1;
        uint16_t port = 0;
        LabServerSpec spec;
        int queries = 0;
    };

    enum class Phase { Silent, AwaitRequest, Sending, Lingering };

    struct Conn
    {
        int fd = -1;
        uint32_t id = 0;
        LabMasterOptions opts;
        std::string challenge;
        std::string in;
        Phase phase = Phase::AwaitRequest;
        std::deque<std::string> pieces;   // still to be written, one per write
        std::string out;                  // written but not yet accepted by the kernel
        bool wantOut = false;
        bool peerClosed = false;          // the client has gone while the list was being sent
        Clock::time_point lastData;
    };

    struct Timer
    {
        Clock::time_point when;
        uint64_t seq;
        std::function<void()> fn;
        bool operator>(const Timer& o) const
        {
            return when != o.when ? when > o.when : seq > o.seq;
        }
    };

    mutable std::mutex mutex;
    int epfd = -1;
    int wakefd = -1;
    int listenfd = -1;
    uint16_t masterPort = 0;
    LabMasterOptions masterOptions;
    std::vector<std::unique_ptr<Server>> servers;
    std::map<uint16_t, size_t> serverByPort;
    std::map<uint32_t, std::unique_ptr<Conn>> conns;
    uint32_t nextConnId = 1;
    std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>> timers;
    uint64_t timerSeq = 0;
    std::mt19937 rng{std::random_device{}()};

    int totalQueries = 0;
    int masterConnections = 0;
    int queryCounter = 0;
    std::string lastRequest;
    std::string lastChallenge;
    bool lastValidationOk = false;

    std::thread thread;
    std::atomic<bool> stopping{false};
    bool stopped = false;

    Impl()
    {
        RaiseFileLimit();
        epfd = epoll_create1(EPOLL_CLOEXEC);
        wakefd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (epfd < 0 || wakefd < 0)
            throw std::runtime_error("GsaLab: cannot create epoll or eventfd");
        Watch(wakefd, EPOLLIN, Tag(KindWake, 0));
    }

    ~Impl()
    {
        if (wakefd >= 0)
            close(wakefd);
        if (epfd >= 0)
            close(epfd);
    }

    void Watch(int fd, uint32_t events, uint64_t tag)
    {
        epoll_event ev{};
        ev.events = events;
        ev.data.u64 = tag;
        epoll_ctl(epfd, EPOLL_CTL_ADD, fd, &ev);
    }

    void Rewatch(int fd, uint32_t events, uint64_t tag)
    {
        epoll_event ev{};
        ev.events = events;
        ev.data.u64 = tag;
        epoll_ctl(epfd, EPOLL_CTL_MOD, fd, &ev);
    }

    void Wake()
    {
        uint64_t one = 1;
        ssize_t r = write(wakefd, &one, sizeof one);
        (void)r;
    }

    // Called with the mutex held.
    void After(int ms, std::function<void()> fn)
    {
        timers.push(Timer{Clock::now() + std::chrono::milliseconds(ms), timerSeq++, std::move(fn)});
        Wake();
    }

    // ---- game servers -------------------------------------------------------

    void OnServerReadable(size_t index)
    {
        Server& s = *servers[index];
        char buf[65536];
        for (;;)
        {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = recvfrom(s.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0)
            {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (size_t(n) != sizeof kStatusQuery - 1 || memcmp(buf, kStatusQuery, size_t(n)) != 0)
                continue;
            ++s.queries;
            ++totalQueries;
            if (!s.spec.answers)
                continue;
            std::vector<std::string> datagrams;
            if (!s.spec.rawReply.empty())
                datagrams.push_back(s.spec.rawReply.substr(0, 65507));
            else
            {
                datagrams = LabStatusReply(s.spec, ++queryCounter);
                if (s.spec.reverseOrder)
                    std::reverse(datagrams.begin(), datagrams.end());
            }
            if (s.spec.delayMs > 0)
                After(s.spec.delayMs, [this, index, from, datagrams] { SendReply(index, from, datagrams); });
            else
                SendReply(index, from, datagrams);
        }
    }

    void SendReply(size_t index, const sockaddr_in& to, const std::vector<std::string>& datagrams)
    {
        int fd = servers[index]->fd;
        if (fd < 0)
            return;
        for (const auto& d : datagrams)
            sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    // ---- master server ------------------------------------------------------

    void OnAccept()
    {
        for (;;)
        {
            int fd = accept4(listenfd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto conn = std::make_unique<Conn>();
            conn->fd = fd;
            conn->id = nextConnId++;
            conn->opts = masterOptions;
            conn->lastData = Clock::now();
            ++masterConnections;
            Conn& c = *conn;
            conns[c.id] = std::move(conn);
            Watch(fd, EPOLLIN | EPOLLRDHUP, Tag(KindConn, c.id));
            if (!c.opts.sendChallenge)
            {
                c.phase = Phase::Silent;
                continue;
            }
            c.challenge = c.opts.challenge.empty() ? RandomChallenge(rng) : c.opts.challenge;
            lastChallenge = c.challenge;
            c.phase = Phase::AwaitRequest;
            c.out = "\\basic\\\\secure\\" + c.challenge;
            Flush(c);
        }
    }

    void CloseConn(uint32_t id)
    {
        auto it = conns.find(id);
        if (it == conns.end())
            return;
        epoll_ctl(epfd, EPOLL_CTL_DEL, it->second->fd, nullptr);
        close(it->second->fd);
        conns.erase(it);
    }

    // Writes what is pending; returns false when the connection was closed.
    bool Flush(Conn& c)
    {
        while (!c.out.empty())
        {
            ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
            if (n < 0)
            {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    break;
                CloseConn(c.id);
                return false;
            }
            c.out.erase(0, size_t(n));
        }
        bool want = !c.out.empty();
        if (want != c.wantOut)
        {
            c.wantOut = want;
            UpdateWatch(c);
        }
        if (!want && c.phase == Phase::Sending && c.pieces.empty())
            return FinishList(c);
        return true;
    }

    void UpdateWatch(Conn& c)
    {
        uint32_t events = (c.peerClosed ? 0u : uint32_t(EPOLLIN | EPOLLRDHUP)) |
                          (c.wantOut ? uint32_t(EPOLLOUT) : 0u);
        Rewatch(c.fd, events, Tag(KindConn, c.id));
    }

    // The list has been written. Returns false when the connection was closed.
    bool FinishList(Conn& c)
    {
        c.phase = Phase::Lingering;
        if (c.peerClosed)
        {
            CloseConn(c.id);
            return false;
        }
        bool endless = c.opts.garbage.empty() && c.opts.terminator.empty();
        if (endless || !c.opts.closeAfterList)
            return true;    // kept open until the client goes
        // Half-close and let the client close first, so that nothing it has
        // not read yet is lost to a reset.
        shutdown(c.fd, SHUT_WR);
        uint32_t id = c.id;
        After(kLingerMs, [this, id] { CloseConn(id); });
        return true;
    }

    void OnConnEvent(uint32_t id, uint32_t events)
    {
        auto it = conns.find(id);
        if (it == conns.end())
            return;
        Conn& c = *it->second;
        if (events & EPOLLOUT)
        {
            if (!Flush(c))
                return;
        }
        if (!(events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)))
            return;
        bool eof = false;
        char buf[8192];
        for (;;)
        {
            ssize_t n = recv(c.fd, buf, sizeof buf, 0);
            if (n > 0)
            {
                if (c.phase == Phase::AwaitRequest)
                    c.in.append(buf, size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                eof = true;
            break;
        }
        if (c.phase == Phase::AwaitRequest && !c.in.empty())
        {
            c.lastData = Clock::now();
            const std::string expected = LabExpectedRequest(c.challenge);
            static const std::string ending = "\\where\\\\final\\";
            bool complete = c.in.size() >= expected.size() ||
                            (c.in.size() >= ending.size() &&
                             c.in.compare(c.in.size() - ending.size(), ending.size(), ending) == 0);
            if (complete || eof)
            {
                if (!OnRequest(c))
                    return;
            }
            else
            {
                After(kRequestIdleMs + 5, [this, id] { OnRequestIdle(id); });
            }
        }
        if (!eof)
            return;
        if (c.phase == Phase::Sending)
        {
            // Finish writing the list; the connection closes after it.
            c.peerClosed = true;
            UpdateWatch(c);
            return;
        }
        CloseConn(id);
    }

    void OnRequestIdle(uint32_t id)
    {
        auto it = conns.find(id);
        if (it == conns.end())
            return;
        Conn& c = *it->second;
        if (c.phase != Phase::AwaitRequest || c.in.empty())
            return;
        if (Clock::now() - c.lastData >= std::chrono::milliseconds(kRequestIdleMs))
            OnRequest(c);
    }

    // The request is complete: check it and start sending the list. Returns
    // false when the connection was closed.
    bool OnRequest(Conn& c)
    {
        lastRequest = c.in;
        lastValidationOk = c.in == LabExpectedRequest(c.challenge);
        if (c.opts.checkValidation && !lastValidationOk)
        {
            CloseConn(c.id);
            return false;
        }
        std::string payload;
        if (!c.opts.garbage.empty())
            payload = c.opts.garbage;
        else
        {
            for (const auto& s : servers)
            {
                unsigned char e[6] = {127, 0, 0, 1, static_cast<unsigned char>(s->port >> 8),
                                      static_cast<unsigned char>(s->port & 255)};
                payload.append(reinterpret_cast<const char*>(e), 6);
            }
            for (const auto& x : c.opts.extraEntries)
            {
                in_addr addr{};
                inet_pton(AF_INET, x.first.c_str(), &addr);
                const unsigned char* a = reinterpret_cast<const unsigned char*>(&addr.s_addr);
                unsigned char e[6] = {a[0], a[1], a[2], a[3], static_cast<unsigned char>(x.second >> 8),
                                      static_cast<unsigned char>(x.second & 255)};
                payload.append(reinterpret_cast<const char*>(e), 6);
            }
            payload += c.opts.terminator;
        }
        c.phase = Phase::Sending;
        for (auto& p : SplitPayload(payload, c.opts.chunks, c.opts.trickle))
            c.pieces.push_back(std::move(p));
        return SendNextPiece(c);
    }

    bool SendNextPiece(Conn& c)
    {
        if (!c.pieces.empty())
        {
            c.out += c.pieces.front();
            c.pieces.pop_front();
            if (!c.pieces.empty())
            {
                uint32_t id = c.id;
                After(std::max(0, c.opts.pauseMs), [this, id] {
                    auto it = conns.find(id);
                    if (it != conns.end())
                        SendNextPiece(*it->second);
                });
            }
        }
        return Flush(c);
    }

    // ---- the thread ---------------------------------------------------------

    void Run()
    {
        std::vector<epoll_event> events(512);
        while (!stopping)
        {
            int timeout = -1;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (!timers.empty())
                {
                    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                        timers.top().when - Clock::now()).count();
                    timeout = int(std::max<long long>(0, wait + 1));
                }
            }
            int n = epoll_wait(epfd, events.data(), int(events.size()), timeout);
            if (n < 0 && errno != EINTR)
                break;
            std::lock_guard<std::mutex> lock(mutex);
            for (int i = 0; i < n; ++i)
            {
                uint64_t tag = events[i].data.u64;
                uint32_t kind = uint32_t(tag >> 32), id = uint32_t(tag);
                switch (kind)
                {
                case KindWake:
                {
                    uint64_t v;
                    ssize_t r = read(wakefd, &v, sizeof v);
                    (void)r;
                    break;
                }
                case KindListen:
                    if (listenfd >= 0)
                        OnAccept();
                    break;
                case KindConn:
                    OnConnEvent(id, events[i].events);
                    break;
                case KindServer:
                    if (id < servers.size() && servers[id]->fd >= 0)
                        OnServerReadable(id);
                    break;
                }
            }
            auto now = Clock::now();
            while (!timers.empty() && timers.top().when <= now)
            {
                auto fn = timers.top().fn;
                timers.pop();
                fn();
            }
        }
    }

    void CloseAll()
    {
        for (auto& s : servers)
        {
            if (s->fd >= 0)
            {
                epoll_ctl(epfd, EPOLL_CTL_DEL, s->fd, nullptr);
                close(s->fd);
                s->fd = -1;
            }
        }
        while (!conns.empty())
            CloseConn(conns.begin()->first);
        if (listenfd >= 0)
        {
            epoll_ctl(epfd, EPOLL_CTL_DEL, listenfd, nullptr);
            close(listenfd);
            listenfd = -1;
        }
        while (!timers.empty())
            timers.pop();
    }
};

GsaLab::GsaLab() : impl(std::make_unique<Impl>()) {}

GsaLab::~GsaLab()
{
    Stop();
}

uint16_t GsaLab::AddServer(const LabServerSpec& spec)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error(std::string("GsaLab: socket: ") + strerror(errno));
    sockaddr_in a = Loopback(0);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    {
        int e = errno;
        close(fd);
        throw std::runtime_error(std::string("GsaLab: bind: ") + strerror(e));
    }
    auto s = std::make_unique<Impl::Server>();
    s->fd = fd;
    s->port = LocalPort(fd);
    s->spec = spec;
    uint16_t port = s->port;
    size_t index = impl->servers.size();
    impl->servers.push_back(std::move(s));
    impl->serverByPort[port] = index;
    impl->Watch(fd, EPOLLIN, Tag(KindServer, uint32_t(index)));
    return port;
}

uint16_t GsaLab::StartMaster(const LabMasterOptions& options, uint16_t port)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->masterOptions = options;
    if (impl->listenfd >= 0)
    {
        epoll_ctl(impl->epfd, EPOLL_CTL_DEL, impl->listenfd, nullptr);
        close(impl->listenfd);
        impl->listenfd = -1;
        impl->masterPort = 0;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error(std::string("GsaLab: socket: ") + strerror(errno));
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = Loopback(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 128) != 0)
    {
        int e = errno;
        close(fd);
        throw std::runtime_error(std::string("GsaLab: master on port ") + std::to_string(port) + ": " +
                                 strerror(e));
    }
    impl->listenfd = fd;
    impl->masterPort = LocalPort(fd);
    impl->Watch(fd, EPOLLIN, Tag(KindListen, 0));
    return impl->masterPort;
}

void GsaLab::SetMasterOptions(const LabMasterOptions& options)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->masterOptions = options;
}

void GsaLab::SetServer(uint16_t port, const LabServerSpec& spec)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    auto it = impl->serverByPort.find(port);
    if (it != impl->serverByPort.end())
        impl->servers[it->second]->spec = spec;
}

void GsaLab::Start()
{
    RaiseFileLimit();
    std::lock_guard<std::mutex> lock(impl->mutex);
    if (impl->thread.joinable() || impl->stopped)
        return;
    impl->stopping = false;
    impl->thread = std::thread([this] { impl->Run(); });
}

void GsaLab::Stop()
{
    if (!impl)
        return;
    impl->stopping = true;
    impl->Wake();
    if (impl->thread.joinable())
        impl->thread.join();
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->CloseAll();
    impl->stopped = true;
}

uint16_t GsaLab::MasterPort() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->masterPort;
}

std::string GsaLab::MasterEndpoint() const
{
    return "127.0.0.1:" + std::to_string(MasterPort());
}

int GsaLab::StatusQueries(uint16_t serverPort) const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    auto it = impl->serverByPort.find(serverPort);
    return it == impl->serverByPort.end() ? 0 : impl->servers[it->second]->queries;
}

int GsaLab::TotalStatusQueries() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->totalQueries;
}

int GsaLab::MasterConnections() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->masterConnections;
}

std::string GsaLab::LastRequest() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->lastRequest;
}

bool GsaLab::LastValidationOk() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->lastValidationOk;
}

std::string GsaLab::LastChallenge() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->lastChallenge;
}

std::vector<uint16_t> GsaLab::ServerPorts() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    std::vector<uint16_t> ports;
    for (const auto& s : impl->servers)
        ports.push_back(s->port);
    return ports;
}
