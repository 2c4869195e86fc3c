/*
 * Checks the server-browser protocol code: the validation text computed from a challenge and a
 * game key, the byte-exact list request, the streaming decoder for the master list of six-byte
 * entries, the backslash-delimited status reply tokenizer, and how replies are applied to an
 * SV_GsaServer record. Further tests cover sort comparisons, favourite parsing, cell texts and the
 * per-server send timer. Protocol texts are written with '/' and turned into backslashes by Wire
 * before use. The decoder tests feed the same data split at every possible point, so results must
 * not depend on where reads end.
 */
#include "gamespy/GsaProtocol.h"
#include "gamespy/GsaServer.h"

#include "BuildSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

// Lets gtest print wxString values in failure messages, quoted and as UTF-8.
void PrintTo(const wxString& text, std::ostream* os)
{
    *os << '"' << text.utf8_string() << '"';
}

namespace
{
// Protocol texts below are written with '/' for readability; every '/' is
// the byte 0x5C on the wire.
std::string Wire(std::string text)
{
    // Every '/' becomes a backslash, so a literal '/' cannot be written through Wire.
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// ---- Validation -----------------------------------------------------------

// A second, deliberately plain rendering of the validation: the cipher state
// in a std::vector and the encoding through a bit accumulator.
std::string ReferenceValidation(const std::string& challenge, const std::string& key)
{
    // The state is a permutation of 0..255 shuffled by the key; the key must not be empty, since
    // each byte is taken at i % key.size().
    std::vector<int> s(256);
    for (int i = 0; i < 256; ++i)
        s[i] = i;
    int j = 0;
    for (int i = 0; i < 256; ++i)
    {
        j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) % 256;
        std::swap(s[i], s[j]);
    }
    std::vector<int> out;
    int a = 0, b = 0;
    for (char ch : challenge)
    {
        const int c = static_cast<unsigned char>(ch);
        // The index a advances by the challenge byte plus one, so each output byte depends on the
        // challenge bytes before it, not only on its position.
        a = (a + c + 1) % 256;
        const int x = s[a];
        b = (b + x) % 256;
        const int y = s[b];
        s[b] = x;
        s[a] = y;
        // The output byte is the challenge byte XORed with the state entry at (x + y) % 256, after
        // s[a] and s[b] have been swapped.
        out.push_back(c ^ s[(x + y) % 256]);
    }
    // The standard base64 alphabet; no '=' padding is ever produced.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string result;
    // Only whole groups of three bytes are encoded: 7 bytes give full = 6, that is 48 bits and 8
    // characters, while 2 bytes or an empty challenge give an empty text.
    const size_t full = out.size() / 3 * 3;
    unsigned long bits = 0;
    int count = 0;
    for (size_t i = 0; i < full; ++i)
    {
        // Only the low count bits of the accumulator are still pending; bits shifted out at the
        // top do not matter because the mask with 63 after the shift picks the next six.
        bits = (bits << 8) | static_cast<unsigned long>(out[i]);
        count += 8;
        while (count >= 6)
        {
            count -= 6;
            result += alphabet[(bits >> count) & 63];
        }
    }
    return result;
}

TEST(GsaValidation, KnownVector)
{
    // For an ASCII challenge the wxString form and the byte form must agree.
    EXPECT_EQ(ComputeValidation("ABCDEF", "tY1S8q"), "lZu3X6+f");
    EXPECT_EQ(ComputeValidationBytes("ABCDEF", "tY1S8q"), "lZu3X6+f");
}

TEST(GsaValidation, MatchesReferenceForOtherChallenges)
{
    const std::string challenges[] = {
        "abcdef", "ZZZZZZ", "123456", "Qw3rTy", "~!@#$%", "a/b\\c+",
        "\xff\x80\x7f\xfe\x01\xc3", // high bytes are unsigned
        "ABCDEFG",                  // a trailing partial group is dropped
        "ABCDEFGHI", "AB", "",
    };
    for (const std::string& challenge : challenges)
    {
        // The trace names the challenge, since the loop itself does not show which one failed.
        SCOPED_TRACE(challenge);
        const std::string expected = ReferenceValidation(challenge, "tY1S8q");
        EXPECT_EQ(ComputeValidationBytes(challenge, "tY1S8q"), expected);
        // Four characters for each whole three-byte group.
        EXPECT_EQ(expected.size(), 4 * (challenge.size() / 3));
    }
    // The wx form takes the characters of a text decoded as ISO-8859-1.
    const std::string high = "\xff\x80\x7f\xfe\x01\xc3";
    // ISO-8859-1 maps each byte to the code point of the same value, so the wx form sees the same
    // byte values as the byte form.
    EXPECT_EQ(ComputeValidation(wxString(high.data(), wxConvISO8859_1, high.size()), "tY1S8q"),
              ReferenceValidation(high, "tY1S8q"));
    EXPECT_EQ(ComputeValidationBytes("ABCDEF", "otherk"), ReferenceValidation("ABCDEF", "otherk"));
}

TEST(GsaValidation, GameKeyComesFromBuildSetting)
{
    // The build setting holds the key interleaved with other characters: the six characters at odd
    // positions 1 to 11 form the key, so the setting needs at least 12 characters.
    const std::string store = SV_BUILD_GSA_KEY_STORE;
    ASSERT_GE(store.size(), 12u);
    const std::string expected = {store[1], store[3], store[5], store[7], store[9], store[11]};
    EXPECT_EQ(GsaGameKey(), wxString::FromAscii(expected.c_str()));
    // The known vector only applies when the build uses this particular setting value.
    if (store == "xtaYq1WS98zqxk")
    {
        EXPECT_EQ(GsaGameKey(), "tY1S8q");
        EXPECT_EQ(ComputeValidation("ABCDEF", GsaGameKey()), "lZu3X6+f");
    }
}

TEST(GsaMasterProtocol, ListRequestByteForByte)
{
    // The request carries the game name, enctype 0 and the validation text up to the first final,
    // then the query id and a list command with an empty where clause, ending in a final.
    const std::string expected =
        Wire("/gamename/ccrenegade/enctype/0/validate/") + "lZu3X6+f" +
        Wire("/final//queryid/1.1/list/cmp/gamename/ccrenegade/where//final/");
    const std::string request = GsaListRequest("lZu3X6+f");
    EXPECT_EQ(request, expected);
    // The request must hold no NUL byte and must start and end with a backslash; 110 bytes in all.
    EXPECT_EQ(request.find('\0'), std::string::npos);
    EXPECT_EQ(request.front(), '\x5c');
    EXPECT_EQ(request.back(), '\x5c');
    EXPECT_EQ(request.size(), 110u);

    // The prefix of the challenge sent by the master server, 15 bytes on the wire.
    EXPECT_EQ(std::string(GsaChallengePrefix), Wire("/basic//secure/"));
    EXPECT_EQ(std::string(GsaChallengePrefix).size(), 15u);
}

// ---- Master list ----------------------------------------------------------

std::string Entry(unsigned char a, unsigned char b, unsigned char c, unsigned char d,
                  unsigned char p0, unsigned char p1)
{
    // Four address bytes followed by the port, high byte first: 0x12, 0x34 gives port 4660.
    return std::string{static_cast<char>(a),  static_cast<char>(b),  static_cast<char>(c),
                       static_cast<char>(d),  static_cast<char>(p0), static_cast<char>(p1)};
}

// Turns decoded entries into "a.b.c.d:port" texts so whole lists compare with EXPECT_EQ.
std::vector<std::string> Texts(const std::vector<SV_GsaMasterEntry>& entries)
{
    std::vector<std::string> texts;
    for (const SV_GsaMasterEntry& entry : entries)
        texts.push_back(entry.AddressPort().ToStdString());
    return texts;
}

// Everything the decoder returned over all reads, in order, and Complete() after the last read.
struct DecodeResult
{
    std::vector<std::string> entries;
    bool complete;
};

// The cuts are ascending offsets into data; the data size is appended so the last read takes the
// rest, and a cut of 0 or a repeated cut gives an empty read.
DecodeResult DecodeInReads(const std::string& data, const std::vector<size_t>& cuts)
{
    SV_GsaMasterListDecoder decoder;
    DecodeResult result;
    size_t start = 0;
    std::vector<size_t> points = cuts;
    points.push_back(data.size());
    for (size_t cut : points)
    {
        // Feed returns only the entries that this read completed, so the results of the reads are
        // appended in turn.
        const std::vector<std::string> texts = Texts(decoder.Feed(data.data() + start, cut - start));
        result.entries.insert(result.entries.end(), texts.begin(), texts.end());
        start = cut;
    }
    result.complete = decoder.Complete();
    return result;
}

struct ListCase
{
    const char* name;
    std::string data;
    std::vector<std::string> entries;
    bool complete;
};

std::vector<ListCase> ListCases()
{
    // Entries made of NUL and backslash bytes, and one that reads "\final".
    const std::string nulSlash = Entry(0x5c, 0x00, 0x5c, 0x00, 0x5c, 0x5c);
    // Port bytes 0x00 0x50 give 80.
    const std::string plain = Entry(1, 2, 3, 4, 0x00, 0x50);
    const std::string finalLike = std::string("\\final");
    const std::string finalLikeCaps = std::string("\\FiNaL");
    const std::string bigPort = Entry(10, 0, 0, 7, 0x12, 0x34);
    // Bytes after the terminator, another terminator among them, must not be decoded.
    const std::string trailing = Entry(9, 9, 9, 9, 0, 9) + "junk\\final\\";

    // Each case: a name for the trace, the bytes, the entries expected and whether the terminator
    // was seen; the terminator is matched without regard to case.
    return {
        {"two entries, terminator in capitals, bytes after it",
         nulSlash + plain + "\\FINAL\\" + trailing,
         {"92.0.92.0:23644", "1.2.3.4:80"},
         true},
        {"lower-case terminator", plain + bigPort + "\\final\\", {"1.2.3.4:80", "10.0.0.7:4660"}, true},
        {"entry that reads \\final",
         finalLike + plain + "\\Final\\",
         {"92.102.105.110:24940", "1.2.3.4:80"},
         true},
        {"entry that reads \\FiNaL between entries",
         plain + finalLikeCaps + bigPort + "\\FINAL\\",
         {"1.2.3.4:80", "92.70.105.78:24908", "10.0.0.7:4660"},
         true},
        // Six bytes "\final" followed by a backslash are the terminator.
        {"\\final and a backslash end the list",
         plain + finalLikeCaps + nulSlash + bigPort + "\\final\\",
         {"1.2.3.4:80"},
         true},
        {"no terminator", nulSlash + plain, {"92.0.92.0:23644", "1.2.3.4:80"}, false},
        {"no terminator, partial entry at the end",
         nulSlash + plain + "\x01\x02\x03",
         {"92.0.92.0:23644", "1.2.3.4:80"},
         false},
        // "\final\" across two entries is list data, not the terminator.
        {"terminator text off the entry boundary",
         std::string("ab\\fin") + std::string("al\\xyz") + "\\final\\",
         {"97.98.92.102:26990", "97.108.92.120:31098"},
         true},
        {"only the terminator", "\\final\\", {}, true},
    };
}

TEST(GsaMasterList, EverySplitIntoTwoReads)
{
    for (const ListCase& c : ListCases())
    {
        SCOPED_TRACE(c.name);
        // The cut runs up to the data size inclusive, so an empty first or empty second read is
        // also tried.
        for (size_t cut = 0; cut <= c.data.size(); ++cut)
        {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            const DecodeResult result = DecodeInReads(c.data, {cut});
            EXPECT_EQ(result.entries, c.entries);
            EXPECT_EQ(result.complete, c.complete);
        }
    }
}

TEST(GsaMasterList, EverySplitIntoThreeReads)
{
    for (const ListCase& c : ListCases())
    {
        SCOPED_TRACE(c.name);
        // Every pair of cuts with second not before first; ASSERT ends the test at the first
        // mismatch instead of reporting each of the many splits.
        for (size_t first = 0; first <= c.data.size(); ++first)
            for (size_t second = first; second <= c.data.size(); ++second)
            {
                const DecodeResult result = DecodeInReads(c.data, {first, second});
                ASSERT_EQ(result.entries, c.entries) << "cuts " << first << ", " << second;
                ASSERT_EQ(result.complete, c.complete) << "cuts " << first << ", " << second;
            }
    }
}

TEST(GsaMasterList, ByteByByte)
{
    for (const ListCase& c : ListCases())
    {
        SCOPED_TRACE(c.name);
        std::vector<size_t> cuts;
        // Cuts at 1 to size - 1 make every read exactly one byte.
        for (size_t i = 1; i < c.data.size(); ++i)
            cuts.push_back(i);
        const DecodeResult result = DecodeInReads(c.data, cuts);
        EXPECT_EQ(result.entries, c.entries);
        EXPECT_EQ(result.complete, c.complete);
    }
}

TEST(GsaMasterList, EntriesCompletedOnlyWhenWhole)
{
    SV_GsaMasterListDecoder decoder;
    const std::string plain = Entry(1, 2, 3, 4, 0x00, 0x50);
    // Five of six bytes complete no entry, so nothing comes back.
    EXPECT_TRUE(decoder.Feed(plain.data(), 5).empty());
    // The sixth byte completes the entry; nothing from a previous buffer.
    const std::vector<SV_GsaMasterEntry> entries = decoder.Feed(plain.data() + 5, 1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Address(), "1.2.3.4");
    EXPECT_EQ(entries[0].AddressPort(), "1.2.3.4:80");
    EXPECT_EQ(entries[0].port, 80);

    // A held-back "\final" becomes an entry once the next byte is not '\'.
    EXPECT_TRUE(decoder.Feed("\\final", 6).empty());
    // A next byte other than a backslash settles it as an ordinary entry, and the list is still
    // not complete.
    const std::vector<SV_GsaMasterEntry> held = decoder.Feed("X", 1);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].AddressPort(), "92.102.105.110:24940");
    EXPECT_FALSE(decoder.Complete());
}

