// Checks of the loopback WOL chat server itself, with a plain-socket client
// and a small decoder of its own: the WOL tests and the demo trust what the
// lab sends, so its lines must decode to exactly the games it was given.

#include "LabSocket.h"
#include "WolLab.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// ---- a small client -------------------------------------------------------------

class Client
{
public:
    explicit Client(uint16_t port)
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = LabLoopback(port);
        // The connect result is stored rather than asserted, so
        // RefusedConnectionsAndListeningAgain can check for a refused connection.
        connected = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Client()
    {
        if (fd >= 0)
            close(fd);
    }
    // Copying is disabled because two copies would close the same descriptor twice.
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void Send(const std::string& text)
    {
        // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE; a
        // short write also fails the assertion, and it returns only from Send.
        ASSERT_EQ(ssize_t(text.size()), send(fd, text.data(), text.size(), MSG_NOSIGNAL));
    }

    // Reads until a line satisfies `until` (returned), the peer closes or
    // the time is up. Every line read is kept in `lines`.
    bool ReadUntil(const std::function<bool(const std::string&)>& until, int ms = 3000)
    {
        // One deadline covers the whole call, however many reads it takes.
        auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        for (;;)
        {
            size_t nl;
            // Only CR LF ends a line. Lines already buffered from earlier reads are checked before
            // any new read, so a later call can be satisfied without touching the socket.
            while ((nl = pending.find("\r\n")) != std::string::npos)
            {
                std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 2);
                lines.push_back(line);
                if (until(line))
                    return true;
            }
            // After the peer closes, complete buffered lines have already been checked above; any
            // text without a final CR LF stays in pending.
            if (closed)
                return false;
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            if (left <= 0)
                return false;
            pollfd p{fd, POLLIN, 0};
            // A timeout or a poll error both count as "not found".
            if (poll(&p, 1, left) != 1)
                return false;
            char buf[65536];
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
            {
                // A close or a receive error does not return at once: the loop comes back to hand
                // over the lines still buffered, then stops at the closed check.
                closed = true;
                continue;
            }
            // Counts successful receives; SplitOutputArrivesWholeInManyReads uses this to see that
            // output arrived in pieces.
            ++reads;
            pending.append(buf, size_t(n));
        }
    }
    bool ReadUntilCode(const std::string& code, int ms = 3000)
    {
        // Field 2 of a server line such as ":lab 326 Me ..." is its numeric code or command word.
        return ReadUntil([&](const std::string& l) { return Field(l, 2) == code; }, ms);
    }
    // Reads whatever comes within ms; true when the peer closed.
    bool ReadToClose(int ms = 3000)
    {
        // The predicate never matches, so the call runs until the peer closes or the time runs
        // out.
        ReadUntil([](const std::string&) { return false; }, ms);
        return closed;
    }

    static std::string Field(const std::string& line, size_t n)
    {
        // Fields are 1-based and split on single spaces, so two spaces make an empty field. For
        // example, Field(":lab 326 Me #X", 3) gives "Me", and asking past the last field gives an
        // empty string.
        size_t start = 0;
        for (size_t i = 1; i < n; ++i)
        {
            start = line.find(' ', start);
            if (start == std::string::npos)
                return {};
            ++start;
        }
        size_t end = line.find(' ', start);
        return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }

    std::vector<std::string> WithCode(const std::string& code) const
    {
        // Scans every line kept since the last clear, which is why the tests clear lines before
        // each step.
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (Field(l, 2) == code)
                out.push_back(l);
        return out;
    }

    int fd = -1;
    bool connected = false;
    bool closed = false;
    int reads = 0;
    std::string pending;
    std::vector<std::string> lines;
};

std::string LoginBlock(const std::string& nick, const std::string& apgar, const std::string& pass = "bluewhistle")
{
    // LF-only line ends and nine lines in all;
    // LoginBlockIsRecordedAsOneChunkAndWelcomedWithTheList expects the lab to record exactly nine.
    return "CVERS 11020 3072\nPASS " + pass + "\nNICK " + nick + "\nAPGAR " + apgar +
           " 0\nUSER Username HostName labhost :RealName\nSETOPT 16,32\nverchk 32522 720916\n"
           "SETCODEPAGE 1252\nLIST 12 12\n";
}

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool Contains(const std::string& s, const std::string& part)
{
    return s.find(part) != std::string::npos;
}

// ---- an independent decoder of 326 lines -------------------------------------------

struct Decoded
{
    // Set only when the whole topic, map name included, could be read; the other fields may be
    // partly filled even when it is false.
    bool valid = false;
    std::string channel, name, mapFile;
    long users = 0;
    long long address = 0;
    bool laddered = false, passworded = false, quickMatch = false, dedicated = false;
    int maxChar = 0;
    bool clans = false, teamChange = false, teamRemix = false, friendlyFire = false;
    bool driverGunner = false, spawnWeapons = false, buildingRepair = false;
};

