// The loopback WOL chat server. One background thread serves the listening
// socket and every client connection through epoll; delayed answers, the
// pauses between the pieces of a split write and the keep-alive pings go
// through a small timer queue run by the same thread. Calls from other
// threads take the same mutex and may write to the sockets themselves.

#include "WolLab.h"
#include "LabNames.h"
#include "LabSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <queue>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

// What a watched socket is.
enum Kind : uint32_t { KindListen = 2, KindConn = 3 };

// Wraps LabPoller::Tag for this file's Kind values. Kinds 2 and 3 keep clear of the poller's
// wake-up kind 0.
uint64_t Tag(Kind kind, uint32_t id) { return LabPoller::Tag(kind, id); }

// Drop schedules CloseConn this long after its FIN. Until then the socket stays watched, so late
// client bytes are read and discarded.
const int kDropLingerMs = 1000;   // a dropped connection is closed for good after this

// Converts through unsigned char because std::tolower is undefined for negative char values.
// Commands, nicknames and status keys are all compared through this function.
std::string Lower(std::string s)
{
    for (char& ch : s)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// Splits at every single space and keeps empty fields, so "a  b" gives {"a", "", "b"}. The result
// always has at least one element, which OnLine relies on when it reads f[0].
std::vector<std::string> SplitSpaces(const std::string& s)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;)
    {
        size_t sp = s.find(' ', start);
        if (sp == std::string::npos)
        {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, sp - start));
        start = sp + 1;
    }
}

// Removes one leading '#' only: "#x" gives "x" and "##x" gives "#x".
std::string StripHash(const std::string& s)
{
    return !s.empty() && s[0] == '#' ? s.substr(1) : s;
}

// Used by generated channel nicknames, which cut a head to six characters, and by generated
// rosters.
const char* const kNickHeads[] = {
    "Havoc", "Sydney", "Locke", "Gunner", "Deadeye", "Hotwire", "Patch", "Sakura", "Mendoza",
    "Raveshaw", "Petrova", "Sniper", "tankman", "Kane", "Obelisk", "Mobius", "Ghost", "Viper",
    "Engi", "Orca", "Rocket", "Flamey", "Chem", "Medic", "Stank", "Arty", "Harv", "Ramjet",
    "Volt", "Shotty", "Nukem", "Beacon", "Silo", "Apache", "Nod", "GDI", "Mammoth", "Stealth",
};

// 32-bit FNV-1a: each byte is XORed in, then the value is multiplied by the prime. It seeds
// WolLabRoster, so a channel name always yields the same players.
uint32_t Hash(const std::string& s)
{
    uint32_t h = 2166136261u;
    for (unsigned char ch : s)
        h = (h ^ ch) * 16777619u;
    return h;
}

} // namespace

// ---- encoders -----------------------------------------------------------------

std::string WolLabApgar(const std::string& password)
{
    // The 64 characters match the c & 63 index below, so every value picks a character.
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789./";
    // The password is taken as nine bytes; missing ones are 0.
    unsigned char p[9] = {};
    // Bytes after the ninth are ignored, so passwords that share their first nine bytes encode
    // alike.
    for (size_t i = 0; i < 9 && i < password.size(); ++i)
        p[i] = static_cast<unsigned char>(password[i]);
    std::string out;
    // Output character i pairs byte i with byte 8 - i. An odd byte is shifted left within 8 bits
    // and ANDed with its partner; an even byte is XORed with it. For "ab", i = 1 gives 0x62 ^ 0 =
    // 34 ('I'), and i = 7 gives 0 ^ 0x62, also 'I', so the result is "aIaaaaaI".
    for (int i = 0; i < 8; ++i)
    {
        unsigned q = p[8 - i];
        unsigned c = (p[i] & 1) ? ((unsigned(p[i]) << 1) & 0xFF) & q : unsigned(p[i]) ^ q;
        out += alphabet[c & 63];
    }
    return out;
}

std::string WolLabTopic(const WolLabGame& g)
{
    // Layout, positions from 0: 0..2 password mark, 7 max players (+48),
    // 42 and 43 the rule flags, 45 the name length (+32), the name, the map
    // length (+32), the map, then a tail: 29 characters for a quick match,
    // 4 otherwise.
    std::string t(46, '0');
    // The mark is padded with '0' and cut to three characters, so "4" becomes "400". A game
    // without a password gets "128".
    t.replace(0, 3, g.passworded ? (g.passwordMark + "000").substr(0, 3) : std::string("128"));
    t[3] = ':';
    t[6] = ':';
    // The dedicated host counts as a slot: 16 players on a dedicated server give 48 + 17, the
    // character 'A'.
    int max = g.maxPlayers + (g.dedicated ? 1 : 0);
    t[7] = char(48 + max);
    // Flag character A: 0x20 is always set, so each test "A & (0x20|bit) ==
    // 0x20|bit" is true exactly when its bit is set. 0x08 (read by no test)
    // keeps it off the space character when neither 0x40 nor 0x10 is set.
    unsigned a = 0x20;
    if (g.dedicated)
        a |= 0x40;
    if (g.friendlyFire)
        a |= 0x10;
    if (g.teamRemix)
        a |= 0x04;
    if (g.teamChange)
        a |= 0x02;
    if (g.clans)
        a |= 0x01;
    // Examples: dedicated and clans give 0x61, 'a'; no flags at all give 0x28, '('.
    if ((a & 0x50) == 0)
        a |= 0x08;
    // Flag character B: 0x20 is always set for the 0x21 and 0x24 tests, 0x40
    // keeps it printable; building repair is bit 0x02 alone.
    unsigned b = 0x60;
    if (g.driverGunner)
        b |= 0x01;
    if (g.buildingRepair)
        b |= 0x02;
    if (g.spawnWeapons)
        b |= 0x04;
    // Positions not written here, 44 among them, keep the '0' fill.
    t[42] = char(a);
    t[43] = char(b);
    // Lengths are offset by 32, so a 12-character name is written as ','.
    t[45] = char(32 + int(g.name.size()));
    t += g.name;
    t += char(32 + int(g.map.size()));
    t += g.map;
    t += g.quickMatch ? std::string("0:0:0:0:0:0:0:0:0:0:0:0:0:0:0") : std::string("10:0");
    return t;
}

