/*
 * Unit tests for the chat-protocol helpers declared in WolProtocol.h. They cover the APGAR
 * password encoding and the login block, the framer that turns socket chunks into lines, and the
 * lenient number readers. They also cover field splitting, decoding of 326 game lines and GAMEOPT
 * and PAGE messages, the exact lines the client sends, and the sort, cell and detail texts of the
 * game list and server information window. Most tests are table-driven: a local Case struct pairs
 * inputs with expected results, and a loop checks each row, attaching a label to failures. Helpers
 * in the anonymous namespace build the inputs: FeedAll drives a framer, MakeTopic and MakeLine
 * assemble 326 lines, and InsertAll replays the list's sorted insertion. Each test builds its own
 * objects, so tests share no state and can run in any order.
 */
#include "wol/WolProtocol.h"

#include "ReferenceFramer.h"

#include "BuildSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

// Defined in the global namespace next to wxString, so argument-dependent lookup finds it when
// gtest prints a failed comparison of wxString values. The value is shown as quoted UTF-8 rather
// than as an opaque object dump.
void PrintTo(const wxString& text, std::ostream* os)
{
    *os << '"' << text.utf8_string() << '"';
}

namespace
{
// ---- Login ----------------------------------------------------------------

TEST(WolApgar, Vectors)
{
    struct Case
    {
        std::string password;
        const char* apgar;
    };
    // Each row pairs a password with its expected eight-character encoding. Rows shorter than
    // eight bytes, exactly eight bytes and longer than eight bytes sit in the same table, so one
    // loop checks all three length regimes.
    const Case cases[] = {
        {"reneproj", "Ykbcaxop"},    // known from a real login
        {"password", "WaIMMsbf"},
        {"12345678", "akMcGcIk"},
        {"ABCDEFGH", "akgcacck"},
        {"zzzzzzzz", "6aaaaaaa"},    // odd bytes against 'z': (0xF4 & 0x7A) & 63
        {"\xff\xff\xff\xff\xff\xff\xff\xff", "a......."},
        // Shorter passwords: missing bytes count as 0.
        {"", "aaaaaaaa"},
        {"a", "aaaaaaaa"},
        {"abc", "aIaaaaJI"},
        // Longer: the ninth byte pairs with the first, the rest is unused.
        {"123456789", "GkMcGcIk"},
        {"password1", "baIMMsbf"},
        {"password123", "baIMMsbf"},
    };
    // The failure message names the password, so a broken row is identified without counting table
    // entries.
    for (const Case& c : cases)
        EXPECT_EQ(EncodeApgar(c.password), c.apgar) << "password \"" << c.password << '"';
}

// Property test: for 2000 random passwords of any byte values, the encoding must be exactly eight
// characters, each taken from the 64-character alphabet below.
TEST(WolApgar, AlwaysEightAlphabetCharacters)
{
    // 26 lower-case letters, 26 upper-case letters, 10 digits, '.' and '/': 64 characters in all.
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789./";
    // A fixed seed makes every run produce the same 2000 passwords. std::mt19937 output is fixed
    // by the C++ standard, so a failure reproduces on any platform.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round)
    {
        // random() % 12 gives lengths 0 to 11. This covers empty, short, exactly eight and
        // longer-than-eight passwords.
        std::string password(random() % 12, '\0');
        for (char& ch : password)
            ch = static_cast<char>(random() & 0xFF);
        const std::string apgar = EncodeApgar(password);
        // ASSERT ends the whole test at the first bad encoding, so one fault does not produce
        // thousands of messages.
        ASSERT_EQ(apgar.size(), 8u);
        for (char ch : apgar)
            ASSERT_NE(alphabet.find(ch), std::string::npos);
    }
}

// Compares the complete login block as one string. Any change in order, spacing or line endings of
// its nine lines fails here.
TEST(WolLogin, BlockByteForByte)
{
    // The PASS value and the USER host are macros from BuildSettings.h, pasted in by
    // string-literal concatenation. The expectation therefore follows the build's configuration.
    const std::string expected = std::string() +
        "CVERS 11020 3072\n"
        "PASS " SV_BUILD_WOL_PASS "\n"
        "NICK Havoc\n"
        "APGAR Ykbcaxop 0\n"
        "USER Username HostName " SV_BUILD_WOL_USER_HOST " :RealName\n"
        "SETOPT 16,32\n"
        "verchk 32522 720916\n"
        "SETCODEPAGE 1252\n"
        "LIST 12 12\n";
    // "Ykbcaxop" is the same encoding the Vectors table expects for "reneproj". This ties the
    // APGAR line of the block to EncodeApgar.
    EXPECT_EQ(WolLoginBlock("Havoc", "reneproj"), expected);
    // An empty password still gives an APGAR line.
    EXPECT_NE(WolLoginBlock("Havoc", "").find("\nAPGAR aaaaaaaa 0\n"), std::string::npos);
}

// A nick containing CR LF must not split into an extra protocol line. The test expects both
// characters removed and the block to keep exactly nine line feeds, the count of the block in
// BlockByteForByte.
TEST(WolLogin, NickCannotAddLines)
{
    const std::string block = WolLoginBlock("Hav\r\noc", "reneproj");
    EXPECT_NE(block.find("\nNICK Havoc\n"), std::string::npos);
    EXPECT_EQ(std::count(block.begin(), block.end(), '\n'), 9);
}

// ---- Framing --------------------------------------------------------------

std::vector<std::string> FeedAll(SV_WolLineFramer& framer, const std::vector<std::string>& chunks)
{
    // Feeds every chunk in order into one output vector. Whatever is left unfinished stays inside
    // the framer and is read afterwards through Pending().
    std::vector<std::string> lines;
    for (const std::string& chunk : chunks)
        framer.Feed(chunk.data(), chunk.size(), lines);
    return lines;
}

using Lines = std::vector<std::string>;

TEST(WolFramer, EdgeCases)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> chunks;
        Lines lines;
        std::string pending;
    };
    // Together the rows define the rule. A line ends at LF, and the one character before the LF is
    // dropped, normally the CR; "AB\n" therefore gives "A". An LF with nothing pending queues no
    // line. A chunk is read only up to its first 0 byte: in the 0-byte row, "B" stays pending and
    // joins "D" from the next chunk as "BD".
    const Case cases[] = {
        {"two lines in one chunk", {"A\r\nB\r\n"}, {"A", "B"}, ""},
        {"line carried over", {"A\r\nB", "C\r\n"}, {"A", "BC"}, ""},
        {"unfinished line waits", {"A\r\nB"}, {"A"}, "B"},
        {"bare line feed loses the last character", {"AB\n"}, {"A"}, ""},
        {"two CRLF pairs are two empty lines", {"\r\n\r\n"}, {"", ""}, ""},
        {"line feed after line feed queues nothing", {"A\r\n\n\n"}, {"A"}, ""},
        {"lone line feed queues nothing", {"\n"}, {}, ""},
        {"CR at the end of one chunk, LF in the next", {"A\r", "\n"}, {"A"}, ""},
        {"LF at the start of a chunk ends the pending line", {"AB", "\nC"}, {"A"}, "C"},
        {"one pending character then LF: an empty line", {"B", "\n"}, {""}, ""},
        {"chunk cut at its first 0 byte", {std::string("A\r\nB\0C\r\n", 8), "D\r\n"}, {"A", "BD"}, ""},
        {"chunk starting with 0 byte adds nothing", {"A", std::string("\0\r\n", 3), "\r\n"}, {"A"}, ""},
        {"empty chunk", {"A\r\nB", ""}, {"A"}, "B"},
        {"bytes kept as they are", {"\xff\xfe x\r\n"}, {"\xff\xfe x"}, ""},
    };
    for (const Case& c : cases)
    {
        // A fresh framer per row, so pending text from one row cannot leak into the next.
        SV_WolLineFramer framer;
        EXPECT_EQ(FeedAll(framer, c.chunks), c.lines) << c.what;
        EXPECT_EQ(framer.Pending(), c.pending) << c.what;
    }
}

