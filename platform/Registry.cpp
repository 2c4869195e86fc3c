/*
 * Reads text values and key existence from the Windows registry: through wxRegKey on Windows, and
 * elsewhere by scanning the Wine prefix's system.reg or user.reg as text. Both branches first
 * expand the key with CandidateKeys and let the first candidate, in that order, that answers
 * decide the result. On the Wine side, RunLookup makes one pass over the hive file and tracks
 * which candidate's section each value line falls in. It decodes section names and values with
 * ParseWineText into UTF-16, then uses FromUtf16. RegistryPathToLocal maps drive-letter paths into
 * the prefix; on Windows it and WinePrefix do nothing.
 */
#include "platform/Registry.h"

#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <vector>

#ifdef __WINDOWS__
#include <wx/msw/registry.h>
#else
#include <fstream>
#include <sstream>
#include <string>
#endif

namespace
{

// The key itself, then its 32-bit view under Wow6432Node for keys below Software.
std::vector<wxString> CandidateKeys(const wxString& key)
{
    // The key as given comes first, so a hit there wins over its Wow6432Node form.
    std::vector<wxString> keys{key};
    const wxString software = "Software\\";
    // The prefix comparison ignores case, and the length must be strictly greater, so "Software\\"
    // alone gets no second candidate. For example, "SOFTWARE\\Westwood\\Renegade" adds
    // "Software\\Wow6432Node\\Westwood\\Renegade".
    if (key.length() > software.length() && key.Left(software.length()).CmpNoCase(software) == 0)
    {
        const wxString rest = key.Mid(software.length());
        const wxString wow = "Wow6432Node\\";
        // A key that is already under Wow6432Node is not nested a second time.
        if (rest.Left(wow.length()).CmpNoCase(wow) != 0)
            keys.push_back(software + wow + rest);
    }
    return keys;
}

} // namespace

#ifdef __WINDOWS__

namespace
{

bool ReadOne(SV_RegistryHive hive, const wxString& key, const wxString& value, wxString& out)
{
    // Toolkit log messages are muted for this scope, so a missing key or value fails quietly.
    wxLogNull quiet;
    wxRegKey regKey(hive == SV_RegistryHive::LocalMachine ? wxRegKey::HKLM : wxRegKey::HKCU, key);
    if (!regKey.Exists() || !regKey.HasValue(value))
        return false;
    // Only the two string types count; a DWORD or binary value reports false, so the caller moves
    // on to the next candidate.
    const wxRegKey::ValueType type = regKey.GetValueType(value);
    if (type != wxRegKey::Type_String && type != wxRegKey::Type_Expand_String)
        return false;
    return regKey.QueryValue(value, out);
}

} // namespace

bool ReadRegistryText(SV_RegistryHive hive, const wxString& key, const wxString& value, wxString& out)
{
    // Candidates are tried in order, and the first one holding a text value under that name
    // supplies out.
    for (const wxString& candidate : CandidateKeys(key))
        if (ReadOne(hive, candidate, value, out))
            return true;
    return false;
}

bool RegistryKeyExists(SV_RegistryHive hive, const wxString& key)
{
    wxLogNull quiet;
    for (const wxString& candidate : CandidateKeys(key))
    {
        // The first candidate key that exists answers true; values are not checked here.
        wxRegKey regKey(hive == SV_RegistryHive::LocalMachine ? wxRegKey::HKLM : wxRegKey::HKCU, candidate);
        if (regKey.Exists())
            return true;
    }
    return false;
}

wxString RegistryPathToLocal(const wxString& windowsPath)
{
    // Registry paths are already local paths on Windows.
    return windowsPath;
}

wxString WinePrefix()
{
    // There is no Wine prefix on Windows, so this is empty.
    return wxString();
}

#else // Wine's registry files