std::string WolLabListLine(const WolLabGame& g, const std::string& nick, const std::string& serverName)
{
    // A non-empty rawLine is returned as it is, and nick and serverName go unused.
    if (!g.rawLine.empty())
        return g.rawLine;
    long long address = g.address;
    // Reads the address as a signed 32-bit value. 0x80000001 prints as -2147483647, while
    // 0x7F000001 stays 2130706433, so generated 127.x addresses never change.
    if (g.signedAddress && address >= 0x80000000LL)
        address -= 0x100000000LL;
    // Counts the dedicated host as a user, matching the maximum written into the topic.
    int users = g.players + (g.dedicated ? 1 : 0);
    // The line's last character ends the topic and is not part of it.
    return ":" + serverName + " 326 " + nick + " #" + g.channel + " " + std::to_string(users) + " 0 " +
           g.gameType + " " + (g.laddered ? "1" : "0") + " 0 " + std::to_string(address) + " " +
           WolLabTopic(g) + ":";
}

std::vector<WolLabPlayer> WolLabRoster(const WolLabGame& g)
{
    // An explicit roster wins; otherwise the players are invented.
    if (!g.roster.empty())
        return g.roster;
    // Seeded from the channel, so the roster is the same on every call and repeated RGINFO answers
    // agree. Changing the order of the rng() calls below changes every generated roster.
    std::mt19937 rng(Hash(g.channel));
    std::vector<WolLabPlayer> players;
    for (int i = 0; i < g.players; ++i)
    {
        WolLabPlayer p;
        p.name = kNickHeads[rng() % std::size(kNickHeads)];
        if (rng() % 2)
            p.name += std::to_string(rng() % 100);
        // Teams alternate 0, 1, 0, and so on.
        p.team = i % 2;
        p.rank = unsigned(rng() % 400);
        p.kills = unsigned(rng() % 40);
        p.deaths = unsigned(rng() % 40);
        // kills * 30, plus 0..899, minus 0..49, so a player without kills can score slightly below
        // zero.
        p.score = int(p.kills * 30 + rng() % 900) - int(rng() % 50);
        // Ranges from 20 to 269.
        p.ping = 20 + int(rng() % 250);
        players.push_back(p);
    }
    return players;
}

std::vector<WolLabGame> WolLabGenerateGames(int n, unsigned seed)
{
    // One seed always gives the same list. Each pick or chance call draws exactly one number, so
    // adding or reordering draws changes every game after that point.
    std::mt19937 rng(seed);
    auto pick = [&](size_t k) { return size_t(rng() % k); };
    auto chance = [&](int percent) { return int(rng() % 100) < percent; };
    std::set<std::string> used;
    std::vector<WolLabGame> games;
    for (int i = 0; i < n; ++i)
    {
        WolLabGame g;
        std::string nick;
        do
        {
            nick = kNickHeads[pick(std::size(kNickHeads))];
            if (nick.size() > 6)
                nick.resize(6);
            nick += std::to_string(pick(1000));
        } while (!used.insert(Lower(nick)).second);
        g.channel = nick;
        std::string name = std::string(kLabNameHeads[pick(std::size(kLabNameHeads))]) + " " +
                           kLabNameTails[pick(std::size(kLabNameTails))];
        // A quarter of the names get a tag of two capital letters, such as "[KQ] ".
        if (chance(25))
            name = "[" + std::string(1, char('A' + pick(26))) + std::string(1, char('A' + pick(26))) + "] " + name;
        g.name = name;
        g.map = kLabMaps[pick(std::size(kLabMaps))];
        static const int maxes[] = {8, 10, 12, 16, 20, 24, 32, 40, 50, 64};
        g.maxPlayers = maxes[pick(std::size(maxes))];
        // 30 percent of games are empty; the rest have 0 to maxPlayers players, so some are full
        // and OnJoin answers them with 471.
        g.players = chance(30) ? 0 : int(pick(size_t(g.maxPlayers) + 1));
        g.dedicated = chance(45);
        g.passworded = chance(8);
        if (g.passworded)
        {
            // Only passworded games draw a password and a mark, so the number of draws varies from
            // game to game.
            g.password = "lab" + std::to_string(pick(100));
            g.passwordMark = chance(50) ? "384" : "416";
        }
        g.laddered = chance(20);
        g.quickMatch = chance(3);
        g.clans = chance(15);
        g.teamChange = chance(60);
        g.teamRemix = chance(30);
        g.friendlyFire = chance(25);
        g.driverGunner = chance(70);
        g.spawnWeapons = chance(20);
        g.buildingRepair = chance(85);
        g.address = (127u << 24) | uint32_t(pick(256) << 16) | uint32_t(pick(256) << 8) | uint32_t(1 + pick(254));
        // Ports 4848 to 4899.
        g.gamePort = 4848 + int(pick(52));
        // 0.0 to 7199.9 seconds, in steps of a tenth.
        g.timeLeft = double(pick(7200)) + double(pick(10)) / 10.0;
        g.scoreNod = int(pick(20000));
        g.scoreGdi = int(pick(20000));
        games.push_back(g);
    }
    return games;
}

// ---- the server -----------------------------------------------------------------

struct WolLab::Impl
{
    // One Conn per accepted connection. It stays in conns after closing, so connection numbers
    // keep working in queries.
    struct Conn
    {
        int fd = -1;
        uint32_t id = 0;
        bool open = true;          // neither dropped nor closed
        std::string in;            // bytes after the last line feed
        // Every recv result, unchanged, for FirstChunk and Chunks.
        std::vector<std::string> chunks;
        // Complete lines without their line feed; any carriage return is kept.
        std::vector<std::string> lines;
        std::deque<std::string> pieces;   // pieces of split writes still to go, one per write
        bool pumping = false;             // a timer will write the next piece
        std::string out;                  // written but not yet taken by the kernel
        // Whether EPOLLOUT is in the watch mask right now. FlushOrFinish calls Rewatch only when
        // this has to change.
        bool wantOut = false;
        // Set by a refused connection password or by the sent-lines limit. FlushOrFinish drops the
        // connection once out and pieces are both empty.
        bool closeAfterFlush = false;
        // Login
        std::string nick, pass, apgar;
        // Registration waits for both USER and a nickname, which may arrive in either order.
        bool sawUser = false;
        // The login is judged once; a NICK or USER after that changes nothing.
        bool decided = false;
        // Gates every command other than the login ones in OnLine.
        bool registered = false;
        // Channels: accepted joins still open, and every channel ever joined.
        std::set<std::string> joined;
        std::set<std::string> everJoined;
    };