TEST(GsaMasterList, NothingAfterCompletionAndResetStartsOver)
{
    SV_GsaMasterListDecoder decoder;
    const std::string data = Entry(1, 2, 3, 4, 0, 80) + "\\final\\";
    EXPECT_EQ(decoder.Feed(data.data(), data.size()).size(), 1u);
    EXPECT_TRUE(decoder.Complete());
    const std::string more = Entry(5, 6, 7, 8, 0, 80) + Entry(5, 6, 7, 9, 0, 80);
    // Once complete, further data yields nothing and Complete() stays true.
    EXPECT_TRUE(decoder.Feed(more.data(), more.size()).empty());
    EXPECT_TRUE(decoder.Complete());

    // Reset clears both the completion and any partial entry, so the same bytes now decode as two
    // entries.
    decoder.Reset();
    EXPECT_FALSE(decoder.Complete());
    EXPECT_EQ(Texts(decoder.Feed(more.data(), more.size())),
              (std::vector<std::string>{"5.6.7.8:80", "5.6.7.9:80"}));
}

TEST(GsaMasterList, LargeListInRandomReads)
{
    std::string data;
    std::vector<std::string> expected;
    for (int i = 0; i < 5000; ++i)
    {
        // Each entry has 0x5C as its fourth byte and, for every seventh i, as its port high byte
        // too, so backslashes fall at many offsets.
        const unsigned char a = static_cast<unsigned char>(i * 37), b = static_cast<unsigned char>(i >> 3);
        const unsigned char p0 = static_cast<unsigned char>(i % 7 == 0 ? 0x5c : i >> 8);
        data += Entry(a, b, 0, 0x5c, p0, static_cast<unsigned char>(i));
        // std::to_string promotes the unsigned char to int, so it prints a number; the port is p0
        // * 256 plus the low byte of i.
        expected.push_back(std::to_string(a) + "." + std::to_string(b) + ".0.92:" +
                           std::to_string(p0 * 256 + static_cast<unsigned char>(i)));
    }
    data += "\\FINAL\\";
    // A fixed seed keeps the read sizes, 1 to 8191 bytes each, the same on every run.
    std::mt19937 random(7);
    std::vector<size_t> cuts;
    for (size_t at = 0; at < data.size();)
    {
        at += 1 + random() % 8191;
        if (at < data.size())
            cuts.push_back(at);
    }
    const DecodeResult result = DecodeInReads(data, cuts);
    EXPECT_EQ(result.entries, expected);
    EXPECT_TRUE(result.complete);
}