namespace
{

// Turns UTF-16 code units into a string, pairing surrogates.
wxString FromUtf16(const std::u16string& units)
{
    // Reserving units.size() is enough, because the result never has more characters than there
    // are code units.
    wxString text;
    text.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i)
    {
        char32_t cp = units[i];
        // A high surrogate directly followed by a low one makes one code point; for example, D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Any unpaired surrogate becomes
        // U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
        {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD;
        text += wxUniChar(static_cast<wxUint32>(cp));
    }
    return text;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // -1 marks a non-hex character, which ends the caller's digit loops.
    return -1;
}

// Reads a quoted or bracketed text of Wine's registry file starting at pos
// (just after the opening character) up to the unescaped `end` character.
// Escapes: \\ \" \] \a \b \e \f \n \r \t \v, octal \NNN, hex \xNNNN (a UTF-16
// code unit); other bytes are UTF-8. On success pos is after `end`.
bool ParseWineText(const std::string& line, size_t& pos, char end, std::u16string& out)
{
    out.clear();
    const size_t n = line.size();
    while (pos < n)
    {
        const unsigned char c = static_cast<unsigned char>(line[pos]);
        if (c == static_cast<unsigned char>(end))
        {
            ++pos;
            return true;
        }
        if (c == '\\')
        {
            ++pos;
            if (pos >= n)
                return false;
            const char e = line[pos];
            switch (e)
            {
            case 'a': out += u'\a'; ++pos; break;
            case 'b': out += u'\b'; ++pos; break;
            case 'e': out += u'\x1b'; ++pos; break;
            case 'f': out += u'\f'; ++pos; break;
            case 'n': out += u'\n'; ++pos; break;
            case 'r': out += u'\r'; ++pos; break;
            case 't': out += u'\t'; ++pos; break;
            case 'v': out += u'\v'; ++pos; break;
            case 'x':
            {
                ++pos;
                unsigned value = 0;
                int digits = 0;
                // At most four hex digits make one UTF-16 unit, so "\x41" gives 'A'. With no
                // digits at all, "\x" gives a literal 'x'.
                while (digits < 4 && pos < n && HexValue(line[pos]) >= 0)
                {
                    value = value * 16 + HexValue(line[pos]);
                    ++pos;
                    ++digits;
                }
                out += digits ? static_cast<char16_t>(value) : u'x';
                break;
            }
            default:
                // Up to three octal digits make one unit, so "\101" is 65; the largest, 0777,
                // still fits in char16_t.
                if (e >= '0' && e <= '7')
                {
                    unsigned value = 0;
                    int digits = 0;
                    while (digits < 3 && pos < n && line[pos] >= '0' && line[pos] <= '7')
                    {
                        value = value * 8 + (line[pos] - '0');
                        ++pos;
                        ++digits;
                    }
                    out += static_cast<char16_t>(value);
                }
                else
                {
                    // Any other escaped byte stands for itself, which is how \\, \" and \] put the
                    // end character inside the text.
                    out += static_cast<char16_t>(static_cast<unsigned char>(e));
                    ++pos;
                }
                break;
            }
            continue;
        }
        // A UTF-8 sequence; a byte that does not start a valid one stands for itself.
        int extra = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xC2 && c <= 0xDF ? 1 : 0;
        // The payload bits of the lead byte are kept according to how long the sequence is; any
        // byte that is not a lead byte goes through with extra 0.
        char32_t cp = extra == 3 ? (c & 0x07) : extra == 2 ? (c & 0x0F) : extra == 1 ? (c & 0x1F) : c;
        // The whole sequence must lie inside the line, and each continuation byte must have the
        // form 10xxxxxx.
        bool valid = pos + extra < n;
        for (int k = 1; valid && k <= extra; ++k)
        {
            const unsigned char t = static_cast<unsigned char>(line[pos + k]);
            valid = (t & 0xC0) == 0x80;
            cp = (cp << 6) | (t & 0x3F);
        }
        // On a bad sequence only the lead byte is consumed, as its own value, and the bytes after
        // it are read again as new characters.
        if (!valid || cp > 0x10FFFF)
        {
            extra = 0;
            cp = c;
        }
        pos += extra + 1;
        // A code point above the BMP becomes a surrogate pair; U+1F600 gives 0xF600 after
        // subtracting 0x10000, so D83D and DE00.
        if (cp >= 0x10000)
        {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
        else
            out += static_cast<char16_t>(cp);
    }
    // The line ended before an unescaped end character; callers skip such a line.
    return false;
}

bool ReadWholeFile(const wxString& path, std::string& contents)
{
    // Binary mode keeps \r bytes; RunLookup removes them line by line.
    std::ifstream in(path.fn_str(), std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    contents = buffer.str();
    return true;
}

wxString HiveFile(SV_RegistryHive hive)
{
    // The hive file name is joined onto the prefix with a slash, so WinePrefix must not end in
    // one.
    return WinePrefix() + (hive == SV_RegistryHive::LocalMachine ? "/system.reg" : "/user.reg");
}

// One pass over the hive's file. For each candidate key reports whether it
// (or a key below it) has a section, and the text value `value` if wanted.
struct Lookup
{
    // The candidate keys, in order of preference; exists, found and texts are parallel to this
    // vector, and RunLookup sizes them.
    std::vector<wxString> keys;
    const wxString* value = nullptr; // null: only existence is asked
    // True when the file has a section for this key or for any key below it.
    std::vector<bool> exists;
    // Whether a text value named *value was read in this key's own section; texts holds that text.
    std::vector<bool> found;
    std::vector<wxString> texts;
};

bool RunLookup(SV_RegistryHive hive, Lookup& lookup)
{
    std::string contents;
    // If the file can't be read, false is returned before the result vectors are sized, and the
    // callers then report false.
    if (!ReadWholeFile(HiveFile(hive), contents))
        return false;
    const size_t count = lookup.keys.size();
    lookup.exists.assign(count, false);
    lookup.found.assign(count, false);
    lookup.texts.assign(count, wxString());

    // Each value line belongs to the most recent section header, so this index carries over from
    // one line to the next.
    int section = -1; // index of the candidate whose section we are in
    std::u16string text;
    size_t lineStart = 0;
    while (lineStart < contents.size())
    {
        size_t lineEnd = contents.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = contents.size();
        std::string line(contents, lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        // CRLF line ends lose their \r, so `]` and `"` checks see the true last character.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;

        if (line[0] == '[')
        {
            // The section is reset before parsing, so values under an unreadable header are never
            // credited to an earlier key.
            section = -1;
            size_t pos = 1;
            if (!ParseWineText(line, pos, ']', text))
                continue;
            const wxString name = FromUtf16(text);
            // An exact match that ignores case makes this the current section and stops the scan.
            // A longer name only marks the key as existing:
            // "Software\\Westwood\\Renegade\\Options" marks "Software\\Westwood\\Renegade" without
            // selecting it.
            for (size_t i = 0; i < count; ++i)
            {
                const wxString& key = lookup.keys[i];
                if (name.CmpNoCase(key) == 0)
                {
                    lookup.exists[i] = true;
                    section = static_cast<int>(i);
                    break;
                }
                // Requiring a backslash right after the prefix stops "Software\\Westwood2" from
                // counting under "Software\\Westwood".
                if (name.length() > key.length() && name[key.length()] == '\\' &&
                    name.Left(key.length()).CmpNoCase(key) == 0)
                    lookup.exists[i] = true;
            }
            continue;
        }
        // Lines are skipped outside a candidate's section, when only existence is asked, and when
        // they are not value lines ("name" or the default @).
        if (section < 0 || !lookup.value || (line[0] != '"' && line[0] != '@'))
            continue;

        // For @, pos 1 already points at '=' and valueName stays empty, so the default value
        // matches an empty value name.
        size_t pos = 1;
        wxString valueName;
        if (line[0] == '"')
        {
            if (!ParseWineText(line, pos, '"', text))
                continue;
            valueName = FromUtf16(text);
        }
        if (pos >= line.size() || line[pos] != '=' || valueName.CmpNoCase(*lookup.value) != 0)
            continue;
        ++pos;
        // An optional "str(2):" type tag is skipped; any other type tag fails the quote check
        // below.
        if (line.compare(pos, 7, "str(2):") == 0)
            pos += 7;
        if (pos >= line.size() || line[pos] != '"')
            continue; // not a text value
        ++pos;
        if (!ParseWineText(line, pos, '"', text))
            continue;
        // The text is cut at the first NUL unit, so only what comes before it is returned.
        const size_t nul = text.find(u'\0');
        if (nul != std::u16string::npos)
            text.resize(nul);
        // A later matching line, even from a repeated section, overwrites an earlier one.
        lookup.found[section] = true;
        lookup.texts[section] = FromUtf16(text);
    }
    return true;
}

} // namespace

bool ReadRegistryText(SV_RegistryHive hive, const wxString& key, const wxString& value, wxString& out)
{
    Lookup lookup;
    lookup.keys = CandidateKeys(key);
    lookup.value = &value;
    if (!RunLookup(hive, lookup))
        return false;
    // Candidate order decides, not the order in the file, so the key as given beats its
    // Wow6432Node form.
    for (size_t i = 0; i < lookup.keys.size(); ++i)
        if (lookup.found[i])
        {
            out = lookup.texts[i];
            return true;
        }
    return false;
}

bool RegistryKeyExists(SV_RegistryHive hive, const wxString& key)
{
    Lookup lookup;
    lookup.keys = CandidateKeys(key);
    if (!RunLookup(hive, lookup))
        return false;
    // True if any candidate, or any key below one, has a section.
    for (bool exists : lookup.exists)
        if (exists)
            return true;
    return false;
}

wxString RegistryPathToLocal(const wxString& windowsPath)
{
    // Only texts of the form "X:" are mapped.
    if (windowsPath.length() < 2 || windowsPath[1] != ':')
        return windowsPath;
    const wxUniChar letter = windowsPath[0];
    const bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    // "C:" alone or "C:\\..." qualify, while a drive-relative "C:foo" is returned unchanged.
    if (!isLetter || (windowsPath.length() > 2 && windowsPath[2] != '\\' && windowsPath[2] != '/'))
        return windowsPath;

    // For "C:\\Games\\game.exe", rest becomes "Games/game.exe" once slashes are turned and leading
    // ones stripped, giving "<prefix>/dosdevices/c:/Games/game.exe".
    wxString rest = windowsPath.Mid(2);
    rest.Replace("\\", "/");
    while (rest.StartsWith("/"))
        rest.Remove(0, 1);

    const wxString drive = wxString(letter).Lower();
    const wxString prefix = WinePrefix();
    const wxString device = prefix + "/dosdevices/" + drive + ":";
    // The dosdevices entry is used when it exists; otherwise only drive c falls back to drive_c,
    // and other letters return unchanged.
    if (wxDirExists(device))
        return rest.empty() ? device : device + "/" + rest;
    if (drive == "c")
        return rest.empty() ? prefix + "/drive_c" : prefix + "/drive_c/" + rest;
    return windowsPath;
}

wxString WinePrefix()
{
    wxString prefix;
    // An unset or empty WINEPREFIX both mean ~/.wine.
    if (!wxGetEnv("WINEPREFIX", &prefix) || prefix.empty())
        prefix = wxGetHomeDir() + "/.wine";
    // Trailing slashes are trimmed so joined paths get exactly one, but a prefix of "/" is kept.
    while (prefix.length() > 1 && prefix.EndsWith("/"))
        prefix.RemoveLast();
    return prefix;
}

#endif
