/*
 * Converts between the WOL chat server's bytes and the program's values: the login block, framing
 * of received chunks into lines, lenient number readers, decoding of game announcement and GAMEOPT
 * lines, the lines to send, and the texts of the game list, details and player rows. Received
 * bytes are handled as ISO-8859-1 characters so the shared field helpers count and cut by byte.
 * SV_WolLineFramer is the only part with state: it keeps a partial line between Feed calls until
 * Reset clears it. The readers never fail; bad input yields 0, an empty string, false or a clamped
 * value.
 */
#include "wol/WolProtocol.h"

#include "app/Fields.h"

#include "BuildSettings.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
// ---- Bytes as text -------------------------------------------------------

// One character per byte (ISO-8859-1), so the field helpers count bytes.
wxString BytesToText(const std::string& bytes)
{
    // Each byte becomes the character with the same code, so lengths and positions match the bytes
    // one to one.
    return wxString(bytes.data(), wxConvISO8859_1, bytes.size());
}

std::string TextToBytes(const wxString& text)
{
    std::string bytes;
    bytes.reserve(text.length());
    // Keeps only the low 8 bits of each character, the inverse of BytesToText; a character above
    // 255 loses its high bits, e.g. U+0141 becomes byte 0x41.
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
        bytes.push_back(static_cast<char>(static_cast<unsigned char>((*it).GetValue())));
    return bytes;
}

std::string FieldAt(const std::string& line, int n, char separator)
{
    // The round trip through ISO-8859-1 keeps every byte, so the field comes back exactly as
    // received.
    return TextToBytes(GetField(BytesToText(line), n, static_cast<unsigned char>(separator)));
}

bool StartsWith(const std::string& text, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    return text.size() >= length && text.compare(0, length, prefix) == 0;
}

// A value put into a line we send must not end that line or start another.
std::string LineSafe(const std::string& value)
{
    std::string safe;
    safe.reserve(value.size());
    // Drops CR, LF and NUL rather than replacing them, so "a\nb" becomes "ab".
    for (char ch : value)
        if (ch != '\r' && ch != '\n' && ch != '\0')
            safe.push_back(ch);
    return safe;
}

// ---- Numbers -------------------------------------------------------------

bool IsSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

int DigitValue(char ch, int base)
{
    int value;
    if (ch >= '0' && ch <= '9')
        value = ch - '0';
    else if (ch >= 'a' && ch <= 'z')
        value = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'Z')
        value = ch - 'A' + 10;
    else
        return -1;
    // Letters are digits 10 to 35, so in base 10 every letter ends the number and in base 16 'g'
    // (16) does too.
    return value < base ? value : -1;
}

// Leading white space, a sign if allowed, the leading digits. The magnitude
// saturates far above every 32-bit bound, so clamping afterwards is exact.
int64_t ReadLenient(const std::string& text, int base, bool allowSign)
{
    // A magnitude at most 2^40 times a base up to 36 plus a digit stays far inside int64, so the
    // loop cannot overflow.
    constexpr int64_t Saturation = int64_t(1) << 40;
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (allowSign && i < text.size() && (text[i] == '+' || text[i] == '-'))
    {
        negative = text[i] == '-';
        ++i;
    }
    int64_t magnitude = 0;
    for (; i < text.size(); ++i)
    {
        const int digit = DigitValue(text[i], base);
        if (digit < 0)
            break;
        // Example: "  -12abc" in base 10 skips the spaces, takes the sign, reads 12, stops at 'a'
        // and returns -12.
        magnitude = std::min(magnitude * base + digit, Saturation);
    }
    return negative ? -magnitude : magnitude;
}

int64_t Clamp(int64_t value, int64_t low, int64_t high)
{
    return std::min(std::max(value, low), high);
}

int Sign(int64_t value)
{
    return (value > 0) - (value < 0);
}

// Byte by byte, ignoring ASCII case.
int CompareNoCase(const std::string& a, const std::string& b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i)
    {
        int x = static_cast<unsigned char>(a[i]);
        int y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return x - y;
    }
    // With an equal common prefix the shorter string sorts first: "ab" against "ABC" gives -1.
    return Sign(static_cast<int64_t>(a.size()) - static_cast<int64_t>(b.size()));
}

