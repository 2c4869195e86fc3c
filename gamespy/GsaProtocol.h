#pragma once

#include "app/Fields.h"

#include "gamespy/GsaServer.h"

#include <wx/string.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// ---- Master server --------------------------------------------------------

// The challenge prefix the master server opens with.
extern const char* const GsaChallengePrefix; // "\basic\\secure\"

// The validation string for a challenge computed with a game key.
// Characters are taken as bytes (ISO-8859-1; UTF-8 when a character does not
// fit in eight bits).
wxString ComputeValidation(const wxString& challenge, const wxString& key);

// The same on bytes.
std::string ComputeValidationBytes(const std::string& challenge, const std::string& key);

// The game key of "ccrenegade", taken from the build's stored text.
wxString GsaGameKey();

// The list request sent after the challenge, with the validation string in it.
std::string GsaListRequest(const wxString& validation);

// One 6-byte entry of the master list.
struct SV_GsaMasterEntry
{
    unsigned char ip[4];
    wxUint16 port;
    wxString Address() const;      // "%u.%u.%u.%u"
    wxString AddressPort() const;  // "%u.%u.%u.%u:%u"
};

// Reassembles the master list across reads: entries and the terminator split
// over two reads are joined; the terminator "\final\" (any case) is recognised
// only at an entry boundary. Bytes after the terminator are ignored.
class SV_GsaMasterListDecoder
{
public:
    // Adds received bytes; returns the entries completed by them.
    std::vector<SV_GsaMasterEntry> Feed(const char* data, size_t size);
    bool Complete() const { return complete; }
    void Reset();

private:
    std::string pending;
    bool complete = false;
};

// ---- Status replies -------------------------------------------------------


// Bounds on what replies can add to one record, however many datagrams a
// server sends: further new players and options are dropped.
constexpr size_t GsaMaxPlayers = 4096;
constexpr size_t GsaMaxOptions = 16384;

// Splits a reply (the datagram's text up to its first zero byte) into
// key/value pairs: keys in lower case, the "final\" key without a value, the
// unterminated last token dropped.
std::vector<std::pair<wxString, wxString>> TokenizeStatusReply(const std::string& text);

// Applies one reply datagram to the record: known keys set fields, player keys
// fill players merged by number, other pairs become options.
void ApplyStatusReply(const std::string& text, SV_GsaServer& server);

// The address as a number a*16777216 + b*65536 + c*256 + d (strtol fields, mod 2^32).
wxUint32 AddressNumber(const wxString& address);

// Sort comparison of two records by the column with this id (GameSpy list):
// negative, zero or positive. Columns without a comparison ("Favorite",
// unknown ids) compare equal.
int CompareServers(const SV_GsaServer& a, const SV_GsaServer& b, int columnId);

// A favourite text "address:port[:...]" split into address and query port; the
// port is 0 when missing, not a number, or not below 65535.
void ParseFavorite(const wxString& text, wxString& address, wxUint16& queryPort);

// The seven cell texts of a server's row, indexed by column id.
wxString GsaCellText(const SV_GsaServer& server, int columnId);
