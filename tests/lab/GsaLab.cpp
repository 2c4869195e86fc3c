// The loopback GameSpy lab. One background thread serves a TCP master server
// and one UDP socket per game server through epoll; delayed answers and the
// pauses between the writes of a chunked list go through a small timer queue
// run by the same thread.

#include "GsaLab.h"
#include "LabSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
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

// Key that LabExpectedRequest passes to LabValidation; the master only accepts a validation
// computed with it.
const char kGameKey[] = "tY1S8q";
// The exact eight-byte datagram a game server answers; OnServerReadable ignores any other payload,
// including this text followed by more bytes.
const char kStatusQuery[] = "\\status\\";
// Upper bound on each status datagram LabStatusReply builds; a single unit longer than this still
// goes out alone in one datagram.
const size_t kMaxDatagram = 1400;
const int kRequestIdleMs = 300;    // a request that stops short is taken as complete after this
const int kLingerMs = 5000;        // how long a half-closed connection waits for the client

// What a watched socket is.
enum Kind : uint32_t { KindListen = 2, KindConn = 3, KindServer = 4 };

// Packs a socket kind and an id (a server index or a connection id) into the tag the poller hands
// back to the matching handler.
uint64_t Tag(Kind kind, uint32_t id) { return LabPoller::Tag(kind, id); }

// Raises the soft open-file limit to the hard limit, because the lab opens one UDP socket per game
// server (up to 20000 from gsa-lab). If that fails and the soft limit is below 65536, it tries
// 65536 instead. When the soft limit already equals the hard one, nothing changes.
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

std::string Pair(const std::string& key, const std::string& value)
{
    // For example, Pair("mapname", "C&C_Field.mix") gives \mapname\C&C_Field.mix.
    return "\\" + key + "\\" + value;
}

std::string RandomChallenge(std::mt19937& rng)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // Indexes 0 to 51 cover the 52 letters, so a challenge is always six ASCII letters.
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
    // An empty payload gives no pieces, so SendNextPiece writes nothing and the list counts as
    // finished at once.
    if (data.empty())
        return pieces;
    if (trickle)
    {
        for (char c : data)
            pieces.emplace_back(1, c);
        return pieces;
    }
    size_t n = data.size();
    // A chunk count below 1 counts as 1, and there are never more pieces than bytes. Example: n =
    // 19 (two 6-byte entries and the 7-byte terminator), chunks = 3. The cuts start at 6 and 12,
    // both multiples of 6, so they move to 7 and 13. The pieces are 7, 6 and 6 bytes long.
    size_t k = size_t(std::max(1, chunks));
    if (k > n)
        k = n;
    std::vector<size_t> cuts{0};
    for (size_t i = 1; i < k; ++i)
    {
        size_t cut = i * n / k;
        if (cut % 6 == 0 && cut + 1 < n)
            ++cut;
        // Skips a cut that, after the shift, does not move forward or reaches the end. This keeps
        // every piece non-empty.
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
    // Builds a 256-byte permutation from the key, then mixes each challenge byte with it. The
    // update of a also adds the challenge byte itself.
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
    // Encodes only whole 3-byte groups with a base64 alphabet and no padding. A 6-character
    // challenge gives 8 characters, and any 1 or 2 bytes left over are dropped.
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
    // Exact text OnRequest compares the client's whole request against. Its length also tells
    // OnConnEvent when a request is long enough to be complete.
    return "\\gamename\\ccrenegade\\enctype\\0\\validate\\" + LabValidation(challenge, kGameKey) +
           "\\final\\\\queryid\\1.1\\list\\cmp\\gamename\\ccrenegade\\where\\\\final\\";
}