// Fields end at every space and at the last position; a field ended at the
// last position leaves out the line's last character.
std::vector<std::string> Cut326(const std::string& line)
{
    // For example, "x yz" gives "x" and "y": the last field loses its final character, and a line
    // ending in a space gives no last field at all.
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t i = 0; i < line.size(); ++i)
    {
        if (line[i] == ' ')
        {
            fields.push_back(line.substr(start, i - start));
            start = i + 1;
        }
        else if (i + 1 == line.size())
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

Decoded Decode326(const std::string& line)
{
    Decoded d;
    std::vector<std::string> f = Cut326(line);
    // Lines with fewer than eleven fields, or whose field 6 is not "12", are rejected;
    // AddressesAreWrittenUnsignedOrSignedAsAsked relies on this for game type "120".
    if (f.size() < 11 || f[6] != "12")
        return d;
    // Drops the first character of the channel field, the leading '#'.
    d.channel = f[3].substr(1);
    d.users = strtol(f[4].c_str(), nullptr, 10);
    d.laddered = f[7] == "1";
    d.address = strtoll(f[9].c_str(), nullptr, 10);
    // The topic may contain spaces, so fields 10 and on are joined again with single spaces. Empty
    // fields bring back doubled spaces: "C&C", "", "Marathon" becomes "C&C  Marathon".
    std::string t = f[10];
    for (size_t i = 11; i < f.size(); ++i)
        t += " " + f[i];
    t.erase(0, t.find_first_not_of(' '));
    if (t.size() < 46)
        return d;
    // The first three topic characters hold the password mark; both "384" and "416" mean
    // passworded.
    d.passworded = t.compare(0, 3, "384") == 0 || t.compare(0, 3, "416") == 0;
    // t[7] holds the maximum player count plus 48; for example '~' (126) decodes to 78.
    d.maxChar = static_cast<unsigned char>(t[7]) - 48;
    unsigned a = static_cast<unsigned char>(t[42]), b = static_cast<unsigned char>(t[43]);
    // Each flag needs bit 0x20 set together with its own bit, so the same byte can carry several
    // flags, for example dedicated (0x40) and clans (0x01).
    d.dedicated = (a & 0x60) == 0x60;
    d.clans = (a & 0x21) == 0x21;
    d.teamChange = (a & 0x22) == 0x22;
    d.teamRemix = (a & 0x24) == 0x24;
    d.friendlyFire = (a & 0x30) == 0x30;
    d.driverGunner = (b & 0x21) == 0x21;
    d.spawnWeapons = (b & 0x24) == 0x24;
    d.buildingRepair = (b & 0x02) == 0x02;
    // t[45] holds the name length plus 32. The check makes sure that at least the map-length
    // character follows the name.
    size_t l1 = size_t(static_cast<unsigned char>(t[45]) - 32);
    if (46 + l1 >= t.size())
        return d;
    d.name = t.substr(46, l1);
    size_t l2 = size_t(static_cast<unsigned char>(t[46 + l1]) - 32);
    if (47 + l1 + l2 > t.size())
        return d;
    d.mapFile = t.substr(47 + l1, l2);
    // Only a quick match's topic has exactly l1 + l2 + 76 characters, which the size test in
    // ListLinesDecodeToTheirGames also checks on the encoder side.
    d.quickMatch = t.size() == l1 + l2 + 76;
    d.valid = true;
    return d;
}

void ExpectDecodesTo(const WolLabGame& g, const std::string& line)
{
    // The trace prints the raw line with any failure. The ASSERT on validity returns from this
    // helper only.
    SCOPED_TRACE(line);
    Decoded d = Decode326(line);
    ASSERT_TRUE(d.valid);
    EXPECT_EQ(g.channel, d.channel);
    EXPECT_EQ(g.name, d.name);
    EXPECT_EQ(g.map, d.mapFile);
    EXPECT_EQ(g.dedicated, d.dedicated);
    // What the browser shows: a dedicated server's own user is taken off.
    EXPECT_EQ(g.players, d.users - (d.dedicated ? 1 : 0));
    EXPECT_EQ(g.maxPlayers, d.maxChar - (d.dedicated ? 1 : 0));
    EXPECT_EQ(g.passworded, d.passworded);
    EXPECT_EQ(g.laddered, d.laddered);
    EXPECT_EQ(g.quickMatch, d.quickMatch);
    EXPECT_EQ(g.clans, d.clans);
    EXPECT_EQ(g.teamChange, d.teamChange);
    EXPECT_EQ(g.teamRemix, d.teamRemix);
    EXPECT_EQ(g.friendlyFire, d.friendlyFire);
    EXPECT_EQ(g.driverGunner, d.driverGunner);
    EXPECT_EQ(g.spawnWeapons, d.spawnWeapons);
    EXPECT_EQ(g.buildingRepair, d.buildingRepair);
    // Both sides are compared as 32-bit values, so the signed spelling -939458045 and the unsigned
    // 3355509251 of the same address (their difference is 2^32) are equal here.
    EXPECT_EQ(uint32_t(g.address), uint32_t(d.address));
}

bool Printable(const std::string& s)
{
    // Only ASCII 0x20 to 0x7E passes; control characters and bytes above 0x7E fail.
    for (unsigned char ch : s)
        if (ch < 0x20 || ch > 0x7E)
            return false;
    return true;
}

// ---- encoders -----------------------------------------------------------------

TEST(WolLabEncoding, ApgarMatchesTheKnownVectorAndIsAlwaysEightCharacters)
{
    EXPECT_EQ("Ykbcaxop", WolLabApgar("reneproj"));
    // The empty string and passwords longer than eight characters still give eight characters from
    // the 64-character set below.
    for (const char* pw : {"", "a", "short", "exactly8", "longer than eight"})
    {
        std::string out = WolLabApgar(pw);
        EXPECT_EQ(8u, out.size()) << pw;
        EXPECT_EQ(std::string::npos,
                  out.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789./"));
    }
    // Only the first eight characters (and the ninth, paired with the
    // first) count; different passwords give different texts.
    EXPECT_NE(WolLabApgar("reneproj"), WolLabApgar("reneproJ"));
}

TEST(WolLabEncoding, EveryFlagCombinationDecodesExactlyAndStaysPrintable)
{
    // Each of the eight bits sets one flag, so all 256 combinations are tried.
    for (unsigned bits = 0; bits < 256; ++bits)
    {
        WolLabGame g;
        g.dedicated = bits & 1;
        g.clans = bits & 2;
        g.teamChange = bits & 4;
        g.teamRemix = bits & 8;
        g.friendlyFire = bits & 16;
        g.driverGunner = bits & 32;
        g.spawnWeapons = bits & 64;
        g.buildingRepair = bits & 128;
        std::string topic = WolLabTopic(g);
        EXPECT_TRUE(Printable(topic)) << bits;
        // Positions 42 and 43 are the two flag bytes that Decode326 reads.
        EXPECT_NE(' ', topic[42]) << bits;
        EXPECT_NE(' ', topic[43]) << bits;
        ExpectDecodesTo(g, WolLabListLine(g, "Me"));
    }
}

TEST(WolLabEncoding, ListLinesDecodeToTheirGames)
{
    struct Case
    {
        const char* what;
        WolLabGame game;
    };
    std::vector<Case> cases;
    // Each case starts from a default-built game and applies only its own change, so the cases do
    // not affect one another.
    auto add = [&](const char* what, auto change) {
        WolLabGame g;
        change(g);
        cases.push_back({what, g});
    };
    add("defaults", [](WolLabGame&) {});
    add("dedicated", [](WolLabGame& g) { g.dedicated = true; g.players = 4; g.maxPlayers = 8; });
    add("passworded 384", [](WolLabGame& g) { g.passworded = true; });
    add("passworded 416", [](WolLabGame& g) { g.passworded = true; g.passwordMark = "416"; });
    add("quick match", [](WolLabGame& g) { g.quickMatch = true; g.laddered = true; });
    add("name with spaces and &", [](WolLabGame& g) { g.name = "C&C  Marathon  24/7 "; });
    add("empty name", [](WolLabGame& g) { g.name = ""; });
    // 94 is the longest length that stays printable: 94 + 32 = 126, which is '~'.
    add("long name and map", [](WolLabGame& g) { g.name = std::string(94, 'n'); g.map = std::string(94, 'm'); });
    add("map with two dots", [](WolLabGame& g) { g.map = "C&C_Field.v2.mix"; });
    add("map without dot", [](WolLabGame& g) { g.map = "C&C_Field"; });
    // With a dedicated game, 77 slots are encoded as 78, the largest count t[7] can hold printably
    // (78 + 48 = 126).
    add("max 78", [](WolLabGame& g) { g.maxPlayers = 77; g.dedicated = true; });
    add("zero players", [](WolLabGame& g) { g.players = 0; g.maxPlayers = 2; });
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string line = WolLabListLine(c.game, "Me");
        EXPECT_TRUE(Printable(line));
        ExpectDecodesTo(c.game, line);
    }

    // The topic is exactly 46 characters plus name and map and a tail;
    // a quick match's is L1 + L2 + 76.
    WolLabGame g;
    g.name = "abc";
    g.map = "C&C_Mesa.mix";
    // The non-quick topic of the same game must differ from the 3 + 12 + 76 = 91 characters that
    // the quick-match one has.
    EXPECT_NE(3u + 12u + 76u, WolLabTopic(g).size());
    g.quickMatch = true;
    EXPECT_EQ(3u + 12u + 76u, WolLabTopic(g).size());
}

TEST(WolLabEncoding, AddressesAreWrittenUnsignedOrSignedAsAsked)
{
    WolLabGame g;
    g.address = 0xC8010203; // 200.1.2.3
    // Field 10 (1-based) is the address: 0xC8010203 read as unsigned is 3355509251.
    EXPECT_EQ("3355509251", Client::Field(WolLabListLine(g, "Me"), 10));
    g.signedAddress = true;
    EXPECT_EQ("-939458045", Client::Field(WolLabListLine(g, "Me"), 10));
    // 0x7F000001 is below 2^31, so the signed and unsigned spellings are the same.
    g.address = 0x7F000001; // below 128.0.0.0 the sign option changes nothing
    EXPECT_EQ("2130706433", Client::Field(WolLabListLine(g, "Me"), 10));

    g.gameType = "120";
    EXPECT_FALSE(Decode326(WolLabListLine(g, "Me")).valid);
    // rawLine replaces the generated line verbatim, even one that does not decode.
    g.rawLine = ":lab 326 Me #X 1 0 12 0 0 1 short";
    EXPECT_EQ(g.rawLine, WolLabListLine(g, "Me"));
}

TEST(WolLabEncoding, GeneratedGamesAreUniqueRepeatableAndDecode)
{
    // The same count and seed (2500, 7) are generated again below to show that generation is
    // repeatable.
    std::vector<WolLabGame> games = WolLabGenerateGames(2500, 7);
    ASSERT_EQ(2500u, games.size());
    std::set<std::string> channels;
    int dedicated = 0, passworded = 0, quick = 0;
    for (const auto& g : games)
    {
        EXPECT_TRUE(channels.insert(g.channel).second) << g.channel;
        EXPECT_GE(g.channel.size(), 3u);
        EXPECT_LE(g.channel.size(), 9u);
        EXPECT_TRUE(isalpha(static_cast<unsigned char>(g.channel[0])));
        EXPECT_LE(g.players, g.maxPlayers);
        EXPECT_TRUE(!g.passworded || !g.password.empty());
        std::string line = WolLabListLine(g, "Me");
        EXPECT_TRUE(Printable(line));
        ExpectDecodesTo(g, line);
        dedicated += g.dedicated;
        passworded += g.passworded;
        quick += g.quickMatch;
    }
    EXPECT_GT(dedicated, 0);
    EXPECT_GT(passworded, 0);
    EXPECT_GT(quick, 0);

    std::vector<WolLabGame> again = WolLabGenerateGames(2500, 7);
    for (size_t i = 0; i < games.size(); ++i)
        EXPECT_EQ(WolLabListLine(games[i], "Me"), WolLabListLine(again[i], "Me"));
    // A different seed must give a different first game.
    EXPECT_NE(WolLabListLine(games[0], "Me"), WolLabListLine(WolLabGenerateGames(1, 8)[0], "Me"));
}

// ---- the server -----------------------------------------------------------------

class WolLabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WolLabGame open;
        open.channel = "OpenHost";
        open.name = "Open Game";
        open.players = 2;
        open.maxPlayers = 8;
        open.gamePort = 0x1A2B;
        open.timeLeft = 754.5;
        open.scoreNod = 1200;
        open.scoreGdi = -3;
        // The lab sends these roster entries back as PINFO lines in JoinAnswersFromTheHost.
        open.roster = {{"Havoc", 1, 0, 12, 3, 4, 45}, {"Sakura", 0, 300, 20, 1, 5000, 80}};
        WolLabGame locked;
        locked.channel = "LockHost";
        locked.passworded = true;
        locked.password = "sesame";
        locked.dedicated = true;
        WolLabGame full;
        full.channel = "FullHost";
        full.players = 8;
        full.maxPlayers = 8;
        // The three games are sent in this order; the tests index Games() and the 326 lines in
        // parallel.
        lab.SetGames({open, locked, full});
        // "Ykbcaxop" is what WolLabApgar returns for this password, so it is the accepted APGAR
        // for Player1.
        lab.SetAccount("Player1", "reneproj");
        // A zero port means the lab did not start, and every test of this fixture would fail.
        port = lab.Start();
        ASSERT_NE(0, port);
    }

    // Logs in and reads up to the end of the first list.
    void LogIn(Client& c, const std::string& nick = "Player1", const std::string& apgar = "Ykbcaxop")
    {
        ASSERT_TRUE(c.connected);
        c.Send(LoginBlock(nick, apgar));
        // 323 closes the list that a successful login is answered with.
        ASSERT_TRUE(c.ReadUntilCode("323"));
    }

    WolLab lab;
    uint16_t port = 0;
};

