/*
 * Implements the wire formats of the master-server and status-query protocol. It answers a master
 * challenge with a validation string computed from a key, builds the list request, decodes the
 * master's binary list of six-byte address entries, and parses backslash-delimited status replies
 * into a server record with its players and options. Numbers in replies are read by local 32-bit
 * equivalents of strtol/strtoul, so results are the same on every platform. The sort and cell
 * helpers share column ids 1 to 6, and GsaCellText also uses 0 for the favourite marker.
 * SV_GsaMasterListDecoder keeps its buffered bytes and its completion flag across Feed calls until
 * Reset.
 */
#include "gamespy/GsaProtocol.h"

#include "app/Fields.h"
#include "BuildSettings.h"

#include <wx/strconv.h>
#include <wx/wxcrt.h>

#include <climits>
#include <cstdint>
#include <unordered_map>

const char* const GsaChallengePrefix = "\\basic\\\\secure\\";

// ---- Number reading -------------------------------------------------------
//
// The reply fields are read the way the C library's strtol/strtoul read them
// with a 32-bit long: leading white space, an optional sign, then decimal
// digits; no digits give 0 and an overflow saturates. These are written out
// here so the result does not depend on the width of the platform's long.

namespace
{
bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads sign and digits; returns false when there are no digits.
bool ReadDecimal(const char* p, const char* end, bool& negative, uint64_t& magnitude, bool& overflow)
{
    while (p != end && IsCSpace(*p))
        ++p;
    negative = false;
    if (p != end && (*p == '+' || *p == '-'))
    {
        negative = (*p == '-');
        ++p;
    }
    magnitude = 0;
    overflow = false;
    bool any = false;
    // Once the magnitude passes 0xFFFFFFFF it stops growing but later digits are still consumed.
    // Before each step it is at most 0xFFFFFFFF, so multiplying by ten and adding a digit always
    // fits in 64 bits.
    for (; p != end && IsDigit(*p); ++p)
    {
        any = true;
        if (!overflow)
        {
            magnitude = magnitude * 10 + static_cast<uint64_t>(*p - '0');
            if (magnitude > 0xFFFFFFFFull)
                overflow = true;
        }
    }
    return any;
}

wxInt32 Strtol32(const char* p, const char* end)
{
    bool negative, overflow;
    uint64_t magnitude;
    if (!ReadDecimal(p, end, negative, magnitude, overflow))
        return 0;
    if (negative)
    {
        // A negative value may reach 2147483648 because INT32_MIN has one more step than
        // INT32_MAX. For example "-2147483648" returns INT32_MIN exactly, while "-3000000000"
        // saturates to it.
        if (overflow || magnitude > 2147483648ull)
            return INT32_MIN;
        // The negation is done in 64 bits so that a magnitude of 2147483648 is not negated in
        // 32-bit signed arithmetic.
        return static_cast<wxInt32>(-static_cast<int64_t>(magnitude));
    }
    if (overflow || magnitude > 2147483647ull)
        return INT32_MAX;
    return static_cast<wxInt32>(magnitude);
}

wxUint32 Strtoul32(const char* p, const char* end)
{
    bool negative, overflow;
    uint64_t magnitude;
    if (!ReadDecimal(p, end, negative, magnitude, overflow))
        return 0;
    if (overflow)
        return UINT32_MAX;
    const wxUint32 value = static_cast<wxUint32>(magnitude);
    // A sign on an unsigned read wraps modulo 2^32 as strtoul does: "-1" gives 4294967295 and "-0"
    // gives 0.
    return negative ? static_cast<wxUint32>(0u - value) : value;
}

wxInt32 Strtol32(const std::string& s)
{
    return Strtol32(s.data(), s.data() + s.size());
}

wxUint32 Strtoul32(const std::string& s)
{
    return Strtoul32(s.data(), s.data() + s.size());
}

// Bytes of a wxString: one byte per character when every character fits in
// eight bits (text decoded as ISO-8859-1), else its UTF-8 form.
std::string TextBytes(const wxString& text)
{
    std::string bytes;
    bytes.reserve(text.length());
    // Each character is checked before its byte is kept. The first character above 0xFF abandons
    // the partial result and returns the whole text as UTF-8, so "é" alone gives the single byte
    // 0xE9 but any wider character changes the encoding of all of them.
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
    {
        const wxUniChar c = *it;
        if (c.GetValue() > 0xFF)
        {
            const wxScopedCharBuffer utf8 = text.utf8_str();
            return std::string(utf8.data(), utf8.length());
        }
        bytes += static_cast<char>(c.GetValue());
    }
    return bytes;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

wxChar AsciiLower(wxChar c)
{
    return (c >= wxT('A') && c <= wxT('Z')) ? static_cast<wxChar>(c - wxT('A') + wxT('a')) : c;
}

bool EqualsNoCaseAscii(const char* data, const char* pattern, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (AsciiLower(data[i]) != AsciiLower(pattern[i]))
            return false;
    return true;
}
} // namespace


// ---- Master server --------------------------------------------------------

std::string ComputeValidationBytes(const std::string& challenge, const std::string& key)
{
    unsigned char table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(i);

    // With an empty key the table stays the identity permutation, because the modulo by key.size()
    // below would otherwise divide by zero.
    if (!key.empty())
    {
        unsigned j = 0;
        for (unsigned i = 0; i < 256; ++i)
        {
            // Key-scheduling pass: each index is swapped with one chosen by the running sum of
            // table bytes and key bytes, the key repeating cyclically over the 256 positions.
            j = (j + table[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xFF;
            std::swap(table[i], table[j]);
        }
    }

    std::string out(challenge.size(), '\0');
    unsigned a = 0, b = 0;
    for (size_t k = 0; k < challenge.size(); ++k)
    {
        const unsigned c = static_cast<unsigned char>(challenge[k]);
        // Unlike a plain keystream, the first index also advances by the challenge byte itself, so
        // each output byte depends on the challenge bytes before it as well as on the key.
        a = (a + c + 1) & 0xFF;
        const unsigned x = table[a];
        b = (b + x) & 0xFF;
        const unsigned y = table[b];
        table[b] = static_cast<unsigned char>(x);
        table[a] = static_cast<unsigned char>(y);
        out[k] = static_cast<char>(c ^ table[(x + y) & 0xFF]);
    }

    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    encoded.reserve(4 * (out.size() / 3));
    // Only whole groups of three bytes are encoded into four characters of the standard base64
    // alphabet. No padding is added, and one or two trailing bytes yield no characters, so a
    // 7-byte challenge gives 8 characters.
    for (size_t i = 0; i + 3 <= out.size(); i += 3)
    {
        const unsigned p = static_cast<unsigned char>(out[i]);
        const unsigned q = static_cast<unsigned char>(out[i + 1]);
        const unsigned r = static_cast<unsigned char>(out[i + 2]);
        encoded += alphabet[p >> 2];
        encoded += alphabet[((p & 3) << 4) | (q >> 4)];
        encoded += alphabet[((q & 15) << 2) | (r >> 6)];
        encoded += alphabet[r & 63];
    }
    return encoded;
}

wxString ComputeValidation(const wxString& challenge, const wxString& key)
{
    // Challenge and key go through TextBytes, so text within ISO-8859-1 is hashed byte for byte.
    // The result is pure ASCII, which makes FromAscii lossless.
    return wxString::FromAscii(ComputeValidationBytes(TextBytes(challenge), TextBytes(key)).c_str());
}

wxString GsaGameKey()
{
    static const char store[] = SV_BUILD_GSA_KEY_STORE;
    // The assertion guarantees that indices 1 to 11 read below are inside the store.
    static_assert(sizeof(store) - 1 >= 12, "the GameSpy key store must hold at least 12 characters");
    std::string key;
    // The key is the six characters at odd indices 1, 3, 5, 7, 9 and 11 of the build-time store;
    // the other characters are skipped.
    for (size_t i = 1; i <= 11; i += 2)
        key += store[i];
    return wxString::FromAscii(key.c_str());
}

std::string GsaListRequest(const wxString& validation)
{
    std::string request = "\\gamename\\ccrenegade\\enctype\\0\\validate\\";
    // The validation string is inserted between fixed request fields, so the request is valid only
    // after ComputeValidation has answered the current challenge.
    request += TextBytes(validation);
    request += "\\final\\\\queryid\\1.1\\list\\cmp\\gamename\\ccrenegade\\where\\\\final\\";
    return request;
}

wxString SV_GsaMasterEntry::Address() const
{
    return wxString::Format("%u.%u.%u.%u", unsigned(ip[0]), unsigned(ip[1]), unsigned(ip[2]),
                            unsigned(ip[3]));
}

wxString SV_GsaMasterEntry::AddressPort() const
{
    return wxString::Format("%u.%u.%u.%u:%u", unsigned(ip[0]), unsigned(ip[1]), unsigned(ip[2]),
                            unsigned(ip[3]), unsigned(port));
}

namespace
{
const char kListTerminator[] = "\\final\\"; // 7 bytes
const size_t kEntrySize = 6;
const size_t kTerminatorSize = 7;
} // namespace

std::vector<SV_GsaMasterEntry> SV_GsaMasterListDecoder::Feed(const char* data, size_t size)
{
    std::vector<SV_GsaMasterEntry> entries;
    // After the terminator has been seen every further Feed returns nothing until Reset, so bytes
    // the master sends later are ignored.
    if (complete || size == 0)
        return entries;

    // Input is appended to bytes left over from earlier calls, so an entry split across two reads
    // is decoded once its remaining bytes arrive.
    pending.append(data, size);
    entries.reserve(pending.size() / kEntrySize);

    const char* buffer = pending.data();
    const size_t total = pending.size();
    size_t offset = 0;
    // Whole six-byte entries are consumed. A tail of fewer than six bytes stays in pending for the
    // next call.
    while (total - offset >= kEntrySize)
    {
        const size_t remaining = total - offset;
        if (remaining >= kTerminatorSize)
        {
            // The terminator is matched without regard to ASCII case. Any six bytes not starting
            // it are taken as an entry, even if they contain backslashes.
            if (EqualsNoCaseAscii(buffer + offset, kListTerminator, kTerminatorSize))
            {
                complete = true;
                break;
            }
        }
        else if (EqualsNoCaseAscii(buffer + offset, kListTerminator, kEntrySize))
        {
            // Six bytes that read "\final": the next byte decides whether
            // they are an entry or the start of the terminator.
            break;
        }

        SV_GsaMasterEntry entry;
        for (int i = 0; i < 4; ++i)
            entry.ip[i] = static_cast<unsigned char>(buffer[offset + i]);
        // The port is big-endian: bytes 0x1F 0x90 give 8080.
        entry.port = static_cast<wxUint16>((static_cast<unsigned char>(buffer[offset + 4]) << 8) |
                                           static_cast<unsigned char>(buffer[offset + 5]));
        entries.push_back(entry);
        offset += kEntrySize;
    }

    // Entries decoded in this call are returned even when the terminator was found after them.
    if (complete)
        pending.clear();
    else
        pending.erase(0, offset);
    return entries;
}

void SV_GsaMasterListDecoder::Reset()
{
    pending.clear();
    complete = false;
}

// ---- Status replies -------------------------------------------------------

namespace
{
typedef std::vector<std::pair<std::string, std::string>> RawPairs;

// The reply's key/value pairs as bytes; keys lower-cased (ASCII letters).
RawPairs TokenizeBytes(const std::string& input)
{
    // A NUL byte ends the reply early; anything after it is ignored.
    const size_t end = std::min(input.find('\0'), input.size());
    const char* text = input.data();

    RawPairs pairs;
    std::string key;
    bool expectKey = true;
    // Position 0 is skipped without being checked, so a reply is expected to start with its
    // separator.
    size_t s = 1; // position 0 holds the opening backslash
    while (s + 1 < end)
    {
        size_t j = s + 1;
        while (j < end && text[j] != '\\')
            ++j;
        if (j >= end)
            break; // not followed by a backslash: not processed
        // j starts one past s, so each token has at least one character. A final token with no
        // backslash after it is dropped, as is a key left without a value.
        size_t after = j;
        while (after < end && text[after] == '\\')
            ++after;
        // The token runs from s up to two characters before 'after': a run of
        // backslashes leaves all but its last one in the token.
        std::string token(text + s, after - 1 - s);
        // Example: "\hostname\My Server\final\\" yields the pair (hostname, "My Server"); the
        // doubled backslash turns the last key into "final\", which is skipped below.
        s = after;

        if (expectKey)
        {
            for (char& c : token)
                c = AsciiLower(c);
            if (token == "final\\")
                continue; // final with its empty value: the next token is a key
            key.swap(token);
            expectKey = false;
        }
        else
        {
            // Pairs keep reply order and duplicate keys are all kept, so later code sees a
            // repeated key twice and the later value wins.
            pairs.emplace_back(key, std::move(token));
            expectKey = true;
        }
    }
    return pairs;
}

enum PlayerField
{
    PF_NAME,
    PF_SIDE_SKIN,
    PF_SIDE_TEAM,
    PF_SCORE,
    PF_PING,
    PF_TIME,
    PF_KILLS,
    PF_DEATHS
};

struct PlayerPrefix
{
    const char* text;
    size_t length;
    PlayerField field;
};

const PlayerPrefix kPlayerPrefixes[] = {
    {"player_", 7, PF_NAME},   {"skin_", 5, PF_SIDE_SKIN}, {"team_", 5, PF_SIDE_TEAM},
    {"score_", 6, PF_SCORE},   {"ping_", 5, PF_PING},      {"time_", 5, PF_TIME},
    {"kills_", 6, PF_KILLS},   {"deaths_", 7, PF_DEATHS},
};

// The player key's prefix, or null. A key whose rest does not begin with a
// digit or a sign (the team totals "team_t0", "score_t1" ...) is no player key.
const PlayerPrefix* MatchPlayerPrefix(const std::string& key)
{
    for (const PlayerPrefix& prefix : kPlayerPrefixes)
    {
        if (key.size() <= prefix.length || key.compare(0, prefix.length, prefix.text) != 0)
            continue;
        const char first = key[prefix.length];
        if (IsDigit(first) || first == '+' || first == '-')
            return &prefix;
        // The first prefix that matches decides: a matching prefix not followed by a digit or sign
        // rejects the key without trying the others.
        return nullptr;
    }
    return nullptr;
}

bool EndsWithMixNoCase(const wxString& map)
{
    const size_t n = map.length();
    if (n < 4)
        return false;
    static const wxChar mix[] = wxT(".mix");
    size_t i = 0;
    for (wxString::const_iterator it = map.end() - 4; it != map.end(); ++it, ++i)
        if (AsciiLower(static_cast<wxChar>((*it).GetValue())) != mix[i])
            return false;
    return true;
}
} // namespace

std::vector<std::pair<wxString, wxString>> TokenizeStatusReply(const std::string& text)
{
    const RawPairs raw = TokenizeBytes(text);
    std::vector<std::pair<wxString, wxString>> pairs;
    pairs.reserve(raw.size());
    for (const auto& pair : raw)
        pairs.emplace_back(DecodeWireText(pair.first), DecodeWireText(pair.second));
    return pairs;
}

void ApplyStatusReply(const std::string& text, SV_GsaServer& server)
{
    const RawPairs pairs = TokenizeBytes(text);
    if (pairs.empty())
        return;

    // Players are merged by number; the index keeps the list in order of
    // first appearance without a linear search per key.
    std::unordered_map<wxInt32, size_t> playerIndex;
    // The index is seeded from players already on the record, so successive replies to one query
    // merge into the same entries instead of duplicating them.
    playerIndex.reserve(server.playerList.size() + 16);
    for (size_t i = 0; i < server.playerList.size(); ++i)
        playerIndex.emplace(server.playerList[i].number, i);

    for (const auto& pair : pairs)
    {
        const std::string& key = pair.first;
        const std::string& value = pair.second;

        if (const PlayerPrefix* prefix = MatchPlayerPrefix(key))
        {
            const wxInt32 number =
                Strtol32(key.data() + prefix->length, key.data() + key.size());
            // The number is whatever follows the prefix, read as a signed 32-bit value: "player_3"
            // gives 3 and "ping_+3" also gives 3. Keys numbered -1 are dropped.
            if (number == -1)
                continue;

            SV_GsaPlayer* player;
            const auto found = playerIndex.find(number);
            if (found != playerIndex.end())
                player = &server.playerList[found->second];
            else
            {
                // Once GsaMaxPlayers entries exist, new numbers are ignored but values for players
                // already listed are still applied.
                if (server.playerList.size() >= GsaMaxPlayers)
                    continue;
                playerIndex.emplace(number, server.playerList.size());
                server.playerList.emplace_back();
                player = &server.playerList.back();
                player->number = number;
            }

            switch (prefix->field)
            {
            case PF_NAME: player->name = DecodeWireText(value); break;
            case PF_SIDE_SKIN:
            // Skin and team keys both write the same side field, so whichever comes later in the
            // reply is kept.
            case PF_SIDE_TEAM: player->side = DecodeWireText(value); break;
            case PF_SCORE: player->score = Strtol32(value); break;
            case PF_PING: player->ping = Strtol32(value); break;
            case PF_TIME: player->time = DecodeWireText(value); break;
            case PF_KILLS: player->kills = Strtol32(value); break;
            case PF_DEATHS: player->deaths = Strtol32(value); break;
            }
            continue;
        }

        const wxString decoded = DecodeWireText(value);
        if (key == "hostname")
            server.hostName = decoded;
        else if (key == "hostport")
        {
            const wxUint32 port = Strtoul32(value);
            // Values above 65535 give port 0; the header counts records with port 0 as having no
            // known game port.
            server.gamePort = port > 65535 ? 0 : port;
        }
        else if (key == "mapname")
        {
            server.map = decoded;
            // The suffix is stripped case-insensitively, so "Islands.MIX" becomes "Islands", while
            // "Islands.mix.mix" loses only one suffix.
            if (EndsWithMixNoCase(server.map))
                server.map.RemoveLast(4);
        }
        else if (key == "numplayers")
            server.numPlayers = Strtoul32(value);
        else if (key == "maxplayers")
            server.maxPlayers = Strtoul32(value);
        else if (key == "password")
            server.passworded = (value == "1");

        // Every non-player pair, including those already stored in the fields above, is also
        // appended as an option. The option list is never cleared here, so entries accumulate
        // across calls up to GsaMaxOptions.
        if (server.optionList.size() < GsaMaxOptions)
        {
            SV_GsaOption option;
            option.key = DecodeWireText(key);
            option.value = decoded;
            server.optionList.push_back(std::move(option));
        }
    }
}

// ---- Sorting and cells ----------------------------------------------------

wxUint32 AddressNumber(const wxString& address)
{
    wxUint32 number = 0;
    for (int field = 1; field <= 4; ++field)
    {
        const std::string text = TextBytes(GetField(address, field, wxT('.')));
        number = number * 256u + static_cast<wxUint32>(Strtol32(text));
    }
    return number;
}

namespace
{
template <typename T> int Compare3(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareNoCase(const wxString& a, const wxString& b)
{
    wxString::const_iterator ia = a.begin(), ib = b.begin();
    for (; ia != a.end() && ib != b.end(); ++ia, ++ib)
    {
        const wxUint32 ca = static_cast<wxUint32>(wxTolower(*ia));
        const wxUint32 cb = static_cast<wxUint32>(wxTolower(*ib));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // When one string is a prefix of the other, the shorter one sorts first: "abc" comes before
    // "abcd".
    if (ia == a.end())
        return ib == b.end() ? 0 : -1;
    return 1;
}
} // namespace

int CompareServers(const SV_GsaServer& a, const SV_GsaServer& b, int columnId)
{
    // Column 0, the favourite marker, and any unknown id compare as equal, so sorting by them
    // leaves the order to the caller.
    switch (columnId)
    {
    case 1:
    {
        const int byAddress = Compare3(AddressNumber(a.address), AddressNumber(b.address));
        return byAddress != 0 ? byAddress : Compare3(a.gamePort, b.gamePort);
    }
    case 2: return CompareNoCase(a.hostName, b.hostName);
    case 3: return CompareNoCase(a.map, b.map);
    case 4:
    {
        const int byPlayers = Compare3(a.numPlayers, b.numPlayers);
        return byPlayers != 0 ? byPlayers : Compare3(a.maxPlayers, b.maxPlayers);
    }
    case 5: return Compare3(a.passworded, b.passworded);
    case 6: return Compare3(a.ping, b.ping);
    default: return 0;
    }
}

void ParseFavorite(const wxString& text, wxString& address, wxUint16& queryPort)
{
    address = GetField(text, 1, wxT(':'));
    const wxUint32 port = Strtoul32(TextBytes(GetField(text, 2, wxT(':'))));
    // Ports of 65535 and above, and a port field without digits, all yield query port 0.
    queryPort = port < 65535 ? static_cast<wxUint16>(port) : 0;
}

wxString GsaCellText(const SV_GsaServer& server, int columnId)
{
    switch (columnId)
    {
    case 0: return server.favourite ? wxString(wxT("*")) : wxString();
    case 1: return wxString::Format("%s:%d", server.address, static_cast<int>(server.gamePort));
    case 2: return server.hostName;
    case 3: return server.map;
    case 4:
        // The players cell is cut to nine characters, and the ping cell below to six, so very
        // large values are shown truncated rather than in full.
        return wxString::Format("%d/%d", static_cast<int>(server.numPlayers),
                                static_cast<int>(server.maxPlayers))
            .Left(9);
    case 5: return server.passworded ? wxString(wxT("x")) : wxString();
    case 6: return wxString::Format("%lu", static_cast<unsigned long>(server.ping)).Left(6);
    default: return wxString();
    }
}