// Framing must not depend on where reads split the stream. The text is fed whole, then split into
// two pieces at every position, into three pieces on a coarser grid, and one byte at a time. Each
// way must give the same lines and the same pending tail.
TEST(WolFramer, SplitAtEveryPosition)
{
    // Five complete lines, one of them empty, followed by an unterminated tail that must remain
    // pending.
    const std::string text =
        ":irc.example 321 me Channel :Users Name\r\n"
        ":irc.example 326 me #host 3 0 12 0 0 2130706433 384 topic text\r\n"
        "\r\n"
        "PING :irc\r\n"
        ":irc.example 323 me :End\r\n"
        "tail without end";
    SV_WolLineFramer whole;
    const Lines expected = FeedAll(whole, {text});
    ASSERT_EQ(expected.size(), 5u);
    // The third line is the blank CRLF between the 326 line and the PING line.
    EXPECT_EQ(expected[2], "");
    EXPECT_EQ(whole.Pending(), "tail without end");

    // cut runs up to text.size() inclusive, so both an empty first chunk and an empty second chunk
    // are tried.
    for (size_t cut = 0; cut <= text.size(); ++cut)
    {
        SV_WolLineFramer framer;
        EXPECT_EQ(FeedAll(framer, {text.substr(0, cut), text.substr(cut)}), expected) << "cut at " << cut;
        EXPECT_EQ(framer.Pending(), whole.Pending());
    }
    // Steps of 3 and 5 sample the three-way splits. This cuts the number of runs by about fifteen
    // compared with trying every pair of cut points.
    for (size_t a = 0; a <= text.size(); a += 3)
        for (size_t b = a; b <= text.size(); b += 5)
        {
            SV_WolLineFramer framer;
            EXPECT_EQ(FeedAll(framer, {text.substr(0, a), text.substr(a, b - a), text.substr(b)}), expected);
        }

    // The extreme split: every byte, including each CR and LF, arrives in its own Feed call.
    SV_WolLineFramer bytewise;
    Lines lines;
    for (char ch : text)
        bytewise.Feed(&ch, 1, lines);
    EXPECT_EQ(lines, expected);
}

// Differential test. 3000 random streams of 1 to 6 chunks go to both SV_WolLineFramer and the
// ReferenceFramer from ReferenceFramer.h. Lines and pending text must match after every round.
TEST(WolFramer, MatchesPlainRuleOnRandomInput)
{
    std::mt19937 random(2024);
    // LF appears twice so line ends are frequent. The 0 byte exercises the cut-at-zero rule, and
    // lone CRs test CR handling away from LF.
    const char alphabet[] = {'a', 'b', ' ', ':', '\r', '\n', '\n', '\0'};
    for (int round = 0; round < 3000; ++round)
    {
        SV_WolLineFramer framer;
        ReferenceFramer reference;
        Lines got, want;
        // 1 to 6 chunks per round. Each chunk is 0 to 11 bytes long, so empty chunks occur as
        // well.
        const int chunks = 1 + random() % 6;
        for (int k = 0; k < chunks; ++k)
        {
            std::string chunk(random() % 12, 'x');
            for (char& ch : chunk)
                ch = alphabet[random() % sizeof alphabet];
            framer.Feed(chunk.data(), chunk.size(), got);
            reference.Feed(chunk, want);
        }
        // Stops at the first differing round and reports its number. With the fixed seed 2024,
        // that number is enough to reproduce the input.
        ASSERT_EQ(got, want) << "round " << round;
        ASSERT_EQ(framer.Pending(), reference.pending) << "round " << round;
    }
}

// Checks the length limit. A line of exactly MaxLineLength bytes is kept, a longer line is dropped
// entirely without eating its neighbours, and the framer's buffer stays bounded while the long
// line streams in.
TEST(WolFramer, OverlongLineIsDroppedWhole)
{
    const size_t max = SV_WolLineFramer::MaxLineLength;
    // Fed as the socket delivers it: chunks of at most 8191 bytes.
    auto feedInReads = [](SV_WolLineFramer& framer, const std::string& text, Lines& lines, size_t& largestPending) {
        for (size_t at = 0; at < text.size(); at += 8191)
        {
            const size_t n = std::min<size_t>(8191, text.size() - at);
            framer.Feed(text.data() + at, n, lines);
            // Records the largest pending size seen after any read. This bounds how much the
            // framer holds while an overlong line streams through.
            largestPending = std::max(largestPending, framer.Pending().size());
        }
    };

    const std::string longest(max, 'k');
    const std::string tooLong(max + 1, 'd');
    // Layout: "first", a line at the limit, a line one byte over, "after", a line three times the
    // limit, then "last". Both overlong lines must vanish, and the four others must come through
    // intact.
    const std::string text = "first\r\n" + longest + "\r\n" + tooLong + "\r\n" + "after\r\n" +
                             std::string(3 * max, 'z') + "\r\n" + "last\r\n";
    SV_WolLineFramer framer;
    Lines lines;
    size_t largestPending = 0;
    feedInReads(framer, text, lines, largestPending);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "first");
    EXPECT_EQ(lines[1], longest);
    EXPECT_EQ(lines[2], "after");
    EXPECT_EQ(lines[3], "last");
    EXPECT_EQ(framer.Pending(), "");
    // max + 1 leaves room for a full-length line plus its CR while the LF has not yet arrived.
    EXPECT_LE(largestPending, max + 1);

    // The same in one single chunk.
    SV_WolLineFramer single;
    Lines once;
    single.Feed(text.data(), text.size(), once);
    // One large Feed must drop the same lines as the 8191-byte reads, so the limit does not depend
    // on chunking.
    EXPECT_EQ(once, lines);

    // An over-long line still unfinished is not kept, and Reset starts over.
    SV_WolLineFramer unfinished;
    Lines none;
    const std::string endless(max + 2, 'e');
    // max + 2 bytes with no line end: no line may come out, and nothing may stay pending.
    unfinished.Feed(endless.data(), endless.size(), none);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(unfinished.Pending(), "");
    // After Reset, "ok\r\n" must yield "ok". Bytes fed after Reset are therefore not treated as a
    // continuation of the dropped line.
    unfinished.Reset();
    unfinished.Feed("ok\r\n", 4, none);
    EXPECT_EQ(none, Lines{"ok"});
}

// ---- Numbers --------------------------------------------------------------