TEST_F(WolLabTest, LoginBlockIsRecordedAsOneChunkAndWelcomedWithTheList)
{
    Client c(port);
    LogIn(c);
    // Waits until the lab has handled the LIST line, so the records checked next are complete.
    ASSERT_TRUE(lab.WaitForLinePrefix("LIST 12 12", 2000));
    EXPECT_EQ(1, lab.Connections());
    EXPECT_EQ("", lab.LoginProblem(0));
    EXPECT_EQ(LoginBlock("Player1", "Ykbcaxop"), lab.FirstChunk(0));
    EXPECT_EQ("Player1", lab.Nick(0));
    EXPECT_EQ(9u, lab.Received(0).size());

    std::vector<std::string> welcome = c.WithCode("375");
    ASSERT_EQ(1u, welcome.size());
    EXPECT_TRUE(EndsWith(welcome[0], "Welcome to XCC Online!"));
    EXPECT_EQ("Player1", Client::Field(welcome[0], 3));
    EXPECT_FALSE(c.WithCode("372").empty());
    EXPECT_EQ(1u, c.WithCode("376").size());

    // The list: 321, one 326 per game in order, 323, and the welcome first.
    std::vector<std::string> games = c.WithCode("326");
    ASSERT_EQ(3u, games.size());
    std::vector<WolLabGame> configured = lab.Games();
    for (size_t i = 0; i < games.size(); ++i)
        ExpectDecodesTo(configured[i], games[i]);
    // Each index keeps the last line carrying that code.
    size_t at375 = 0, at321 = 0;
    for (size_t i = 0; i < c.lines.size(); ++i)
    {
        if (Client::Field(c.lines[i], 2) == "375")
            at375 = i;
        if (Client::Field(c.lines[i], 2) == "321")
            at321 = i;
    }
    EXPECT_LT(at375, at321);
    EXPECT_EQ(1, lab.ListsSent());

    // A second LIST gets the list again.
    c.lines.clear();
    c.Send("LIST 12 12\n");
    ASSERT_TRUE(c.ReadUntilCode("323"));
    EXPECT_EQ(1u, c.WithCode("321").size());
    EXPECT_EQ(3u, c.WithCode("326").size());
}

