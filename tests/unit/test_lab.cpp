// Checks of the loopback GameSpy lab itself, with a plain-socket client: the
// other tests and the benchmarks trust what it sends.

#include "FakeGameLog.h"
#include "GsaLab.h"
#include "LabSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// Owns one socket or file descriptor and closes it when the scope ends, so early returns and
// failed assertions never leak it. Copying is deleted so that only one owner ever closes a given
// descriptor.
struct Fd
{
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        // A failed socket() call leaves -1 here, and that value must not be passed to close.
        if (fd >= 0)
            close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// Waits up to ms for input; returns false on time-out.
bool Readable(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    // Only one descriptor is polled, so a result of 1 means it has an event. A peer hang-up also
    // counts, and the caller's recv then returns 0. A time-out (0) and an error (-1) both give
    // false.
    return poll(&p, 1, ms) == 1;
}

// A failed connect records a non-fatal failure but still returns the descriptor. The caller wraps
// it in Fd, so it is closed, and later reads on it simply time out.
int ConnectMaster(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = LabLoopback(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        ADD_FAILURE() << "cannot connect to the lab's master";
    return fd;
}

// Everything one TCP exchange with the lab's master produced, split at the point where the
// client's request is sent.
struct MasterResult
{
    std::string challengeText;
    std::string list;         // everything after the challenge until close or quiet
    // Counts only the recv calls that returned data. Tests use it to tell a list sent in one write
    // from a chunked or trickled one.
    int reads = 0;
    bool closed = false;      // the lab closed (or half-closed) the connection
};

// One master exchange. The request is computed from the received challenge
// unless a request is given.
MasterResult MasterExchange(uint16_t port, const std::string* request = nullptr, int quietMs = 2000)
{
    MasterResult r;
    Fd s(ConnectMaster(port));
    char buf[8192];
    // Reads until 21 bytes are in: the 15-byte prefix "\basic\\secure\" plus six challenge
    // letters. Each wait lasts up to 2 s, and the loop stops early if the peer closes.
    while (r.challengeText.size() < 21 && Readable(s.fd, 2000))
    {
        ssize_t n = recv(s.fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        r.challengeText.append(buf, size_t(n));
    }
    // A master that sends no challenge leaves the result with an empty list and closed still
    // false.
    if (r.challengeText.size() < 21)
        return r;
    // Bytes 15 to 20 are the challenge letters. By default the request is derived from them, so
    // the validation matches.
    std::string req = request ? *request : LabExpectedRequest(r.challengeText.substr(15, 6));
    EXPECT_EQ(send(s.fd, req.data(), req.size(), 0), ssize_t(req.size()));
    // The list is whatever arrives until quietMs pass in silence. recv returning 0 (orderly close)
    // or an error marks the connection closed.
    while (Readable(s.fd, quietMs))
    {
        ssize_t n = recv(s.fd, buf, sizeof buf, 0);
        if (n <= 0)
        {
            r.closed = true;
            break;
        }
        ++r.reads;
        r.list.append(buf, size_t(n));
    }
    return r;
}

// Splits a master list into 6-byte entries, each a 4-byte IPv4 address and a big-endian port,
// after dropping the terminator. Loopback entries yield their port and any other address yields 0.
// For example, port bytes 0x5C 0x5C become 0x5C << 8 | 0x5C = 23644.
std::vector<uint16_t> EntryPorts(const std::string& data, size_t terminatorSize)
{
    std::vector<uint16_t> ports;
    if (data.size() < terminatorSize)
        return ports;
    std::string entries = data.substr(0, data.size() - terminatorSize);
    // After the terminator is removed, the length must be a multiple of six. A partial trailing
    // entry would be skipped by the loop below.
    EXPECT_EQ(entries.size() % 6, 0u);
    for (size_t i = 0; i + 6 <= entries.size(); i += 6)
    {
        const unsigned char* e = reinterpret_cast<const unsigned char*>(entries.data() + i);
        if (e[0] == 127 && e[1] == 0 && e[2] == 0 && e[3] == 1)
            ports.push_back(uint16_t(e[4] << 8 | e[5]));
        else
            ports.push_back(0);
    }
    return ports;
}

// Sends "\status\" from a fresh socket and collects every datagram that
// arrives until quietMs pass without one; once `expected` datagrams are in,
// a short wait catches any surplus.
std::vector<std::string> Query(uint16_t port, const std::string& query = "\\status\\", int quietMs = 300,
                               size_t expected = 0)
{
    // A fresh socket per query keeps replies to earlier queries from being counted here.
    Fd s(socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in a = LabLoopback(port);
    sendto(s.fd, query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    std::vector<std::string> got;
    // The buffer is larger than the biggest possible UDP payload, so recv never truncates a
    // datagram.
    static char buf[70000];
    // Once `expected` datagrams have arrived, the wait drops to 50 ms. For example, with expected
    // 3 the fourth wait is 50 ms instead of quietMs. With expected 0 every wait is quietMs.
    while (Readable(s.fd, expected && got.size() >= expected ? 50 : quietMs))
    {
        ssize_t n = recv(s.fd, buf, sizeof buf, 0);
        // A zero-length datagram is kept as an empty string; only an error ends the loop.
        if (n < 0)
            break;
        got.emplace_back(buf, size_t(n));
    }
    return got;
}

// Key/value pairs of one datagram; the trailing token without a closing
// backslash (the queryid value) is returned separately.
std::vector<std::pair<std::string, std::string>> Pairs(const std::string& d, std::string* tail = nullptr)
{
    std::vector<std::string> tokens;
    // Starting at 1 skips the leading backslash that every reply begins with.
    size_t pos = 1;
    // Example: "\a\1\final\\queryid\7.1" gives the tokens a, 1, final, "", queryid and the tail
    // "7.1". Those become the pairs (a,1), (final,""), (queryid,7.1). A datagram ending in a
    // backslash leaves pos at size(), and the tail is then empty.
    while (pos <= d.size())
    {
        size_t next = d.find('\\', pos);
        if (next == std::string::npos)
        {
            if (tail)
                *tail = d.substr(pos);
            break;
        }
        tokens.push_back(d.substr(pos, next - pos));
        pos = next + 1;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    for (size_t i = 0; i < tokens.size(); ++i)
    {
        if (tokens[i] == "final" && i + 1 < tokens.size() && tokens[i + 1].empty())
        {
            pairs.push_back({"final", ""});
            ++i;
            continue;
        }
        // Tokens are consumed two at a time as key and value.
        if (i + 1 < tokens.size())
        {
            pairs.push_back({tokens[i], tokens[i + 1]});
            ++i;
        }
        else
            pairs.push_back({tokens[i], tail ? *tail : ""});
    }
    return pairs;
}

} // namespace

TEST(LabValidation, KnownVectorAndLength)
{
    // A fixed challenge and secret with a known validation string.
    EXPECT_EQ(LabValidation("ABCDEF", "tY1S8q"), "lZu3X6+f");
    // Only full groups of three bytes are encoded, without padding.
    EXPECT_EQ(LabValidation("ABCDEFG", "tY1S8q").size(), 8u);
    // Two bytes make no full group of three, so nothing is encoded.
    EXPECT_EQ(LabValidation("AB", "tY1S8q"), "");
    // The expected request embeds the validation string between the gamename/enctype keys and the
    // list request.
    EXPECT_EQ(LabExpectedRequest("ABCDEF"),
              "\\gamename\\ccrenegade\\enctype\\0\\validate\\lZu3X6+f\\final\\\\queryid\\1.1"
              "\\list\\cmp\\gamename\\ccrenegade\\where\\\\final\\");
}

// One master-list scenario. chunks, trickle and terminator go straight into LabMasterOptions, and
// what names the instantiation.
struct ListCase
{
    const char* what;
    int chunks;
    bool trickle;
    const char* terminator;
    // When false, the read count is not checked at all.
    bool expectSeveralReads;
};

class LabMasterList : public ::testing::TestWithParam<ListCase>
{
};

TEST_P(LabMasterList, ListsServersInOrderThenTerminator)
{
    const ListCase& c = GetParam();
    GsaLab lab;
    std::vector<uint16_t> ports;
    // Five lab servers, whose ports the list must carry in the order they were added.
    for (int i = 0; i < 5; ++i)
        ports.push_back(lab.AddServer(LabServerSpec()));
    LabMasterOptions o;
    o.chunks = c.chunks;
    o.trickle = c.trickle;
    o.terminator = c.terminator;
    o.pauseMs = 5;
    // The extra entry is not loopback, so EntryPorts reports it as 0. Its port bytes are both
    // backslashes, to check that entries are sent as raw bytes.
    o.extraEntries = {{"10.1.2.3", 0x5C5C}};   // backslash bytes inside a port
    uint16_t master = lab.StartMaster(o);
    lab.Start();
    ASSERT_NE(master, 0);
    EXPECT_EQ(lab.MasterEndpoint(), "127.0.0.1:" + std::to_string(master));

    MasterResult r = MasterExchange(master);
    ASSERT_EQ(r.challengeText.size(), 21u);
    EXPECT_EQ(r.challengeText.substr(0, 15), "\\basic\\\\secure\\");
    for (char ch : r.challengeText.substr(15))
        EXPECT_TRUE(isalpha(static_cast<unsigned char>(ch))) << r.challengeText;
    EXPECT_EQ(lab.LastChallenge(), r.challengeText.substr(15));
    // With a terminator set, the master closes after the list.
    EXPECT_TRUE(r.closed);
    EXPECT_TRUE(lab.LastValidationOk());
    EXPECT_EQ(lab.LastRequest(), LabExpectedRequest(lab.LastChallenge()));

    std::string term = c.terminator;
    // Five servers plus the extra entry make six entries. For "\final\" that is 6 * 6 + 7 = 43
    // bytes.
    ASSERT_EQ(r.list.size(), 6 * 6 + term.size());
    EXPECT_EQ(r.list.substr(r.list.size() - term.size()), term);
    std::vector<uint16_t> got = EntryPorts(r.list, term.size());
    // The extra entry is expected after all the lab's servers.
    ports.push_back(0);
    EXPECT_EQ(got, ports);
    EXPECT_EQ(r.list.substr(30, 6), std::string("\x0A\x01\x02\x03\x5C\x5C", 6));
    if (c.expectSeveralReads)
    {
        EXPECT_GT(r.reads, 1);
    }
}

// Four scenarios. The name generator turns each case's what field into the test name suffix.
INSTANTIATE_TEST_SUITE_P(Lab, LabMasterList,
                         ::testing::Values(ListCase{"OneWrite", 1, false, "\\final\\", false},
                                           ListCase{"Chunked", 5, false, "\\final\\", true},
                                           ListCase{"Trickled", 1, true, "\\final\\", true},
                                           ListCase{"CapitalTerminator", 3, false, "\\FINAL\\", true}),
                         [](const ::testing::TestParamInfo<ListCase>& i) { return i.param.what; });

TEST(LabMaster, WrongValidationGetsNoListAndLaterClientsStillWork)
{
    GsaLab lab;
    lab.AddServer(LabServerSpec());
    uint16_t master = lab.StartMaster();
    lab.Start();

    // The request is built from a challenge the master did not send, so its validate value is
    // wrong.
    std::string bad = LabExpectedRequest("ZZZZZZ");
    MasterResult wrong = MasterExchange(master, &bad);
    EXPECT_TRUE(wrong.closed);
    EXPECT_EQ(wrong.list, "");
    EXPECT_FALSE(lab.LastValidationOk());
    EXPECT_EQ(lab.LastRequest(), bad);

    // A short request that ends early is judged once the client goes quiet.
    std::string junk = "\\junk\\";
    MasterResult shortOne = MasterExchange(master, &junk);
    EXPECT_TRUE(shortOne.closed);
    EXPECT_EQ(shortOne.list, "");
    EXPECT_EQ(lab.LastRequest(), junk);

    // Failed clients must not break the master: two proper exchanges each get one entry plus a
    // seven-byte terminator.
    for (int i = 0; i < 2; ++i)
    {
        MasterResult ok = MasterExchange(master);
        EXPECT_EQ(ok.list.size(), 6u + 7u);
        EXPECT_TRUE(lab.LastValidationOk());
    }
    // Four connections so far: wrong, short and two good ones.
    EXPECT_EQ(lab.MasterConnections(), 4);

    // Without the check the same wrong request gets the list.
    LabMasterOptions lax;
    lax.checkValidation = false;
    // Options are changed on the running lab and take effect for the next connection.
    lab.SetMasterOptions(lax);
    MasterResult accepted = MasterExchange(master, &bad);
    EXPECT_EQ(accepted.list.size(), 6u + 7u);
    // The list is sent, but the failed check is still recorded.
    EXPECT_FALSE(lab.LastValidationOk());
}

TEST(LabMaster, GarbageSilenceAndOpenEndedList)
{
    GsaLab lab;
    lab.AddServer(LabServerSpec());
    LabMasterOptions o;
    // The garbage contains a NUL byte, so its length of 7 is given explicitly.
    o.garbage = std::string("\x00\xff\\junk", 7);
    o.challenge = "ABCDEF";
    uint16_t master = lab.StartMaster(o);
    lab.Start();
    MasterResult g = MasterExchange(master);
    EXPECT_EQ(g.challengeText, "\\basic\\\\secure\\ABCDEF");
    // The garbage replaces the whole list.
    EXPECT_EQ(g.list, o.garbage);
    EXPECT_TRUE(g.closed);

    // No terminator: the entries come and the connection stays open.
    LabMasterOptions open;
    open.terminator = "";
    lab.SetMasterOptions(open);
    // With no terminator the master keeps the socket open, so the exchange ends by 400 ms of
    // silence instead.
    MasterResult e = MasterExchange(master, nullptr, 400);
    // One entry of six bytes and nothing after it.
    EXPECT_EQ(e.list.size(), 6u);
    EXPECT_FALSE(e.closed);

    // No challenge at all.
    LabMasterOptions mute;
    mute.sendChallenge = false;
    lab.SetMasterOptions(mute);
    Fd s(ConnectMaster(master));
    // No challenge arrives within 300 ms.
    EXPECT_FALSE(Readable(s.fd, 300));
}

TEST(LabStatus, RealisticReplyOverSeveralDatagrams)
{
    GsaLab lab;
    LabServerSpec spec;
    spec.hostname = "Tiberium Marathon";
    spec.mapname = "C&C_Under.mix";
    // An empty hostport leaves the key out of the reply, as checked below.
    spec.hostport = "";
    spec.password = true;
    spec.numplayers = 5;
    spec.maxplayers = 16;
    spec.datagrams = 3;
    for (int i = 0; i < 5; ++i)
    {
        LabPlayer p;
        p.name = "P" + std::to_string(i);
        // Odd players are on Nod and even ones on GDI, which decides the team totals checked
        // later.
        p.team = i % 2 ? "Nod" : "GDI";
        p.score = 100 * (i + 1);
        spec.players.push_back(p);
    }
    uint16_t port = lab.AddServer(spec);
    // The lambda builds a server that records queries but never answers.
    uint16_t quiet = lab.AddServer([] { LabServerSpec s; s.answers = false; return s; }());
    lab.Start();

    // Only the exact "\status\" query is answered. Other queries get nothing and are not counted.
    EXPECT_TRUE(Query(port, "\\status\\x").empty());      // not the query: ignored
    EXPECT_TRUE(Query(port, "\\info\\").empty());
    EXPECT_EQ(lab.StatusQueries(port), 0);

    // Waits for three datagrams, then stops after a short wait for any surplus.
    std::vector<std::string> d = Query(port, "\\status\\", 1000, 3);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(lab.StatusQueries(port), 1);
    std::map<std::string, std::string> all;
    std::set<std::string> queryIds;
    std::string queryIdBase;
    for (size_t k = 0; k < d.size(); ++k)
    {
        EXPECT_LE(d[k].size(), 1400u);
        std::string tail;
        auto pairs = Pairs(d[k], &tail);
        ASSERT_FALSE(pairs.empty());
        bool last = k + 1 == d.size();
        EXPECT_EQ(pairs.back().first, "queryid");
        // Each datagram ends with queryid <base>.<n>, where n runs 1, 2, 3 in arrival order and
        // the base is the same in all three.
        EXPECT_EQ(tail.substr(tail.find('.')), "." + std::to_string(k + 1));
        if (queryIdBase.empty())
            queryIdBase = tail.substr(0, tail.find('.'));
        EXPECT_EQ(tail.substr(0, tail.find('.')), queryIdBase);
        // A final pair just before queryid must appear in the last datagram and only there.
        EXPECT_EQ(pairs.size() >= 2 && pairs[pairs.size() - 2].first == "final", last) << d[k];
        // Keys from all datagrams are merged, and a later value replaces an earlier one.
        for (auto& kv : pairs)
            all[kv.first] = kv.second;
        // Players are spread: every datagram carries some.
        EXPECT_NE(d[k].find("\\player_"), std::string::npos) << d[k];
    }
    // The first 29 bytes cover the hostname pair and the first letter of the next key.
    EXPECT_EQ(d[0].substr(0, 29), "\\hostname\\Tiberium Marathon\\g");
    EXPECT_EQ(all.count("hostport"), 0u);
    EXPECT_EQ(all["password"], "1");
    EXPECT_EQ(all["mapname"], "C&C_Under.mix");
    EXPECT_EQ(all["numplayers"], "5");
    EXPECT_EQ(all["maxplayers"], "16");
    EXPECT_EQ(all["gamename"], "ccrenegade");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(all["player_" + std::to_string(i)], "P" + std::to_string(i));
    // Player 3 has an odd index and so is on Nod.
    EXPECT_EQ(all["team_3"], "Nod");
    EXPECT_EQ(all["team_t0"], "GDI");
    EXPECT_EQ(all["score_t0"], "900");    // 100 + 300 + 500
    EXPECT_EQ(all["score_t1"], "600");    // 200 + 400

    // The quiet server counts the query but sends nothing, so the total is two: one per server.
    EXPECT_TRUE(Query(quiet).empty());
    EXPECT_EQ(lab.StatusQueries(quiet), 1);
    EXPECT_EQ(lab.TotalStatusQueries(), 2);
}

TEST(LabStatus, StockServerAndChangedSpec)
{
    GsaLab lab;
    LabServerSpec spec;
    spec.hostname = "Stock";
    spec.numplayers = 7;
    uint16_t port = lab.AddServer(spec);
    lab.Start();
    std::vector<std::string> d = Query(port, "\\status\\", 1000, 1);
    ASSERT_EQ(d.size(), 1u);
    std::string tail;
    auto pairs = Pairs(d[0], &tail);
    // No players are given, so neither player nor team keys appear even though numplayers is 7.
    EXPECT_EQ(d[0].find("player_"), std::string::npos);
    EXPECT_EQ(d[0].find("team_t0"), std::string::npos);
    std::map<std::string, std::string> all(pairs.begin(), pairs.end());
    EXPECT_EQ(all["hostport"], "4848");
    EXPECT_EQ(all["password"], "0");
    EXPECT_EQ(all["numplayers"], "7");
    // A one-datagram reply ends its queryid with ".1".
    EXPECT_EQ(tail.substr(tail.size() - 2), ".1");
    EXPECT_NE(d[0].find("\\final\\\\queryid\\"), std::string::npos);

    spec.hostport = "0";
    spec.hostname = "Changed";
    // SetServer changes the reply of a server that is already running.
    lab.SetServer(port, spec);
    d = Query(port, "\\status\\", 1000, 1);
    ASSERT_EQ(d.size(), 1u);
    // rfind with position 0 only matches at the start, so this checks that the reply starts with
    // the new hostname.
    EXPECT_EQ(d[0].rfind("\\hostname\\Changed\\", 0), 0u);
    EXPECT_NE(d[0].find("\\hostport\\0\\"), std::string::npos);
}

TEST(LabStatus, LongRepliesAreSplitAndQuirksApplied)
{
    GsaLab lab;
    LabServerSpec big;
    big.numplayers = 60;
    for (int i = 0; i < 60; ++i)
        big.players.push_back(LabPlayer{"Player_with_long_name_" + std::to_string(i)});
    uint16_t bigPort = lab.AddServer(big);

    LabServerSpec quirky = big;
    // Only six players are kept while numplayers stays 60.
    quirky.players.resize(6);
    quirky.datagrams = 3;
    // The second datagram is sent without a queryid, as checked below.
    quirky.datagramWithoutQueryid = 2;
    // The datagrams go out last-first, so the final/queryid piece arrives first and the hostname
    // piece arrives last.
    quirky.reverseOrder = true;
    uint16_t quirkyPort = lab.AddServer(quirky);

    LabServerSpec raw;
    raw.rawReply = std::string(9000, 'x');
    // A NUL inside the 9000-byte reply checks that raw replies pass through byte for byte, in a
    // single datagram.
    raw.rawReply[10] = '\0';
    uint16_t rawPort = lab.AddServer(raw);
    lab.Start();

    // The expected count is the number of pieces LabStatusReply builds for the same spec, so Query
    // stops waiting as soon as all are in.
    std::vector<std::string> d = Query(bigPort, "\\status\\", 1000, LabStatusReply(big, 1).size());
    ASSERT_GT(d.size(), 1u);
    std::string players;
    for (const auto& x : d)
    {
        EXPECT_LE(x.size(), 1400u);
        players += x;
    }
    for (int i = 0; i < 60; ++i)
        EXPECT_NE(players.find("\\player_" + std::to_string(i) + "\\"), std::string::npos) << i;
    EXPECT_NE(d.back().find("\\final\\\\queryid\\"), std::string::npos);

    d = Query(quirkyPort, "\\status\\", 1000, 3);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_NE(d[0].find("\\final\\\\queryid\\"), std::string::npos);   // last one first
    EXPECT_EQ(d[1].find("queryid"), std::string::npos);
    EXPECT_EQ(d[2].rfind("\\hostname\\", 0), 0u);

    d = Query(rawPort, "\\status\\", 1000, 1);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0], raw.rawReply);
}

TEST(LabStatus, DelayedAnswer)
{
    GsaLab lab;
    LabServerSpec spec;
    spec.delayMs = 150;
    uint16_t port = lab.AddServer(spec);
    lab.Start();
    auto start = Clock::now();
    std::vector<std::string> d = Query(port, "\\status\\", 1000, 1);
    ASSERT_EQ(d.size(), 1u);
    // The reply must take at least the configured 150 ms.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150));
}

TEST(LabStatus, FiveThousandServersAllAnswer)
{
    GsaLab lab;
    const int n = 5000;
    std::vector<uint16_t> ports;
    for (int i = 0; i < n; ++i)
    {
        LabServerSpec s;
        s.hostname = "S" + std::to_string(i);
        ports.push_back(lab.AddServer(s));
    }
    lab.Start();
    Fd s(socket(AF_INET, SOCK_DGRAM, 0));
    // The kernel may cap the buffer below 4 MiB; the result is not checked.
    int bufSize = 4 << 20;   // as much as the system allows: the replies come fast
    setsockopt(s.fd, SOL_SOCKET, SO_RCVBUF, &bufSize, sizeof bufSize);
    std::set<std::string> names;
    char buf[4096];
    // Waits up to ms for the first datagram. Setting ms to 0 afterwards empties whatever is queued
    // without waiting again.
    auto drain = [&](int ms) {
        while (Readable(s.fd, ms))
        {
            ssize_t len = recv(s.fd, buf, sizeof buf, 0);
            if (len <= 0)
                break;
            std::string d(buf, size_t(len));
            // The text before "\gamename" includes each server's distinct hostname. The set
            // therefore counts distinct servers that answered, and duplicates collapse.
            names.insert(d.substr(0, d.find("\\gamename")));
            ms = 0;
        }
    };
    // Bursts of 50 queries, each followed by reading what has come back.
    for (int i = 0; i < n; ++i)
    {
        sockaddr_in a = LabLoopback(ports[size_t(i)]);
        sendto(s.fd, "\\status\\", 8, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // Every 50th query waits 1 ms for replies; the others only take what is already queued.
        drain(i % 50 == 49 ? 1 : 0);
    }
    // Up to 10 s more are allowed for late replies.
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (int(names.size()) < n && Clock::now() < deadline)
        drain(100);
    EXPECT_EQ(int(names.size()), n);
    // Each server received exactly one query.
    EXPECT_EQ(lab.TotalStatusQueries(), n);
}

TEST(LabLifecycle, StopClosesEverything)
{
    // Held by a unique_ptr so the destructor can be run explicitly after Stop.
    auto lab = std::make_unique<GsaLab>();
    uint16_t port = lab->AddServer(LabServerSpec());
    uint16_t master = lab->StartMaster();
    lab->Start();
    EXPECT_EQ(Query(port, "\\status\\", 1000, 1).size(), 1u);
    lab->Stop();
    // A stopped lab sends no status reply.
    EXPECT_TRUE(Query(port, "\\status\\", 100).empty());
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = LabLoopback(master);
    // The master's listener is gone, so the connect fails.
    EXPECT_NE(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    close(fd);
    lab.reset();   // the destructor after Stop is fine
}

TEST(FakeGameLogReader, ReadsEscapedArguments)
{
    // mkstemp replaces the XXXXXX in place, and the resulting name is used below.
    char name[] = "/tmp/sv-fake-game-logXXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    // Noise before BEGIN is skipped. "\\" decodes to one backslash and "\n" to a newline. The
    // second record has no END line and is not returned.
    std::string text = "noise\nBEGIN\nPID 42\nCWD /x\\\\y\nARGC 2\nARG +connect\nARG a\\nb \"c\\\\\"\nEND\n"
                       "BEGIN\nPID 43\nARG unfinished\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
    auto runs = ReadFakeGameLog(name);
    unlink(name);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].pid, 42);
    EXPECT_EQ(runs[0].cwd, "/x\\y");
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"+connect", "a\nb \"c\\\""}));
}