TEST(WolNumbers, Lenient)
{
    struct Case
    {
        const char* text;
        int32_t signedValue;
        uint32_t unsignedValue;
    };
    // The rows fix these rules. Leading blanks are skipped, reading stops at the first non-digit,
    // and a sign must touch the digits ("- 5" gives 0). Overflow clamps to the type's range, and
    // the unsigned reader gives 0 for any negative number.
    const Case cases[] = {
        {"42", 42, 42},
        {" \t42abc", 42, 42},
        {"+5", 5, 5},
        {"-7", -7, 0},
        {"", 0, 0},
        {"abc", 0, 0},
        {"- 5", 0, 0},
        {"2147483647", INT32_MAX, 2147483647u},
        {"2147483648", INT32_MAX, 2147483648u},
        {"-2147483648", INT32_MIN, 0},
        {"-2147483649", INT32_MIN, 0},
        {"4294967295", INT32_MAX, UINT32_MAX},
        {"4294967296", INT32_MAX, UINT32_MAX},
        {"99999999999999999999999999999", INT32_MAX, UINT32_MAX},
        {"-99999999999999999999999999999", INT32_MIN, 0},
        {"007", 7, 7},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(WolReadSigned(c.text), c.signedValue) << '"' << c.text << '"';
        EXPECT_EQ(WolReadUnsigned(c.text), c.unsignedValue) << '"' << c.text << '"';
    }
}

TEST(WolNumbers, HexDoubleAddress)
{
    // WolReadHex accepts upper and lower case and skips leading blanks. It stops at the first
    // non-hex character ("ffffg" gives 0xFFFF), reads "-1" and "zz" as 0, and clamps at
    // UINT32_MAX.
    EXPECT_EQ(WolReadHex("1F"), 31u);
    EXPECT_EQ(WolReadHex("112e"), 0x112Eu);
    EXPECT_EQ(WolReadHex("ffffg"), 0xFFFFu);
    EXPECT_EQ(WolReadHex(" 10"), 16u);
    EXPECT_EQ(WolReadHex("-1"), 0u);
    EXPECT_EQ(WolReadHex("zz"), 0u);
    EXPECT_EQ(WolReadHex("FFFFFFFFFFFFFFFFFFFF"), UINT32_MAX);

    // WolReadDouble accepts an optional sign and ignores trailing junk. The list of bad inputs
    // below shows that infinities, NaN, an overflowing 1e999 and unparseable text all come back as
    // 0.0.
    EXPECT_DOUBLE_EQ(WolReadDouble("1799.5"), 1799.5);
    EXPECT_DOUBLE_EQ(WolReadDouble(" 3.25x"), 3.25);
    EXPECT_DOUBLE_EQ(WolReadDouble("-2.5"), -2.5);
    EXPECT_DOUBLE_EQ(WolReadDouble("+2.5"), 2.5);
    EXPECT_DOUBLE_EQ(WolReadDouble("60"), 60.0);
    for (const char* bad : {"", "abc", "inf", "-inf", "nan", "1e999", ".", "+-1"})
        EXPECT_EQ(WolReadDouble(bad), 0.0) << '"' << bad << '"';

    struct Case
    {
        const char* text;
        uint32_t address;
    };
    // The unsigned and the signed spelling of the same 32 bits must agree: -1062731519 + 2^32 =
    // 3232235777 = 0xC0A80101. Out-of-range values clamp first: too large to 0xFFFFFFFF, too small
    // to INT32_MIN, whose bit pattern is 0x80000000.
    const Case addresses[] = {
        {"2130706433", 0x7F000001u},    // 127.0.0.1
        {"3232235777", 0xC0A80101u},    // 192.168.1.1 written unsigned
        {"-1062731519", 0xC0A80101u},   // the same written signed
        {"-1", 0xFFFFFFFFu},
        {"4294967295", 0xFFFFFFFFu},
        {"2147483648", 0x80000000u},
        {"-2147483648", 0x80000000u},
        {"99999999999", 0xFFFFFFFFu},   // clamped
        {"-99999999999", 0x80000000u},  // clamped
        {"x", 0u},
    };
    for (const Case& c : addresses)
        EXPECT_EQ(WolReadAddress(c.text), c.address) << '"' << c.text << '"';
}

// ---- Fields and codes -----------------------------------------------------

TEST(WolFields, NumberedLikeTheFieldHelpers)
{
    // Fields are cut at every single space and counted from 1. Negative indexes count from the
    // end, so -1 is the empty text after the trailing space. The double space after "me" makes
    // field 4 empty, and index 9 lies past the end.
    const std::string line = ":irc.example 326 me  #host last ";
    EXPECT_EQ(WolField(line, 1), ":irc.example");
    EXPECT_EQ(WolField(line, 2), "326");
    EXPECT_EQ(WolField(line, 4), "");            // two spaces: an empty field
    EXPECT_EQ(WolField(line, 5), "#host");
    EXPECT_EQ(WolField(line, -1), "");           // the trailing separator
    EXPECT_EQ(WolField(line, -2), "last ");      // stays with the field before
    EXPECT_EQ(WolField(line, 9), "");
    EXPECT_EQ(WolField("\xe9t\xe9 x", 1), "\xe9t\xe9");   // bytes, not characters
    // The 0 byte inside the first field shows that fields are cut by length and not treated as C
    // strings.
    EXPECT_EQ(WolField(std::string("a\0b c", 5), 1), std::string("a\0b", 3));

    // WolLineCode reads the numeric reply code in the second field. A command word such as PAGE, a
    // server name, or no second field at all gives 0.
    EXPECT_EQ(WolLineCode(":irc.example 326 me #host"), 326);
    EXPECT_EQ(WolLineCode(":nick!u@h PAGE me :hi"), 0);
    EXPECT_EQ(WolLineCode("PING :irc.example"), 0);
    EXPECT_EQ(WolLineCode(""), 0);
}

// ---- 326: one game --------------------------------------------------------

struct TopicSpec
{
    // The defaults make a topic that decodes as a plain game: head "000" is not passworded, '@'
    // flag bytes set no option, and '8' means eight players.
    std::string head = "000";     // positions 0..2
    char maxPlayers = '8';        // position 7
    char flagA = '@';             // position 42
    char flagB = '@';             // position 43
    std::string name = "Game";
    std::string map = "C&C_Field.mix";
    int tail = 20;                // characters after the map
    // A non-negative value is written as the length character instead of the real length, so tests
    // can announce more or fewer characters than actually follow.
    int nameLength = -1;          // announced lengths; -1: the real ones
    int mapLength = -1;
};

std::string MakeTopic(const TopicSpec& t)
{
    // Layout: head at 0..2, four '0' at 3..6, maxPlayers at 7, '1' padding from 8 to 41, the flag
    // bytes at 42 and 43, and '0' at 44. Then each text follows, preceded by a length character;
    // the fixed part is 46 characters before the name.
    std::string topic = t.head + "0000";
    topic += t.maxPlayers;
    topic += std::string(42 - topic.size(), '1');
    topic += t.flagA;
    topic += t.flagB;
    topic += '0';
    // A length is stored as 32 plus the length, so length 0 is a space. For "Game", 32 + 4 = 36 is
    // '$'.
    topic += static_cast<char>(32 + (t.nameLength >= 0 ? t.nameLength : int(t.name.size())));
    topic += t.name;
    topic += static_cast<char>(32 + (t.mapLength >= 0 ? t.mapLength : int(t.map.size())));
    topic += t.map;
    topic += std::string(t.tail, '0');
    return topic;
}