TEST_F(WolLabTest, LoginProblemsAreNamed)
{
    Client c(port);
    ASSERT_TRUE(c.connected);
    // CR LF line ends, and the LIST line missing.
    c.Send("CVERS 11020 3072\r\nPASS bluewhistle\nNICK Bob\nAPGAR abcdefgh 0\nUSER Username HostName h :RealName\n"
           "SETOPT 16,32\nverchk 32522 720916\nSETCODEPAGE 1252\nLIST 12 13\n");
    // The LIST line here asks "12 13", so the wait matches only its prefix.
    ASSERT_TRUE(lab.WaitForLinePrefix("LIST", 2000));
    std::string problem = lab.LoginProblem(0);
    EXPECT_TRUE(Contains(problem, "line 1")) << problem;
    EXPECT_EQ("CVERS 11020 3072\r", lab.Received(0)[0]);
}

TEST_F(WolLabTest, LoginOutcomes)
{
    struct Case
    {
        const char* what;
        std::string nick, apgar;
        bool setOutcome;
        WolLabLogin outcome;
        const char* expect;    // "welcome", a 372 text, "no-welcome" or "" (silence)
    };
    const std::vector<Case> cases = {
        {"right apgar", "Player1", "Ykbcaxop", false, WolLabLogin::Check, "welcome"},
        {"wrong apgar", "Player1", "Ykbcaxoq", false, WolLabLogin::Check, "Error: invalid password"},
        {"unknown nick", "Stranger", "whatever", false, WolLabLogin::Check, "welcome"},
        {"forced wrong password", "Forced1", "Ykbcaxop", true, WolLabLogin::WrongPassword, "Error: invalid password"},
        {"too fast", "Fast1", "Ykbcaxop", true, WolLabLogin::TooFast, "(Password needed for that nickname.)"},
        {"no welcome", "Plain1", "Ykbcaxop", true, WolLabLogin::NoWelcome, "no-welcome"},
        {"silence", "Mute1", "Ykbcaxop", true, WolLabLogin::Silence, ""},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.what);
        if (k.setOutcome)
            lab.SetLogin(k.nick, k.outcome);
        Client c(port);
        ASSERT_TRUE(c.connected);
        c.Send(LoginBlock(k.nick, k.apgar));
        std::string expect = k.expect;
        if (expect == "welcome" || expect == "no-welcome")
        {
            ASSERT_TRUE(c.ReadUntilCode("323"));
            std::vector<std::string> l375 = c.WithCode("375");
            ASSERT_EQ(1u, l375.size());
            EXPECT_EQ(expect == "welcome", EndsWith(l375[0], "Welcome to XCC Online!"));
            EXPECT_EQ(3u, c.WithCode("326").size());
        }
        else if (!expect.empty())
        {
            ASSERT_TRUE(c.ReadUntilCode("372"));
            EXPECT_TRUE(Contains(c.lines.back(), expect)) << c.lines.back();
            // Not logged in: the LIST of the block is not answered.
            EXPECT_FALSE(c.ReadUntilCode("321", 300));
            EXPECT_TRUE(c.WithCode("375").empty());
        }
        else
        {
            // Silence means no line at all within 400 ms.
            EXPECT_FALSE(c.ReadUntil([](const std::string&) { return true; }, 400));
            EXPECT_TRUE(c.lines.empty());
        }
    }
    // Another account password outcome: account table entries added later count.
    lab.SetAccount("Late1", "abcdefgh");
    Client c(port);
    c.Send(LoginBlock("Late1", WolLabApgar("abcdefgh")));
    ASSERT_TRUE(c.ReadUntilCode("375"));
}