    // Guards the members below apart from stopping and thread. The poller thread holds it while
    // handling events and timers, and it is mutable so const queries can lock it.
    mutable std::mutex mutex;
    // Notified on each accept, received line, close, drop and LIST answer. The WaitFor methods
    // sleep on it.
    mutable std::condition_variable changed;
    // Built together with Impl, so a failure to create epoll or the eventfd makes the WolLab
    // constructor throw.
    LabPoller poller{"WolLab"};
    // -1 while not listening.
    int listenfd = -1;
    // The bound port, kept after StopListening so that ResumeListening can reuse it.
    uint16_t port = 0;
    WolLabOptions opts;
    std::vector<WolLabGame> games;
    std::map<std::string, WolLabUserStatus> statuses;   // by lower-case nickname
    std::vector<std::unique_ptr<Conn>> conns;          // by connection number; never erased
    // Keeps at most one PingTick chain scheduled.
    bool pingArmed = false;
    // Every line from every connection, in arrival order. The from argument of WaitForLine counts
    // into this list.
    std::vector<std::string> allLines;
    int listsSent = 0;
    // -1 when off; otherwise the number of lines still allowed out, counted across all
    // connections.
    int dropAfterSent = -1;
    // -1 when off; otherwise the number of received lines, across all connections, left before
    // DropAll.
    int dropAfterReceived = -1;
    // One-shot: the next LIST drops everyone instead of being answered.
    bool dropOnList = false;
    std::function<void(const std::string&)> logger;

    std::thread thread;
    // Read by Run without the mutex, which is why it is atomic.
    std::atomic<bool> stopping{false};
    // Set by Stop. After that, Start throws and ResumeListening does nothing.
    bool stopped = false;

    Impl()
    {
        // The handlers capture this. They run only on the poller thread inside Run, and Stop joins
        // that thread before Impl is destroyed.
        poller.Handle(KindConn, [this](uint32_t id, uint32_t events) { OnConnEvent(id, events); });
        // StopListening can close the listener between epoll_wait returning and Run taking the
        // mutex, so an event already fetched must not reach OnAccept.
        poller.Handle(KindListen, [this](uint32_t, uint32_t) {
            if (listenfd >= 0)
                OnAccept();
        });
    }

    void Log(const std::string& text)
    {
        if (logger)
            logger(text);
    }

    // Called with the mutex held.
    void After(int ms, std::function<void()> fn) { poller.After(ms, std::move(fn)); }

    // Returns null for an unknown number or for a dropped or closed connection. Timer callbacks
    // look connections up through it by id, so they do nothing once a connection has gone.
    Conn* Find(uint32_t id)
    {
        return id < conns.size() && conns[id]->open ? conns[id].get() : nullptr;
    }

    // ---- listening ----------------------------------------------------------

    void Listen(uint16_t wanted)
    {
        // Throws before listenfd changes if the port cannot be bound.
        int fd = LabListenTcp(wanted, "WolLab");
        listenfd = fd;
        // When wanted is 0 the kernel picks the port, so it is read back here.
        port = LabLocalPort(fd);
        poller.Watch(fd, EPOLLIN, Tag(KindListen, 0));
    }

    void Unlisten()
    {
        // Only the listener is closed; accepted connections keep running.
        if (listenfd < 0)
            return;
        poller.Unwatch(listenfd);
        close(listenfd);
        listenfd = -1;
    }

    void OnAccept()
    {
        // Accepts until LabAccept returns -1, taking every connection queued behind one readiness
        // event.
        for (;;)
        {
            int fd = LabAccept(listenfd);
            if (fd < 0)
                return;
            auto conn = std::make_unique<Conn>();
            conn->fd = fd;
            // The number is the index the connection is about to take in conns.
            conn->id = uint32_t(conns.size());
            poller.Watch(fd, EPOLLIN | EPOLLRDHUP, Tag(KindConn, conn->id));
            Log(std::to_string(conn->id) + " connected");
            conns.push_back(std::move(conn));
            changed.notify_all();
        }
    }

    // ---- closing ------------------------------------------------------------

    // The client has gone (or the socket failed): close at once.
    void CloseConn(Conn& c)
    {
        // Setting fd to -1 makes later events, timers and a second call skip the socket.
        if (c.fd >= 0)
        {
            poller.Unwatch(c.fd);
            close(c.fd);
            c.fd = -1;
        }
        // Logs only if the connection was still open, so a dropped connection that closes after
        // its linger is not logged again.
        if (c.open)
            Log(std::to_string(c.id) + " closed");
        c.open = false;
        c.pieces.clear();
        c.out.clear();
        changed.notify_all();
    }

    // The lab ends the connection: a FIN now, so that the client sees the end
    // after what it has already been sent; whatever it still sends is read
    // and thrown away until it closes or the linger time is over.
    void Drop(Conn& c)
    {
        // An already dropped or closed connection needs nothing.
        if (!c.open)
            return;
        c.open = false;
        // Bytes still in out or pieces are discarded, so only what the kernel already took reaches
        // the client before the FIN. Where the last lines must arrive, Send uses closeAfterFlush
        // instead.
        c.pieces.clear();
        c.out.clear();
        c.wantOut = false;
        if (c.fd >= 0)
        {
            // Half-close: the FIN goes out, but reading continues.
            shutdown(c.fd, SHUT_WR);
            // EPOLLOUT is removed because nothing is left to write.
            poller.Rewatch(c.fd, EPOLLIN | EPOLLRDHUP, Tag(KindConn, c.id));
            uint32_t id = c.id;
            // conns is never erased and holds pointers, so conns[id] is still this connection when
            // the timer fires. CloseConn is harmless if the client closed first.
            After(kDropLingerMs, [this, id] { CloseConn(*conns[id]); });
        }
        Log(std::to_string(c.id) + " dropped by the lab");
        changed.notify_all();
    }

    void DropAll()
    {
        // Also visits dropped and closed connections, for which Drop returns at once.
        for (auto& c : conns)
            Drop(*c);
    }

    // ---- writing ------------------------------------------------------------