// A 326 line as the chat server sends it (after framing). The scan of a 326
// line leaves out the line's last character, so one is appended.
std::string MakeLine(const std::string& topic, const std::string& players = "3", const std::string& type = "12",
                     const std::string& laddered = "0", const std::string& address = "3232235777",
                     const std::string& channel = "#HostNick")
{
    // Field layout: prefix, 326, target, channel, players, 0, game type, laddered, 0, address, and
    // then the topic from field 11 on.
    return ":irc.westwood.com 326 me " + channel + " " + players + " 0 " + type + " " + laddered + " 0 " +
           address + " " + topic + "~";
}

TEST(WolGameLine, RealLookingLines)
{
    struct Expect
    {
        const char* what;
        std::string line;
        std::string channel, gameName, map;
        int32_t players;
        unsigned maxPlayers;
        uint32_t address;
        bool passworded, laddered, quickMatch, dedicated;
    };
    TopicSpec plain;
    TopicSpec pass384 = plain;
    // Heads 384 and 416 must mark the game as passworded, while 385 in notPass must not. The
    // passworded test is therefore not a plain "non-zero head" rule.
    pass384.head = "384";
    TopicSpec pass416 = plain;
    pass416.head = "416";
    TopicSpec notPass = plain;
    notPass.head = "385";
    TopicSpec dedicated = plain;
    // For a dedicated host the expectations lower both the player count and the maximum by one.
    // '9' is 57, minus 48 gives 9, and one less gives 8.
    dedicated.flagA = '`'; // 0x60
    dedicated.maxPlayers = '9';
    TopicSpec twoDots = plain;
    twoDots.map = "C&C_Under.v2.mix";
    TopicSpec noDot = plain;
    noDot.map = "C&C_Islands";
    TopicSpec spaced = plain;
    spaced.name = "My  Game Here";
    TopicSpec quick = plain;
    quick.tail = 76 - 47;   // 47 + L1 + L2 + tail = L1 + L2 + 76
    quick.name = "QM";
    quick.map = "M";
    TopicSpec wideMax = plain;
    wideMax.maxPlayers = '\xff';     // 255 - 48
    TopicSpec wrapMax = plain;
    wrapMax.maxPlayers = ' ';        // 32 - 48 wraps to 240
    TopicSpec dedicatedZero = plain;
    dedicatedZero.flagA = '`';
    dedicatedZero.maxPlayers = '0';  // 0, one less wraps to 255

    // Every row expects the channel without its leading '#', the map cut at its first dot, and the
    // address taken from field 10 by the same rule as WolReadAddress.
    const Expect cases[] = {
        {"plain", MakeLine(MakeTopic(plain)), "HostNick", "Game", "C&C_Field", 3, 8, 0xC0A80101u, false, false, false,
         false},
        {"passworded 384", MakeLine(MakeTopic(pass384)), "HostNick", "Game", "C&C_Field", 3, 8, 0xC0A80101u, true,
         false, false, false},
        {"passworded 416", MakeLine(MakeTopic(pass416)), "HostNick", "Game", "C&C_Field", 3, 8, 0xC0A80101u, true,
         false, false, false},
        {"385 is not passworded", MakeLine(MakeTopic(notPass)), "HostNick", "Game", "C&C_Field", 3, 8, 0xC0A80101u,
         false, false, false, false},
        {"dedicated: 5 users of '9' show 4 of 8", MakeLine(MakeTopic(dedicated), "5"), "HostNick", "Game",
         "C&C_Field", 4, 8, 0xC0A80101u, false, false, false, true},
        {"dedicated at max 0 wraps", MakeLine(MakeTopic(dedicatedZero), "0"), "HostNick", "Game", "C&C_Field", -1,
         255, 0xC0A80101u, false, false, false, true},
        {"laddered", MakeLine(MakeTopic(plain), "3", "12", "1"), "HostNick", "Game", "C&C_Field", 3, 8, 0xC0A80101u,
         false, true, false, false},
        {"laddered only when exactly 1", MakeLine(MakeTopic(plain), "3", "12", "10"), "HostNick", "Game",
         "C&C_Field", 3, 8, 0xC0A80101u, false, false, false, false},
        {"map cut at its first dot", MakeLine(MakeTopic(twoDots)), "HostNick", "Game", "C&C_Under", 3, 8,
         0xC0A80101u, false, false, false, false},
        {"map without dot stays whole", MakeLine(MakeTopic(noDot)), "HostNick", "Game", "C&C_Islands", 3, 8,
         0xC0A80101u, false, false, false, false},
        {"spaces inside the game name", MakeLine(MakeTopic(spaced)), "HostNick", "My  Game Here", "C&C_Field", 3, 8,
         0xC0A80101u, false, false, false, false},
        {"quick match", MakeLine(MakeTopic(quick)), "HostNick", "QM", "M", 3, 8, 0xC0A80101u, false, false, true,
         false},
        {"max players 8-bit", MakeLine(MakeTopic(wideMax)), "HostNick", "Game", "C&C_Field", 3, 207, 0xC0A80101u,
         false, false, false, false},
        {"max players wraps", MakeLine(MakeTopic(wrapMax)), "HostNick", "Game", "C&C_Field", 3, 240, 0xC0A80101u,
         false, false, false, false},
        {"signed high address", MakeLine(MakeTopic(plain), "3", "12", "0", "-1062731519"), "HostNick", "Game",
         "C&C_Field", 3, 8, 0xC0A80101u, false, false, false, false},
        {"unsigned top address", MakeLine(MakeTopic(plain), "3", "12", "0", "4294967295"), "HostNick", "Game",
         "C&C_Field", 3, 8, 0xFFFFFFFFu, false, false, false, false},
        {"low address", MakeLine(MakeTopic(plain), "3", "12", "0", "2130706433"), "HostNick", "Game", "C&C_Field", 3,
         8, 0x7F000001u, false, false, false, false},
        {"leading spaces of the topic removed", MakeLine("   " + MakeTopic(plain)), "HostNick", "Game", "C&C_Field",
         3, 8, 0xC0A80101u, false, false, false, false},
        {"bad player count reads 0", MakeLine(MakeTopic(plain), "x"), "HostNick", "Game", "C&C_Field", 0, 8,
         0xC0A80101u, false, false, false, false},
        {"high bytes kept", MakeLine(MakeTopic(plain), "3", "12", "0", "1", "#H\xf6st"), "H\xf6st", "Game",
         "C&C_Field", 3, 8, 1u, false, false, false, false},
    };
    for (const Expect& c : cases)
    {
        SV_WolGame game;
        // port and password are set before decoding because every row expects them cleared
        // afterwards: port 0 and an empty password.
        game.port = 1234;
        game.password = "old";
        // ASSERT ends the test when a row fails to decode, because the field checks that follow
        // would be meaningless.
        ASSERT_TRUE(DecodeGameLine(c.line, game)) << c.what;
        EXPECT_EQ(game.channel, c.channel) << c.what;
        EXPECT_EQ(game.gameName, c.gameName) << c.what;
        EXPECT_EQ(game.map, c.map) << c.what;
        EXPECT_EQ(game.players, c.players) << c.what;
        // The unsigned cast makes a failure print maxPlayers as a number rather than as a
        // character.
        EXPECT_EQ(unsigned(game.maxPlayers), c.maxPlayers) << c.what;
        EXPECT_EQ(game.address, c.address) << c.what;
        EXPECT_EQ(game.passworded, c.passworded) << c.what;
        EXPECT_EQ(game.laddered, c.laddered) << c.what;
        EXPECT_EQ(game.quickMatch, c.quickMatch) << c.what;
        EXPECT_EQ(game.dedicated, c.dedicated) << c.what;
        EXPECT_EQ(game.port, 0) << c.what;
        EXPECT_TRUE(game.password.empty()) << c.what;
    }
}