TEST_F(WolLabTest, AWrongConnectionPasswordIsRefusedAndClosed)
{
    Client c(port);
    c.Send(LoginBlock("Player1", "Ykbcaxop", "greenwhistle"));
    EXPECT_TRUE(c.ReadToClose());
    // 464 is the refusal for a wrong connection password; the lab then closes the connection
    // without a welcome or list.
    EXPECT_EQ(1u, c.WithCode("464").size());
    EXPECT_TRUE(c.WithCode("375").empty());
    EXPECT_TRUE(c.WithCode("321").empty());
}

TEST_F(WolLabTest, JoinAnswersFromTheHost)
{
    Client c(port);
    LogIn(c);
    c.lines.clear();
    // The three lines of a join; the host's answer ends with a NAT line starting ":NAT:b", which
    // ReadUntil waits for.
    c.Send("JOINGAME #OpenHost 1 \nGAMEOPT OpenHost :RGINFO\nGAMEOPT OpenHost :NAT:hPlayer1\n");
    ASSERT_TRUE(c.ReadUntil([](const std::string& l) { return Contains(l, ":NAT:b"); }));

    std::vector<std::string> opts;
    for (const auto& l : c.lines)
        if (Client::Field(l, 2) == "GAMEOPT")
        {
            opts.push_back(l);
            EXPECT_EQ(":OpenHost!u@h", Client::Field(l, 1));
            EXPECT_EQ("Player1", Client::Field(l, 3));
        }
    ASSERT_EQ(6u, opts.size());   // GINFO, 2 TINFO, 2 PINFO, NAT
    EXPECT_EQ(0u, Client::Field(opts[0], 4).find(":GINFO:"));
    // The last field of the GINFO line carries timeLeft.
    EXPECT_EQ(754.5, strtod(opts[0].substr(opts[0].rfind(' ') + 1).c_str(), nullptr));

    EXPECT_EQ(":TINFO:0", Client::Field(opts[1], 4));
    EXPECT_EQ("1200", Client::Field(opts[1], 5));
    EXPECT_EQ(":TINFO:1", Client::Field(opts[2], 4));
    EXPECT_EQ("-3", Client::Field(opts[2], 5));

    // Player lines: name after ":PINFO:", team field 5, then the last four
    // fields rank, kills, deaths, score.
    auto fromEnd = [](const std::string& l, int k) {
        std::vector<std::string> f;
        size_t s = 0, e;
        while ((e = l.find(' ', s)) != std::string::npos)
        {
            f.push_back(l.substr(s, e - s));
            s = e + 1;
        }
        f.push_back(l.substr(s));
        return f[f.size() - size_t(k)];
    };
    // substr(7) skips the seven characters of ":PINFO:".
    EXPECT_EQ("Havoc", Client::Field(opts[3], 4).substr(7));
    EXPECT_EQ("1", Client::Field(opts[3], 5));
    EXPECT_EQ("0", fromEnd(opts[3], 4));
    EXPECT_EQ("12", fromEnd(opts[3], 3));
    EXPECT_EQ("3", fromEnd(opts[3], 2));
    EXPECT_EQ("4", fromEnd(opts[3], 1));
    EXPECT_EQ("Sakura", Client::Field(opts[4], 4).substr(7));
    EXPECT_EQ("0", Client::Field(opts[4], 5));
    EXPECT_EQ("5000", fromEnd(opts[4], 1));

    std::string nat = Client::Field(opts[5], 4);
    ASSERT_EQ(0u, nat.find(":NAT:b"));
    ASSERT_GE(nat.size(), 19u);
    // Characters 15 to 18 of the NAT field are the game port in hexadecimal, 0x1A2B here.
    EXPECT_EQ(0x1A2B, strtol(nat.substr(15, 4).c_str(), nullptr, 16));

    // Leaving and joining again while the game runs is only recorded.
    c.lines.clear();
    c.Send("PART #OpenHost\nJOINGAME #OpenHost 1\n");
    ASSERT_TRUE(lab.WaitForLine([](const std::string& l) { return l == "JOINGAME #OpenHost 1"; }, 2000));
    // No reply comes within 300 ms; the lab only records the PART and the new join.
    EXPECT_FALSE(c.ReadUntil([](const std::string&) { return true; }, 300));
    // PART was sent before the JOINGAME already waited for, so a 10 ms wait is enough.
    EXPECT_TRUE(lab.WaitForLinePrefix("PART #OpenHost", 10));
}