    // Sends lines (CR LF added to each) as one write, or as pieces when the
    // output is split. Honours the "drop after N sent lines" limit.
    void Send(Conn& c, std::vector<std::string> lines)
    {
        // An empty list returns before the limit is checked, so it never fires the drop.
        if (!c.open || lines.empty())
            return;
        bool dropAfter = false;
        if (dropAfterSent >= 0)
        {
            // Example with a limit of 5: a send of 3 lines leaves 2; a later send of 4 lines is
            // cut to 2 and fires. With a limit of 0, the next non-empty send goes out empty and
            // fires.
            if (lines.size() >= size_t(dropAfterSent))
            {
                lines.resize(size_t(dropAfterSent));
                dropAfterSent = -1;
                dropAfter = true;
            }
            else
                dropAfterSent -= int(lines.size());
        }
        std::string bytes;
        for (const auto& l : lines)
            bytes += l + "\r\n";
        SendBytes(c, bytes);
        // The other connections are dropped now. This one is dropped by FlushOrFinish only after
        // its last lines have left.
        if (dropAfter)
        {
            for (auto& other : conns)
                if (other.get() != &c)
                    Drop(*other);
            c.closeAfterFlush = true;
            FlushOrFinish(c);
        }
    }

    void SendBytes(Conn& c, const std::string& bytes)
    {
        if (!c.open || bytes.empty())
            return;
        // Example: 10 bytes with chunkBytes 4 become pieces of 4, 4 and 2 bytes. The first is
        // written now and each further piece chunkPauseMs later; while a pump is pending, new
        // pieces wait behind the queued ones.
        if (opts.chunkBytes > 0)
        {
            for (size_t i = 0; i < bytes.size(); i += size_t(opts.chunkBytes))
                c.pieces.push_back(bytes.substr(i, size_t(opts.chunkBytes)));
            if (!c.pumping)
                Pump(c.id);
            return;
        }
        // Chunking can be switched off while pieces are still queued, so a whole write then joins
        // the queue as a single piece.
        if (!c.pieces.empty())
        {
            // Keep the order behind pieces still waiting.
            c.pieces.push_back(bytes);
            return;
        }
        c.out += bytes;
        FlushOrFinish(c);
    }

    void Pump(uint32_t id)
    {
        // Runs directly or from a timer; a dropped connection ends the chain here.
        Conn* c = Find(id);
        if (!c)
            return;
        // Cleared first and set again only when more pieces remain, so at most one pump timer is
        // pending per connection.
        c->pumping = false;
        if (c->pieces.empty())
            return;
        c->out += c->pieces.front();
        c->pieces.pop_front();
        if (!c->pieces.empty())
        {
            c->pumping = true;
            After(opts.chunkPauseMs, [this, id] { Pump(id); });
        }
        FlushOrFinish(*c);
    }

    // Writes what the kernel takes; returns false when the connection ended.
    bool FlushOrFinish(Conn& c)
    {
        // A dropped or closed connection writes nothing and reports false.
        if (!c.open || c.fd < 0)
            return false;
        while (!c.out.empty())
        {
            // With MSG_NOSIGNAL, a peer that has closed causes an error instead of SIGPIPE.
            ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
            if (n < 0)
            {
                if (errno == EINTR)
                    continue;
                // The kernel buffer is full, so the rest waits for EPOLLOUT.
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    break;
                // Any other error closes the connection at once.
                CloseConn(c);
                return false;
            }
            // A partial send removes only the bytes that went out.
            c.out.erase(0, size_t(n));
        }
        // EPOLLOUT is watched only while bytes are waiting. Being level-triggered, it would
        // otherwise wake the loop every time the socket is writable.
        bool want = !c.out.empty();
        if (want != c.wantOut)
        {
            c.wantOut = want;
            poller.Rewatch(c.fd, EPOLLIN | EPOLLRDHUP | (want ? uint32_t(EPOLLOUT) : 0u), Tag(KindConn, c.id));
        }
        // A connection waiting to close is dropped only when out and pieces are both empty, so
        // with chunking it waits for the final Pump.
        if (!want && c.pieces.empty() && c.closeAfterFlush)
        {
            Drop(c);
            return false;
        }
        return true;
    }

    void SendToHost(uint32_t id, const std::string& channel, const std::vector<std::string>& lines)
    {
        // Used for delayed answers: sends nothing if the connection has gone or has left the
        // channel in the meantime.
        Conn* c = Find(id);
        if (c && c->joined.count(channel))
            Send(*c, lines);
    }

    // ---- reading ------------------------------------------------------------

    void OnConnEvent(uint32_t id, uint32_t events)
    {
        if (id >= conns.size())
            return;
        Conn& c = *conns[id];
        // A closed socket can still have an event in the batch Run fetched; that event is ignored.
        if (c.fd < 0)
            return;
        // Pending output is written first. If that closed the socket, handling stops here; a drop
        // keeps the socket open for reading.
        if ((events & EPOLLOUT) && c.open)
        {
            if (!FlushOrFinish(c) && c.fd < 0)
                return;
        }
        // An event carrying only EPOLLOUT needs no read.
        if (!(events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)))
            return;
        bool eof = false;
        char buf[8192];
        // Reads until the socket would block. Bytes from a dropped connection are read and
        // discarded.
        for (;;)
        {
            ssize_t n = recv(c.fd, buf, sizeof buf, 0);
            if (n > 0)
            {
                if (c.open)
                    OnChunk(c, std::string(buf, size_t(n)));
                // Answering a chunk can close the socket if a send fails.
                if (c.fd < 0)
                    return;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // n == 0 is the client's orderly close. Any error other than would-block is treated
            // the same way.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                eof = true;
            break;
        }
        if (eof)
            CloseConn(c);
    }

    // Example: "NICK a\r\nUS" records the line "NICK a\r" and keeps "US" in in for the next chunk.
    void OnChunk(Conn& c, const std::string& chunk)
    {
        c.chunks.push_back(chunk);
        c.in += chunk;
        size_t start = 0;
        for (;;)
        {
            size_t nl = c.in.find('\n', start);
            if (nl == std::string::npos)
                break;
            std::string line = c.in.substr(start, nl - start);
            start = nl + 1;
            c.lines.push_back(line);
            // Stored lines keep their carriage return; only OnLine removes it.
            allLines.push_back(line);
            // The apgar text stands for the account password: never logged.
            if (Lower(line.substr(0, 6)) == "apgar ")
                Log(std::to_string(c.id) + " APGAR (hidden)");
            else
                Log(std::to_string(c.id) + " " + line);
            changed.notify_all();
            // Counts lines from every connection. The line that reaches zero is recorded but not
            // answered, because DropAll also drops c. For example, a limit of 2 drops everything
            // on the second line received.
            if (dropAfterReceived > 0 && --dropAfterReceived == 0)
            {
                dropAfterReceived = -1;
                DropAll();
            }
            if (!c.open)
                break;
            OnLine(c, line);
            if (!c.open)
                break;
        }
        // Complete lines left over after an early stop remain in in, but a connection that is no
        // longer open gets no further OnChunk calls.
        c.in.erase(0, start);
    }