TEST(WolGameLine, Flags)
{
    struct Case
    {
        char a, b;
        bool dedicated, clans, teamChange, teamRemix, friendlyFire, driverGunner, spawnWeapons, buildingRepair;
    };
    // The rows fix the bit layout. In A: 0x40 dedicated, 0x01 clans, 0x02 team change, 0x04 team
    // remix, 0x10 friendly fire. The '@' and '\x01' rows show that 0x40 or 0x01 without 0x20 sets
    // nothing. In B: 0x01 driver gunner, 0x04 spawn weapons, 0x02 building repair, and the '\x02'
    // row shows the repair bit counts even without 0x20.
    const Case cases[] = {
        {'@', '@', false, false, false, false, false, false, false, false},   // 0x40
        {'`', '@', true, false, false, false, false, false, false, false},    // 0x60
        {'!', '@', false, true, false, false, false, false, false, false},    // 0x21
        {'"', '@', false, false, true, false, false, false, false, false},    // 0x22
        {'$', '@', false, false, false, true, false, false, false, false},    // 0x24
        {'0', '@', false, false, false, false, true, false, false, false},    // 0x30
        {'\x7f', '@', true, true, true, true, true, false, false, false},
        {'\x01', '@', false, false, false, false, false, false, false, false}, // bits without 0x20
        {'@', '!', false, false, false, false, false, true, false, false},    // 0x21
        {'@', '$', false, false, false, false, false, false, true, false},    // 0x24
        {'@', '\x02', false, false, false, false, false, false, false, true},
        {'@', '"', false, false, false, false, false, false, false, true},    // 0x22: repair only
        {'@', '\x7f', false, false, false, false, false, true, true, true},
    };
    for (const Case& c : cases)
    {
        TopicSpec spec;
        spec.flagA = c.a;
        spec.flagB = c.b;
        SV_WolGame game;
        ASSERT_TRUE(DecodeGameLine(MakeLine(MakeTopic(spec)), game));
        // The flag bytes are labelled by their numeric value, since several of them are not
        // printable.
        const std::string what = "A=" + std::to_string(int(c.a)) + " B=" + std::to_string(int(c.b));
        EXPECT_EQ(game.dedicated, c.dedicated) << what;
        EXPECT_EQ(game.clans, c.clans) << what;
        EXPECT_EQ(game.teamChange, c.teamChange) << what;
        EXPECT_EQ(game.teamRemix, c.teamRemix) << what;
        EXPECT_EQ(game.friendlyFire, c.friendlyFire) << what;
        EXPECT_EQ(game.driverGunner, c.driverGunner) << what;
        EXPECT_EQ(game.spawnWeapons, c.spawnWeapons) << what;
        EXPECT_EQ(game.buildingRepair, c.buildingRepair) << what;
    }
}

TEST(WolGameLine, Dropped)
{
    const std::string topic = MakeTopic(TopicSpec());
    struct Case
    {
        const char* what;
        std::string line;
    };
    // Of the game types tried, only "12" is accepted, and "012" fails, so the comparison is on
    // text. A topic needs at least 46 characters after its leading spaces are removed. Lines with
    // too few fields, or with no topic or an empty topic field, are rejected.
    const Case cases[] = {
        {"game type 120", MakeLine(topic, "3", "120")},
        {"game type 1", MakeLine(topic, "3", "1")},
        {"game type empty", MakeLine(topic, "3", "")},
        {"game type 012", MakeLine(topic, "3", "012")},
        {"topic of 45 characters", MakeLine(std::string(45, '0'))},
        {"topic of 45 after leading spaces", MakeLine("  " + std::string(45, '0'))},
        {"no topic", ":irc 326 me #host 3 0 12 0 0 2130706433"},
        {"no topic field", ":irc 326 me #host 3 0 12 0 0 2130706433 "},
        {"too few fields", ":irc 326 me #host 3 0 12"},
        {"a 326 line cut short", ":irc 326 me"},
        {"one character", "x"},
        {"empty", ""},
    };
    for (const Case& c : cases)
    {
        SV_WolGame game;
        EXPECT_FALSE(DecodeGameLine(c.line, game)) << c.what;
    }
}

TEST(WolGameLine, TopicLengthsAndAnnouncedLengths)
{
    SV_WolGame game;
    // 46 characters: decoded. The last one is the name-length character, so
    // there is neither a name nor a map-length character.
    std::string topic46 = MakeTopic(TopicSpec()).substr(0, 46);
    topic46[45] = '#';  // announces 3 name characters that are not there
    ASSERT_TRUE(DecodeGameLine(MakeLine(topic46), game));
    EXPECT_EQ(game.gameName, "");
    EXPECT_EQ(game.map, "");
    EXPECT_FALSE(game.quickMatch);

    // Announced lengths beyond the topic take what is there.
    TopicSpec longName;
    longName.name = "Short";
    longName.map = "";
    longName.tail = 0;
    // 90 is announced but only "Short" and the map-length character follow. The name takes
    // everything from position 46, the map-length space included, so no map remains.
    longName.nameLength = 90;
    std::string topic = MakeTopic(longName);
    ASSERT_TRUE(DecodeGameLine(MakeLine(topic), game));
    EXPECT_EQ(game.gameName, topic.substr(46));
    EXPECT_EQ(game.map, "");

    TopicSpec longMap;
    longMap.name = "N";
    longMap.map = "C&C_Walls";
    longMap.tail = 0;
    // 94 map characters are announced but only the 9 of "C&C_Walls" follow. With no dot in it, the
    // map stays whole.
    longMap.mapLength = 94;
    ASSERT_TRUE(DecodeGameLine(MakeLine(MakeTopic(longMap)), game));
    EXPECT_EQ(game.gameName, "N");
    EXPECT_EQ(game.map, "C&C_Walls");

    // A length character below 32 gives an empty text; the map length is read
    // where the announced length puts it.
    std::string negative = MakeTopic(TopicSpec());
    negative[45] = '\x1e';            // -2: map length at position 44
    negative[44] = '\x23';            // 3 map characters from 45
    ASSERT_TRUE(DecodeGameLine(MakeLine(negative), game));
    EXPECT_EQ(game.gameName, "");
    EXPECT_EQ(game.map, negative.substr(45, 3));

    // Quick match compares the topic length with the announced lengths.
    TopicSpec qm;
    qm.name = "abc";
    qm.map = "defg";
    qm.tail = 76 - 47;
    const std::string qmTopic = MakeTopic(qm);
    // 3 + 4 + 76 = 83 characters is the exact quick-match length for a 3-character name and a
    // 4-character map. Appending one more '0' breaks the equality.
    ASSERT_EQ(qmTopic.size(), 3u + 4u + 76u);
    ASSERT_TRUE(DecodeGameLine(MakeLine(qmTopic), game));
    EXPECT_TRUE(game.quickMatch);
    ASSERT_TRUE(DecodeGameLine(MakeLine(qmTopic + "0"), game));
    EXPECT_FALSE(game.quickMatch);

    // The line's last character is never part of the topic, whatever it is.
    const std::string line = MakeLine(std::string(46, '0'));
    ASSERT_TRUE(DecodeGameLine(line, game));
    // Without the trailing '~', the dropped last character is a topic '0'. That leaves 45 topic
    // characters, below the 46 needed.
    ASSERT_FALSE(DecodeGameLine(line.substr(0, line.size() - 1), game));
}