wxString YesNo(bool value)
{
    return value ? wxString("Yes") : wxString("No");
}

wxString OnOff(bool value)
{
    return value ? wxString("On") : wxString("Off");
}
} // namespace

// ---- Login ---------------------------------------------------------------

std::string EncodeApgar(const std::string& password)
{
    // The low six bits of each computed byte pick one of these 64 characters, so the output is
    // always eight of them.
    static const char Alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789./";
    // Only the first nine password bytes count; a shorter password is padded with zero bytes.
    unsigned char p[9] = {};
    for (size_t i = 0; i < 9 && i < password.size(); ++i)
        p[i] = static_cast<unsigned char>(password[i]);

    std::string out(8, ' ');
    for (int i = 0; i < 8; ++i)
    {
        // Output i pairs byte i with byte 8 - i, so byte 8 counts only as the partner of byte 0
        // and byte 4 pairs with itself.
        const unsigned q = p[8 - i];
        unsigned c;
        // An odd byte is doubled, cut to 8 bits and ANDed with its partner; an even byte is XORed
        // with it.
        if (p[i] & 1)
            c = ((p[i] * 2u) & 0xFFu) & q;
        else
            c = p[i] ^ q;
        out[i] = Alphabet[c & 63];
    }
    return out;
}

std::string WolLoginBlock(const std::string& nick, const std::string& password)
{
    std::string block;
    // The nick goes through LineSafe and the password appears only encoded, so neither can break a
    // line; the block ends with the same LIST request as WolListLine.
    block += "CVERS 11020 3072\n";
    block += "PASS " SV_BUILD_WOL_PASS "\n";
    block += "NICK " + LineSafe(nick) + "\n";
    block += "APGAR " + EncodeApgar(password) + " 0\n";
    block += "USER Username HostName " SV_BUILD_WOL_USER_HOST " :RealName\n";
    block += "SETOPT 16,32\n";
    block += "verchk 32522 720916\n";
    block += "SETCODEPAGE 1252\n";
    block += "LIST 12 12\n";
    return block;
}

// ---- Line framing --------------------------------------------------------

void SV_WolLineFramer::Feed(const char* data, size_t size, std::vector<std::string>& lines)
{
    if (data == nullptr)
        return;
    // Everything from the first NUL on is discarded, line feeds after it included.
    if (const void* zero = std::memchr(data, 0, size))
        size = static_cast<size_t>(static_cast<const char*>(zero) - data);

    const char* const end = data + size;
    const char* s = data; // start of the current line's bytes within this chunk
    while (s < end)
    {
        const char* lf = static_cast<const char*>(std::memchr(s, '\n', static_cast<size_t>(end - s)));
        if (lf == nullptr)
            break;
        const size_t part = static_cast<size_t>(lf - s);
        // After an overlong line everything up to the next line feed is thrown away; framing
        // resumes after it.
        if (dropping)
        {
            // The end of a line too long to keep.
            dropping = false;
        }
        else
        {
            // The line is pending + [s, lf) without its last byte; a line
            // feed right at the start of a line queues nothing.
            const size_t raw = pending.size() + part;
            // The byte before the line feed (usually CR) is always dropped: "AB\r\n" gives "AB",
            // "x\n" gives an empty line, a bare "\n" gives nothing.
            if (raw > 0 && raw - 1 <= MaxLineLength)
            {
                if (pending.empty())
                {
                    // Fast path: the whole line lies inside this chunk.
                    lines.emplace_back(s, raw - 1);
                }
                else
                {
                    std::string line;
                    line.swap(pending);
                    line.append(s, part);
                    // part may be 0, so the dropped last byte can come from pending rather than
                    // this chunk.
                    line.pop_back();
                    lines.push_back(std::move(line));
                }
            }
        }
        pending.clear();
        s = lf + 1;
    }

    // The rest waits for its line feed, unless the line is already too long.
    if (!dropping && s < end)
    {
        const size_t rest = static_cast<size_t>(end - s);
        // Up to MaxLineLength + 1 bytes may wait, since the last one is dropped at the line feed;
        // beyond that the memory is released and the line is dropped until its end.
        if (pending.size() + rest > MaxLineLength + 1)
        {
            pending.clear();
            pending.shrink_to_fit();
            dropping = true;
        }
        else
        {
            pending.append(s, rest);
        }
    }
}