    // ---- the protocol -------------------------------------------------------

    std::string Prefix() const { return ":" + opts.serverName; }

    std::string Numeric(const Conn& c, const char* code, const std::string& rest) const
    {
        return Prefix() + " " + code + " " + c.nick + " " + rest;
    }

    void OnLine(Conn& c, std::string line)
    {
        // Lines ended by CR LF or by LF alone reach the parser in the same form.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> f = SplitSpaces(line);
        // f always has a first element. For a blank line it is empty and matches no command.
        const std::string cmd = Lower(f[0]);
        // Missing fields read as an empty string.
        auto arg = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };

        // Commands are case-insensitive. PASS, NICK, APGAR, USER and QUIT work before
        // registration, and everything else waits for an accepted login. PASS and APGAR count only
        // if they arrive before the login is decided. JOINGAME takes its key from the fourth word.
        if (cmd == "pass")
            c.pass = arg(1);
        else if (cmd == "nick")
        {
            c.nick = arg(1);
            // NICK can complete the login when USER came first.
            MaybeRegister(c);
        }
        else if (cmd == "apgar")
            c.apgar = arg(1);
        else if (cmd == "user")
        {
            c.sawUser = true;
            MaybeRegister(c);
        }
        else if (cmd == "quit")
            Drop(c);
        else if (!c.registered)
            return;   // nothing else is answered before a login is accepted
        else if (cmd == "list")
            OnList(c);
        else if (cmd == "joingame")
            OnJoin(c, StripHash(arg(1)), f.size() > 3 ? f[3] : std::string());
        else if (cmd == "gameopt")
            OnGameOpt(c, StripHash(arg(1)), line);
        else if (cmd == "part")
            c.joined.erase(StripHash(arg(1)));
        else if (cmd == "finduserex")
            OnFindUser(c, arg(1));
        else if (cmd == "page")
            OnPage(c, arg(1), line);
    }

    void MaybeRegister(Conn& c)
    {
        // Waits until both a nickname and USER have arrived, then runs exactly once.
        if (c.decided || c.nick.empty() || !c.sawUser)
            return;
        c.decided = true;
        // The connection password is checked before any account or outcome. A mismatch ends the
        // connection after these two lines.
        if (c.pass != opts.connectionPassword)
        {
            Send(c, {Numeric(c, "464", ":Password incorrect"), "ERROR :Closing Link: " + c.nick + " (Bad Password)"});
            c.closeAfterFlush = true;
            FlushOrFinish(c);
            return;
        }
        // A per-nickname outcome beats the default. Check then consults the accounts.
        WolLabLogin outcome = opts.defaultLogin;
        auto byNick = opts.loginByNick.find(c.nick);
        if (byNick != opts.loginByNick.end())
            outcome = byNick->second;
        if (outcome == WolLabLogin::Check)
        {
            auto account = opts.accounts.find(c.nick);
            // A known account needs the APGAR text to equal WolLabApgar of its password. An
            // unknown nickname is accepted only when acceptUnknownNicks is set.
            if (account != opts.accounts.end())
                outcome = c.apgar == WolLabApgar(account->second) ? WolLabLogin::Welcome : WolLabLogin::WrongPassword;
            else
                outcome = opts.acceptUnknownNicks ? WolLabLogin::Welcome : WolLabLogin::WrongPassword;
        }
        std::vector<std::string> motd;
        // A motdLines value of 0 or less gives no 372 lines.
        for (int i = 0; i < opts.motdLines; ++i)
            motd.push_back(Numeric(c, "372", ":- Loopback lab chat server, " + std::to_string(games.size()) +
                                                 " games; line " + std::to_string(i + 1) + "."));
        switch (outcome)
        {
        // Check is always resolved above; it shares the Welcome branch.
        case WolLabLogin::Check:
        case WolLabLogin::Welcome:
        {
            c.registered = true;
            std::vector<std::string> lines = {Numeric(c, "001", ":Welcome to the lab chat server, " + c.nick),
                                              Numeric(c, "375", ":- Welcome to XCC Online!")};
            lines.insert(lines.end(), motd.begin(), motd.end());
            lines.push_back(Numeric(c, "376", ":End of /MOTD command"));
            Send(c, lines);
            Log(std::to_string(c.id) + " welcomed as " + c.nick);
            break;
        }
        case WolLabLogin::NoWelcome:
        {
            c.registered = true;
            std::vector<std::string> lines = {Numeric(c, "375", ":- " + opts.serverName + " Message of the Day -")};
            lines.insert(lines.end(), motd.begin(), motd.end());
            lines.push_back(Numeric(c, "376", ":End of /MOTD command"));
            Send(c, lines);
            break;
        }
        // Refused outcomes leave the connection open but unregistered. Because decided is set, a
        // new NICK cannot try again.
        case WolLabLogin::WrongPassword:
            Send(c, {Numeric(c, "372", ":- Error: invalid password")});
            Log(std::to_string(c.id) + " refused: invalid password for " + c.nick);
            break;
        case WolLabLogin::TooFast:
            Send(c, {Numeric(c, "372", ":- Nickname is registered. (Password needed for that nickname.)")});
            break;
        // No reply and no registration.
        case WolLabLogin::Silence:
            break;
        }
    }

    void OnList(Conn& c)
    {
        if (dropOnList)
        {
            // One-shot. This LIST is not counted in listsSent.
            dropOnList = false;
            DropAll();
            return;
        }
        std::vector<std::string> lines;
        // Room for the header, every game and the end line.
        lines.reserve(games.size() + 2);
        lines.push_back(Numeric(c, "321", "Channel :Users Name"));
        for (const auto& g : games)
            lines.push_back(WolLabListLine(g, c.nick, opts.serverName));
        lines.push_back(Numeric(c, "323", ":End of /LIST"));
        // Counted even when the sent-lines limit cuts the answer short.
        ++listsSent;
        Send(c, lines);
        changed.notify_all();
    }

    const WolLabGame* FindGame(const std::string& channel) const
    {
        // Case-sensitive. With duplicate channels, the first game wins.
        for (const auto& g : games)
            if (g.channel == channel)
                return &g;
        return nullptr;
    }

    void OnJoin(Conn& c, const std::string& channel, const std::string& key)
    {
        const WolLabGame* g = FindGame(channel);
        if (!g)
        {
            Send(c, {Numeric(c, "403", "#" + channel + " :No such channel")});
            return;
        }
        // Rejoining a channel joined before, even after PART, is accepted silently without
        // checking room or key.
        if (c.everJoined.count(channel))
        {
            // Back in the channel while the game runs: nothing to answer.
            c.joined.insert(channel);
            return;
        }
        WolLabJoin answer = g->join;
        // Fullness is checked before the key, so a full passworded game answers 471 whatever key
        // is given.
        if (answer == WolLabJoin::Auto)
        {
            if (g->players >= g->maxPlayers)
                answer = WolLabJoin::Full;
            else if (g->passworded && key != g->password)
                answer = WolLabJoin::BadKey;
            else
                answer = WolLabJoin::Normal;
        }
        switch (answer)
        {
        case WolLabJoin::Full:
            Send(c, {Numeric(c, "471", "#" + channel + " :Cannot join channel (+l)")});
            break;
        case WolLabJoin::BadKey:
            Send(c, {Numeric(c, "475", "#" + channel + " :Cannot join channel (+k)")});
            break;
        case WolLabJoin::Silent:
            break;
        // Auto is always resolved above; it shares the Normal branch.
        case WolLabJoin::Auto:
        case WolLabJoin::Normal:
            c.joined.insert(channel);
            c.everJoined.insert(channel);
            // The count includes the joiner, so a game with 5 players reports 6.
            Send(c, {":" + c.nick + "!u@h JOINGAME 1 " + std::to_string(g->players + 1) + " " + g->gameType +
                     " 1 0 0 0 :#" + channel});
            break;
        }
    }

    std::string HostPrefix(const WolLabGame& g, const Conn& c) const
    {
        // The answers name the channel as their sender.
        return ":" + g.channel + "!u@h GAMEOPT " + c.nick + " ";
    }

    void OnGameOpt(Conn& c, const std::string& channel, const std::string& line)
    {
        const WolLabGame* g = FindGame(channel);
        // Ignored unless the game exists and the client is in its channel.
        if (!g || !c.joined.count(channel))
            return;
        // The request is the text after the first " :".
        size_t colon = line.find(" :");
        std::string what = colon == std::string::npos ? std::string() : line.substr(colon + 2);
        std::vector<std::string> lines;
        const std::string prefix = HostPrefix(*g, c);
        if (what == "RGINFO")
        {
            // Non-empty rawJoinLines replace the whole generated answer.
            if (!g->rawJoinLines.empty())
                lines = g->rawJoinLines;
            else
            {
                char seconds[32];
                // Printed with one decimal, so 3600 seconds appear as "3600.0".
                snprintf(seconds, sizeof seconds, "%.1f", g->timeLeft);
                lines.push_back(prefix + ":GINFO:" + g->map + " " + std::to_string(g->maxPlayers) + " " + seconds);
                lines.push_back(prefix + ":TINFO:0 " + std::to_string(g->scoreNod));
                lines.push_back(prefix + ":TINFO:1 " + std::to_string(g->scoreGdi));
                for (const auto& p : WolLabRoster(*g))
                    lines.push_back(prefix + ":PINFO:" + p.name + " " + std::to_string(p.team) + " " +
                                    std::to_string(p.ping) + " " + std::to_string(p.rank) + " " +
                                    std::to_string(p.kills) + " " + std::to_string(p.deaths) + " " +
                                    std::to_string(p.score));
            }
        }
        else if (what.compare(0, 5, "NAT:h") == 0)
        {
            // A negative gamePort makes the game ignore NAT requests.
            if (g->gamePort < 0)
                return;
            // ":NAT:b" + host address (8 hex digits) + ":" + port (4 hex digits at 15..18).
            char nat[64];
            // Example: address 0x7F010203 and port 4850 give ":NAT:b7F010203:12F2".
            snprintf(nat, sizeof nat, ":NAT:b%08X:%04X", unsigned(g->address), unsigned(g->gamePort & 0xFFFF));
            lines.push_back(prefix + nat);
        }
        else
            return;
        uint32_t id = c.id;
        // Delayed answers carry copies of the channel and lines, and SendToHost checks the
        // connection and channel again when the timer fires.
        if (g->answerDelayMs > 0)
            After(g->answerDelayMs, [this, id, channel, lines] { SendToHost(id, channel, lines); });
        else
            Send(c, lines);
    }

    void OnFindUser(Conn& c, const std::string& nick)
    {
        WolLabUserStatus status;
        // An explicit status, looked up by lower-case nick, wins over every derived one.
        auto it = statuses.find(Lower(nick));
        if (it != statuses.end())
            status = it->second;
        else
        {
            bool found = false;
            for (const auto& g : games)
                if (Lower(g.channel) == Lower(nick))
                {
                    status.code = "0";
                    status.location = "##" + g.channel + ",0";
                    found = true;
                    break;
                }
            // Otherwise, an open registered connection using that nickname is reported as being in
            // a lobby.
            if (!found)
                for (const auto& other : conns)
                    if (other->open && other->registered && Lower(other->nick) == Lower(nick))
                    {
                        status.code = "3";
                        status.location = "#Lob_12_0,0";
                        break;
                    }
        }
        // When neither matches, the reply carries a default-constructed WolLabUserStatus.
        std::string reply = Numeric(c, "398", status.code);
        if (!status.location.empty())
            reply += " " + status.location;
        Send(c, {reply});
    }

    void OnPage(Conn& c, const std::string& target, const std::string& line)
    {
        // Without echoPages, pages are ignored.
        if (!opts.echoPages)
            return;
        size_t colon = line.find(" :");
        std::string text = colon == std::string::npos ? std::string() : line.substr(colon + 2);
        uint32_t id = c.id;
        // The echo comes from the paged nick and repeats the text after the first " :".
        std::string page = ":" + target + "!u@h PAGE " + c.nick + " :You said: " + text;
        // Answered 300 ms later, and only if the connection is still open by then.
        After(300, [this, id, page] {
            if (Conn* conn = Find(id))
                Send(*conn, {page});
        });
    }

    void PingTick()
    {
        // Setting the interval to 0 ends the chain and clears pingArmed, so a later ArmPing can
        // start a new chain.
        if (opts.pingIntervalMs <= 0)
        {
            pingArmed = false;
            return;
        }
        // Every open connection gets a ping, registered or not, and each ping counts toward the
        // sent-lines limit.
        for (auto& c : conns)
            if (c->open)
                Send(*c, {"PING :" + opts.serverName});
        // Rescheduled on every tick, so a changed interval takes effect from the next tick.
        After(opts.pingIntervalMs, [this] { PingTick(); });
    }

    void ArmPing()
    {
        // Keeps a single chain: arming while a tick is pending does nothing.
        if (!pingArmed && opts.pingIntervalMs > 0)
        {
            pingArmed = true;
            After(opts.pingIntervalMs, [this] { PingTick(); });
        }
    }

    // ---- the thread ---------------------------------------------------------

    void Run() { poller.Run(mutex, stopping); }

    // Runs after the thread has been joined. Clearing the timers also discards callbacks that
    // would touch connections.
    void CloseAll()
    {
        for (auto& c : conns)
            CloseConn(*c);
        Unlisten();
        poller.ClearTimers();
        pingArmed = false;
    }
};