// ---- GAMEOPT and PAGE -----------------------------------------------------

TEST(WolGameOpt, Kinds)
{
    // The message body after the ':' begins with a tag. GINFO gives time left, TINFO a team and
    // score, and PINFO a player record. hasPort is set only by NAT bodies.
    SV_WolGameOpt o = ParseGameOpt(":Host!u@h GAMEOPT me :GINFO:x 1 2 1799.5");
    EXPECT_EQ(o.kind, SV_WolGameOpt::GameInfo);
    EXPECT_DOUBLE_EQ(o.timeLeft, 1799.5);
    EXPECT_FALSE(o.hasPort);

    // Junk after the tag still counts as GameInfo. The lenient double reader then gives 0.0 for
    // the time left.
    o = ParseGameOpt(":Host!u@h GAMEOPT me :GINFO: junk");
    EXPECT_EQ(o.kind, SV_WolGameOpt::GameInfo);
    EXPECT_EQ(o.timeLeft, 0.0);

    struct TeamCase
    {
        const char* line;
        int32_t team, score;
    };
    // The team is the last character of the first word after "TINFO:" read as a digit, or 0 when
    // it is not a digit. The score is the lenient signed read of the next word, or 0 when that
    // word is missing.
    const TeamCase teams[] = {
        {":Host!u@h GAMEOPT me :TINFO:1 250", 1, 250},
        {":Host!u@h GAMEOPT me :TINFO:0 -40", 0, -40},
        {":Host!u@h GAMEOPT me :TINFO:7 3", 7, 3},
        {":Host!u@h GAMEOPT me :TINFO:x 5", 0, 5},     // no digit: team 0
        {":Host!u@h GAMEOPT me :TINFO: 5", 0, 5},
        {":Host!u@h GAMEOPT me :TINFO:12 9", 2, 9},    // the last character only
        {":Host!u@h GAMEOPT me :TINFO:1", 1, 0},
    };
    for (const TeamCase& c : teams)
    {
        o = ParseGameOpt(c.line);
        EXPECT_EQ(o.kind, SV_WolGameOpt::TeamInfo) << c.line;
        EXPECT_EQ(o.team, c.team) << c.line;
        EXPECT_EQ(o.score, c.score) << c.line;
    }

    // The name is the first word and the team the second. Rank, kills, deaths and score come from
    // the last four words.
    o = ParseGameOpt(":Host!u@h GAMEOPT me :PINFO:Havoc 0 12 7 3 450");
    EXPECT_EQ(o.kind, SV_WolGameOpt::PlayerInfo);
    EXPECT_EQ(o.player.team, 0);
    EXPECT_EQ(o.player.name, "Havoc");
    EXPECT_EQ(o.player.rank, 12u);
    EXPECT_EQ(o.player.kills, 7u);
    EXPECT_EQ(o.player.deaths, 3u);
    EXPECT_EQ(o.player.score, 450);

    // Counted from the end: extra fields in the middle do not matter.
    o = ParseGameOpt(":Host!u@h GAMEOPT me :PINFO:Sakura 1 x y 4 -2 9 -15");
    EXPECT_EQ(o.player.team, 1);
    EXPECT_EQ(o.player.name, "Sakura");
    EXPECT_EQ(o.player.rank, 4u);
    EXPECT_EQ(o.player.kills, 0u);   // negative: 0
    EXPECT_EQ(o.player.deaths, 9u);
    EXPECT_EQ(o.player.score, -15);

    // Team -1 means no player. Name and score stay empty and zero even though numbers are present.
    o = ParseGameOpt(":Host!u@h GAMEOPT me :PINFO:Nobody -1 5 5 5 5");
    EXPECT_EQ(o.kind, SV_WolGameOpt::PlayerInfo);
    EXPECT_EQ(o.player.team, -1);
    EXPECT_EQ(o.player.name, "");    // no player
    EXPECT_EQ(o.player.score, 0);

    // An empty PINFO body still gives PlayerInfo, with the default team 0.
    o = ParseGameOpt(":Host!u@h GAMEOPT me :PINFO:");
    EXPECT_EQ(o.kind, SV_WolGameOpt::PlayerInfo);
    EXPECT_EQ(o.player.team, 0);

    // "RGINFO" is not "GINFO". A body without its leading ':', a line with no body, and an empty
    // line all give Other without a port.
    for (const char* other : {":Host!u@h GAMEOPT me :RGINFO", ":Host!u@h GAMEOPT me GINFO:1 2", ":Host!u@h GAMEOPT me",
                              ":Host!u@h GAMEOPT", ""})
    {
        o = ParseGameOpt(other);
        EXPECT_EQ(o.kind, SV_WolGameOpt::Other) << other;
        EXPECT_FALSE(o.hasPort) << other;
    }
}

TEST(WolGameOpt, NatPort)
{
    struct Case
    {
        const char* line;
        uint16_t port;
    };
    // In the field ":NAT:b…", positions 0..4 are ":NAT:", 5 is 'b' and 6..14 are skipped. The port
    // is the hex read of positions 15..18. A short field gives what is there, and no hex digits
    // give 0. The kind stays Other.
    const Case cases[] = {
        {":Host!u@h GAMEOPT me :NAT:b123456789112E", 0x112E},
        {":Host!u@h GAMEOPT me :NAT:b123456789112Ezz", 0x112E},   // positions 15 to 18 only
        {":Host!u@h GAMEOPT me :NAT:b000000000FFFF", 0xFFFF},
        {":Host!u@h GAMEOPT me :NAT:b12345678911", 0x11},          // short field
        {":Host!u@h GAMEOPT me :NAT:b123456789", 0},              // nothing at 15
        {":Host!u@h GAMEOPT me :NAT:b", 0},
        {":Host!u@h GAMEOPT me :NAT:b123456789zzzz", 0},
    };
    for (const Case& c : cases)
    {
        const SV_WolGameOpt o = ParseGameOpt(c.line);
        EXPECT_EQ(o.kind, SV_WolGameOpt::Other) << c.line;
        EXPECT_TRUE(o.hasPort) << c.line;
        EXPECT_EQ(o.port, c.port) << c.line;
    }
    // An 'h' body, the form WolJoinLines sends, carries no port.
    EXPECT_FALSE(ParseGameOpt(":Host!u@h GAMEOPT me :NAT:h123456789112E").hasPort);
}