void SV_WolLineFramer::Reset()
{
    pending.clear();
    // shrink_to_fit also releases the buffer a long partial line left behind.
    pending.shrink_to_fit();
    dropping = false;
}

// ---- Numbers -------------------------------------------------------------

int32_t WolReadSigned(const std::string& text)
{
    // Example: "99999999999" gives INT32_MAX and "abc" gives 0.
    return static_cast<int32_t>(Clamp(ReadLenient(text, 10, true), INT32_MIN, INT32_MAX));
}

uint32_t WolReadUnsigned(const std::string& text)
{
    // A negative text clamps to 0: "-5" gives 0.
    return static_cast<uint32_t>(Clamp(ReadLenient(text, 10, true), 0, UINT32_MAX));
}

uint32_t WolReadHex(const std::string& text)
{
    // No sign and no "0x" prefix: "0x1f" reads the "0" and stops at 'x', giving 0.
    return static_cast<uint32_t>(Clamp(ReadLenient(text, 16, false), 0, UINT32_MAX));
}

double WolReadDouble(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    // from_chars takes no "+" and ignores the locale's decimal separator.
    if (i < text.size() && text[i] == '+')
    {
        ++i;
        if (i < text.size() && text[i] == '-')
            return 0;
    }
    double value = 0;
    const char* first = text.data() + i;
    const std::from_chars_result result = std::from_chars(first, text.data() + text.size(), value);
    // Parse errors, out-of-range values, NaN and infinity give 0; text after the number is
    // ignored.
    if (result.ec != std::errc() || !std::isfinite(value))
        return 0;
    return value;
}

uint32_t WolReadAddress(const std::string& text)
{
    const int64_t value = ReadLenient(text, 10, true);
    // Negatives wrap as 32-bit two's complement, "-1" giving 0xFFFFFFFF, after clamping at
    // INT32_MIN; positives clamp at UINT32_MAX.
    if (value < 0)
        return static_cast<uint32_t>(static_cast<int32_t>(std::max<int64_t>(value, INT32_MIN)));
    return static_cast<uint32_t>(std::min<int64_t>(value, UINT32_MAX));
}

// ---- Received lines ------------------------------------------------------

std::string WolField(const std::string& line, int n)
{
    return FieldAt(line, n, ' ');
}

int32_t WolLineCode(const std::string& line)
{
    return WolReadSigned(WolField(line, 2));
}