// ---- the public face ---------------------------------------------------------------

WolLab::WolLab(const WolLabOptions& options) : impl(std::make_unique<Impl>())
{
    // The options are copied; nothing listens until Start.
    impl->opts = options;
}

WolLab::~WolLab()
{
    // Stop also handles a lab that never started: it closes nothing but marks the lab as stopped.
    Stop();
}

uint16_t WolLab::Start(uint16_t port)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    if (impl->stopped)
        throw std::runtime_error("WolLab: a stopped lab does not start again");
    // A running lab returns its port and ignores the port asked for.
    if (impl->thread.joinable())
        return impl->port;
    // A failed Listen throws before the thread starts.
    impl->Listen(port);
    impl->ArmPing();
    // The thread starts only after the listener and the ping timer are in place, so its first wait
    // already sees them.
    impl->thread = std::thread([this] { impl->Run(); });
    return impl->port;
}

void WolLab::Stop()
{
    if (!impl)
        return;
    // Set before Wake and without the mutex, because Run checks the flag after epoll_wait returns.
    impl->stopping = true;
    impl->poller.Wake();
    // Joined outside the mutex because Run takes it for each batch.
    if (impl->thread.joinable())
        impl->thread.join();
    // A second Stop finds nothing to join and nothing more to close.
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->CloseAll();
    impl->stopped = true;
}