TEST_F(WolLabTest, JoinRefusals)
{
    Client c(port);
    LogIn(c);
    struct Case
    {
        const char* lines;
        const char* code;
    };
    const Case cases[] = {
        {"JOINGAME #FullHost 1 \nGAMEOPT FullHost :RGINFO\nGAMEOPT FullHost :NAT:hPlayer1\n", "471"},
        {"JOINGAME #LockHost 1 guess\nGAMEOPT LockHost :RGINFO\nGAMEOPT LockHost :NAT:hPlayer1\n", "475"},
        {"JOINGAME #LockHost 1 \nGAMEOPT LockHost :RGINFO\nGAMEOPT LockHost :NAT:hPlayer1\n", "475"},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.lines);
        c.lines.clear();
        c.Send(k.lines);
        ASSERT_TRUE(c.ReadUntilCode(k.code));
        EXPECT_EQ("Player1", Client::Field(c.lines.back(), 3));
        // Nothing from the host after a refusal.
        EXPECT_FALSE(c.ReadUntil([](const std::string& l) { return Contains(l, "GAMEOPT"); }, 300));
    }
    // The right key is let in; a dedicated host reports its players.
    c.lines.clear();
    c.Send("JOINGAME #LockHost 1 sesame\nGAMEOPT LockHost :RGINFO\nGAMEOPT LockHost :NAT:hPlayer1\n");
    ASSERT_TRUE(c.ReadUntil([](const std::string& l) { return Contains(l, ":NAT:b"); }));
    int pinfo = 0;
    for (const auto& l : c.lines)
        pinfo += Contains(l, ":PINFO:");
    EXPECT_EQ(3, pinfo);

    // Configured answers win over the automatic ones.
    WolLabGame g = lab.Games()[0];
    g.join = WolLabJoin::BadKey;
    // Replaces the stored game with the same channel; BadKey makes even the keyless open game
    // refuse with 475.
    lab.SetGame(g);
    c.lines.clear();
    c.Send("JOINGAME #OpenHost 1 \n");
    ASSERT_TRUE(c.ReadUntilCode("475"));
}