TEST(WolPage, SenderAndText)
{
    struct Case
    {
        std::string line, sender, text;
    };
    // The sender is the text between the leading ':' and the first '!'. The text is everything
    // after the line's second ':', so any later colons stay in it.
    const Case cases[] = {
        {":Havoc!u@h PAGE me :hello there", "Havoc", "hello there"},
        {":Havoc!u@h PAGE me :time: 10:30, ok?", "Havoc", "time: 10:30, ok?"},
        {":Havoc!u@h PAGE me :look:", "Havoc", "look:"},     // a colon at the very end stays
        {":Havoc!u@h PAGE me ::", "Havoc", ":"},
        {":Havoc!u@h PAGE me :", "Havoc", ""},
        {":Havoc!u@h PAGE me", "Havoc", ""},
        {":Havoc PAGE me :hi", "Havoc PAGE me :hi", "hi"},    // no "!": field 1 is the whole line
        {"", "", ""},
    };
    for (const Case& c : cases)
    {
        // Both outputs start as "stale", so each row also checks that ParsePage overwrites them,
        // even when the result is empty.
        std::string sender = "stale", text = "stale";
        ParsePage(c.line, sender, text);
        EXPECT_EQ(sender, c.sender) << c.line;
        EXPECT_EQ(text, c.text) << c.line;
    }
}

// ---- Lines sent -----------------------------------------------------------

TEST(WolLinesSent, ByteForByte)
{
    // Each line ends with a single LF and no CR. With an empty password, WolJoinLines keeps the
    // space after "1", while WolRejoinLine drops it.
    EXPECT_STREQ(WolListLine, "LIST 12 12\n");
    EXPECT_STREQ(WolQuitLine, "QUIT\n");
    EXPECT_EQ(WolJoinLines("HostNick", "", "Havoc"),
              "JOINGAME #HostNick 1 \nGAMEOPT HostNick :RGINFO\nGAMEOPT HostNick :NAT:hHavoc\n");
    EXPECT_EQ(WolJoinLines("HostNick", "s3cret", "Havoc"),
              "JOINGAME #HostNick 1 s3cret\nGAMEOPT HostNick :RGINFO\nGAMEOPT HostNick :NAT:hHavoc\n");
    EXPECT_EQ(WolRejoinLine("HostNick", ""), "JOINGAME #HostNick 1\n");
    EXPECT_EQ(WolRejoinLine("HostNick", "s3cret"), "JOINGAME #HostNick 1 s3cret\n");
    EXPECT_EQ(WolPartLine("HostNick"), "PART #HostNick\n");
}

TEST(WolLinesSent, ValuesCannotStartLines)
{
    // A channel name comes from the server, a password from the user: neither
    // may end the line it is put in.
    EXPECT_EQ(WolPartLine("Host\rQUIT"), "PART #HostQUIT\n");
    EXPECT_EQ(WolRejoinLine("Host", "a\nQUIT"), "JOINGAME #Host 1 aQUIT\n");
    const std::string join = WolJoinLines("H\r\nQUIT", "p\n", "me\r");
    EXPECT_EQ(join, "JOINGAME #HQUIT 1 p\nGAMEOPT HQUIT :RGINFO\nGAMEOPT HQUIT :NAT:hme\n");
    // A password made only of line-end characters disappears, together with the space before it.
    EXPECT_EQ(WolRejoinLine("Host", "\r\n"), "JOINGAME #Host 1\n");
}

TEST(WolLinesSent, WireText)
{
    // The text is converted to UTF-8 bytes, and each CR and each LF becomes one space, so "\r\n"
    // turns into two spaces.
    EXPECT_EQ(WolWireText("plain"), "plain");
    EXPECT_EQ(WolWireText(wxString::FromUTF8("h\xc3\xa9llo \xe2\x82\xac")), "h\xc3\xa9llo \xe2\x82\xac");
    EXPECT_EQ(WolWireText("two\nlines\r\nhere"), "two lines  here");
    EXPECT_EQ(WolWireText(""), "");
}

// ---- The game list --------------------------------------------------------

SV_WolGame Game(const std::string& channel, int32_t players, uint8_t maxPlayers)
{
    // Sets only channel, players and maxPlayers, the fields the sort tests vary. Everything else
    // keeps SV_WolGame's defaults.
    SV_WolGame g;
    g.channel = channel;
    g.players = players;
    g.maxPlayers = maxPlayers;
    return g;
}

// Sorted insertion of the list: favourites first, equal keys in arrival order.
std::vector<std::string> InsertAll(const std::vector<SV_WolGame>& games, int column, bool descending)
{
    // Replays the list's insert loop. A favourite searches from row 0, any other game from the row
    // after the last favourite. A game goes before the first row it sorts ahead of; otherwise it
    // is appended at the end.
    std::vector<const SV_WolGame*> rows;
    int favourites = 0;
    for (const SV_WolGame& g : games)
    {
        size_t row = g.favourite ? 0 : favourites;
        if (g.favourite)
            ++favourites;
        size_t place = rows.size();
        for (; row < rows.size(); ++row)
        {
            const int d = CompareGames(g, *rows[row], column);
            // A favourite also stops at the first non-favourite row, so favourites never land
            // below ordinary rows, whatever the column order says.
            if ((!descending && d < 0) || (descending && d > 0) || (g.favourite && !rows[row]->favourite))
            {
                place = row;
                break;
            }
        }
        rows.insert(rows.begin() + place, &g);
    }
    std::vector<std::string> order;
    for (const SV_WolGame* g : rows)
        order.push_back(WolCellText(*g, 3).ToStdString() + " " + WolCellText(*g, 6).ToStdString());
    return order;
}

TEST(WolGameList, SortByPlayers)
{
    const std::vector<SV_WolGame> games = {Game("a", 3, 8), Game("b", 3, 4), Game("c", 5, 8)};
    // Games sort by player count and then by maximum, so 3/4 comes before 3/8.
    EXPECT_EQ(InsertAll(games, 6, false), (std::vector<std::string>{"b 3/4", "a 3/8", "c 5/8"}));
    EXPECT_EQ(InsertAll(games, 6, true), (std::vector<std::string>{"c 5/8", "a 3/8", "b 3/4"}));

    std::vector<SV_WolGame> withFavourite = games;
    withFavourite.push_back(Game("fav", 9, 9));
    withFavourite.back().favourite = true;
    withFavourite.push_back(Game("fav2", 1, 9));
    withFavourite.back().favourite = true;
    EXPECT_EQ(InsertAll(withFavourite, 6, false),
              (std::vector<std::string>{"fav2 1/9", "fav 9/9", "b 3/4", "a 3/8", "c 5/8"}));

    // Extreme counts do not overflow the difference.
    EXPECT_LT(CompareGames(Game("x", INT32_MIN, 0), Game("y", INT32_MAX, 0), 6), 0);
    EXPECT_GT(CompareGames(Game("x", INT32_MAX, 0), Game("y", INT32_MIN, 0), 6), 0);
}