bool DecodeGameLine(const std::string& line, SV_WolGame& game)
{
    if (line.empty())
        return false;
    // Fields end at each space and at the line's last position; the field
    // ended there leaves out the last character. So: the line without its
    // last character, cut at every space.
    const size_t bodyLength = line.size() - 1;
    const char* const body = line.data();

    // fields[k] holds field k + 1; a seventh field other than "12" rejects the line at once.
    std::string fields[10];
    size_t start = 0;
    int number = 1;
    size_t topicStart = std::string::npos;
    for (;;)
    {
        const void* found = std::memchr(body + start, ' ', bodyLength - start);
        const size_t stop = found ? static_cast<size_t>(static_cast<const char*>(found) - body) : bodyLength;
        fields[number - 1].assign(body + start, stop - start);
        if (number == 7 && fields[6] != "12")
            return false;
        if (found == nullptr)
            break;
        start = stop + 1;
        // Once ten fields are cut, everything after the tenth space is the topic, spaces included.
        if (++number == 11)
        {
            topicStart = start;
            break;
        }
    }
    // The line ended before its seventh field.
    if (number < 7)
        return false; // no game type
    if (topicStart == std::string::npos)
        return false; // no topic

    // Leading spaces of the topic are skipped; its end is the line minus its last character.
    while (topicStart < bodyLength && body[topicStart] == ' ')
        ++topicStart;
    const std::string topic(body + topicStart, bodyLength - topicStart);
    // Positions up to 45 are read below without checks, so a shorter topic refuses the line.
    if (topic.size() < 46)
        return false;

    const std::string& channelField = fields[3];
    // The fourth field loses its first character; an empty field gives an empty channel.
    game.channel = channelField.empty() ? std::string() : channelField.substr(1);
    game.players = WolReadSigned(fields[4]);
    game.laddered = fields[7] == "1";
    game.address = WolReadAddress(fields[9]);

    auto code = [&topic](size_t position) { return static_cast<int>(static_cast<unsigned char>(topic[position])); };
    // A text of the topic at position, taking no more than the topic holds.
    auto text = [&topic](int64_t position, int64_t length) {
        // A length byte below 32 or a position past the end gives an empty string instead of
        // throwing.
        if (length <= 0 || position < 0 || position >= static_cast<int64_t>(topic.size()))
            return std::string();
        const int64_t available = static_cast<int64_t>(topic.size()) - position;
        return topic.substr(static_cast<size_t>(position), static_cast<size_t>(std::min(length, available)));
    };

    const std::string head = topic.substr(0, 3);
    game.passworded = head == "384" || head == "416";
    // The byte at 7 is read as a digit character ('0' is 48).
    game.maxPlayers = static_cast<uint8_t>(code(7) - 48);

    const int a = code(42);
    const int b = code(43);
    // Each flag needs every bit of its mask; masks share 0x20, so a byte of exactly 0x20 sets none
    // of them.
    game.dedicated = (a & 0x60) == 0x60;
    game.clans = (a & 0x21) == 0x21;
    game.teamChange = (a & 0x22) == 0x22;
    game.teamRemix = (a & 0x24) == 0x24;
    game.friendlyFire = (a & 0x30) == 0x30;
    game.driverGunner = (b & 0x21) == 0x21;
    game.spawnWeapons = (b & 0x24) == 0x24;
    game.buildingRepair = (b & 0x02) == 0x02;

    // The byte at 45 minus 32 is the name's length; the map file's length byte follows the name,
    // then the map file. Example: byte 37 gives l1 = 5, the name at 46 to 50, l2's byte at 51, the
    // map at 52.
    const int64_t l1 = code(45) - 32;
    game.gameName = text(46, l1);
    const int64_t l2Position = 46 + l1;
    int64_t l2 = 0;
    if (l2Position < static_cast<int64_t>(topic.size()))
        l2 = code(static_cast<size_t>(l2Position)) - 32;
    const std::string mapFile = text(47 + l1, l2);
    // Cut at the first '.', so "Field.mix" gives "Field".
    game.map = mapFile.substr(0, mapFile.find('.'));
    // Quick Match is inferred only when the topic's length equals l1 + l2 + 76 exactly.
    game.quickMatch = static_cast<int64_t>(topic.size()) == l1 + l2 + 76;

    if (game.dedicated)
    {
        // A dedicated host is taken off players and slots; players is left alone at INT32_MIN so
        // it cannot overflow.
        if (game.players > INT32_MIN)
            --game.players;
        --game.maxPlayers;
    }
    // Port and password are reset; ParseGameOpt reads a port from a GAMEOPT reply.
    game.port = 0;
    game.password.clear();
    return true;
}