TEST_F(WolLabTest, FindUserAndPages)
{
    // The status is stored under "buddy1", but "Buddy1" is answered below, so name lookups ignore
    // case.
    lab.SetUserStatus("buddy1", {"0", "##OpenHost,0"});
    Client c(port);
    LogIn(c);
    c.lines.clear();
    c.Send("FINDUSEREX Buddy1\nFINDUSEREX LockHost\nFINDUSEREX Nobody\nFINDUSEREX player1\n");
    // The predicate ignores the line it is given and waits until all four 398 replies are in.
    ASSERT_TRUE(c.ReadUntil([&](const std::string&) { return c.WithCode("398").size() == 4; }));
    std::vector<std::string> r = c.WithCode("398");
    EXPECT_EQ("Player1", Client::Field(r[0], 3));
    EXPECT_EQ("0", Client::Field(r[0], 4));
    EXPECT_EQ("##OpenHost,0", Client::Field(r[0], 5));
    EXPECT_EQ("0", Client::Field(r[1], 4));           // a host plays in its own game
    EXPECT_EQ("LockHost", Client::Field(r[1], 5).substr(2, 8));
    EXPECT_EQ("1", Client::Field(r[2], 4));           // unknown: offline
    EXPECT_EQ("3", Client::Field(r[3], 4));           // logged in here: browsing

    // SendPage returns how many clients got the page; a page addressed to a nick nobody uses
    // reaches none.
    EXPECT_EQ(1, lab.SendPage("Friend", "hi: there :)"));
    ASSERT_TRUE(c.ReadUntil([](const std::string& l) { return Client::Field(l, 2) == "PAGE"; }));
    EXPECT_EQ(":Friend!u@h PAGE Player1 :hi: there :)", c.lines.back());
    EXPECT_EQ(0, lab.SendPage("Friend", "x", "SomeoneElse"));

    // Pages from the client are recorded; with echo on, answered.
    WolLabOptions o = lab.Options();
    o.echoPages = true;
    lab.SetOptions(o);
    c.Send("PAGE Friend :are you there?\n");
    ASSERT_TRUE(lab.WaitForLinePrefix("PAGE Friend :are you there?", 2000));
    ASSERT_TRUE(c.ReadUntil([](const std::string& l) { return Contains(l, "You said: are you there?"); }));
    EXPECT_EQ(":Friend!u@h PAGE Player1 :You said: are you there?", c.lines.back());
}

TEST_F(WolLabTest, ClientsConcurrentAndOneAfterAnother)
{
    {
        Client a(port), b(port);
        LogIn(a, "Alpha1", "x");
        LogIn(b, "Bravo1", "y");
        // Both connections are open at the same time; the lab numbers them in the order they were
        // accepted.
        EXPECT_EQ(2, lab.OpenConnections());
        a.Send("QUIT\n");
        EXPECT_TRUE(a.ReadToClose());
        // QUIT closes only the connection that sent it; connection 1 stays open.
        EXPECT_TRUE(lab.WaitForClosed(0, 2000));
        EXPECT_TRUE(lab.IsOpen(1));
    }
    Client c(port);
    LogIn(c, "Charlie1", "z");
    // Connections() counts every connection so far, closed ones included, so the third client gets
    // index 2.
    EXPECT_EQ(3, lab.Connections());
    EXPECT_EQ("Charlie1", lab.Nick(2));
}