TEST(WolGameList, CompareByColumn)
{
    // Columns 3, 4 and 5 compare channel, game name and map without regard to case. Columns 1 and
    // 2 compare the dedicated and passworded booleans.
    SV_WolGame g = Game("alpha", 1, 8), r = Game("ALPHA", 1, 8);
    EXPECT_EQ(CompareGames(g, r, 3), 0);
    r.channel = "Beta";
    EXPECT_LT(CompareGames(g, r, 3), 0);
    EXPECT_GT(CompareGames(r, g, 3), 0);
    // "alpha" sorts after "alph", so a prefix sorts first.
    r.channel = "alph";
    EXPECT_GT(CompareGames(g, r, 3), 0);
    // Bytes compare unsigned: a high byte sorts after ASCII.
    g.gameName = "\xe9";
    r.gameName = "z";
    EXPECT_GT(CompareGames(g, r, 4), 0);
    g.map = "C&C_Field";
    r.map = "c&c_FIELD";
    EXPECT_EQ(CompareGames(g, r, 5), 0);
    g.dedicated = true;
    // Boolean columns return exactly 1 or -1, with true sorting after false.
    EXPECT_EQ(CompareGames(g, r, 1), 1);
    EXPECT_EQ(CompareGames(r, g, 1), -1);
    r.passworded = true;
    EXPECT_EQ(CompareGames(g, r, 2), -1);
    g.favourite = true;
    // Columns 0, 7 and -1 give 0 even though only one game is a favourite, so favourite order
    // comes from the insert loop, not from CompareGames.
    EXPECT_EQ(CompareGames(g, r, 0), 0);
    EXPECT_EQ(CompareGames(g, r, 7), 0);
    EXPECT_EQ(CompareGames(g, r, -1), 0);
}

TEST(WolGameList, CellsAndDetails)
{
    SV_WolGame g;
    g.channel = "H\xf6st";                 // not UTF-8: read as ISO-8859-1
    g.gameName = "Caf\xc3\xa9 50%";        // UTF-8
    g.map = "C&C_Field";
    g.players = -1;
    g.maxPlayers = 255;
    g.dedicated = true;
    g.favourite = true;
    g.laddered = true;
    g.teamRemix = true;
    g.buildingRepair = true;

    // Cells: 0 is '*' for a favourite, 1 is 'x' for dedicated, and 2 is empty when not passworded.
    // Cells 3 to 5 are the texts, 6 is players over maximum, and an unknown column gives an empty
    // cell.
    EXPECT_EQ(WolCellText(g, 0), "*");
    EXPECT_EQ(WolCellText(g, 1), "x");
    EXPECT_EQ(WolCellText(g, 2), "");
    EXPECT_EQ(WolCellText(g, 3), wxString::FromUTF8("H\xc3\xb6st"));
    EXPECT_EQ(WolCellText(g, 4), wxString::FromUTF8("Caf\xc3\xa9 50%"));
    EXPECT_EQ(WolCellText(g, 5), "C&C_Field");
    // Players -1 and maximum 255 are printed as plain numbers.
    EXPECT_EQ(WolCellText(g, 6), "-1/255");
    EXPECT_EQ(WolCellText(g, 9), "");

    // Thirteen detail lines in fixed order: host, game name, four Yes/No lines, then seven On/Off
    // options.
    const std::array<wxString, 13> details = WolDetailTexts(g);
    const std::array<wxString, 13> expected = {
        wxString::FromUTF8("Host: H\xc3\xb6st"), wxString::FromUTF8("Game name: Caf\xc3\xa9 50%"),
        "Dedicated: Yes", "Passworded: No", "Laddered: Yes", "Quick Match: No",
        "Clans: Off", "Team Change: Off", "Team Remix: On", "Friendly Fire: Off",
        "Driver Gunner: Off", "Spawn Weapons: Off", "Building Repair: On",
    };
    EXPECT_EQ(details, expected);
}

// ---- The server information window ---------------------------------------

TEST(WolServerInfo, TimeLeftText)
{
    struct Case
    {
        double seconds;
        const char* text;
    };
    // Seconds are truncated, not rounded, so 3599.7 shows 00:59:59. Negative values, NaN and -inf
    // show zero. Hours can exceed 99, but the clamp value 596523:14:07 is 596523*3600 + 14*60 + 7
    // = 2147483647 seconds, which is INT32_MAX.
    const Case cases[] = {
        {3600, "Time left: 01:00:00"},
        {3599.7, "Time left: 00:59:59"},
        {60, "Time left: 00:01:00"},
        {0.5, "Time left: 00:00:00"},
        {0, "Time left: 00:00:00"},
        {59.999, "Time left: 00:00:59"},
        {3661, "Time left: 01:01:01"},
        {360000, "Time left: 100:00:00"},
        {-5, "Time left: 00:00:00"},
        {std::numeric_limits<double>::quiet_NaN(), "Time left: 00:00:00"},
        {-std::numeric_limits<double>::infinity(), "Time left: 00:00:00"},
        {1e300, "Time left: 596523:14:07"},      // clamped
        {std::numeric_limits<double>::infinity(), "Time left: 596523:14:07"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WolTimeLeftText(c.seconds), c.text) << c.seconds;
}

TEST(WolServerInfo, PlayerAgainstRow)
{
    SV_WolPlayer p;
    p.rank = 12;
    p.name = "Havoc";
    p.kills = 7;
    p.deaths = 3;
    p.score = -40;
    struct Case
    {
        int column;
        const char* row;
        int sign;
    };
    // Column 0 is rank, 1 name, 2 kills, 3 deaths and 4 score. Numeric columns read the row text
    // as a number, so "10" is above 7, "x" reads as 0, and over-long values clamp. Names compare
    // without regard to case, and a prefix sorts first. Columns 5 and -1 compare equal.
    const Case cases[] = {
        {0, "12", 0}, {0, "13", -1}, {0, "2", 1}, {0, "x", 1},
        {1, "havoc", 0}, {1, "HAVOC", 0}, {1, "Ivan", -1}, {1, "Gunner", 1}, {1, "Havoc2", -1},
        {2, "7", 0}, {2, "10", -1}, {2, "-1", 1},
        {3, "3", 0}, {3, "4", -1},
        {4, "-40", 0}, {4, "0", -1}, {4, "-100", 1},
        {4, "99999999999999999999", -1}, {4, "-99999999999999999999", 1},
        {5, "anything", 0}, {-1, "1", 0},
    };
    for (const Case& c : cases)
    {
        const int d = ComparePlayerToRow(p, c.column, c.row);
        // (d > 0) - (d < 0) maps any magnitude to -1, 0 or 1, so only the sign is checked.
        EXPECT_EQ((d > 0) - (d < 0), c.sign) << "column " << c.column << " row " << c.row;
    }

    // Large unsigned values compare as the numbers they are, against their
    // own row texts too.
    SV_WolPlayer big;
    // 4000000000 is above INT32_MAX, where the signed reader clamps. The test expects the unsigned
    // rank to equal its own row text and to compare above "2147483647".
    big.rank = 4000000000u;
    big.kills = UINT32_MAX;
    const std::array<wxString, 5> texts = WolPlayerRowTexts(big);
    EXPECT_EQ(texts[0], "4000000000");
    EXPECT_EQ(ComparePlayerToRow(big, 0, texts[0]), 0);
    EXPECT_GT(ComparePlayerToRow(big, 0, "2147483647"), 0);
    EXPECT_EQ(ComparePlayerToRow(big, 2, texts[2]), 0);
}

TEST(WolServerInfo, PlayerRowTexts)
{
    SV_WolPlayer p;
    p.rank = 12;
    p.name = "Ha\xc3\xbfoc";
    p.kills = 7;
    p.deaths = 3;
    p.score = -40;
    // Row texts are rank, name decoded as UTF-8, kills, deaths and score, the same order as the
    // columns ComparePlayerToRow uses.
    const std::array<wxString, 5> expected = {"12", wxString::FromUTF8("Ha\xc3\xbfoc"), "7", "3", "-40"};
    EXPECT_EQ(WolPlayerRowTexts(p), expected);
}
} // namespace