uint16_t WolLab::Port() const
{
    // 0 before Start.
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->port;
}

std::string WolLab::Endpoint() const
{
    return "127.0.0.1:" + std::to_string(Port());
}

void WolLab::SetOptions(const WolLabOptions& options)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    // Replaces every option, including accounts and per-nick outcomes set earlier. Unlike
    // SetChunking, it does not clamp the chunk values.
    impl->opts = options;
    // Before Start, Start arms the ping itself.
    if (impl->thread.joinable())
        impl->ArmPing();
}

WolLabOptions WolLab::Options() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->opts;
}

void WolLab::SetAccount(const std::string& nick, const std::string& password)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->opts.accounts[nick] = password;
}

void WolLab::SetLogin(const std::string& nick, WolLabLogin outcome)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->opts.loginByNick[nick] = outcome;
}

void WolLab::SetDefaultLogin(WolLabLogin outcome)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->opts.defaultLogin = outcome;
}

void WolLab::SetChunking(int chunkBytes, int pauseMs)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    // Negative values become 0, and a chunk size of 0 turns chunking off.
    impl->opts.chunkBytes = std::max(0, chunkBytes);
    impl->opts.chunkPauseMs = std::max(0, pauseMs);
}

void WolLab::SetGames(const std::vector<WolLabGame>& games)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    // Affects later LIST, JOINGAME and GAMEOPT requests. Answers already waiting on timers keep
    // their old text.
    impl->games = games;
}

void WolLab::AddGame(const WolLabGame& game)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->games.push_back(game);
}

void WolLab::SetGame(const WolLabGame& game)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    // Replaces the first game whose channel matches exactly; otherwise the game is appended.
    for (auto& g : impl->games)
        if (g.channel == game.channel)
        {
            g = game;
            return;
        }
    impl->games.push_back(game);
}

std::vector<WolLabGame> WolLab::Games() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->games;
}

void WolLab::SetUserStatus(const std::string& nick, const WolLabUserStatus& status)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    // Stored by lower-case nick, matching the lookup in OnFindUser.
    impl->statuses[Lower(nick)] = status;
}

int WolLab::SendPage(const std::string& sender, const std::string& text, const std::string& toNick)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    int count = 0;
    for (auto& c : impl->conns)
    {
        // Sends only to open, registered connections. An empty toNick means all of them; otherwise
        // the nick must match exactly.
        if (!c->open || !c->registered || (!toNick.empty() && c->nick != toNick))
            continue;
        impl->Send(*c, {":" + sender + "!u@h PAGE " + c->nick + " :" + text});
        // Counts connections sent to, even where the sent-lines limit withheld the line.
        ++count;
    }
    return count;
}

int WolLab::SendLine(const std::string& line)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    int count = 0;
    for (auto& c : impl->conns)
        if (c->open)
        {
            impl->Send(*c, {line});
            ++count;
        }
    return count;
}

int WolLab::SendRaw(const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    int count = 0;
    for (auto& c : impl->conns)
        if (c->open)
        {
            // The bytes go out as given. No CR LF is added, and the sent-lines limit does not
            // count them.
            impl->SendBytes(*c, bytes);
            ++count;
        }
    return count;
}

int WolLab::SendPing()
{
    // Options takes the mutex and releases it before SendLine takes it again.
    return SendLine("PING :" + Options().serverName);
}

int WolLab::SendLongLine(size_t length)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    int count = 0;
    for (auto& c : impl->conns)
        if (c->open)
        {
            std::string line = impl->Numeric(*c, "372", ":- ");
            // Pads with 'x' up to length characters before the CR LF. A prefix that is already
            // longer is not shortened.
            if (line.size() < length)
                line.append(length - line.size(), 'x');
            impl->Send(*c, {line});
            ++count;
        }
    return count;
}