TEST_F(WolLabTest, DropModes)
{
    // Now.
    {
        Client c(port);
        LogIn(c);
        lab.DropAll();
        EXPECT_TRUE(c.ReadToClose());
    }
    // On the next LIST: no list at all.
    {
        Client c(port);
        LogIn(c);
        c.lines.clear();
        lab.DropOnNextList();
        c.Send("LIST 12 12\n");
        EXPECT_TRUE(c.ReadToClose());
        EXPECT_TRUE(c.WithCode("321").empty());
    }
    // After some sent lines: the list stops in the middle.
    {
        Client c(port);
        LogIn(c);
        c.lines.clear();
        // With three lines allowed, the lab sends 321 and two of the three 326 lines, then closes
        // before 323.
        lab.DropAfterSentLines(3);
        c.Send("LIST 12 12\n");
        EXPECT_TRUE(c.ReadToClose());
        EXPECT_EQ(1u, c.WithCode("321").size());
        EXPECT_EQ(2u, c.WithCode("326").size());
        EXPECT_TRUE(c.WithCode("323").empty());
    }
    // After some received lines: the fifth line of the login is not answered.
    {
        // Set before connecting, so it applies to the login block itself.
        lab.DropAfterReceivedLines(5);
        Client c(port);
        c.Send(LoginBlock("Player1", "Ykbcaxop"));
        EXPECT_TRUE(c.ReadToClose());
        EXPECT_TRUE(c.WithCode("375").empty());
    }
}

TEST_F(WolLabTest, RefusedConnectionsAndListeningAgain)
{
    lab.StopListening();
    {
        Client c(port);
        EXPECT_FALSE(c.connected);
    }
    lab.ResumeListening();
    // Listening resumes on the same port, so clients need no new address.
    EXPECT_EQ(port, lab.Port());
    Client c(port);
    LogIn(c);
}

TEST_F(WolLabTest, SplitOutputArrivesWholeInManyReads)
{
    // Splits the lab's output into small writes; more than five receives show the lines were
    // reassembled from pieces.
    lab.SetChunking(7, 3);
    Client c(port);
    LogIn(c);
    EXPECT_GT(c.reads, 5);
    EXPECT_EQ(3u, c.WithCode("326").size());
    std::vector<WolLabGame> configured = lab.Games();
    for (size_t i = 0; i < 3; ++i)
        ExpectDecodesTo(configured[i], c.WithCode("326")[i]);

    // One byte per write keeps the order of later writes too.
    lab.SetChunking(1, 0);
    c.lines.clear();
    c.Send("FINDUSEREX Nobody\nLIST 12 12\n");
    ASSERT_TRUE(c.ReadUntilCode("323"));
    ASSERT_FALSE(c.lines.empty());
    EXPECT_EQ("398", Client::Field(c.lines.front(), 2));
}

TEST_F(WolLabTest, LongLinesAndPings)
{
    Client c(port);
    LogIn(c);
    c.lines.clear();
    // Returns the number of clients the line went to; the 100000-character line must arrive whole
    // within the 64 KiB receive buffer's repeated reads.
    EXPECT_EQ(1, lab.SendLongLine(100000));
    ASSERT_TRUE(c.ReadUntilCode("372"));
    EXPECT_EQ(100000u, c.lines.back().size());

    EXPECT_EQ(1, lab.SendPing());
    ASSERT_TRUE(c.ReadUntil([](const std::string& l) { return l == "PING :lab"; }));

    WolLabOptions o = lab.Options();
    o.pingIntervalMs = 20;
    lab.SetOptions(o);
    c.lines.clear();
    // With a 20 ms interval, three lines arrive quickly, and every one of them must be a ping.
    ASSERT_TRUE(c.ReadUntil([&](const std::string&) { return c.lines.size() >= 3; }));
    for (const auto& l : c.lines)
        EXPECT_EQ("PING :lab", l);

    // SendRaw sends the given bytes as they are, including the CR LF.
    EXPECT_EQ(1, lab.SendRaw("NOTICE raw\r\n"));
    ASSERT_TRUE(c.ReadUntil([](const std::string& l) { return l == "NOTICE raw"; }));
}

TEST_F(WolLabTest, NothingIsAnsweredBeforeALogin)
{
    Client c(port);
    c.Send("LIST 12 12\nFINDUSEREX Nobody\n");
    ASSERT_TRUE(lab.WaitForLinePrefix("FINDUSEREX", 2000));
    // Before a login the lab records the lines but answers neither of them within 300 ms.
    EXPECT_FALSE(c.ReadUntil([](const std::string&) { return true; }, 300));
    EXPECT_EQ(0, lab.ListsSent());
}

} // namespace