std::vector<std::string> LabStatusReply(const LabServerSpec& spec, int queryId)
{
    // Units are kept whole within a datagram: the server keys, each extra
    // option, each player, the team totals.
    std::string header = Pair("hostname", spec.hostname) + Pair("gamename", "ccrenegade") +
                         Pair("gamever", "838");
    // An empty hostport leaves the key out; "0" is still sent as a value.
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
    // Each player is one unit with all seven keys suffixed by its index. Any team other than "Nod"
    // adds its score to the GDI total.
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
    // Never more groups than players, and one group when there are none. Example: datagrams = 3
    // with 2 players gives 2 groups. With 7 players and 3 groups, the players go out as indexes
    // [0,2), [2,4) and [4,7).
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
            // A unit that would push the body past room starts a new body. Because of this, one
            // group can become several datagrams, and the k in queryid counts bodies, not groups.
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
    // For example, queryId 5 with two bodies gives "\queryid\5.1" on the first and
    // "\final\\queryid\5.2" on the second. The last body is tested first, so
    // datagramWithoutQueryid never strips the last one.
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
        // Set to -1 by CloseAll. The poller handler and delayed SendReply calls check it before
        // using the socket.
        int fd = -1;
        uint16_t port = 0;
        LabServerSpec spec;
        // Counts every "\status\" datagram received, including those the spec leaves unanswered.
        int queries = 0;
    };

    // Silent: no challenge was sent and input is ignored. AwaitRequest: input collects in `in`.
    // Sending: pieces are being written. Lingering: the list is done and the connection waits to
    // close.
    enum class Phase { Silent, AwaitRequest, Sending, Lingering };

    struct Conn
    {
        int fd = -1;
        uint32_t id = 0;
        LabMasterOptions opts;
        std::string challenge;
        // Request bytes received while in AwaitRequest; OnRequest copies it into lastRequest.
        std::string in;
        Phase phase = Phase::AwaitRequest;
        std::deque<std::string> pieces;   // still to be written, one per write
        std::string out;                  // written but not yet accepted by the kernel
        bool wantOut = false;
        bool peerClosed = false;          // the client has gone while the list was being sent
        // Time of the last request bytes, which OnRequestIdle measures the idle pause from.
        Clock::time_point lastData;
    };

    // Taken by every public method of GsaLab, and handed to poller.Run for the lab's thread.
    mutable std::mutex mutex;
    LabPoller poller{"GsaLab"};
    int listenfd = -1;
    uint16_t masterPort = 0;
    LabMasterOptions masterOptions;
    std::vector<std::unique_ptr<Server>> servers;
    // Port to index into servers. Servers are never removed, so indexes stay valid until the lab
    // is destroyed.
    std::map<uint16_t, size_t> serverByPort;
    std::map<uint32_t, std::unique_ptr<Conn>> conns;
    // Ids are never reused. Timers capture an id, not a Conn pointer, and look it up again, so a
    // timer whose connection has closed finds nothing and does nothing.
    uint32_t nextConnId = 1;
    std::mt19937 rng{std::random_device{}()};

    int totalQueries = 0;
    int masterConnections = 0;
    // Shared by all servers, so every generated reply gets its own query id.
    int queryCounter = 0;
    std::string lastRequest;
    std::string lastChallenge;
    bool lastValidationOk = false;

    std::thread thread;
    std::atomic<bool> stopping{false};
    // Set by Stop; Start then refuses to run again, because the sockets are closed.
    bool stopped = false;

    Impl()
    {
        RaiseFileLimit();
        // The checks drop events for a server or listener whose socket CloseAll or StartMaster has
        // already closed.
        poller.Handle(KindServer, [this](uint32_t index, uint32_t) {
            if (index < servers.size() && servers[index]->fd >= 0)
                OnServerReadable(index);
        });
        poller.Handle(KindListen, [this](uint32_t, uint32_t) {
            if (listenfd >= 0)
                OnAccept();
        });
        poller.Handle(KindConn, [this](uint32_t id, uint32_t events) { OnConnEvent(id, events); });
    }

    // Called with the mutex held.
    void After(int ms, std::function<void()> fn) { poller.After(ms, std::move(fn)); }

    // ---- game servers -------------------------------------------------------

    void OnServerReadable(size_t index)
    {
        Server& s = *servers[index];
        char buf[65536];
        // Drains the socket until recvfrom fails. Only EINTR retries; any other error ends this
        // round.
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
        // A delayed reply can run after CloseAll; the fd check then sends nothing. Failures of
        // sendto are ignored.
        int fd = servers[index]->fd;
        if (fd < 0)
            return;
        for (const auto& d : datagrams)
            sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    // ---- master server ------------------------------------------------------

    void OnAccept()
    {
        // Accepts until LabAccept reports no more connections.
        for (;;)
        {
            int fd = LabAccept(listenfd);
            if (fd < 0)
                return;
            auto conn = std::make_unique<Conn>();
            conn->fd = fd;
            conn->id = nextConnId++;
            // Options are copied at accept time, so SetMasterOptions and StartMaster only affect
            // later connections.
            conn->opts = masterOptions;
            conn->lastData = Clock::now();
            ++masterConnections;
            Conn& c = *conn;
            // The Conn is in conns and watched before the challenge is flushed, because Flush may
            // need to rewatch it or close it by id. The result of Flush is not needed here, since
            // c is not touched again.
            conns[c.id] = std::move(conn);
            poller.Watch(fd, EPOLLIN | EPOLLRDHUP, Tag(KindConn, c.id));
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
        // Unwatched before the close, and erase frees the Conn. A caller holding a reference to it
        // must not use it afterwards, which is why Flush and its callers return false.
        poller.Unwatch(it->second->fd);
        close(it->second->fd);
        conns.erase(it);
    }

    // Writes what is pending; returns false when the connection was closed.
    bool Flush(Conn& c)
    {
        while (!c.out.empty())
        {
            // MSG_NOSIGNAL keeps a write to a closed peer from raising SIGPIPE; that case lands in
            // the error branch and closes the connection.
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
        // The poller is only rewatched when the need for EPOLLOUT changes.
        if (want != c.wantOut)
        {
            c.wantOut = want;
            UpdateWatch(c);
        }
        // The list is finished only when out is empty and no piece is left. While the pause timer
        // still holds pieces, the connection stays in Sending.
        if (!want && c.phase == Phase::Sending && c.pieces.empty())
            return FinishList(c);
        return true;
    }

    void UpdateWatch(Conn& c)
    {
        // Once the peer has closed, input and hang-up are no longer watched. Only EPOLLOUT
        // remains, to write what is left of the list.
        uint32_t events = (c.peerClosed ? 0u : uint32_t(EPOLLIN | EPOLLRDHUP)) |
                          (c.wantOut ? uint32_t(EPOLLOUT) : 0u);
        poller.Rewatch(c.fd, events, Tag(KindConn, c.id));
    }

    // The list has been written. Returns false when the connection was closed.
    bool FinishList(Conn& c)
    {
        c.phase = Phase::Lingering;
        // The client left during the send, so there is no one to linger for.
        if (c.peerClosed)
        {
            CloseConn(c.id);
            return false;
        }
        // With neither garbage nor a terminator, the client has no end marker and must close by
        // itself. closeAfterList is then ignored.
        bool endless = c.opts.garbage.empty() && c.opts.terminator.empty();
        if (endless || !c.opts.closeAfterList)
            return true;    // kept open until the client goes
        // Half-close and let the client close first, so that nothing it has
        // not read yet is lost to a reset.
        shutdown(c.fd, SHUT_WR);
        uint32_t id = c.id;
        // If the client closes first, OnConnEvent closes the connection on EOF, and this timer
        // later finds the id gone.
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
            // Flush may close the connection and free c, so a false result ends the handling.
            if (!Flush(c))
                return;
        }
        if (!(events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)))
            return;
        bool eof = false;
        char buf[8192];
        // Reads until no data is left. Bytes that arrive outside AwaitRequest are read and
        // discarded. A zero read or a hard error marks EOF.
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
            // Complete when the input is at least as long as the expected request, or ends with
            // the request's closing \where\\final\. A wrong request of the right length therefore
            // counts as complete too.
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
                // Every read that leaves the request incomplete schedules one check, and only the
                // check after the last data acts. Example: data at 0 and 100 ms gives checks at
                // 305 and 405 ms. At 305 only 205 ms have passed, so nothing happens; at 405, 305
                // ms have passed and the request is taken.
                After(kRequestIdleMs + 5, [this, id] { OnRequestIdle(id); });
            }
        }
        if (!eof)
            return;
        // EOF before the request, or after the list was written, closes at once. EOF during the
        // send lets the list finish first, and FinishList then closes.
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
        // By now the request may already have been handled, or the connection may have moved on.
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
        // Recorded even when checkValidation is off, so tests can read whether the client got the
        // validation right.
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
                // s_addr is in network order, so its bytes are the address in dotted order.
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
            // A piece queued while earlier bytes are still unsent joins them in out, so one send
            // can carry both.
            c.out += c.pieces.front();
            c.pieces.pop_front();
            if (!c.pieces.empty())
            {
                uint32_t id = c.id;
                // A negative pauseMs counts as zero. Only the pieces after the first wait; the
                // timer finds the connection by id.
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

    void Run() { poller.Run(mutex, stopping); }

    // Servers get fd -1, so their handlers and pending replies skip them. Timers are cleared so
    // that none fires on the freed connections.
    void CloseAll()
    {
        for (auto& s : servers)
        {
            if (s->fd >= 0)
            {
                poller.Unwatch(s->fd);
                close(s->fd);
                s->fd = -1;
            }
        }
        while (!conns.empty())
            CloseConn(conns.begin()->first);
        if (listenfd >= 0)
        {
            poller.Unwatch(listenfd);
            close(listenfd);
            listenfd = -1;
        }
        poller.ClearTimers();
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
    // The index recorded here is the one the KindServer handler receives in its tag.
    int fd = LabBindUdp("GsaLab");
    auto s = std::make_unique<Impl::Server>();
    s->fd = fd;
    s->port = LabLocalPort(fd);
    s->spec = spec;
    uint16_t port = s->port;
    size_t index = impl->servers.size();
    impl->servers.push_back(std::move(s));
    impl->serverByPort[port] = index;
    impl->poller.Watch(fd, EPOLLIN, Tag(KindServer, uint32_t(index)));
    return port;
}

uint16_t GsaLab::StartMaster(const LabMasterOptions& options, uint16_t port)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->masterOptions = options;
    // A second StartMaster replaces the listener. Connections already accepted stay open with the
    // options they were given.
    if (impl->listenfd >= 0)
    {
        impl->poller.Unwatch(impl->listenfd);
        close(impl->listenfd);
        impl->listenfd = -1;
        impl->masterPort = 0;
    }
    int fd = LabListenTcp(port, "GsaLab: master");
    impl->listenfd = fd;
    impl->masterPort = LabLocalPort(fd);
    impl->poller.Watch(fd, EPOLLIN, Tag(KindListen, 0));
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
    // Raised again here in case the limit was lowered after the lab was constructed.
    RaiseFileLimit();
    std::lock_guard<std::mutex> lock(impl->mutex);
    // Does nothing while the thread runs or after Stop.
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
    // Wakes the poller so its loop sees stopping without waiting for an event. The mutex is taken
    // only after the thread has joined.
    impl->poller.Wake();
    if (impl->thread.joinable())
        impl->thread.join();
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->CloseAll();
    // A second Stop finds no thread to join and closes nothing twice, because every closed socket
    // has fd -1.
    impl->stopped = true;
}

uint16_t GsaLab::MasterPort() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->masterPort;
}

std::string GsaLab::MasterEndpoint() const
{
    // Calls MasterPort rather than taking the mutex itself, since std::mutex cannot be locked
    // twice by the same thread.
    return "127.0.0.1:" + std::to_string(MasterPort());
}

int GsaLab::StatusQueries(uint16_t serverPort) const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    auto it = impl->serverByPort.find(serverPort);
    // An unknown port gives 0.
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