void WolLab::DropAll()
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->DropAll();
}

void WolLab::DropAfterSentLines(int lines)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    // Negative becomes 0, so the next non-empty send goes out empty and drops every connection.
    impl->dropAfterSent = std::max(0, lines);
}

void WolLab::DropAfterReceivedLines(int lines)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    // Values below 1 become 1, so the next received line drops everyone.
    impl->dropAfterReceived = std::max(1, lines);
}

void WolLab::DropOnNextList()
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->dropOnList = true;
}

void WolLab::StopListening()
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    // Accepted connections continue.
    impl->Unlisten();
}

void WolLab::ResumeListening()
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    // Reuses the recorded port. Before any Start that port is 0, so a free port is picked; Listen
    // throws if the port is now taken.
    if (impl->listenfd < 0 && !impl->stopped)
        impl->Listen(impl->port);
}

std::vector<std::string> WolLab::Received() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    // Returns a copy that includes lines from closed connections.
    return impl->allLines;
}

std::vector<std::string> WolLab::Received(int connection) const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    // An unknown number gives an empty list; a closed connection keeps its lines.
    if (connection < 0 || size_t(connection) >= impl->conns.size())
        return {};
    return impl->conns[size_t(connection)]->lines;
}

bool WolLab::WaitForLine(const std::function<bool(const std::string&)>& match, int timeoutMs, size_t from) const
{
    std::unique_lock<std::mutex> lock(impl->mutex);
    // next persists between wake-ups, so each check scans only the lines added since the last one.
    // from lets a caller skip lines already seen, such as Received().size() taken before acting.
    // match runs with the mutex held. Returns false on timeout.
    size_t next = from;
    return impl->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (; next < impl->allLines.size(); ++next)
            if (match(impl->allLines[next]))
                return true;
        return false;
    });
}

bool WolLab::WaitForLinePrefix(const std::string& prefix, int timeoutMs, size_t from) const
{
    // Stored lines keep their carriage return, which a prefix match ignores.
    return WaitForLine([&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; }, timeoutMs,
                       from);
}

bool WolLab::WaitForConnections(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(impl->mutex);
    // Counts every connection ever accepted, closed ones included.
    return impl->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return int(impl->conns.size()) >= count; });
}

bool WolLab::WaitForClosed(int connection, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(impl->mutex);
    return impl->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        // Becomes true once the connection is dropped, not only after its socket closes.
        return connection >= 0 && size_t(connection) < impl->conns.size() && !impl->conns[size_t(connection)]->open;
    });
}

int WolLab::Connections() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    // Counts every connection ever accepted, closed ones included.
    return int(impl->conns.size());
}

int WolLab::OpenConnections() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    // Dropped connections still in their linger time count as not open.
    return int(std::count_if(impl->conns.begin(), impl->conns.end(), [](const auto& c) { return c->open; }));
}

bool WolLab::IsOpen(int connection) const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return connection >= 0 && size_t(connection) < impl->conns.size() && impl->conns[size_t(connection)]->open;
}

std::string WolLab::FirstChunk(int connection) const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    // Returns the bytes of the first recv, or an empty string.
    if (connection < 0 || size_t(connection) >= impl->conns.size() || impl->conns[size_t(connection)]->chunks.empty())
        return {};
    return impl->conns[size_t(connection)]->chunks.front();
}

std::vector<std::string> WolLab::Chunks(int connection) const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    if (connection < 0 || size_t(connection) >= impl->conns.size())
        return {};
    return impl->conns[size_t(connection)]->chunks;
}

std::string WolLab::Nick(int connection) const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    if (connection < 0 || size_t(connection) >= impl->conns.size())
        return {};
    return impl->conns[size_t(connection)]->nick;
}

std::string WolLab::LoginProblem(int connection) const
{
    // Takes its copy through Received, so the mutex is not held during the checks.
    std::vector<std::string> lines = Received(connection);
    // Each expected line: an exact text, or a prefix and the number of
    // further space-separated words (each non-empty).
    struct Expect
    {
        const char* prefix;
        int words;     // -1: the line is exactly the prefix
        const char* suffix;
    };
    static const Expect expected[] = {
        {"CVERS 11020 3072", -1, ""},
        {"PASS ", 1, ""},
        {"NICK ", 1, ""},
        {"APGAR ", 1, " 0"},
        {"USER Username HostName ", 1, " :RealName"},
        {"SETOPT 16,32", -1, ""},
        {"verchk 32522 720916", -1, ""},
        {"SETCODEPAGE 1252", -1, ""},
        {"LIST 12 12", -1, ""},
    };
    // Only the first nine lines are checked; any further lines are allowed.
    if (lines.size() < std::size(expected))
        return "only " + std::to_string(lines.size()) + " lines received";
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        const Expect& e = expected[i];
        const std::string& l = lines[i];
        std::string what = "line " + std::to_string(i + 1) + " \"" + l + "\"";
        if (e.words < 0)
        {
            // An exact comparison: a line ending in a carriage return fails it, so these checks
            // pass only for lines ended by LF alone.
            if (l != e.prefix)
                return what + ", expected \"" + e.prefix + "\"";
            continue;
        }
        // Example: "PASS x" has the prefix "PASS " and the value "x"; "USER Username HostName abc
        // :RealName" gives "abc".
        std::string prefix = e.prefix, suffix = e.suffix;
        if (l.size() < prefix.size() + suffix.size() || l.compare(0, prefix.size(), prefix) != 0 ||
            l.compare(l.size() - suffix.size(), suffix.size(), suffix) != 0)
            return what + ", expected \"" + prefix + "<value>" + suffix + "\"";
        std::string value = l.substr(prefix.size(), l.size() - prefix.size() - suffix.size());
        if (value.empty() || value.find(' ') != std::string::npos || value.find('\r') != std::string::npos)
            return what + ": its value must be one word";
        // Index 3 is the APGAR line, and WolLabApgar always yields 8 characters.
        if (i == 3 && value.size() != 8)
            return what + ": the apgar text must have 8 characters";
    }
    // An empty result means the first nine lines all matched.
    return {};
}

int WolLab::ListsSent() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->listsSent;
}

void WolLab::SetLogger(std::function<void(const std::string&)> logger)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    // The logger runs with the mutex held, on whichever thread is handling the event. It must not
    // call back into this WolLab, whose mutex is not recursive.
    impl->logger = std::move(logger);
}