// ---- Status reply tokenizer -----------------------------------------------

typedef std::vector<std::pair<wxString, wxString>> Pairs;

// One table row: the reply, with '/' for backslashes, and the key-value pairs expected in order.
struct TokenCase
{
    const char* name;
    std::string reply; // '/' stands for a backslash
    Pairs pairs;
};

TEST(GsaStatusTokenizer, Table)
{
    // Tokens alternate key, value; in a run of backslashes all but the last belong to the token
    // before, a final key with an empty value is dropped without breaking the alternation, and a
    // last token with no closing backslash is dropped.
    const TokenCase cases[] = {
        {"complete reply",
         "/hostname/Alpha/hostport/4848/mapname/Field.mix/numplayers/3/maxplayers/16/password/0/"
         "player_0/Bob/score_0/12/final//queryid/7.1",
         {{"hostname", "Alpha"}, {"hostport", "4848"}, {"mapname", "Field.mix"},
          {"numplayers", "3"}, {"maxplayers", "16"}, {"password", "0"},
          {"player_0", "Bob"}, {"score_0", "12"}}},
        {"keys lower-cased, values kept", "/HostName/MyServer/MAPNAME/C&C_Field/",
         {{"hostname", "MyServer"}, {"mapname", "C&C_Field"}}},
        {"empty value shifts the pairs", "/password//numplayers/3/maxplayers/16/",
         {{"password/", "numplayers"}, {"3", "maxplayers"}}},
        {"final with its empty value keeps the alternation", "/a/1/final//b/2/",
         {{"a", "1"}, {"b", "2"}}},
        {"final in capitals", "/FINAL//b/2/", {{"b", "2"}}},
        {"final as a value is a value", "/a/final//b/2/", {{"a", "final/"}, {"b", "2"}}},
        {"final without its empty value is a plain key", "/final/x/b/2/",
         {{"final", "x"}, {"b", "2"}}},
        {"a run of backslashes keeps all but the last", "/a///b/", {{"a//", "b"}}},
        {"position 0 is not examined", "xa/b/", {{"a", "b"}}},
        {"a backslash at position 1 starts the first token", "//a/b/c/", {{"/a", "b"}}},
        {"unterminated last token dropped", "/a/b/c/d", {{"a", "b"}}},
        {"key without a value", "/a/b/c/", {{"a", "b"}}},
        {"unterminated value", "/a/b", {}},
        {"empty", "", {}},
        {"only a backslash", "/", {}},
        {"two backslashes", "//", {}},
        {"trailing run of backslashes", "/a/b///", {{"a", "b//"}}},
    };
    for (const TokenCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Pairs expected;
        for (const auto& pair : c.pairs)
            expected.emplace_back(wxString(Wire(pair.first.ToStdString())),
                                  wxString(Wire(pair.second.ToStdString())));
        EXPECT_EQ(TokenizeStatusReply(Wire(c.reply)), expected);
    }
}

