/*
 * Converts settings between SV_ConfigData and an XML file, and writes files by replacement.
 * ReadConfigXml brings the bytes to validated UTF-8 with LF line ends, then runs XmlReader over
 * them. The reader checks well-formedness and reports the first three element levels to
 * ConfigSink, and the read settings are kept only when the whole document parses with the expected
 * root. Afterwards the column lists are reset to defaults unless all three hold seven entries.
 * WriteConfigXml produces the matching document, and ReplaceFileContents stores it through a
 * temporary file moved over the target.
 */
#include "app/ConfigData.h"

#include "platform/Registry.h"

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/strconv.h>
#include <wx/utils.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#ifdef __WINDOWS__
#include <wx/msw/wrapwin.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

// ---------------------------------------------------------------------------
// Number and list rules

namespace
{

// This is the same set as isspace in the C locale, so ScanNumber skips exactly the leading blanks
// strtoul would.
bool IsCSpace(wxUniChar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads [blanks][sign]digits like strtoul does; `magnitude` saturates at
// `limit + 1` so that overflow is still visible to the caller.
void ScanNumber(const wxString& text, bool& negative, unsigned long long& magnitude, unsigned long long limit)
{
    negative = false;
    magnitude = 0;
    wxString::const_iterator it = text.begin();
    const wxString::const_iterator end = text.end();
    // A text with no digits leaves magnitude at 0, matching strtoul's result when nothing
    // converts.
    while (it != end && IsCSpace(*it))
        ++it;
    if (it != end && (*it == '+' || *it == '-'))
    {
        negative = (*it == '-');
        ++it;
    }
    for (; it != end; ++it)
    {
        const wxUniChar c = *it;
        if (c < '0' || c > '9')
            break;
        // Once past the limit the value is pinned at limit + 1 and later digits change nothing.
        // With limit 4294967295, "99999999999" stops at 4294967296 instead of wrapping. The
        // product never overflows, because magnitude is at most limit before the multiplication.
        if (magnitude <= limit)
            magnitude = magnitude * 10 + static_cast<unsigned>(c.GetValue() - '0');
        if (magnitude > limit)
            magnitude = limit + 1;
    }
}

} // namespace

wxInt32 ReadSigned(const wxString& text)
{
    bool negative;
    unsigned long long magnitude;
    // The limit is 2147483648 so that "-2147483648" is still exact. A negative magnitude at or
    // above it gives INT32_MIN, and a positive one above 2147483647 is clamped, so "3000000000"
    // reads as 2147483647.
    ScanNumber(text, negative, magnitude, 2147483648ULL);
    if (negative)
        return magnitude >= 2147483648ULL ? INT32_MIN : -static_cast<wxInt32>(magnitude);
    return magnitude > 2147483647ULL ? INT32_MAX : static_cast<wxInt32>(magnitude);
}

wxUint32 ReadUnsigned(const wxString& text)
{
    bool negative;
    unsigned long long magnitude;
    ScanNumber(text, negative, magnitude, 4294967295ULL);
    // Overflow clamps to UINT32_MAX before the sign is applied, so "-99999999999" also gives
    // UINT32_MAX, while "-5" gives 4294967291.
    if (magnitude > 4294967295ULL)
        return UINT32_MAX;
    const wxUint32 value = static_cast<wxUint32>(magnitude);
    // strtoul negates in the unsigned type: "-1" is the largest value.
    return negative ? static_cast<wxUint32>(0u - value) : value;
}

// The toolkit's string arrays grow by at most 4096 entries at a time, which
// makes long lists quadratic; growing them in powers of two keeps it linear.
static void ReserveFor(wxArrayString& list, size_t needed)
{
    if (needed <= 4096)
        return;
    // Lists of up to 4096 entries keep the default growth; 10000 entries reserve 8192 and then
    // 16384.
    size_t capacity = 4096;
    while (capacity < needed)
        capacity *= 2;
    list.Alloc(capacity); // does nothing when the array is that large already
}

// The toolkit's tokenizer in its default mode with ";": pieces come while a
// non-separator character is left (plus the first piece of a non-empty text),
// so separators at the end add nothing.
wxArrayString SplitList(const wxString& text)
{
    wxArrayString items;
    if (text.empty())
        return items;
    // The number of separators plus one is the most pieces the text can yield.
    ReserveFor(items, static_cast<size_t>(std::count(text.begin(), text.end(), ';')) + 1);
    const size_t lastUsed = text.find_last_not_of(';');
    size_t pos = 0;
    bool first = true;
    // The first pass always runs, and later passes run only while a non-separator remains. "a;;b;"
    // gives "a", "" and "b", and ";;" gives one empty piece, because lastUsed is npos and only the
    // first pass runs.
    while (first || (lastUsed != wxString::npos && pos <= lastUsed))
    {
        first = false;
        const size_t sep = text.find(';', pos);
        if (sep == wxString::npos)
        {
            items.Add(text.substr(pos));
            break;
        }
        items.Add(text.substr(pos, sep - pos));
        pos = sep + 1;
    }
    return items;
}

// ---------------------------------------------------------------------------
// XML reading
//
// A small streaming reader: it checks that the document is well-formed and
// hands over only what the settings need (the root's name, the elements of
// the first two levels with their attributes and text). It keeps no tree, so
// neither deep nesting nor a large file costs more than linear time and an
// explicit stack of open element names.

namespace
{

bool StartsWith(const std::string& s, size_t pos, const char* lit)
{
    const size_t len = std::strlen(lit);
    // The min guards a pos past the end: the remaining length then counts as zero instead of
    // wrapping around.
    return s.size() - std::min(pos, s.size()) >= len && s.compare(pos, len, lit) == 0;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    // Callers pass code points no higher than 0x10FFFF. For example, U+00E9 becomes the two bytes
    // C3 A9.
    if (cp < 0x80)
        out += static_cast<char>(cp);
    else if (cp < 0x800)
    {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsXmlChar(char32_t cp)
{
    // Allows tab, LF and CR, then everything from 0x20 up except the surrogate block and
    // 0xFFFE/0xFFFF, through 0x10FFFF.
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Decodes one UTF-8 sequence at pos (validated input only).
char32_t DecodeAt(const std::string& s, size_t& pos)
{
    const unsigned char b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80)
    {
        ++pos;
        return b;
    }
    // The lead byte alone gives the number of continuation bytes. The mask keeps the lead's
    // payload bits, so 0xE2 with two continuation bytes contributes 0x02.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    char32_t cp = b & (0x3F >> extra);
    ++pos;
    // The bound keeps a sequence cut short at the end of the string from reading past it.
    while (extra-- > 0 && pos < s.size())
        cp = (cp << 6) | (static_cast<unsigned char>(s[pos++]) & 0x3F);
    return cp;
}

// Checks strict UTF-8 and the XML character set, and turns CR LF and lone CR
// into LF as an XML processor does before parsing.
bool ValidateAndNormalize(const std::string& in, std::string& out)
{
    out.clear();
    out.reserve(in.size());
    const size_t n = in.size();
    size_t i = 0;
    while (i < n)
    {
        const unsigned char b = static_cast<unsigned char>(in[i]);
        if (b < 0x80)
        {
            // Both "a\r\nb" and "a\rb" become "a\nb". This happens before parsing, so attribute
            // values and text only ever see LF.
            if (b == '\r')
            {
                out += '\n';
                ++i;
                if (i < n && in[i] == '\n')
                    ++i;
                continue;
            }
            if (!IsXmlChar(b))
                return false;
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        int extra;
        char32_t cp;
        // 0xC0 and 0xC1 are refused as lead bytes because they can only start overlong forms;
        // leads above 0xF4 would exceed 0x10FFFF.
        if (b >= 0xC2 && b <= 0xDF)
        {
            extra = 1;
            cp = b & 0x1F;
        }
        else if (b >= 0xE0 && b <= 0xEF)
        {
            extra = 2;
            cp = b & 0x0F;
        }
        else if (b >= 0xF0 && b <= 0xF4)
        {
            extra = 3;
            cp = b & 0x07;
        }
        else
            return false;
        // n - i <= extra means fewer than extra bytes follow the lead byte.
        if (n - i <= static_cast<size_t>(extra))
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const unsigned char c = static_cast<unsigned char>(in[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // The minimum rejects overlong forms such as E0 80 80. IsXmlChar then rejects surrogates
        // written in three bytes (ED A0 80 gives 0xD800) and F4 sequences above 0x10FFFF.
        const char32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
        if (cp < minimum || !IsXmlChar(cp))
            return false;
        out.append(in, i, extra + 1);
        i += extra + 1;
    }
    return true;
}

bool ConvertWith(const wxMBConv& conv, const char* data, size_t len, std::string& out)
{
    // Empty input gives empty output without asking the converter.
    if (len == 0)
    {
        out.clear();
        return true;
    }
    // The first call, with a null buffer, only measures the wide length; the second call converts,
    // and the wide text is then re-encoded as UTF-8.
    const size_t wideLen = conv.ToWChar(nullptr, 0, data, len);
    if (wideLen == wxCONV_FAILED)
        return false;
    std::wstring wide(wideLen, L'\0');
    if (conv.ToWChar(&wide[0], wideLen, data, len) == wxCONV_FAILED)
        return false;
    out = wxString(wide).utf8_string();
    return true;
}

bool DecodeUtf16(const char* data, size_t len, bool bigEndian, std::string& out)
{
    // An odd byte count cannot form whole 16-bit units.
    if (len % 2 != 0)
        return false;
    out.clear();
    out.reserve(len);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    auto unit = [&](size_t i) -> char32_t {
        return bigEndian ? (char32_t(p[i]) << 8 | p[i + 1]) : (char32_t(p[i + 1]) << 8 | p[i]);
    };
    for (size_t i = 0; i < len; i += 2)
    {
        char32_t cp = unit(i);
        // A low surrogate with no high one before it is rejected. A high one must be followed by a
        // low one, so D83D DE00 combines to 0x1F600.
        if (cp >= 0xDC00 && cp <= 0xDFFF)
            return false;
        if (cp >= 0xD800 && cp <= 0xDBFF)
        {
            // Because i and len are both even, i + 2 >= len means no second unit follows.
            if (i + 2 >= len)
                return false;
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        // Code points are not checked against the XML set here; ValidateAndNormalize does that
        // after conversion.
        AppendUtf8(out, cp);
    }
    return true;
}

// The encoding named by the XML declaration at the start of an 8-bit
// document, lower case; "" when there is none.
std::string DeclaredEncoding(const std::string& doc)
{
    // Only a declaration at offset 0 counts. The blank after "<?xml" keeps an instruction such as
    // "<?xml-stylesheet" from being taken for one.
    if (!StartsWith(doc, 0, "<?xml") || doc.size() < 6 || std::strchr(" \t\r\n", doc[5]) == nullptr)
        return std::string();
    const size_t end = doc.find("?>");
    // Without a closing "?>", only the first 512 bytes are searched.
    const std::string decl = doc.substr(0, end == std::string::npos ? std::min<size_t>(doc.size(), 512) : end);
    const size_t at = decl.find("encoding");
    if (at == std::string::npos)
        return std::string();
    size_t p = at + 8;
    while (p < decl.size() && std::strchr(" \t\r\n", decl[p]))
        ++p;
    if (p >= decl.size() || decl[p] != '=')
        return std::string();
    ++p;
    while (p < decl.size() && std::strchr(" \t\r\n", decl[p]))
        ++p;
    if (p >= decl.size() || (decl[p] != '"' && decl[p] != '\''))
        return std::string();
    const size_t close = decl.find(decl[p], p + 1);
    if (close == std::string::npos)
        return std::string();
    // The quote that opened the value also closes it, so encoding = 'Latin1' yields "latin1".
    std::string name = decl.substr(p + 1, close - p - 1);
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// Brings the file's bytes to UTF-8 (byte-order marks, UTF-16, declared
// encodings), then validates and normalizes them.
bool PrepareDocument(const std::string& bytes, std::string& doc)
{
    std::string utf8;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    // After a UTF-8 byte-order mark the rest is taken as UTF-8, whatever the declaration says.
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        utf8.assign(bytes, 3, std::string::npos);
    else if (n >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE)))
    {
        if (!DecodeUtf16(bytes.data() + 2, n - 2, b[0] == 0xFE, utf8))
            return false;
    }
    else if (n >= 4 && ((b[0] == 0 && b[1] == '<' && b[2] == 0 && b[3] == '?') ||
                        (b[0] == '<' && b[1] == 0 && b[2] == '?' && b[3] == 0)))
    {
        if (!DecodeUtf16(bytes.data(), n, b[0] == 0, utf8))
            return false;
    }
    else
    {
        const std::string enc = DeclaredEncoding(bytes);
        // With no declaration, or a UTF-8 one, the bytes are kept unchanged; validation below
        // rejects them if they are not UTF-8.
        if (enc.empty() || enc == "utf-8" || enc == "utf8")
            utf8 = bytes;
        else if (enc == "iso-8859-1" || enc == "latin1" || enc == "iso_8859-1" || enc == "l1")
        {
            // In Latin-1 each byte is its own code point, so each byte becomes one or two UTF-8
            // bytes.
            utf8.reserve(n + n / 8);
            for (size_t i = 0; i < n; ++i)
                AppendUtf8(utf8, b[i]);
        }
        else if (enc == "us-ascii" || enc == "ascii")
        {
            for (size_t i = 0; i < n; ++i)
                if (b[i] >= 0x80)
                    return false;
            utf8 = bytes;
        }
        else if (enc.compare(0, 6, "utf-16") == 0 || enc.compare(0, 5, "ucs-") == 0 || enc.compare(0, 6, "utf-32") == 0)
            return false; // an 8-bit document cannot be in these
        else
        {
            // Any other name goes to the toolkit's charset converter. An unknown name, or bytes it
            // cannot convert, makes the file count as not XML.
            wxCSConv conv(wxString::FromAscii(enc.c_str()));
            if (!conv.IsOk() || !ConvertWith(conv, bytes.data(), n, utf8))
                return false;
        }
    }
    // Every path ends here, so the reader only ever sees strict UTF-8 with LF line ends and
    // XML-legal characters.
    return ValidateAndNormalize(utf8, doc);
}

bool IsNameStartCp(char32_t c)
{
    // ASCII is decided first; the ranges below are the non-ASCII characters allowed to begin an
    // XML name.
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameCp(char32_t c)
{
    if (IsNameStartCp(c))
        return true;
    // After the first character, digits, '-', '.', the middle dot and combining marks are allowed
    // too.
    if (c < 0x80)
        return (c >= '0' && c <= '9') || c == '-' || c == '.';
    return c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool IsSpaceByte(char c)
{
    // These are XML's four blanks, narrower than IsCSpace: no vertical tab or form feed.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

using XmlAttributes = std::vector<std::pair<std::string, std::string>>;

// Receives the elements of the first levels (depth 0 is the root).
class XmlSink
{
public:
    virtual ~XmlSink() = default;
    // Returns true when the element's text is wanted at its end.
    virtual bool OnStart(size_t depth, const std::string& name, const XmlAttributes& attributes) = 0;
    virtual void OnEnd(size_t depth, const std::string& name, const std::string& text) = 0;
};

// Depth up to which attributes are collected and OnStart/OnEnd are called.
constexpr size_t kReportedDepth = 2;

// A recursive-descent reader over the position pos in s. Element nesting is kept in stack instead
// of recursion, so deeply nested input cannot exhaust the call stack, and pos only ever moves
// forward.
class XmlReader
{
public:
    // The reader holds references to doc and sink, so both must outlive Run.
    XmlReader(const std::string& doc, XmlSink& sink) : s(doc), sink(sink) {}

    bool Run()
    {
        // The declaration is recognised only at offset 0, and only as "<?xml" followed by a blank
        // or "?>". Anything else starting with "<?" is parsed as a processing instruction.
        if (StartsWith(s, 0, "<?xml") && s.size() > 5 && (IsSpaceByte(s[5]) || StartsWith(s, 5, "?>")))
        {
            if (!XmlDeclaration())
                return false;
        }
        // At most one document type declaration is accepted, and only before the root element.
        bool doctypeSeen = false;
        for (;;) // prolog
        {
            SkipSpace();
            if (StartsWith(s, pos, "<!--"))
            {
                if (!Comment())
                    return false;
            }
            else if (StartsWith(s, pos, "<?"))
            {
                if (!ProcessingInstruction())
                    return false;
            }
            else if (StartsWith(s, pos, "<!DOCTYPE"))
            {
                if (doctypeSeen || !Doctype())
                    return false;
                doctypeSeen = true;
            }
            else
                break;
        }
        // After the prolog the root's start tag must come next, so an empty or all-blank document
        // fails here.
        if (pos >= s.size() || s[pos] != '<')
            return false;
        if (!Content())
            return false;
        // After the root only blanks, comments and processing instructions may follow. A second
        // root element or stray text makes the document malformed.
        for (;;) // epilog
        {
            SkipSpace();
            if (pos >= s.size())
                return true;
            if (StartsWith(s, pos, "<!--"))
            {
                if (!Comment())
                    return false;
            }
            else if (StartsWith(s, pos, "<?"))
            {
                if (!ProcessingInstruction())
                    return false;
            }
            else
                return false;
        }
    }

private:
    // Each element that is open and not yet closed has one entry on the stack.
    struct Open
    {
        std::string name;
        // This holds what the sink's OnStart returned, and stays false for elements deeper than
        // kReportedDepth.
        bool capture = false;
        int textState = 0; // 0 nothing yet, 1 inside the first text run, 2 done
        // Only the first run of text and references is kept: for <a>x<!--c-->y</a> the text is
        // "x".
        std::string text;
    };

    void SkipSpace()
    {
        while (pos < s.size() && IsSpaceByte(s[pos]))
            ++pos;
    }

    // Reads an XML name code point by code point. When the first character cannot start a name, it
    // fails without moving pos.
    bool Name(std::string& name)
    {
        const size_t start = pos;
        bool firstChar = true;
        while (pos < s.size())
        {
            size_t next = pos;
            const char32_t cp = DecodeAt(s, next);
            if (firstChar ? !IsNameStartCp(cp) : !IsNameCp(cp))
                break;
            firstChar = false;
            pos = next;
        }
        if (firstChar)
            return false;
        name.assign(s, start, pos - start);
        return true;
    }

    bool Eq()
    {
        // Blanks are allowed on both sides of '='.
        SkipSpace();
        if (pos >= s.size() || s[pos] != '=')
            return false;
        ++pos;
        SkipSpace();
        return true;
    }

    // A reference after '&': appends its character to out.
    bool Reference(std::string& out)
    {
        ++pos; // '&'
        if (StartsWith(s, pos, "#"))
        {
            ++pos;
            const bool hex = StartsWith(s, pos, "x");
            if (hex)
                ++pos;
            char32_t cp = 0;
            size_t digits = 0;
            while (pos < s.size() && s[pos] != ';')
            {
                const char c = s[pos];
                int v;
                if (c >= '0' && c <= '9')
                    v = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    v = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    v = c - 'A' + 10;
                else
                    return false;
                // Checking after every digit keeps cp from overflowing: &#x110000; fails at its
                // sixth digit.
                cp = cp * (hex ? 16 : 10) + v;
                if (cp > 0x10FFFF)
                    return false;
                ++digits;
                ++pos;
            }
            // No digits, as in "&#;", a missing ';', or a forbidden code point such as &#0; all
            // fail.
            if (pos >= s.size() || digits == 0 || !IsXmlChar(cp))
                return false;
            ++pos; // ';'
            AppendUtf8(out, cp);
            return true;
        }
        std::string name;
        if (!Name(name) || pos >= s.size() || s[pos] != ';')
            return false;
        ++pos;
        // Only the five predefined entities are resolved.
        if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "amp")
            out += '&';
        else if (name == "apos")
            out += '\'';
        else if (name == "quot")
            out += '"';
        else
            return false; // entities of a document type are not supported
        return true;
    }

    bool AttributeValue(std::string& value)
    {
        if (pos >= s.size() || (s[pos] != '"' && s[pos] != '\''))
            return false;
        const char quote = s[pos++];
        while (pos < s.size() && s[pos] != quote)
        {
            const char c = s[pos];
            // A raw '<' is not allowed inside an attribute value.
            if (c == '<')
                return false;
            if (c == '&')
            {
                if (!Reference(value))
                    return false;
                continue;
            }
            // Tab and LF become spaces, and CR was already turned into LF. Characters from
            // references such as &#9; are kept as they are, because they go through Reference
            // instead.
            value += (c == '\t' || c == '\n') ? ' ' : c;
            ++pos;
        }
        if (pos >= s.size())
            return false;
        ++pos;
        return true;
    }

    bool XmlDeclaration()
    {
        // 5 skips "<?xml"; Run calls this only when the document starts with it.
        pos = 5;
        static const char* const names[] = {"version", "encoding", "standalone"};
        size_t nextName = 0;
        bool sawVersion = false;
        for (;;)
        {
            const size_t before = pos;
            SkipSpace();
            if (StartsWith(s, pos, "?>"))
            {
                pos += 2;
                return sawVersion;
            }
            if (pos == before)
                return false; // pseudo-attributes need blanks between them
            std::string name;
            if (!Name(name))
                return false;
            // The search starts after the last pseudo-attribute seen, which enforces the order
            // version, encoding, standalone, each at most once, with version first. A repeat or a
            // wrong order finds no match.
            size_t which = nextName;
            while (which < 3 && name != names[which])
                ++which;
            if (which == 3 || (which > 0 && !sawVersion))
                return false;
            nextName = which + 1;
            std::string value;
            if (!Eq() || !AttributeValue(value))
                return false;
            if (which == 0)
            {
                // The version must be "1." followed by at least one digit, as in "1.0" or "1.1".
                if (value.size() < 3 || value.compare(0, 2, "1.") != 0 ||
                    value.find_first_not_of("0123456789", 2) != std::string::npos)
                    return false;
                sawVersion = true;
            }
            else if (which == 1)
            {
                // The encoding name must be a letter followed by letters, digits, '.', '_' or '-'.
                if (value.empty() || !std::isalpha(static_cast<unsigned char>(value[0])) ||
                    value.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-") !=
                        std::string::npos)
                    return false;
            }
            else if (value != "yes" && value != "no")
                return false;
        }
    }

    bool Comment()
    {
        pos += 4;
        // The first "--" must close the comment, since "--" may not occur inside one, so <!-- a --
        // b --> fails.
        const size_t dashes = s.find("--", pos);
        if (dashes == std::string::npos || dashes + 2 >= s.size() || s[dashes + 2] != '>')
            return false;
        pos = dashes + 3;
        return true;
    }

    bool ProcessingInstruction()
    {
        pos += 2;
        std::string target;
        if (!Name(target))
            return false;
        // Targets spelled xml in any letter case are reserved, so a "<?XML ...?>" anywhere but at
        // the start is rejected.
        if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l')
            return false;
        if (StartsWith(s, pos, "?>"))
        {
            pos += 2;
            return true;
        }
        // A target must be followed by "?>", or by a blank before the instruction's data.
        if (pos >= s.size() || !IsSpaceByte(s[pos]))
            return false;
        const size_t end = s.find("?>", pos);
        if (end == std::string::npos)
            return false;
        pos = end + 2;
        return true;
    }

    bool QuotedLiteral()
    {
        // Steps from the quote at pos to the next identical quote, interpreting nothing in
        // between.
        const char quote = s[pos];
        const size_t end = s.find(quote, pos + 1);
        if (end == std::string::npos)
            return false;
        pos = end + 1;
        return true;
    }

    // The document type declaration is checked loosely and skipped.
    bool Doctype()
    {
        // 9 is the length of "<!DOCTYPE", and at least one blank must follow it.
        pos += 9;
        if (pos >= s.size() || !IsSpaceByte(s[pos]))
            return false;
        SkipSpace();
        std::string name;
        if (!Name(name))
            return false;
        // Quoted literals are skipped whole, so a '>' inside quotes does not end the declaration.
        // A '<' outside the internal subset makes the document malformed.
        while (pos < s.size())
        {
            const char c = s[pos];
            if (c == '>')
            {
                ++pos;
                return true;
            }
            if (c == '"' || c == '\'')
            {
                if (!QuotedLiteral())
                    return false;
            }
            else if (c == '[')
            {
                ++pos;
                if (!InternalSubset())
                    return false;
            }
            else if (c == '<')
                return false;
            else
                ++pos;
        }
        return false;
    }

    bool InternalSubset()
    {
        // The subset may hold markup declarations, comments, processing instructions and
        // parameter-entity references up to ']'. What the declarations say is not checked.
        for (;;)
        {
            SkipSpace();
            if (pos >= s.size())
                return false;
            if (s[pos] == ']')
            {
                ++pos;
                return true;
            }
            if (StartsWith(s, pos, "<!--"))
            {
                if (!Comment())
                    return false;
            }
            else if (StartsWith(s, pos, "<?"))
            {
                if (!ProcessingInstruction())
                    return false;
            }
            else if (StartsWith(s, pos, "<!"))
            {
                // A declaration such as <!ENTITY ...> is skipped to its '>'. Quoted literals are
                // stepped over, so a '>' in an entity value does not end it.
                pos += 2;
                while (pos < s.size() && s[pos] != '>')
                {
                    if (s[pos] == '"' || s[pos] == '\'')
                    {
                        if (!QuotedLiteral())
                            return false;
                    }
                    else if (s[pos] == '<')
                        return false;
                    else
                        ++pos;
                }
                if (pos >= s.size())
                    return false;
                ++pos;
            }
            else if (s[pos] == '%')
            {
                // A parameter-entity reference must have the form %name;.
                ++pos;
                std::string name;
                if (!Name(name) || pos >= s.size() || s[pos] != ';')
                    return false;
                ++pos;
            }
            else
                return false;
        }
    }

    // A node other than text was met inside the innermost open element.
    void EndTextRun()
    {
        if (!stack.empty() && stack.back().textState == 1)
            stack.back().textState = 2;
    }

    bool WantsText() const
    {
        // True while the innermost element captures text and its first text run has not ended.
        return !stack.empty() && stack.back().capture && stack.back().textState != 2;
    }

    bool StartTag()
    {
        ++pos; // '<'
        Open open;
        if (!Name(open.name))
            return false;
        // The new element's depth is the number of elements already open, so the root has depth 0.
        const size_t depth = stack.size();
        XmlAttributes attributes;
        for (;;)
        {
            const size_t before = pos;
            SkipSpace();
            if (pos >= s.size())
                return false;
            if (s[pos] == '>' || StartsWith(s, pos, "/>"))
                break;
            // Each attribute needs a blank before it, so <a x='1'y='2'> fails. "/>" or ">" is
            // checked first, so <a/> passes.
            if (pos == before)
                return false;
            std::string name;
            std::string value;
            if (!Name(name) || !Eq() || !AttributeValue(value))
                return false;
            // A repeated attribute name in one tag makes the document malformed.
            for (const auto& a : attributes)
                if (a.first == name)
                    return false;
            // Values deeper than kReportedDepth are dropped, though they were still checked.
            attributes.emplace_back(std::move(name), depth <= kReportedDepth ? std::move(value) : std::string());
        }
        const bool empty = s[pos] == '/';
        pos += empty ? 2 : 1;
        // A child element ends the parent's text run only if that run has begun. In <a>x<b/>y</a>
        // only "x" is kept, while in <a><b/>y</a> the "y" still is.
        EndTextRun();
        if (depth <= kReportedDepth)
            open.capture = sink.OnStart(depth, open.name, attributes);
        // An empty-element tag is reported as started and then ended with empty text, and never
        // goes on the stack.
        if (empty)
        {
            if (depth <= kReportedDepth)
                sink.OnEnd(depth, open.name, std::string());
            return true;
        }
        stack.push_back(std::move(open));
        return true;
    }

    bool EndTag()
    {
        // 2 skips "</".
        pos += 2;
        std::string name;
        if (!Name(name))
            return false;
        SkipSpace();
        // The name must match the innermost open element; blanks are allowed before '>'.
        if (pos >= s.size() || s[pos] != '>' || stack.empty() || stack.back().name != name)
            return false;
        ++pos;
        const size_t depth = stack.size() - 1;
        // The captured text is handed over before the pop, because it lives in the stack entry.
        if (depth <= kReportedDepth)
            sink.OnEnd(depth, name, stack.back().text);
        stack.pop_back();
        return true;
    }

    bool Content()
    {
        // The root's start tag is read first, and the loop runs until the root closes. An
        // empty-element root therefore returns at once.
        if (!StartTag())
            return false;
        while (!stack.empty())
        {
            if (pos >= s.size())
                return false;
            const char c = s[pos];
            if (c == '<')
            {
                if (StartsWith(s, pos, "</"))
                {
                    if (!EndTag())
                        return false;
                }
                else if (StartsWith(s, pos, "<!--"))
                {
                    EndTextRun();
                    if (!Comment())
                        return false;
                }
                else if (StartsWith(s, pos, "<![CDATA["))
                {
                    // A CDATA section is taken only as the first text of a capturing element, and
                    // it always ends the text run. <a>x<![CDATA[y]]></a> keeps "x", and
                    // <a><![CDATA[y]]></a> gives "y".
                    pos += 9;
                    const size_t end = s.find("]]>", pos);
                    if (end == std::string::npos)
                        return false;
                    Open& top = stack.back();
                    if (top.capture && top.textState == 0)
                        top.text.assign(s, pos, end - pos);
                    top.textState = 2;
                    pos = end + 3;
                }
                else if (StartsWith(s, pos, "<?"))
                {
                    EndTextRun();
                    if (!ProcessingInstruction())
                        return false;
                }
                else if (StartsWith(s, pos, "<!"))
                    return false;
                else if (!StartTag())
                    return false;
            }
            else if (c == '&')
            {
                std::string ch;
                if (!Reference(ch))
                    return false;
                if (WantsText())
                {
                    stack.back().textState = 1;
                    stack.back().text += ch;
                }
            }
            else
            {
                size_t end = s.find_first_of("<&", pos);
                if (end == std::string::npos)
                    end = s.size();
                static const char kCdataEnd[] = "]]>";
                const char* const last = s.data() + end;
                if (std::search(s.data() + pos, last, kCdataEnd, kCdataEnd + 3) != last)
                    return false; // not allowed in text
                // Blanks count as text too, so whitespace before an element's first child becomes
                // its captured text.
                if (WantsText())
                {
                    stack.back().textState = 1;
                    stack.back().text.append(s, pos, end - pos);
                }
                pos = end;
            }
        }
        return true;
    }

    const std::string& s;
    XmlSink& sink;
    size_t pos = 0;
    std::vector<Open> stack;
};

// ---------------------------------------------------------------------------
// The settings read from the elements.

wxString FromUtf8(const std::string& text)
{
    // The reader's strings are UTF-8 bytes; this turns them into toolkit strings.
    return wxString::FromUTF8(text.data(), text.size());
}

std::vector<wxInt32> ReadIntList(const wxString& text)
{
    // Each piece goes through ReadSigned, so a non-numeric piece reads as 0 and an empty text
    // gives an empty list.
    std::vector<wxInt32> values;
    const wxArrayString pieces = SplitList(text);
    values.reserve(pieces.size());
    for (const wxString& piece : pieces)
        values.push_back(ReadSigned(piece));
    return values;
}

// "^(-?[0-9]+):(-?[0-9]+)$"
bool MatchWindowPosition(const wxString& text, wxString& x, wxString& y)
{
    // The split is at the first ':'. So "1:2:3" fails because "2:3" is not a number, while "-5:10"
    // gives x "-5" and y "10".
    const size_t colon = text.find(':');
    if (colon == wxString::npos)
        return false;
    auto isNumber = [](const wxString& part) {
        size_t i = (!part.empty() && part[0] == '-') ? 1 : 0;
        if (i >= part.size())
            return false;
        for (; i < part.size(); ++i)
            if (part[i] < '0' || part[i] > '9')
                return false;
        return true;
    };
    const wxString left = text.substr(0, colon);
    const wxString right = text.substr(colon + 1);
    if (!isNumber(left) || !isNumber(right))
        return false;
    x = left;
    y = right;
    return true;
}

// Maps the reported elements onto the settings. At depth 1 under the root, an element is either a
// WOL or GSA section or a root setting; at depth 2 inside a section, it is that section's setting.
// It writes into the record it was given as the parse goes on.
class ConfigSink : public XmlSink
{
public:
    explicit ConfigSink(SV_ConfigData& cfg) : cfg(cfg) {}

    // Set when the root starts. ReadConfigXml reports WrongRoot when it stays false after a
    // successful parse.
    bool rootIsSorvane = false;

    bool OnStart(size_t depth, const std::string& name, const XmlAttributes& attributes) override
    {
        if (depth == 0)
        {
            rootIsSorvane = (name == "Sorvane");
            // The root's own text is never needed.
            return false;
        }
        if (!rootIsSorvane)
            return false;
        if (depth == 1)
        {
            section = name == "WOL" ? Section::Wol : name == "GSA" ? Section::Gsa : Section::None;
            // Section elements hold no value. Text is wanted only for other depth-1 elements,
            // which are root settings.
            return section == Section::None;
        }
        // Children of a root setting are ignored.
        if (section == Section::None)
            return false;
        // The sort element's attributes are kept until it ends, when Sort reads the reverse flag
        // from them.
        if (name == "sort")
            sortAttributes = attributes;
        return true;
    }

    void OnEnd(size_t depth, const std::string& name, const std::string& bytes) override
    {
        if (!rootIsSorvane || depth == 0)
            return;
        if (depth == 1)
        {
            // Every depth-1 end also closes the section, so elements after </WOL> are root
            // settings again.
            if (section == Section::None)
                RootSetting(name, FromUtf8(bytes));
            section = Section::None;
            return;
        }
        if (section == Section::Wol)
            WolSetting(name, FromUtf8(bytes));
        else if (section == Section::Gsa)
            GsaSetting(name, FromUtf8(bytes));
    }

private:
    enum class Section
    {
        None,
        Wol,
        Gsa,
    };

    void Sort(const wxString& text, wxInt32& column, bool& reverse)
    {
        // reverse keeps its value when the attribute is missing, and any value other than "1"
        // turns it off. The attributes are cleared so that a later sort element does not reuse
        // them.
        column = ReadSigned(text);
        for (const auto& a : sortAttributes)
            if (a.first == "reverse")
                reverse = (a.second == "1");
        sortAttributes.clear();
    }

    static void Columns(const std::string& name, const wxString& text, std::vector<wxInt32>& order,
                        std::vector<wxInt32>& show, std::vector<wxInt32>& width)
    {
        // Names matching none of these three are ignored, since the Setting methods send every
        // unknown name here.
        if (name == "columnOrder")
            order = ReadIntList(text);
        else if (name == "columnShow")
        {
            show.clear();
            for (const wxString& piece : SplitList(text))
                show.push_back(piece == "1" ? 1 : 0);
        }
        else if (name == "columnWidth")
        {
            width = ReadIntList(text);
            for (wxInt32& w : width)
                w = std::max(w, 0);
        }
    }

    static void Append(wxArrayString& list, const wxString& text, bool buddies = false)
    {
        // Pieces are added to what the list already holds, so repeated favorite elements
        // accumulate.
        const wxArrayString pieces = SplitList(text);
        ReserveFor(list, list.size() + pieces.size());
        for (const wxString& piece : pieces)
            if (!buddies || (piece.length() >= 3 && piece.length() <= 9))
                list.Add(piece);
    }

    void WolSetting(const std::string& name, const wxString& text)
    {
        if (name == "nick")
            cfg.wolNick = text;
        else if (name == "password")
        {
            cfg.wolPassword = text;
            // The flag makes Load keep this password over the store's, and makes the next Save
            // move it into the store.
            cfg.passwordReadFromFile = true;
        }
        else if (name == "favorite")
            Append(cfg.wolFavorites, text);
        else if (name == "sort")
            Sort(text, cfg.wolSortColumn, cfg.wolSortReverse);
        else if (name == "enable")
            cfg.wolEnable = (text == "1");
        else if (name == "reconnectdelay")
        {
            const wxUint32 delay = ReadUnsigned(text);
            // Out-of-range delays fall back to 15 instead of being clamped: 3 gives 15, and 20
            // stays 20.
            cfg.wolReconnectDelay = (delay < 5 || delay > 30) ? 15 : delay;
        }
        else if (name == "buddylist")
            Append(cfg.wolBuddyList, text, true); // names of 3 to 9 characters only
        else
            Columns(name, text, cfg.wolColumnOrder, cfg.wolColumnShow, cfg.wolColumnWidth);
    }

    void GsaSetting(const std::string& name, const wxString& text)
    {
        if (name == "nick")
            cfg.gsaNick = text;
        else if (name == "timeout")
            cfg.gsaTimeout = std::min<wxUint32>(std::max<wxUint32>(ReadUnsigned(text), 2), 30);
        else if (name == "favorite")
            Append(cfg.gsaFavorites, text);
        else if (name == "sort")
            Sort(text, cfg.gsaSortColumn, cfg.gsaSortReverse);
        else if (name == "enable")
            cfg.gsaEnable = (text == "1");
        else
            Columns(name, text, cfg.gsaColumnOrder, cfg.gsaColumnShow, cfg.gsaColumnWidth);
    }

    void RootSetting(const std::string& name, const wxString& text)
    {
        if (name == "Renegade")
            cfg.renegadePath = text;
        else if (name == "autocheckupdate")
            cfg.autoCheckUpdate = (text == "1");
        else if (name == "windowposition")
        {
            wxString x, y;
            // A position that does not match leaves the previous coordinates.
            if (MatchWindowPosition(text, x, y))
            {
                cfg.windowX = ReadSigned(x);
                cfg.windowY = ReadSigned(y);
            }
        }
        else if (name == "multiparameter")
            cfg.multiParameter = (text != "0");
        else if (name == "renegaderescurrection")
            cfg.renegadeResurrection = (text != "0");
    }

    SV_ConfigData& cfg;
    Section section = Section::None;
    XmlAttributes sortAttributes;
};

void CheckColumns(std::vector<wxInt32>& order, std::vector<wxInt32>& show, std::vector<wxInt32>& width,
                  const std::vector<wxInt32>& defaultWidth)
{
    // All three lists need exactly seven entries. If any of them differs, all three are reset,
    // with the widths taken from the defaults passed in.
    if (order.size() == 7 && show.size() == 7 && width.size() == 7)
        return;
    order = {0, 1, 2, 3, 4, 5, 6};
    show = {1, 1, 1, 1, 1, 1, 1};
    width = defaultWidth;
}

void CheckColumnLists(SV_ConfigData& cfg)
{
    // A default-constructed record supplies each source's default widths.
    const SV_ConfigData defaults;
    CheckColumns(cfg.gsaColumnOrder, cfg.gsaColumnShow, cfg.gsaColumnWidth, defaults.gsaColumnWidth);
    CheckColumns(cfg.wolColumnOrder, cfg.wolColumnShow, cfg.wolColumnWidth, defaults.wolColumnWidth);
}

} // namespace

SV_ConfigReadResult ReadConfigXml(const std::string& bytes, SV_ConfigData& cfg)
{
    // NotXml covers both bytes that cannot be decoded and a document that is not well-formed.
    SV_ConfigReadResult result = SV_ConfigReadResult::NotXml;
    std::string doc;
    if (PrepareDocument(bytes, doc))
    {
        // Settings go into a copy that is kept only when the whole document
        // turns out well-formed.
        SV_ConfigData read = cfg;
        ConfigSink sink(read);
        XmlReader reader(doc, sink);
        if (reader.Run())
        {
            if (sink.rootIsSorvane)
            {
                cfg = std::move(read);
                result = SV_ConfigReadResult::Ok;
            }
            else
                result = SV_ConfigReadResult::WrongRoot;
        }
    }
    // This runs on every outcome, so even after a failed read the caller's column lists have seven
    // entries.
    CheckColumnLists(cfg);
    return result;
}

// ---------------------------------------------------------------------------
// Writing

namespace
{

// Text as XML character data in UTF-8: markup characters escaped, characters
// that XML cannot carry at all dropped.
void AppendText(std::string& out, const wxString& text)
{
    // Where wchar_t is 16 bits the text arrives as UTF-16, so surrogate pairs are joined first. An
    // unpaired surrogate fails IsXmlChar and is dropped.
    const std::wstring wide = text.ToStdWstring();
    for (size_t i = 0; i < wide.size(); ++i)
    {
        char32_t cp = static_cast<char32_t>(wide[i]);
        if (sizeof(wchar_t) == 2 && cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size())
        {
            const char32_t low = static_cast<char32_t>(wide[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF)
            {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        switch (cp)
        {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        // CR is written as a reference because a literal CR would be read back as LF.
        case '\r':
            out += "&#xD;";
            break;
        default:
            if (IsXmlChar(cp))
                AppendUtf8(out, cp);
            break;
        }
    }
}

void Element(std::string& out, int indent, const char* name, const wxString& text)
{
    // Each element takes one line: the indent in spaces, then <name>text</name>, with the name
    // written as given.
    out.append(indent, ' ');
    out += '<';
    out += name;
    out += '>';
    AppendText(out, text);
    out += "</";
    out += name;
    out += ">\n";
}

void SortElement(std::string& out, wxInt32 column, bool reverse)
{
    // This is the form Sort reads back: reverse as a "1" or "0" attribute and the column as the
    // text.
    out += wxString::Format("    <sort reverse=\"%d\">%d</sort>\n", reverse ? 1 : 0, column).ToStdString();
}

wxString JoinTexts(const wxArrayString& items)
{
    // The pieces are joined with ';', the separator SplitList reads, and an empty list gives an
    // empty text.
    wxString joined;
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (i > 0)
            joined += ';';
        joined += items[i];
    }
    return joined;
}

wxString JoinNumbers(const std::vector<wxInt32>& items)
{
    wxString joined;
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (i > 0)
            joined += ';';
        joined += wxString::Format("%d", items[i]);
    }
    return joined;
}

wxString Flag(bool on)
{
    return on ? "1" : "0";
}

} // namespace

std::string WriteConfigXml(const SV_ConfigData& cfg, int windowX, int windowY)
{
    std::string out;
    // The declaration names UTF-8, matching what AppendText produces. The WOL section has no
    // password element, and the window position comes from the caller, not from cfg.
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<Sorvane>\n";
    out += "  <WOL>\n";
    Element(out, 4, "enable", Flag(cfg.wolEnable));
    Element(out, 4, "nick", cfg.wolNick);
    Element(out, 4, "favorite", JoinTexts(cfg.wolFavorites));
    SortElement(out, cfg.wolSortColumn, cfg.wolSortReverse);
    Element(out, 4, "columnOrder", JoinNumbers(cfg.wolColumnOrder));
    Element(out, 4, "columnShow", JoinNumbers(cfg.wolColumnShow));
    Element(out, 4, "columnWidth", JoinNumbers(cfg.wolColumnWidth));
    Element(out, 4, "reconnectdelay", wxString::Format("%d", static_cast<int>(cfg.wolReconnectDelay)));
    Element(out, 4, "buddylist", JoinTexts(cfg.wolBuddyList));
    out += "  </WOL>\n";
    out += "  <GSA>\n";
    Element(out, 4, "enable", Flag(cfg.gsaEnable));
    Element(out, 4, "nick", cfg.gsaNick);
    Element(out, 4, "timeout", wxString::Format("%lu", static_cast<unsigned long>(cfg.gsaTimeout)));
    Element(out, 4, "favorite", JoinTexts(cfg.gsaFavorites));
    SortElement(out, cfg.gsaSortColumn, cfg.gsaSortReverse);
    Element(out, 4, "columnOrder", JoinNumbers(cfg.gsaColumnOrder));
    Element(out, 4, "columnShow", JoinNumbers(cfg.gsaColumnShow));
    Element(out, 4, "columnWidth", JoinNumbers(cfg.gsaColumnWidth));
    out += "  </GSA>\n";
    Element(out, 2, "Renegade", cfg.renegadePath);
    Element(out, 2, "autocheckupdate", Flag(cfg.autoCheckUpdate));
    Element(out, 2, "windowposition", wxString::Format("%d:%d", windowX, windowY));
    Element(out, 2, "multiparameter", Flag(cfg.multiParameter));
    Element(out, 2, "renegaderescurrection", Flag(cfg.renegadeResurrection));
    out += "</Sorvane>\n";
    return out;
}

bool ReplaceFileContents(const wxString& path, const std::string& bytes)
{
    wxLogNull quiet; // failures are the caller's to report, not the log's
    const wxFileName target(path);
    // An empty file name, or a path that names a folder, cannot be replaced.
    if (target.GetFullName().empty() || wxDirExists(path))
        return false;

    // A new file beside the target, created exclusively under a free name.
    wxFile file;
    wxString temp;
    // Up to 100 names are tried; for "Sorvane.xml" in process 1234 the first is
    // "Sorvane.xml.tmp-1234-0". Create runs without overwrite, so a name that appeared after the
    // check is not reused.
    for (unsigned attempt = 0; attempt < 100 && !file.IsOpened(); ++attempt)
    {
        temp = wxString::Format("%s.tmp-%lu-%u", path, wxGetProcessId(), attempt);
        if (!wxFileExists(temp) && !wxDirExists(temp))
            file.Create(temp, false, wxS_DEFAULT);
    }
    if (!file.IsOpened())
        return false;

    // Empty contents skip Write, so a zero-length file is still produced.
    bool ok = bytes.empty() || file.Write(bytes.data(), bytes.size()) == bytes.size();
#ifndef __WINDOWS__
    // Keep the permissions of the file being replaced.
    struct stat old;
    // When the target does not exist yet, stat fails and the new file keeps the mode it was
    // created with.
    if (ok && ::stat(path.fn_str(), &old) == 0)
        ok = ::fchmod(file.fd(), old.st_mode & 07777) == 0;
#endif
    // Flush runs only after a successful write. Close always runs, so the handle is released
    // before a failed temporary file is removed.
    ok = ok && file.Flush();
    ok = file.Close() && ok;
    if (ok)
    {
#ifdef __WINDOWS__
        // REPLACE_EXISTING lets the move overwrite the old file, and WRITE_THROUGH returns only
        // once the move has reached the disk.
        ok = ::MoveFileExW(temp.wc_str(), path.wc_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
        // rename replaces the target in one step, so a reader sees either the old file or the new
        // one.
        ok = std::rename(temp.fn_str(), path.fn_str()) == 0;
#endif
    }
    // On any failure the temporary file is removed and the target is left as it was.
    if (!ok)
        wxRemoveFile(temp);
    return ok;
}

// ---------------------------------------------------------------------------
// First run

wxString DetectRenegadeInstallation()
{
    // The first location gives a folder and an executable name, joined with a backslash; the
    // second gives a path directly. A candidate counts only if that file exists, and the first
    // that does wins.
    wxString folder, executable;
    if (ReadRegistryText(SV_RegistryHive::LocalMachine, "Software\\Electronic Arts\\EA Games\\Command and Conquer The First Decade",
                         "rn_folder", folder) &&
        ReadRegistryText(SV_RegistryHive::LocalMachine, "Software\\Electronic Arts\\EA Games\\Command and Conquer The First Decade",
                         "rn_executable", executable))
    {
        const wxString candidate = RegistryPathToLocal(folder + "\\" + executable);
        if (wxFileExists(candidate))
            return candidate;
    }
    wxString installPath;
    if (ReadRegistryText(SV_RegistryHive::LocalMachine, "Software\\Westwood\\Renegade", "InstallPath", installPath))
    {
        const wxString candidate = RegistryPathToLocal(installPath);
        if (wxFileExists(candidate))
            return candidate;
    }
    // When neither location yields an existing file, the result is empty, which Load's first run
    // reports to the user.
    return wxString();
}