SV_WolGameOpt ParseGameOpt(const std::string& line)
{
    SV_WolGameOpt opt;
    const std::string option = WolField(line, 4);
    if (StartsWith(option, ":GINFO:"))
    {
        opt.kind = SV_WolGameOpt::GameInfo;
        opt.timeLeft = WolReadDouble(WolField(line, -1));
    }
    else if (StartsWith(option, ":TINFO:"))
    {
        opt.kind = SV_WolGameOpt::TeamInfo;
        const char last = option.back();
        // Team is the option's last character when it is a digit, else 0.
        opt.team = (last >= '0' && last <= '9') ? last - '0' : 0;
        opt.score = WolReadSigned(WolField(line, 5));
    }
    else if (StartsWith(option, ":PINFO:"))
    {
        opt.kind = SV_WolGameOpt::PlayerInfo;
        opt.player.team = WolReadSigned(WolField(line, 5));
        // A team of -1 leaves name and counts at their defaults.
        if (opt.player.team != -1)
        {
            // The name is the option after its seven-character ":PINFO:" prefix.
            opt.player.name = option.substr(7);
            opt.player.rank = WolReadUnsigned(WolField(line, -4));
            opt.player.kills = WolReadUnsigned(WolField(line, -3));
            opt.player.deaths = WolReadUnsigned(WolField(line, -2));
            opt.player.score = WolReadSigned(WolField(line, -1));
        }
    }

    // Checked apart from the INFO kinds, so a NAT option alone keeps the default kind with hasPort
    // set.
    if (StartsWith(option, ":NAT:b"))
    {
        opt.hasPort = true;
        // Four hex digits at offset 15; a shorter option gives port 0, e.g. "1f90" gives 8080.
        const std::string digits = option.size() > 15 ? option.substr(15, 4) : std::string();
        opt.port = static_cast<uint16_t>(WolReadHex(digits));
    }
    return opt;
}

void ParsePage(const std::string& line, std::string& sender, std::string& text)
{
    const std::string prefix = FieldAt(line, 1, '!');
    // The first '!'-separated field without its first character, so ":nick!x ..." gives "nick".
    sender = prefix.empty() ? std::string() : prefix.substr(1);

    // Everything after the second colon, a colon at the very end included.
    text.clear();
    // Example: ":a!b PAGE c :hi:there" gives "hi:there"; with fewer than two colons text stays
    // empty.
    const size_t first = line.find(':');
    if (first == std::string::npos)
        return;
    const size_t second = line.find(':', first + 1);
    if (second != std::string::npos)
        text = line.substr(second + 1);
}

// ---- Lines sent ----------------------------------------------------------

const char WolListLine[] = "LIST 12 12\n";
const char WolQuitLine[] = "QUIT\n";

std::string WolJoinLines(const std::string& channel, const std::string& password, const std::string& nick)
{
    const std::string c = LineSafe(channel);
    // The password field is always sent, leaving a trailing space when empty, unlike
    // WolRejoinLine.
    return "JOINGAME #" + c + " 1 " + LineSafe(password) + "\n" +
           "GAMEOPT " + c + " :RGINFO\n" +
           "GAMEOPT " + c + " :NAT:h" + LineSafe(nick) + "\n";
}

std::string WolRejoinLine(const std::string& channel, const std::string& password)
{
    const std::string key = LineSafe(password);
    // The password is left out when nothing remains after LineSafe.
    if (key.empty())
        return "JOINGAME #" + LineSafe(channel) + " 1\n";
    return "JOINGAME #" + LineSafe(channel) + " 1 " + key + "\n";
}

std::string WolPartLine(const std::string& channel)
{
    return "PART #" + LineSafe(channel) + "\n";
}

std::string WolWireText(const wxString& text)
{
    // UTF-8 bytes with CR and LF turned into spaces, so "a\r\nb" gives "a  b"; NUL bytes are
    // dropped.
    const wxScopedCharBuffer utf8 = text.utf8_str();
    std::string bytes(utf8.data(), utf8.length());
    // One line: line breaks become spaces.
    std::string safe;
    safe.reserve(bytes.size());
    for (char ch : bytes)
    {
        if (ch == '\r' || ch == '\n')
            safe.push_back(' ');
        else if (ch != '\0')
            safe.push_back(ch);
    }
    return safe;
}

// ---- The game list -------------------------------------------------------