TEST(GsaStatusTokenizer, TextEndsAtFirstZeroByte)
{
    // The explicit length keeps the bytes after the NUL in the string, so the tokenizer must stop
    // at the NUL itself.
    const std::string reply("\\a\\b\\\0\\c\\d\\", 11);
    EXPECT_EQ(TokenizeStatusReply(reply), (Pairs{{"a", "b"}}));
}

TEST(GsaStatusTokenizer, DecodesUtf8ElseLatin1)
{
    // Valid UTF-8 is read as UTF-8.
    EXPECT_EQ(TokenizeStatusReply("\\hostname\\Caf\xc3\xa9\\"),
              (Pairs{{"hostname", wxString::FromUTF8("Caf\xc3\xa9")}}));
    // Anything else as ISO-8859-1, never as an empty text.
    const Pairs latin = TokenizeStatusReply("\\hostname\\Caf\xe9\xff\x80\\");
    ASSERT_EQ(latin.size(), 1u);
    EXPECT_EQ(latin[0].second.length(), 6u);
    EXPECT_EQ(latin[0].second[3].GetValue(), 0xe9u);
    EXPECT_EQ(latin[0].second[5].GetValue(), 0x80u);
    // A lone lead byte is not valid UTF-8, so it decodes as U+00C3.
    EXPECT_EQ(DecodeWireText(std::string("\xc3")), wxString(wxUniChar(0xc3)));
}

// ---- Applying replies -----------------------------------------------------

TEST(GsaStatusReply, CompleteReplySetsRecord)
{
    SV_GsaServer server;
    ApplyStatusReply(Wire("/hostname/Alpha/hostport/4848/mapname/Field.mix/numplayers/3/"
                          "maxplayers/16/password/0/player_0/Bob/score_0/12/final//queryid/7.1"),
                     server);
    // The map name loses its ".mix" suffix and the port and counts are read as numbers.
    EXPECT_EQ(server.hostName, "Alpha");
    EXPECT_EQ(server.gamePort, 4848u);
    EXPECT_EQ(server.map, "Field");
    EXPECT_EQ(server.numPlayers, 3u);
    EXPECT_EQ(server.maxPlayers, 16u);
    EXPECT_FALSE(server.passworded);

    ASSERT_EQ(server.playerList.size(), 1u);
    const SV_GsaPlayer& bob = server.playerList[0];
    EXPECT_EQ(bob.number, 0);
    EXPECT_EQ(bob.name, "Bob");
    EXPECT_EQ(bob.score, 12);
    // Fields absent from the reply keep their defaults: -1 for kills, deaths and ping, empty texts
    // for side and time.
    EXPECT_EQ(bob.kills, -1);
    EXPECT_EQ(bob.deaths, -1);
    EXPECT_EQ(bob.ping, -1);
    EXPECT_EQ(bob.side, "");
    EXPECT_EQ(bob.time, "");

    // Recognised server keys are also kept as options with their raw values; player keys are not,
    // and the tail after final adds nothing, since its last token has no closing backslash.
    const std::vector<std::pair<wxString, wxString>> options = {
        {"hostname", "Alpha"}, {"hostport", "4848"}, {"mapname", "Field.mix"},
        {"numplayers", "3"},   {"maxplayers", "16"}, {"password", "0"}};
    ASSERT_EQ(server.optionList.size(), options.size());
    for (size_t i = 0; i < options.size(); ++i)
    {
        EXPECT_EQ(server.optionList[i].key, options[i].first);
        EXPECT_EQ(server.optionList[i].value, options[i].second);
    }
    // The reply does not touch what the panel owns.
    EXPECT_EQ(server.ping, 0u);
    EXPECT_FALSE(server.shown);
}

