#pragma once

// The WOL chat server's line protocol without any window: the login block and
// its apgar password text, cutting received bytes into lines, taking the
// received lines apart (game channels, game options of a host, pages) and
// composing the lines the client sends.
//
// Lines are kept as the bytes the server sent (std::string); nothing on the
// wire is unescaped or decoded. Texts are decoded for display only, with
// DecodeWireText (app/Fields.h). Fields are numbered as GetField/GetFields/
// CountFields number them.

#include "app/Fields.h"

#include <wx/string.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- Login ---------------------------------------------------------------

// The 8-character apgar text of an account password. Bytes past the end of a
// shorter password count as 0; only the first 8 bytes of a longer one are used
// (and the byte after them pairs with the first).
std::string EncodeApgar(const std::string& password);

// The nine login lines in one text, each ending in "\n": CVERS, PASS (the
// build's connection password), NICK, APGAR, USER (the build's host-name
// word), SETOPT, verchk, SETCODEPAGE, LIST.
std::string WolLoginBlock(const std::string& nick, const std::string& password);

// ---- Line framing --------------------------------------------------------

// Cuts the bytes read from the socket into lines. Each line received ends in
// carriage return and line feed; the line feed and the one character before it
// are dropped. Bytes after the last line feed wait for the rest of their line.
class SV_WolLineFramer
{
public:
    // Longest line kept; the rest of a longer line (up to its line feed) is
    // dropped with it.
    static constexpr size_t MaxLineLength = 1 << 20;

    // Frames one chunk as read: it is cut at its first 0 byte. Complete lines
    // are appended to lines, in order. Runs in time linear in the chunk.
    void Feed(const char* data, size_t size, std::vector<std::string>& lines);
    // Bytes waiting for their line feed.
    const std::string& Pending() const { return pending; }
    void Reset();

private:
    std::string pending;
    bool dropping = false; // the pending line grew too long: skip to its end
};

// ---- Numbers -------------------------------------------------------------

// Lenient readers: leading white space, an optional sign, the leading digits;
// anything else ends the number; no digits give 0; out-of-range values are
// clamped to the nearest bound.
int32_t WolReadSigned(const std::string& text);
uint32_t WolReadUnsigned(const std::string& text);   // negative values give 0
uint32_t WolReadHex(const std::string& text);        // base 16, no sign, clamped
// A decimal number with fraction; not a finite number gives 0.
double WolReadDouble(const std::string& text);
// A host address written as a decimal number, signed (two's complement) or
// unsigned: both forms give the same 32-bit value. Out-of-range values are
// clamped.
uint32_t WolReadAddress(const std::string& text);

// ---- Received lines ------------------------------------------------------

// Field n of a line cut at single spaces (n from 1, negative from the end).
std::string WolField(const std::string& line, int n);
// Field 2 read as a decimal number: the numeric reply code, or 0 for a command.
int32_t WolLineCode(const std::string& line);

// One game channel of the list.
struct SV_WolGame
{
    int32_t index = 0;          // position in the page's game collection
    std::string channel;        // without its leading "#"; the host's nickname
    std::string gameName;
    wxString password;          // typed by the user when joining
    uint32_t address = 0;       // most significant byte = first dotted number
    uint16_t port = 0;          // from the host's ":NAT:b" answer
    int32_t players = 0;
    uint8_t maxPlayers = 0;
    std::string map;            // map file name up to its first "."
    bool dedicated = false;
    bool passworded = false;
    bool laddered = false;
    bool quickMatch = false;
    bool clans = false;
    bool teamChange = false;
    bool teamRemix = false;
    bool friendlyFire = false;
    bool driverGunner = false;
    bool spawnWeapons = false;
    bool buildingRepair = false;
    bool favourite = false;
};

// Decodes one 326 line into game (everything but index and favourite). Returns
// false for a line that is not a Renegade game with a full topic; game is then
// unspecified. Never reads outside the line.
bool DecodeGameLine(const std::string& line, SV_WolGame& game);

// One player of a host's ":PINFO:" answer.
struct SV_WolPlayer
{
    int32_t team = 0;
    uint32_t rank = 0;
    std::string name;
    uint32_t kills = 0;
    uint32_t deaths = 0;
    int32_t score = 0;
};

// What one GAMEOPT line says.
struct SV_WolGameOpt
{
    enum Kind
    {
        Other,       // none of the three below
        GameInfo,    // ":GINFO:": timeLeft
        TeamInfo,    // ":TINFO:": team, score
        PlayerInfo,  // ":PINFO:": player (player.team == -1: no player)
    };
    Kind kind = Other;
    double timeLeft = 0;
    int32_t team = 0;
    int32_t score = 0;
    SV_WolPlayer player;
    bool hasPort = false;       // ":NAT:b": port
    uint16_t port = 0;
};
SV_WolGameOpt ParseGameOpt(const std::string& line);

// A PAGE line: the sender's nickname and the text after the line's second colon.
void ParsePage(const std::string& line, std::string& sender, std::string& text);

// ---- Lines sent ----------------------------------------------------------

extern const char WolListLine[];   // "LIST 12 12\n"
extern const char WolQuitLine[];   // "QUIT\n"
// The three join lines for a game channel.
std::string WolJoinLines(const std::string& channel, const std::string& password, const std::string& nick);
// The line that rejoins the game channel once the game runs.
std::string WolRejoinLine(const std::string& channel, const std::string& password);
// "PART #channel\n"
std::string WolPartLine(const std::string& channel);
// A text the user typed, as bytes for a line.
std::string WolWireText(const wxString& text);

// ---- The game list -------------------------------------------------------

// The difference of g and r by the column with this id (see the list's sort
// rules): negative when g sorts before r ascending. Texts compare byte by byte
// ignoring ASCII case; equal players are ordered by max players. The Favorite
// column and unknown ids give 0.
int CompareGames(const SV_WolGame& g, const SV_WolGame& r, int columnId);
// The text of a game's cell in the column with this id.
wxString WolCellText(const SV_WolGame& game, int columnId);
// The 13 texts of the details pane, in the pane's order.
std::array<wxString, 13> WolDetailTexts(const SV_WolGame& game);

// ---- The server information window ----------------------------------------

// "Time left: HH:MM:SS", every part truncated.
wxString WolTimeLeftText(double seconds);
// Player p against a row's text in the player-list column (0 Rank, 1 Player,
// 2 Kills, 3 Deaths, 4 Score): negative when p sorts before the row ascending.
int ComparePlayerToRow(const SV_WolPlayer& p, int column, const wxString& rowText);
// The five cell texts of a player's row.
std::array<wxString, 5> WolPlayerRowTexts(const SV_WolPlayer& p);