TEST(FakeGame, RecordsArgumentsAndExitsAsTold)
{
    char name[] = "/tmp/sv-fake-game-runXXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    // The arguments cover spaces, quotes, a newline, a backslash and an empty string, all of which
    // must round-trip through the log.
    std::vector<std::string> args = {"+connect", "127.0.0.1:4848", "+netplayername \"Demo Player\"",
                                     "two\nlines", "back\\slash", ""};
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        // The environment is set only in the child, so the test process is unchanged. The log path
        // and exit code are passed this way.
        setenv("SV_FAKE_GAME_LOG", name, 1);
        setenv("SV_FAKE_GAME_EXIT", "3", 1);
        unsetenv("SV_FAKE_GAME_SHOW");
        std::vector<char*> argv{const_cast<char*>(SV_FAKE_GAME_PATH)};
        for (auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(SV_FAKE_GAME_PATH, argv.data());
        // Reached only if execv fails. _exit skips the atexit handlers and stdio flushing that the
        // child inherited from the test process.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // The exit code comes from SV_FAKE_GAME_EXIT.
    EXPECT_EQ(WEXITSTATUS(status), 3);
    auto runs = ReadFakeGameLog(name);
    unlink(name);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].pid, long(pid));
    EXPECT_EQ(runs[0].args, args);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The child inherits the test's working directory, so the logged cwd must match it.
    EXPECT_EQ(runs[0].cwd, cwd);
}