TEST(GsaStatusReply, CapitalKeysAreRecognised)
{
    SV_GsaServer server;
    ApplyStatusReply(Wire("/HostName/Big Name/MapName/C&C_Hourglass.MIX/PassWord/1/"), server);
    EXPECT_EQ(server.hostName, "Big Name");
    EXPECT_EQ(server.map, "C&C_Hourglass");
    EXPECT_TRUE(server.passworded);
    // Option keys are stored lower-cased while values keep their case, so the option still reads
    // ".MIX".
    ASSERT_EQ(server.optionList.size(), 3u);
    EXPECT_EQ(server.optionList[0].key, "hostname");
    EXPECT_EQ(server.optionList[1].value, "C&C_Hourglass.MIX");
}

TEST(GsaStatusReply, EmptyValueShiftsPairs)
{
    SV_GsaServer server;
    ApplyStatusReply(Wire("/password//numplayers/3/maxplayers/16/"), server);
    // The key becomes "password\", which is not recognised, so the record keeps its defaults while
    // the shifted pairs still become options.
    EXPECT_FALSE(server.passworded);
    EXPECT_EQ(server.numPlayers, 0u);
    EXPECT_EQ(server.maxPlayers, 0u);
    ASSERT_EQ(server.optionList.size(), 2u);
    EXPECT_EQ(server.optionList[0].key, "password\\");
    EXPECT_EQ(server.optionList[0].value, "numplayers");
    EXPECT_EQ(server.optionList[1].key, "3");
}

// One row: a numeric key, its value text and the number the record must then hold.
struct FieldCase
{
    const char* key;
    const char* value;
    wxUint32 expected;
};

TEST(GsaStatusReply, NumberFields)
{
    // The port must fit in 16 bits, so 65536 and above give 0, while the player counts take any
    // 32-bit value and maxplayers saturates at 4294967295; leading blanks and a plus sign are
    // accepted, trailing non-digits are ignored and negatives give 0.
    const FieldCase cases[] = {
        {"hostport", "4848", 4848},      {"hostport", "65535", 65535},
        {"hostport", "65536", 0},        {"hostport", "70000", 0},
        {"hostport", "abc", 0},          {"hostport", "12abc", 12},
        {"hostport", " 25", 25},         {"hostport", "+25", 25},
        {"hostport", "-1", 0},           {"hostport", "99999999999", 0},
        {"hostport", "", 0},             {"numplayers", "3", 3},
        {"numplayers", "x", 0},          {"numplayers", "70000", 70000},
        {"maxplayers", "16", 16},        {"maxplayers", "99999999999", 4294967295u},
    };
    for (const FieldCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + " = '" + c.value + "'");
        SV_GsaServer server;
        const std::string value = c.value;
        // An empty value would shift the pairs; put it last with its own key.
        ApplyStatusReply("\\" + std::string(c.key) + "\\" + (value.empty() ? "\\x\\" : value + "\\"),
                         server);
        const wxUint32 actual = std::string(c.key) == "hostport"     ? server.gamePort
                                : std::string(c.key) == "numplayers" ? server.numPlayers
                                                                     : server.maxPlayers;
        // With an empty value the reply reads "\hostport\\x\", whose key is "hostport\", so no
        // field is set and 0 remains.
        if (value.empty())
            EXPECT_EQ(actual, 0u);
        else
            EXPECT_EQ(actual, c.expected);
    }
}

TEST(GsaStatusReply, MapAndPasswordRules)
{
    // A ".mix" suffix is removed without regard to case and only once; "mix" with no dot and
    // "Field.mixx" stay as they are.
    const std::pair<const char*, const char*> maps[] = {
        {"Field.mix", "Field"},     {"Field.MiX", "Field"},   {"mix", "mix"},
        {".mix", ""},               {"Field.mix.mix", "Field.mix"},
        {"Fieldmix", "Fieldmix"},   {"Field.mixx", "Field.mixx"},
    };
    for (const auto& m : maps)
    {
        SV_GsaServer server;
        ApplyStatusReply("\\mapname\\" + std::string(m.first) + "\\", server);
        EXPECT_EQ(server.map, m.second) << m.first;
    }

    // Only the exact text "1" marks the server passworded.
    const std::pair<const char*, bool> passwords[] = {
        {"1", true}, {"0", false}, {"01", false}, {"1 ", false}, {"yes", false}, {"11", false},
    };
    for (const auto& p : passwords)
    {
        SV_GsaServer server;
        ApplyStatusReply("\\password\\" + std::string(p.first) + "\\", server);
        EXPECT_EQ(server.passworded, p.second) << p.first;
    }
    SV_GsaServer server;
    // A later password pair overrides an earlier one.
    ApplyStatusReply(Wire("/password/1/password/0/"), server);
    EXPECT_FALSE(server.passworded);
}

TEST(GsaStatusReply, LaterSidePairWins)
{
    SV_GsaServer server;
    // skin_N and team_N both set the side of player N, and whichever comes later wins.
    ApplyStatusReply(Wire("/skin_2/GDI/team_2/Nod/"), server);
    ASSERT_EQ(server.playerList.size(), 1u);
    EXPECT_EQ(server.playerList[0].number, 2);
    EXPECT_EQ(server.playerList[0].side, "Nod");

    SV_GsaServer other;
    ApplyStatusReply(Wire("/team_2/Nod/skin_2/GDI/"), other);
    ASSERT_EQ(other.playerList.size(), 1u);
    EXPECT_EQ(other.playerList[0].side, "GDI");
    // Side pairs never become options.
    EXPECT_TRUE(other.optionList.empty());
}