int CompareGames(const SV_WolGame& g, const SV_WolGame& r, int columnId)
{
    // Column 0 and unknown ids compare equal, so the favourite mark is not sorted by here.
    switch (columnId)
    {
    case 1:
        return int(g.dedicated) - int(r.dedicated);
    case 2:
        return int(g.passworded) - int(r.passworded);
    case 3:
        return CompareNoCase(g.channel, r.channel);
    case 4:
        return CompareNoCase(g.gameName, r.gameName);
    case 5:
        return CompareNoCase(g.map, r.map);
    case 6:
        // Players first, then slots: 3/8 sorts before 4/4, and 3/4 before 3/8.
        if (g.players != r.players)
            return Sign(int64_t(g.players) - int64_t(r.players));
        return int(g.maxPlayers) - int(r.maxPlayers);
    default:
        return 0;
    }
}

wxString WolCellText(const SV_WolGame& game, int columnId)
{
    switch (columnId)
    {
    case 0:
        // Column ids match those of CompareGames.
        return game.favourite ? "*" : "";
    case 1:
        return game.dedicated ? "x" : "";
    case 2:
        return game.passworded ? "x" : "";
    case 3:
        return DecodeWireText(game.channel);
    case 4:
        return DecodeWireText(game.gameName);
    case 5:
        return DecodeWireText(game.map);
    case 6:
        // Example: 3 players of 8 slots gives "3/8".
        return wxString::Format("%d/%u", int(game.players), unsigned(game.maxPlayers));
    default:
        return wxString();
    }
}

std::array<wxString, 13> WolDetailTexts(const SV_WolGame& game)
{
    return {
        "Host: " + DecodeWireText(game.channel),
        "Game name: " + DecodeWireText(game.gameName),
        "Dedicated: " + YesNo(game.dedicated),
        "Passworded: " + YesNo(game.passworded),
        "Laddered: " + YesNo(game.laddered),
        "Quick Match: " + YesNo(game.quickMatch),
        "Clans: " + OnOff(game.clans),
        "Team Change: " + OnOff(game.teamChange),
        "Team Remix: " + OnOff(game.teamRemix),
        "Friendly Fire: " + OnOff(game.friendlyFire),
        "Driver Gunner: " + OnOff(game.driverGunner),
        "Spawn Weapons: " + OnOff(game.spawnWeapons),
        "Building Repair: " + OnOff(game.buildingRepair),
    };
}

// ---- The server information window ----------------------------------------

wxString WolTimeLeftText(double seconds)
{
    // Truncated to whole seconds; nothing below 0, nothing that overflows.
    int64_t total = 0;
    // Example: 3725.9 s is cut to 3725 and shown as "01:02:05"; negatives and NaN show zero.
    if (seconds > 0)
        total = seconds >= double(INT32_MAX) ? INT32_MAX : static_cast<int64_t>(seconds);
    const int64_t hours = total / 3600;
    const int64_t minutes = total % 3600 / 60;
    const int64_t secs = total % 60;
    return wxString::Format("Time left: %02d:%02d:%02d", int(hours), int(minutes), int(secs));
}

int ComparePlayerToRow(const SV_WolPlayer& p, int column, const wxString& rowText)
{
    if (column == 1)
        return Sign(DecodeWireText(p.name).CmpNoCase(rowText));

    int64_t value;
    switch (column)
    {
    case 0:
        value = p.rank;
        break;
    case 2:
        value = p.kills;
        break;
    case 3:
        value = p.deaths;
        break;
    case 4:
        value = p.score;
        break;
    default:
        return 0;
    }
    std::string row;
    // Non-ASCII characters become '?', which ends the digits, so an unreadable row counts as 0.
    for (wxString::const_iterator it = rowText.begin(); it != rowText.end(); ++it)
        row.push_back((*it).IsAscii() ? static_cast<char>((*it).GetValue()) : '?');
    // Example: score 5 against row text "12" gives -1.
    return Sign(value - ReadLenient(row, 10, true));
}

std::array<wxString, 5> WolPlayerRowTexts(const SV_WolPlayer& p)
{
    // Cells in the column order ComparePlayerToRow uses, 0 to 4.
    return {
        wxString::Format("%u", unsigned(p.rank)),
        DecodeWireText(p.name),
        wxString::Format("%u", unsigned(p.kills)),
        wxString::Format("%u", unsigned(p.deaths)),
        wxString::Format("%d", int(p.score)),
    };
}