TEST(GsaStatusReply, TwoDatagramsMerge)
{
    SV_GsaServer server;
    // Players, options and fields from successive replies merge into the same record.
    ApplyStatusReply(Wire("/hostname/A/player_1/Ann/player_0/Bob/kills_0/4/"), server);
    ApplyStatusReply(Wire("/gametype/CnC/score_0/-5/player_2/Cid/kills_1/3/deaths_1/9/ping_1/80/"
                          "time_1/01.02.03/final//queryid/9.2"),
                     server);
    ASSERT_EQ(server.playerList.size(), 3u);
    // Players keep their first-appearance order across replies: 1, then 0, then 2.
    EXPECT_EQ(server.playerList[0].number, 1);
    EXPECT_EQ(server.playerList[0].name, "Ann");
    EXPECT_EQ(server.playerList[0].kills, 3);
    EXPECT_EQ(server.playerList[0].deaths, 9);
    EXPECT_EQ(server.playerList[0].ping, 80);
    EXPECT_EQ(server.playerList[0].time, "01.02.03");
    EXPECT_EQ(server.playerList[1].number, 0);
    EXPECT_EQ(server.playerList[1].name, "Bob");
    EXPECT_EQ(server.playerList[1].kills, 4);
    EXPECT_EQ(server.playerList[1].score, -5);
    EXPECT_EQ(server.playerList[2].number, 2);
    EXPECT_EQ(server.playerList[2].name, "Cid");
    // A score that no reply set stays at INT_MIN, unlike the other player numbers, which stay at
    // -1.
    EXPECT_EQ(server.playerList[2].score, INT_MIN);
    ASSERT_EQ(server.optionList.size(), 2u);
    EXPECT_EQ(server.optionList[0].key, "hostname");
    EXPECT_EQ(server.optionList[1].key, "gametype");
    EXPECT_EQ(server.optionList[1].value, "CnC");
}

TEST(GsaStatusReply, PlayerKeyNumbers)
{
    struct Case
    {
        const char* reply;
        std::vector<wxInt32> numbers; // players in order
        size_t options;
    };
    // The number after "player_" is read like a 32-bit strtol, with a sign, clamping and trailing
    // junk ignored; -1 is dropped, and a key with no digits right after the prefix, a blank
    // included, is kept as an option.
    const Case cases[] = {
        {"/player_-1/Ghost/", {}, 0},                   // number -1 is dropped
        {"/player_07/A/", {7}, 0},
        {"/player_+3/A/", {3}, 0},
        {"/player_-4/A/", {-4}, 0},
        {"/player_3x/A/", {3}, 0},
        {"/player_99999999999/A/", {INT_MAX}, 0},     // read like a 32-bit strtol
        {"/player_-99999999999/A/", {INT_MIN}, 0},
        {"/player_/A/", {}, 1},                         // nothing after the prefix
        {"/player_ 1/A/", {}, 1},
        {"/playerx/A/", {}, 1},
        // Team totals are options, not player 0.
        {"/team_t0/GDI/score_t0/100/team_t1/Nod/score_t1/50/player_0/Bob/", {0}, 4},
        {"/ping_x/1/time_/2/kills_a/3/deaths_b/4/skin_c/5/", {}, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reply);
        SV_GsaServer server;
        ApplyStatusReply(Wire(c.reply), server);
        std::vector<wxInt32> numbers;
        for (const SV_GsaPlayer& player : server.playerList)
            numbers.push_back(player.number);
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(server.optionList.size(), c.options);
    }
}

TEST(GsaStatusReply, TeamTotalsDoNotOverwritePlayerZero)
{
    SV_GsaServer server;
    // team_0 and score_0 belong to player 0, while the t-prefixed team totals go to the options.
    ApplyStatusReply(Wire("/player_0/Bob/team_0/GDI/score_0/12/team_t0/GDI/score_t0/100/"
                          "team_t1/Nod/score_t1/50/"),
                     server);
    ASSERT_EQ(server.playerList.size(), 1u);
    EXPECT_EQ(server.playerList[0].side, "GDI");
    EXPECT_EQ(server.playerList[0].score, 12);
    ASSERT_EQ(server.optionList.size(), 4u);
    EXPECT_EQ(server.optionList[0].key, "team_t0");
    EXPECT_EQ(server.optionList[1].key, "score_t0");
    EXPECT_EQ(server.optionList[1].value, "100");
    EXPECT_EQ(server.optionList[3].key, "score_t1");
}

TEST(GsaStatusReply, PlayerNumberValues)
{
    SV_GsaServer server;
    // Player values are read leniently: "abc" gives 0, a leading blank is skipped and overflow
    // clamps to INT_MAX.
    ApplyStatusReply(Wire("/score_1/-20/ping_1/abc/kills_1/ 7/deaths_1/99999999999/"), server);
    ASSERT_EQ(server.playerList.size(), 1u);
    EXPECT_EQ(server.playerList[0].score, -20);
    EXPECT_EQ(server.playerList[0].ping, 0);
    EXPECT_EQ(server.playerList[0].kills, 7);
    EXPECT_EQ(server.playerList[0].deaths, INT_MAX);
}

TEST(GsaStatusReply, ManyDistinctPlayersKeepFirstAppearanceOrder)
{
    // A full datagram of distinct player numbers in a scrambled order.
    std::string reply;
    std::vector<wxInt32> expected;
    for (int i = 0; reply.size() < 8000; ++i)
    {
        // 7919 and 100003 share no factor, so the numbers are distinct for every i below 100003;
        // the loop stops once the reply reaches 8000 bytes.
        const int number = (i * 7919) % 100003;
        reply += "\\player_" + std::to_string(number) + "\\p";
        expected.push_back(number);
    }
    // The closing backslash ends the last value, which would otherwise be dropped.
    reply += "\\";
    SV_GsaServer server;
    ApplyStatusReply(reply, server);
    std::vector<wxInt32> numbers;
    for (const SV_GsaPlayer& player : server.playerList)
        numbers.push_back(player.number);
    EXPECT_EQ(numbers, expected);
}

TEST(GsaStatusReply, RecordGrowthIsBounded)
{
    SV_GsaServer server;
    int next = 0;
    for (int datagram = 0; datagram < 40; ++datagram)
    {
        std::string reply;
        while (reply.size() < 8000)
        {
            // Each step adds a new player number and a new option key, so both lists would grow
            // without limit.
            reply += "\\player_" + std::to_string(next) + "\\p\\o" + std::to_string(next) + "\\v";
            ++next;
        }
        reply += "\\";
        ApplyStatusReply(reply, server);
    }
    // The test only shows the cap if more players than GsaMaxPlayers were sent.
    ASSERT_GT(static_cast<size_t>(next), GsaMaxPlayers);
    EXPECT_EQ(server.playerList.size(), GsaMaxPlayers);
    EXPECT_LE(server.optionList.size(), GsaMaxOptions);
    // Known players are still updated at the bound.
    ApplyStatusReply(Wire("/player_0/Renamed/player_999999/New/"), server);
    EXPECT_EQ(server.playerList[0].name, "Renamed");
    EXPECT_EQ(server.playerList.size(), GsaMaxPlayers);
}

TEST(GsaStatusReply, AnyBytesGiveTexts)
{
    SV_GsaServer server;
    // Neither text is valid UTF-8, so each byte becomes one character: 7 for the host name and 4
    // for the player name.
    ApplyStatusReply("\\hostname\\\xc4rger \xff\\player_0\\J\xf6rg\\", server);
    EXPECT_EQ(server.hostName.length(), 7u);
    ASSERT_EQ(server.playerList.size(), 1u);
    EXPECT_EQ(server.playerList[0].name.length(), 4u);
}

// ---- Sorting, favourites, cells -------------------------------------------

TEST(GsaSort, AddressNumber)
{
    // The four parts combine as a * 2^24 + b * 2^16 + c * 2^8 + d, with missing parts taken as 0
    // and non-numeric text giving 0.
    EXPECT_EQ(AddressNumber("1.2.3.4"), 0x01020304u);
    EXPECT_EQ(AddressNumber("255.255.255.255"), 0xffffffffu);
    EXPECT_EQ(AddressNumber("10.0.0.2"), 0x0a000002u);
    EXPECT_EQ(AddressNumber("abc"), 0u);
    EXPECT_EQ(AddressNumber("1.2"), 0x01020000u);
    // Parts are not range-checked: 256 << 24 wraps to 0, leaving 1; -1 << 24 gives 0xff000000, and
    // 300 in the last place adds onto 256.
    EXPECT_EQ(AddressNumber("256.0.0.1"), 1u);          // modulo 2^32
    EXPECT_EQ(AddressNumber("-1.0.0.0"), 0xff000000u);
    EXPECT_EQ(AddressNumber("0.0.1.300"), 256u + 300u);
}

SV_GsaServer* MakeServer(std::vector<std::unique_ptr<SV_GsaServer>>& pool, const char* address,
                         wxUint32 gamePort, const char* host = "", const char* map = "",
                         wxUint32 players = 0, wxUint32 maxPlayers = 0, bool passworded = false,
                         wxUint32 ping = 0)
{
    // The pool owns the servers; the objects stay put when the vector grows, so raw pointers taken
    // from it stay valid while the pool lives.
    pool.push_back(std::make_unique<SV_GsaServer>());
    SV_GsaServer* s = pool.back().get();
    s->address = address;
    s->gamePort = gamePort;
    s->hostName = wxString::FromUTF8(host);
    s->map = wxString::FromUTF8(map);
    s->numPlayers = players;
    s->maxPlayers = maxPlayers;
    s->passworded = passworded;
    s->ping = ping;
    return s;
}

TEST(GsaSort, CompareServersTable)
{
    std::vector<std::unique_ptr<SV_GsaServer>> pool;
    struct Case
    {
        const char* name;
        const SV_GsaServer* a;
        const SV_GsaServer* b;
        int column;
        int sign;
    };
    // Column 1 compares addresses numerically and then ports, 2 and 3 compare host and map names
    // in lower case, 4 compares players and then maxima, 5 puts servers without a password first,
    // and 6 compares ping; 0 and 7 give no order.
    const Case cases[] = {
        {"numeric address", MakeServer(pool, "10.0.0.2", 1), MakeServer(pool, "9.255.255.255", 1), 1, 1},
        {"equal address, by port", MakeServer(pool, "1.2.3.4", 4848), MakeServer(pool, "1.2.3.4", 5000), 1, -1},
        {"same address and port", MakeServer(pool, "1.2.3.4", 1), MakeServer(pool, "1.2.3.4", 1), 1, 0},
        {"names ignore case", MakeServer(pool, "", 0, "ALPHA"), MakeServer(pool, "", 0, "alpha"), 2, 0},
        {"prefix first", MakeServer(pool, "", 0, "Alpha"), MakeServer(pool, "", 0, "alphabet"), 2, -1},
        {"lower case order", MakeServer(pool, "", 0, "Zed"), MakeServer(pool, "", 0, "abc"), 2, 1},
        {"compared in lower case: _ before a", MakeServer(pool, "", 0, "_x"), MakeServer(pool, "", 0, "A"), 2, -1},
        {"empty name first", MakeServer(pool, "", 0, ""), MakeServer(pool, "", 0, "a"), 2, -1},
        {"maps", MakeServer(pool, "", 0, "", "C&C_Walls"), MakeServer(pool, "", 0, "", "c&c_field"), 3, 1},
        {"players", MakeServer(pool, "", 0, "", "", 4, 8), MakeServer(pool, "", 0, "", "", 3, 32), 4, 1},
        {"players equal, by max", MakeServer(pool, "", 0, "", "", 3, 16), MakeServer(pool, "", 0, "", "", 3, 32), 4, -1},
        {"not passworded first", MakeServer(pool, "", 0, "", "", 0, 0, false), MakeServer(pool, "", 0, "", "", 0, 0, true), 5, -1},
        {"ping", MakeServer(pool, "", 0, "", "", 0, 0, false, 40), MakeServer(pool, "", 0, "", "", 0, 0, false, 80), 6, -1},
        {"favourite column has no order", MakeServer(pool, "1.1.1.1", 1, "a"), MakeServer(pool, "2.2.2.2", 2, "b"), 0, 0},
        {"unknown column", MakeServer(pool, "1.1.1.1", 1, "a"), MakeServer(pool, "2.2.2.2", 2, "b"), 7, 0},
    };
    // Reduces any comparison result to -1, 0 or 1, since only its sign is specified.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sign(CompareServers(*c.a, *c.b, c.column)), c.sign);
        // Swapping the arguments must flip the sign.
        EXPECT_EQ(sign(CompareServers(*c.b, *c.a, c.column)), -c.sign);
    }
}

TEST(GsaFavorite, ParseTable)
{
    struct Case
    {
        const char* text;
        const char* address;
        wxUint16 port;
    };
    // Text after the first colon is read as the port; 65535 and above, 0, negatives and
    // non-numeric text give 0, and trailing text after the digits is ignored.
    const Case cases[] = {
        {"10.0.0.7:4848", "10.0.0.7", 4848},
        {"10.0.0.7:65534", "10.0.0.7", 65534},
        {"10.0.0.7:65535", "10.0.0.7", 0},
        {"10.0.0.7:70000", "10.0.0.7", 0},
        {"10.0.0.7:0", "10.0.0.7", 0},
        {"10.0.0.7:abc", "10.0.0.7", 0},
        {"10.0.0.7:-1", "10.0.0.7", 0},
        {"10.0.0.7:25300x", "10.0.0.7", 25300},
        {"10.0.0.7:1:extra", "10.0.0.7", 1},
        {"10.0.0.7:", "10.0.0.7:", 0}, // a field before a final separator keeps it
        {"10.0.0.7", "10.0.0.7", 0},
        {"", "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Both outputs start with values that each case must overwrite.
        wxString address = "stale";
        wxUint16 port = 1234;
        ParseFavorite(c.text, address, port);
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(port, c.port);
    }
}

TEST(GsaCells, Texts)
{
    SV_GsaServer server;
    server.address = "10.0.0.7";
    server.gamePort = 4848;
    server.hostName = "Alpha";
    server.map = "C&C_Field";
    server.numPlayers = 3;
    server.maxPlayers = 16;
    server.ping = 42;
    // Column 0 shows the favourite mark, 5 the password mark, and 7 is out of range and shows
    // nothing.
    EXPECT_EQ(GsaCellText(server, 0), "");
    EXPECT_EQ(GsaCellText(server, 1), "10.0.0.7:4848");
    EXPECT_EQ(GsaCellText(server, 2), "Alpha");
    EXPECT_EQ(GsaCellText(server, 3), "C&C_Field");
    EXPECT_EQ(GsaCellText(server, 4), "3/16");
    EXPECT_EQ(GsaCellText(server, 5), "");
    EXPECT_EQ(GsaCellText(server, 6), "42");
    EXPECT_EQ(GsaCellText(server, 7), "");

    server.favourite = true;
    server.passworded = true;
    server.numPlayers = 123456;
    server.maxPlayers = 1234567;
    server.ping = 1234567;
    EXPECT_EQ(GsaCellText(server, 0), "*");
    EXPECT_EQ(GsaCellText(server, 5), "x");
    EXPECT_EQ(GsaCellText(server, 4), "123456/12"); // cut to 9 characters
    EXPECT_EQ(GsaCellText(server, 6), "123456");    // cut to 6 characters
}

// ---- Send timer -------------------------------------------------------------

TEST(GsaServerRecord, SendTimerStartsAtCreationAndRestarts)
{
    SV_GsaServer server;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The timer runs from construction, so after the sleep it reads at least 30 ms.
    EXPECT_GE(server.SendTimerMs(), 30u);
    server.RestartSendTimer();
    // A restart brings the reading back near zero.
    EXPECT_LT(server.SendTimerMs(), 30u);
}

TEST(GsaServerRecord, SendTimerRestartFromAnotherThread)
{
    SV_GsaServer server;
    std::atomic<bool> stop{false};
    // The worker restarts the timer without pause while the main thread reads it.
    std::thread worker([&] {
        while (!stop.load())
            server.RestartSendTimer();
    });
    wxUint32 largest = 0;
    for (int i = 0; i < 10000; ++i)
        largest = std::max(largest, server.SendTimerMs());
    stop = true;
    worker.join();
    // Readings stay sane while another thread restarts the timer.
    EXPECT_LT(largest, 60000u);
}
} // namespace
