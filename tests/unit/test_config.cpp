/*
 * Tests the settings file: number parsing, list splitting, the XML writer and reader, and
 * ReplaceFileContents. Writer tests pin the default file byte for byte and require that what is
 * written reads back and writes again to the same bytes. Reader tests build whole documents with
 * Doc, read each into fresh defaults and check single settings, and require that a malformed
 * document applies nothing at all. The ReplaceFile fixture works in its own temporary folder and
 * lists its entries to prove that no temporary file is left behind.
 */
#include "app/ConfigData.h"

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The exact bytes WriteConfigXml gives for default data at window position 0:0; rejected documents
// must also write back to this, so changing a default or the writer's layout means changing this
// text.
const char* const kDefaultFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Sorvane>\n"
    "  <WOL>\n"
    "    <enable>0</enable>\n"
    "    <nick></nick>\n"
    "    <favorite></favorite>\n"
    "    <sort reverse=\"0\">3</sort>\n"
    "    <columnOrder>0;1;2;3;4;5;6</columnOrder>\n"
    "    <columnShow>1;1;1;1;1;1;1</columnShow>\n"
    "    <columnWidth>30;50;50;85;225;125;60</columnWidth>\n"
    "    <reconnectdelay>15</reconnectdelay>\n"
    "    <buddylist></buddylist>\n"
    "  </WOL>\n"
    "  <GSA>\n"
    "    <enable>1</enable>\n"
    "    <nick></nick>\n"
    "    <timeout>5</timeout>\n"
    "    <favorite></favorite>\n"
    "    <sort reverse=\"0\">1</sort>\n"
    "    <columnOrder>0;1;2;3;4;5;6</columnOrder>\n"
    "    <columnShow>1;1;1;1;1;1;1</columnShow>\n"
    "    <columnWidth>30;140;225;125;60;30;50</columnWidth>\n"
    "  </GSA>\n"
    "  <Renegade></Renegade>\n"
    "  <autocheckupdate>0</autocheckupdate>\n"
    "  <windowposition>0:0</windowposition>\n"
    "  <multiparameter>0</multiparameter>\n"
    "  <renegaderescurrection>0</renegaderescurrection>\n"
    "</Sorvane>\n";

// Places wol inside the only WOL section, gsa inside the only GSA section and root after GSA
// directly under Sorvane; a test that needs a second section or a root-level element puts it in
// root.
std::string Doc(const std::string& wol, const std::string& gsa = "", const std::string& root = "")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Sorvane>\n  <WOL>" + wol + "</WOL>\n  <GSA>" + gsa +
           "</GSA>\n" + root + "</Sorvane>\n";
}

// Starts from defaults and returns the data even when the result differs, so callers can check
// what a rejected read left; the message shows only the first 300 bytes because some inputs are
// megabytes long.
SV_ConfigData Read(const std::string& bytes, SV_ConfigReadResult expected = SV_ConfigReadResult::Ok)
{
    SV_ConfigData cfg;
    EXPECT_EQ(ReadConfigXml(bytes, cfg), expected) << bytes.substr(0, 300);
    return cfg;
}

// Builds expected lists from UTF-8 literals so non-ASCII entries compare as the same wxString the
// reader produces.
wxArrayString List(std::initializer_list<const char*> items)
{
    wxArrayString list;
    for (const char* item : items)
        list.Add(wxString::FromUTF8(item));
    return list;
}

using Vec = std::vector<wxInt32>;

// ---------------------------------------------------------------------------

TEST(ConfigNumbers, SignedFollowsStrtolWithSaturation)
{
    // ReadSigned follows strtol: leading C blanks, one optional sign, digits up to the first
    // non-digit, 0 when no digit follows, and saturation at INT_MAX or INT_MIN; "12abc" gives 12
    // and "1.5" gives 1.
    const struct
    {
        const char* text;
        wxInt32 expected;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"-42", -42},
        {"+7", 7},
        {" \t\n\v\f\r12", 12},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"+", 0},
        {"--1", 0},
        {"- 1", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"-99999999999999999999999999", INT_MIN},
        {"0000000000000000000000000012", 12},
        {"1.5", 1},
        {"\xc2\xa0" "5", 0}, // a no-break space is not a C blank
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadSigned(wxString::FromUTF8(c.text)), c.expected) << "'" << c.text << "'";
}

TEST(ConfigNumbers, UnsignedFollowsStrtoulWithSaturation)
{
    // ReadUnsigned follows strtoul: a minus sign negates modulo 2^32, so "-1" gives 4294967295 and
    // "-4294967295" gives 1, while a magnitude above 4294967295 saturates even when negated, so
    // "-4294967296" gives 4294967295.
    const struct
    {
        const char* text;
        wxUint32 expected;
    } cases[] = {
        {"5", 5},
        {"-1", 4294967295u},
        {"-5", 4294967291u},
        {"-4294967295", 1},
        {"-4294967296", 4294967295u},
        {"4294967295", 4294967295u},
        {"4294967296", 4294967295u},
        {"123456789012345678901234567890", 4294967295u},
        {"  30 seconds", 30},
        {"x", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadUnsigned(c.text), c.expected) << "'" << c.text << "'";
}

// Empty tokens between separators are kept and one trailing separator adds nothing: "a;;b" gives
// a, empty, b, and "a;" gives just a.
TEST(ConfigLists, SplitMatchesTheToolkitTokenizer)
{
    const struct
    {
        const char* text;
        wxArrayString expected;
    } cases[] = {
        {"", List({})},
        {"a", List({"a"})},
        {"a;", List({"a"})},
        {";a", List({"", "a"})},
        {"a;;b", List({"a", "", "b"})},
        {";", List({""})},
        {";;", List({""})},
        {"a;;", List({"a"})},
        {"a;b;", List({"a", "b"})},
        {" ; ", List({" ", " "})},
        {";;x;;", List({"", "", "x"})},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(SplitList(c.text), c.expected) << "'" << c.text << "'";
        // The same text through wxStringTokenizer with ';', so a difference between SplitList and
        // the toolkit fails apart from a wrong expectation.
        wxArrayString tokens;
        wxStringTokenizer tokenizer(c.text, ";");
        while (tokenizer.HasMoreTokens())
            tokens.Add(tokenizer.GetNextToken());
        EXPECT_EQ(SplitList(c.text), tokens) << "toolkit differs for '" << c.text << "'";
    }
}

// ---------------------------------------------------------------------------

TEST(ConfigWriter, DefaultFileByteForByte)
{
    // Window position 0:0 is passed in, since the writer takes the position from its arguments.
    EXPECT_EQ(WriteConfigXml(SV_ConfigData(), 0, 0), kDefaultFile);
}

// Markup characters in text are escaped while quotes, apostrophes, tab and LF stay literal; a CR
// becomes a character reference, because a raw CR would be turned into LF when the file is read,
// and the 0x01 control character is dropped.
TEST(ConfigWriter, EscapesMarkupKeepsUnicodeAndDropsWhatXmlCannotCarry)
{
    SV_ConfigData cfg;
    cfg.wolNick = wxString::FromUTF8("<b>&\"Q'\xc3\xa9\xe4\xb8\xad\xf0\x9d\x84\x9e");
    cfg.gsaNick = wxString::FromUTF8("a\rb\nc\td\x01" "e");
    cfg.renegadePath = "C:\\Games\\Renegade & Co\\game.exe";
    cfg.wolFavorites = List({"x]]>y", "z"});
    cfg.wolSortReverse = true;
    cfg.gsaTimeout = 30;
    cfg.windowX = 5; // not written: the position comes from the caller
    const std::string file = WriteConfigXml(cfg, -8, 120);
    EXPECT_NE(file.find("    <nick>&lt;b&gt;&amp;\"Q'\xc3\xa9\xe4\xb8\xad\xf0\x9d\x84\x9e</nick>\n"), std::string::npos) << file;
    EXPECT_NE(file.find("    <nick>a&#xD;b\nc\tde</nick>\n"), std::string::npos) << file;
    EXPECT_NE(file.find("  <Renegade>C:\\Games\\Renegade &amp; Co\\game.exe</Renegade>\n"), std::string::npos);
    // "]]>" inside text is written with its '>' escaped, since that sequence may not appear in
    // character data.
    EXPECT_NE(file.find("    <favorite>x]]&gt;y;z</favorite>\n"), std::string::npos);
    EXPECT_NE(file.find("    <sort reverse=\"1\">3</sort>\n"), std::string::npos);
    EXPECT_NE(file.find("    <timeout>30</timeout>\n"), std::string::npos);
    EXPECT_NE(file.find("  <windowposition>-8:120</windowposition>\n"), std::string::npos);

    // And it reads back to the same texts (the control character excepted).
    const SV_ConfigData back = Read(file);
    EXPECT_EQ(back.wolNick, cfg.wolNick);
    EXPECT_EQ(back.gsaNick, wxString::FromUTF8("a\rb\nc\tde"));
    EXPECT_EQ(back.renegadePath, cfg.renegadePath);
    EXPECT_EQ(back.wolFavorites, cfg.wolFavorites);
}

// Neither the element name nor the value may appear even when the password came from the file, so
// a password read from an old file (see the old password element case) is gone after the next
// write.
TEST(ConfigWriter, NeverWritesThePassword)
{
    SV_ConfigData cfg;
    cfg.wolPassword = "s3cretpw";
    cfg.passwordReadFromFile = true;
    const std::string file = WriteConfigXml(cfg, 0, 0);
    EXPECT_EQ(file.find("password"), std::string::npos);
    EXPECT_EQ(file.find("s3cretpw"), std::string::npos);
}

// Every setting moved off its default and read back; the window position comes from the writer's
// arguments, and the password fields must come back empty.
TEST(ConfigWriter, RoundTripKeepsEverySetting)
{
    SV_ConfigData cfg;
    cfg.wolEnable = true;
    cfg.wolNick = "Havoc";
    cfg.wolFavorites = List({"game one", "", "game:two"});
    // A negative sort column is not clamped by the reader and comes back as -4.
    cfg.wolSortColumn = -4;
    cfg.wolSortReverse = true;
    cfg.wolReconnectDelay = 29;
    cfg.wolColumnOrder = {6, 5, 4, 3, 2, 1, 0};
    cfg.wolColumnShow = {0, 1, 0, 1, 0, 1, 0};
    // 2147483647 is INT_MAX, the top of ReadSigned's range, so it comes back without saturating.
    cfg.wolColumnWidth = {0, 1, 2, 3, 4, 5, 2147483647};
    cfg.gsaEnable = false;
    cfg.gsaNick = wxString::FromUTF8("N\xc3\xb6" "d");
    cfg.gsaTimeout = 2;
    cfg.gsaFavorites = List({"1.2.3.4:4848"});
    cfg.gsaSortColumn = 6;
    cfg.gsaColumnOrder = {1, 0, 2, 3, 4, 5, 6};
    cfg.gsaColumnShow = {1, 1, 1, 1, 1, 1, 0};
    cfg.gsaColumnWidth = {10, 20, 30, 40, 50, 60, 70};
    cfg.renegadePath = "/home/u/.wine/drive_c/Westwood/Renegade/game.exe";
    cfg.autoCheckUpdate = true;
    cfg.multiParameter = true;
    // Three names of 3, 6 and 9 characters, all inside the length range the reader keeps for
    // buddies.
    cfg.wolBuddyList = List({"abc", "Sakura", "ninechars"});
    cfg.renegadeResurrection = true;

    const SV_ConfigData back = Read(WriteConfigXml(cfg, 120, 80));
    EXPECT_EQ(back.wolEnable, cfg.wolEnable);
    EXPECT_EQ(back.wolNick, cfg.wolNick);
    EXPECT_EQ(back.wolFavorites, cfg.wolFavorites);
    EXPECT_EQ(back.wolSortColumn, cfg.wolSortColumn);
    EXPECT_EQ(back.wolSortReverse, cfg.wolSortReverse);
    EXPECT_EQ(back.wolReconnectDelay, cfg.wolReconnectDelay);
    EXPECT_EQ(back.wolColumnOrder, cfg.wolColumnOrder);
    EXPECT_EQ(back.wolColumnShow, cfg.wolColumnShow);
    EXPECT_EQ(back.wolColumnWidth, cfg.wolColumnWidth);
    EXPECT_EQ(back.gsaEnable, cfg.gsaEnable);
    EXPECT_EQ(back.gsaNick, cfg.gsaNick);
    EXPECT_EQ(back.gsaTimeout, cfg.gsaTimeout);
    EXPECT_EQ(back.gsaFavorites, cfg.gsaFavorites);
    EXPECT_EQ(back.gsaSortColumn, cfg.gsaSortColumn);
    EXPECT_EQ(back.gsaSortReverse, cfg.gsaSortReverse);
    EXPECT_EQ(back.gsaColumnOrder, cfg.gsaColumnOrder);
    EXPECT_EQ(back.gsaColumnShow, cfg.gsaColumnShow);
    EXPECT_EQ(back.gsaColumnWidth, cfg.gsaColumnWidth);
    EXPECT_EQ(back.renegadePath, cfg.renegadePath);
    EXPECT_EQ(back.autoCheckUpdate, cfg.autoCheckUpdate);
    EXPECT_EQ(back.windowX, 120);
    EXPECT_EQ(back.windowY, 80);
    EXPECT_EQ(back.multiParameter, cfg.multiParameter);
    EXPECT_EQ(back.wolBuddyList, cfg.wolBuddyList);
    EXPECT_EQ(back.renegadeResurrection, cfg.renegadeResurrection);
    EXPECT_TRUE(back.wolPassword.empty());
    EXPECT_FALSE(back.passwordReadFromFile);
    // Writing what was read gives the same bytes again.
    EXPECT_EQ(WriteConfigXml(back, 120, 80), WriteConfigXml(cfg, 120, 80));
}

// ---------------------------------------------------------------------------

struct ReaderCase
{
    // what labels failures through SCOPED_TRACE, xml is the whole document, and check receives the
    // data it was read into.
    const char* what;
    std::string xml;
    std::function<void(const SV_ConfigData&)> check;
};

// Each case is read alone into fresh defaults, so only the settings in its document can change; a
// repeated single-value element keeps its last value, while list elements add to each other.
TEST(ConfigReader, SettingRules)
{
    // Defaults, captured by the lambdas that expect a reset; the clamp cases expect fixed numbers:
    // reconnectdelay outside 5..30 goes back to 15, timeout is pinned into 2..30, and since both
    // read unsigned, "-1" is a huge value giving 15 and 30.
    const SV_ConfigData d; // defaults
    // Two kinds of flag: enable and autocheckupdate are on only for exactly "1", while
    // multiparameter and renegaderescurrection are on unless exactly "0", so empty and "00" mean
    // on.
    const ReaderCase cases[] = {
        // The two kinds of flag.
        {"empty WOL enable is off", Doc("<enable>1</enable><enable></enable>"),
         [](const SV_ConfigData& c) { EXPECT_FALSE(c.wolEnable); }},
        {"GSA enable only for exactly 1", Doc("", "<enable> 1</enable>"),
         [](const SV_ConfigData& c) { EXPECT_FALSE(c.gsaEnable); }},
        {"WOL enable 1", Doc("<enable>1</enable>"), [](const SV_ConfigData& c) { EXPECT_TRUE(c.wolEnable); }},
        {"autocheckupdate true is not 1", Doc("", "", "<autocheckupdate>true</autocheckupdate>"),
         [](const SV_ConfigData& c) { EXPECT_FALSE(c.autoCheckUpdate); }},
        {"autocheckupdate 1", Doc("", "", "<autocheckupdate>1</autocheckupdate>"),
         [](const SV_ConfigData& c) { EXPECT_TRUE(c.autoCheckUpdate); }},
        {"empty multiparameter is on", Doc("", "", "<multiparameter></multiparameter>"),
         [](const SV_ConfigData& c) { EXPECT_TRUE(c.multiParameter); }},
        {"empty-element multiparameter is on", Doc("", "", "<multiparameter/>"),
         [](const SV_ConfigData& c) { EXPECT_TRUE(c.multiParameter); }},
        {"multiparameter 0", Doc("", "", "<multiparameter>0</multiparameter>"),
         [](const SV_ConfigData& c) { EXPECT_FALSE(c.multiParameter); }},
        {"multiparameter 00 is on", Doc("", "", "<multiparameter>00</multiparameter>"),
         [](const SV_ConfigData& c) { EXPECT_TRUE(c.multiParameter); }},
        {"renegaderescurrection empty on, 0 off",
         Doc("", "", "<renegaderescurrection></renegaderescurrection>"),
         [](const SV_ConfigData& c) { EXPECT_TRUE(c.renegadeResurrection); }},
        {"renegaderescurrection 0", Doc("", "", "<renegaderescurrection>0</renegaderescurrection>"),
         [](const SV_ConfigData& c) { EXPECT_FALSE(c.renegadeResurrection); }},
        // Sort and its attribute.
        {"sort with reverse 1", Doc("<sort reverse=\"1\">5</sort>", "<sort reverse='2'>-3</sort>"),
         [](const SV_ConfigData& c) {
             // The reverse attribute counts only as "1", in either quote style; "2" gives false.
             EXPECT_EQ(c.wolSortColumn, 5);
             EXPECT_TRUE(c.wolSortReverse);
             EXPECT_EQ(c.gsaSortColumn, -3);
             EXPECT_FALSE(c.gsaSortReverse);
         }},
        {"sort without attribute keeps direction", Doc("<sort reverse=\"1\">2</sort><sort>99999999999</sort>"),
         [](const SV_ConfigData& c) {
             // A sort without the attribute leaves the direction from the earlier sort, and its
             // too large column saturates to INT_MAX.
             EXPECT_EQ(c.wolSortColumn, INT_MAX);
             EXPECT_TRUE(c.wolSortReverse);
         }},
        {"sort text not a number", Doc("", "<sort reverse=\"01\">x</sort>"),
         [](const SV_ConfigData& c) {
             // Text that is not a number reads as 0, and "01" is not "1", so reverse stays false.
             EXPECT_EQ(c.gsaSortColumn, 0);
             EXPECT_FALSE(c.gsaSortReverse);
         }},
        // Clamps.
        {"reconnectdelay 4", Doc("<reconnectdelay>4</reconnectdelay>"),
         [](const SV_ConfigData& c) { EXPECT_EQ(c.wolReconnectDelay, 15u); }},
        {"reconnectdelay 31", Doc("<reconnectdelay>31</reconnectdelay>"),
         [](const SV_ConfigData& c) { EXPECT_EQ(c.wolReconnectDelay, 15u); }},
        {"reconnectdelay 5", Doc("<reconnectdelay>5</reconnectdelay>"),
         [](const SV_ConfigData& c) { EXPECT_EQ(c.wolReconnectDelay, 5u); }},
        {"reconnectdelay 30 with tail", Doc("<reconnectdelay> 30s</reconnectdelay>"),
         [](const SV_ConfigData& c) { EXPECT_EQ(c.wolReconnectDelay, 30u); }},
        {"reconnectdelay -1", Doc("<reconnectdelay>-1</reconnectdelay>"),
         [](const SV_ConfigData& c) { EXPECT_EQ(c.wolReconnectDelay, 15u); }},
        {"timeout 1", Doc("", "<timeout>1</timeout>"), [](const SV_ConfigData& c) { EXPECT_EQ(c.gsaTimeout, 2u); }},
        {"timeout 45", Doc("", "<timeout>45</timeout>"), [](const SV_ConfigData& c) { EXPECT_EQ(c.gsaTimeout, 30u); }},
        {"timeout -1", Doc("", "<timeout>-1</timeout>"), [](const SV_ConfigData& c) { EXPECT_EQ(c.gsaTimeout, 30u); }},
        {"timeout empty", Doc("", "<timeout></timeout>"), [](const SV_ConfigData& c) { EXPECT_EQ(c.gsaTimeout, 2u); }},
        {"timeout huge", Doc("", "<timeout>99999999999999</timeout>"),
         [](const SV_ConfigData& c) { EXPECT_EQ(c.gsaTimeout, 30u); }},
        {"timeout 17", Doc("", "<timeout>17</timeout>"), [](const SV_ConfigData& c) { EXPECT_EQ(c.gsaTimeout, 17u); }},
        // Column lists and their check, GameSpy and WOL on their own.
        {"six widths reset the whole WOL layout",
         Doc("<columnOrder>6;5;4;3;2;1;0</columnOrder><columnShow>0;0;0;0;0;0;0</columnShow>"
             "<columnWidth>1;2;3;4;5;6</columnWidth>",
             "<columnOrder>1;0;2;3;4;5;6</columnOrder>"),
         [d](const SV_ConfigData& c) {
             // Six widths instead of seven reset all three WOL column lists, not only the widths;
             // GSA keeps its own valid order, so each section is checked on its own.
             EXPECT_EQ(c.wolColumnOrder, d.wolColumnOrder);
             EXPECT_EQ(c.wolColumnShow, d.wolColumnShow);
             EXPECT_EQ(c.wolColumnWidth, d.wolColumnWidth);
             EXPECT_EQ(c.gsaColumnOrder, Vec({1, 0, 2, 3, 4, 5, 6}));
         }},
        {"eight GSA order entries reset GSA only",
         Doc("<columnShow>0;1;0;1;0;1;0</columnShow>",
             "<columnOrder>0;1;2;3;4;5;6;7</columnOrder><columnWidth>9;9;9;9;9;9;9</columnWidth>"),
         [d](const SV_ConfigData& c) {
             // Eight GSA order entries reset GSA's lists while WOL's valid show list stays.
             EXPECT_EQ(c.gsaColumnOrder, d.gsaColumnOrder);
             EXPECT_EQ(c.gsaColumnWidth, d.gsaColumnWidth);
             EXPECT_EQ(c.wolColumnShow, Vec({0, 1, 0, 1, 0, 1, 0}));
         }},
        {"empty column list resets", Doc("", "<columnShow></columnShow>"),
         [d](const SV_ConfigData& c) { EXPECT_EQ(c.gsaColumnShow, d.gsaColumnShow); }},
        {"negative width becomes 0 and the layout stays",
         Doc("<columnOrder>3;2;1;0;4;5;6</columnOrder><columnWidth>-5;50;-2147483649;85;225;125;60</columnWidth>"),
         [](const SV_ConfigData& c) {
             // Negative widths become 0, including -2147483649, which first saturates to INT_MIN;
             // a width fix does not reset the order.
             EXPECT_EQ(c.wolColumnWidth, Vec({0, 50, 0, 85, 225, 125, 60}));
             EXPECT_EQ(c.wolColumnOrder, Vec({3, 2, 1, 0, 4, 5, 6}));
         }},
        {"column show is 1 only for exactly 1", Doc("", "<columnShow>1;0;x;1; 1;01;1</columnShow>"),
         [](const SV_ConfigData& c) { EXPECT_EQ(c.gsaColumnShow, Vec({1, 0, 0, 1, 0, 0, 1})); }},
        {"a later column list replaces the earlier one",
         Doc("<columnOrder>1;2;3</columnOrder><columnOrder>6;5;4;3;2;1;0</columnOrder>"),
         [](const SV_ConfigData& c) { EXPECT_EQ(c.wolColumnOrder, Vec({6, 5, 4, 3, 2, 1, 0})); }},
        {"column order numbers are not range-checked", Doc("", "<columnOrder>9;-1;x;3;4;5;6</columnOrder>"),
         [](const SV_ConfigData& c) { EXPECT_EQ(c.gsaColumnOrder, Vec({9, -1, 0, 3, 4, 5, 6})); }},
        // Lists of texts.
        {"favourites a;;b", Doc("<favorite>a;;b</favorite>"),
         [](const SV_ConfigData& c) { EXPECT_EQ(c.wolFavorites, List({"a", "", "b"})); }},
        {"favourites a;", Doc("<favorite>a;</favorite>"),
         [](const SV_ConfigData& c) { EXPECT_EQ(c.wolFavorites, List({"a"})); }},
        {"empty favourites", Doc("<favorite></favorite>", "<favorite/>"),
         [](const SV_ConfigData& c) {
             // Both an empty element and an empty-element tag give an empty list, not one empty
             // entry.
             EXPECT_TRUE(c.wolFavorites.empty());
             EXPECT_TRUE(c.gsaFavorites.empty());
         }},
        {"favourites accumulate", Doc("<favorite>a</favorite><favorite>b;c</favorite>"),
         [](const SV_ConfigData& c) { EXPECT_EQ(c.wolFavorites, List({"a", "b", "c"})); }},
        {"buddy names of 3 to 9 characters",
         Doc("<buddylist>ab;abcdefghij;abcde</buddylist><buddylist>abc;abcdefghi;\xc3\xa4\xc3\xb6\xc3\xbc</buddylist>"),
         [](const SV_ConfigData& c) {
             // Names shorter than 3 or longer than 9 characters are dropped; the last name is six
             // UTF-8 bytes but three characters and is kept, so length counts characters, not
             // bytes.
             EXPECT_EQ(c.wolBuddyList, List({"abcde", "abc", "abcdefghi", "\xc3\xa4\xc3\xb6\xc3\xbc"}));
         }},
        // Window position.
        {"windowposition 12:x", Doc("", "", "<windowposition>12:x</windowposition>"),
         [](const SV_ConfigData& c) {
             // Anything but integer:integer over the whole text leaves both coordinates at
             // INT_MIN; x and y are not taken separately.
             EXPECT_EQ(c.windowX, INT_MIN);
             EXPECT_EQ(c.windowY, INT_MIN);
         }},
        {"windowposition -20:30", Doc("", "", "<windowposition>-20:30</windowposition>"),
         [](const SV_ConfigData& c) {
             // Negative coordinates are valid.
             EXPECT_EQ(c.windowX, -20);
             EXPECT_EQ(c.windowY, 30);
         }},
        {"windowposition huge x", Doc("", "", "<windowposition>99999999999:5</windowposition>"),
         [](const SV_ConfigData& c) {
             // A coordinate too large for int saturates to INT_MAX instead of rejecting the pair.
             EXPECT_EQ(c.windowX, INT_MAX);
             EXPECT_EQ(c.windowY, 5);
         }},
        {"windowposition needs the whole text", Doc("", "", "<windowposition> 1:2</windowposition>"),
         [](const SV_ConfigData& c) { EXPECT_EQ(c.windowX, INT_MIN); }},
        {"windowposition no plus sign", Doc("", "", "<windowposition>+1:2</windowposition>"),
         [](const SV_ConfigData& c) { EXPECT_EQ(c.windowX, INT_MIN); }},
        {"windowposition trailing line break", Doc("", "", "<windowposition>1:2\n</windowposition>"),
         [](const SV_ConfigData& c) { EXPECT_EQ(c.windowX, INT_MIN); }},
        {"windowposition two colons", Doc("", "", "<windowposition>1:2:3</windowposition>"),
         [](const SV_ConfigData& c) { EXPECT_EQ(c.windowX, INT_MIN); }},
        {"windowposition a later bad one keeps the earlier",
         Doc("", "", "<windowposition>7:8</windowposition><windowposition>-:1</windowposition>"),
         [](const SV_ConfigData& c) {
             // A later bad pair changes neither coordinate, so the earlier valid pair stays.
             EXPECT_EQ(c.windowX, 7);
             EXPECT_EQ(c.windowY, 8);
         }},
        // Repetition, sections and names.
        {"two GSA sections", Doc("", "<nick>first</nick><favorite>a</favorite>",
                                 "<GSA><nick>second</nick><favorite>b</favorite></GSA>"),
         [](const SV_ConfigData& c) {
             // A second GSA section is read like the first: its nick replaces the earlier one, and
             // its favourites add to the earlier ones.
             EXPECT_EQ(c.gsaNick, "second");
             EXPECT_EQ(c.gsaFavorites, List({"a", "b"}));
         }},
        {"names are case-sensitive", Doc("<Nick>x</Nick><ENABLE>1</ENABLE>", "", "<renegade>p</renegade><wol><nick>y</nick></wol>"),
         [](const SV_ConfigData& c) {
             // Names match case-sensitively, so each wrong-case element is skipped as unknown.
             EXPECT_TRUE(c.wolNick.empty());
             EXPECT_FALSE(c.wolEnable);
             EXPECT_TRUE(c.renegadePath.empty());
         }},
        {"settings are read only in their place",
         Doc("<timeout>9</timeout><Renegade>wol</Renegade>", "<reconnectdelay>9</reconnectdelay><buddylist>abcd</buddylist>",
             "<nick>root</nick><extra><WOL><nick>deep</nick></WOL></extra>"),
         [](const SV_ConfigData& c) {
             // Each setting is read only in its own section: timeout in WOL, Renegade in WOL,
             // reconnectdelay and buddylist in GSA, and nick at the root or under an unknown
             // element are all ignored, leaving timeout at its default 5.
             EXPECT_EQ(c.gsaTimeout, 5u);
             EXPECT_TRUE(c.renegadePath.empty());
             EXPECT_EQ(c.wolReconnectDelay, 15u);
             EXPECT_TRUE(c.wolBuddyList.empty());
             EXPECT_TRUE(c.wolNick.empty());
         }},
        {"unknown elements, comments and instructions are skipped",
         Doc("<!-- c --><unknown a=\"b\"><x/></unknown><?pi data?><nick>n</nick>", "", "<future>1</future>"),
         [](const SV_ConfigData& c) { EXPECT_EQ(c.wolNick, "n"); }},
        {"old password element", Doc("<password>abcdefgh</password>"),
         [](const SV_ConfigData& c) {
             // A password element inside WOL is still read and marked as from the file, though the
             // writer never writes it.
             EXPECT_EQ(c.wolPassword, "abcdefgh");
             EXPECT_TRUE(c.passwordReadFromFile);
         }},
        {"password outside WOL is not read", Doc("", "<password>abcdefgh</password>", "<password>x</password>"),
         [](const SV_ConfigData& c) {
             EXPECT_TRUE(c.wolPassword.empty());
             EXPECT_FALSE(c.passwordReadFromFile);
         }},
        // Text content.
        {"whitespace is kept", Doc("<nick> a b </nick>"),
         [](const SV_ConfigData& c) { EXPECT_EQ(c.wolNick, " a b "); }},
        {"references", Doc("<nick>&lt;&amp;&gt;&quot;&apos;&#65;&#x42;&#xe9;</nick>"),
         [](const SV_ConfigData& c) { EXPECT_EQ(c.wolNick, wxString::FromUTF8("<&>\"'AB\xc3\xa9")); }},
        {"CDATA", Doc("<nick><![CDATA[<x>&amp;]]></nick>"),
         [](const SV_ConfigData& c) { EXPECT_EQ(c.wolNick, "<x>&amp;"); }},
        {"the value is the first text node", Doc("<nick>a<!--c-->b</nick>", "<nick><x/>y<![CDATA[z]]></nick>"),
         [](const SV_ConfigData& c) {
             // Only the first text node counts: text after a comment, an element or a CDATA
             // section is not joined to it.
             EXPECT_EQ(c.wolNick, "a");
             EXPECT_EQ(c.gsaNick, "y");
         }},
        {"line breaks are normalized", Doc("<nick>a\r\nb\rc&#13;</nick>"),
         [](const SV_ConfigData& c) { EXPECT_EQ(c.wolNick, "a\nb\nc\r"); }},
        {"non-ASCII text", Doc("", "<nick>\xe4\xb8\xad\xe6\x96\x87\xf0\x9f\x8e\xae</nick>"),
         [](const SV_ConfigData& c) { EXPECT_EQ(c.gsaNick, wxString::FromUTF8("\xe4\xb8\xad\xe6\x96\x87\xf0\x9f\x8e\xae")); }},
        {"Renegade path as is", Doc("", "", "<Renegade>C:\\Program Files\\Renegade\\game.exe</Renegade>"),
         [](const SV_ConfigData& c) { EXPECT_EQ(c.renegadePath, "C:\\Program Files\\Renegade\\game.exe"); }},
    };
    // SCOPED_TRACE puts the case name on any failure inside check.
    for (const ReaderCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.check(Read(c.xml));
    }
}

// Encodings: a declared Latin-1 file, UTF-8 with a byte-order mark and no declaration, and UTF-16
// little endian with a byte-order mark all read; invalid UTF-8 or an unknown charset name gives
// NotXml.
TEST(ConfigReader, EncodingsOfTheFile)
{
    // Latin-1 by declaration.
    SV_ConfigData cfg = Read("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Sorvane><WOL><nick>Ren\xe9</nick></WOL></Sorvane>");
    EXPECT_EQ(cfg.wolNick, wxString::FromUTF8("Ren\xc3\xa9"));
    // UTF-8 with a byte-order mark, no declaration.
    cfg = Read("\xef\xbb\xbf<Sorvane><WOL><nick>\xc3\xa9</nick></WOL></Sorvane>");
    EXPECT_EQ(cfg.wolNick, wxString::FromUTF8("\xc3\xa9"));
    // UTF-16 little endian with a byte-order mark.
    const std::string ascii = "<Sorvane><GSA><nick>x</nick></GSA></Sorvane>";
    // Each ASCII byte followed by a zero byte is its little-endian UTF-16 unit, after the FF FE
    // byte-order mark.
    std::string utf16 = "\xff\xfe";
    for (char c : ascii)
    {
        utf16 += c;
        utf16 += '\0';
    }
    cfg = Read(utf16);
    EXPECT_EQ(cfg.gsaNick, "x");
    // Bytes that are not UTF-8 in a UTF-8 document.
    Read("<Sorvane><WOL><nick>\xe9</nick></WOL></Sorvane>", SV_ConfigReadResult::NotXml);
    Read("<Sorvane><WOL><nick>\xc0\x80</nick></WOL></Sorvane>", SV_ConfigReadResult::NotXml);
    Read("<?xml version=\"1.0\" encoding=\"no-such-charset\"?><Sorvane/>", SV_ConfigReadResult::NotXml);
}

// Each document must give NotXml and leave every setting at its default; the last one proves
// reading is all or nothing, as its enable and nick come before the error and are still not
// applied.
TEST(ConfigReader, BadDocumentsKeepEverySetting)
{
    const std::string bad[] = {
        "",
        "Sorvane",
        "not xml at all",
        "<Sorvane>",
        "<Sorvane><WOL><nick>x</nick></WOL>",
        "<Sorvane></sorvane>",
        "<Sorvane/><Sorvane/>",
        "<Sorvane/>trailing",
        "text<Sorvane/>",
        "<Sorvane><WOL><nick>a</WOL></nick></Sorvane>",
        "<Sorvane><WOL><nick>&bogus;</nick></WOL></Sorvane>",
        "<Sorvane><WOL><nick>&#0;</nick></WOL></Sorvane>",
        "<Sorvane><WOL><nick>a]]>b</nick></WOL></Sorvane>",
        "<Sorvane a=\"1\" a=\"2\"/>",
        "<Sorvane a=\"<\"/>",
        "<Sorvane><!-- a -- b --></Sorvane>",
        "<Sorvane><?xml version=\"1.0\"?></Sorvane>",
        " <?xml version=\"1.0\"?><Sorvane/>",
        "<?xml encoding=\"UTF-8\"?><Sorvane/>",
        std::string("<Sorvane>\0</Sorvane>", 21),
        "<Sorvane><1a/></Sorvane>",
        "<Sorvane><![CDATA[x</Sorvane>",
        // Settings before the error are not applied either.
        "<Sorvane><WOL><enable>1</enable><nick>x</nick></WOL><GSA></Sorvane>",
    };
    for (const std::string& doc : bad)
    {
        // The document with a zero byte is built with an explicit length, because a C string ends
        // at its first zero.
        SV_ConfigData cfg = Read(doc, SV_ConfigReadResult::NotXml);
        EXPECT_FALSE(cfg.wolEnable) << doc;
        EXPECT_TRUE(cfg.wolNick.empty()) << doc;
        // Writing the result back and comparing with kDefaultFile checks every field at once, not
        // only the two above.
        EXPECT_EQ(WriteConfigXml(cfg, 0, 0), kDefaultFile) << doc;
    }
}

// The root must be exactly Sorvane: another case, another name or a namespace prefix gives
// WrongRoot and reads nothing.
TEST(ConfigReader, WrongRootReadsNothing)
{
    for (const char* doc : {"<sorvane><WOL><enable>1</enable></WOL></sorvane>", "<Config><WOL><enable>1</enable></WOL></Config>",
                            "<x:Sorvane xmlns:x=\"u\"><WOL><enable>1</enable></WOL></x:Sorvane>"})
    {
        const SV_ConfigData cfg = Read(doc, SV_ConfigReadResult::WrongRoot);
        EXPECT_FALSE(cfg.wolEnable) << doc;
    }
}

// Must read as Ok: declarations with single quotes and standalone, comments and instructions
// around the root, spaces before '>', a DOCTYPE whose internal subset holds "]>" inside a comment
// and an attribute default so the subset cannot end there, an external DOCTYPE, prefixed attribute
// names and non-ASCII element names.
TEST(ConfigReader, AcceptedXmlForms)
{
    const char* good[] = {
        "<Sorvane/>",
        "<?xml version=\"1.0\"?>\n<!-- c --><?pi x?>\n<Sorvane ></Sorvane >\n<!-- after -->\n",
        "<?xml version='1.0' encoding='utf-8' standalone='yes' ?><Sorvane/>",
        "<!DOCTYPE Sorvane [ <!ELEMENT Sorvane ANY> <!-- ] > --> <!ATTLIST Sorvane a CDATA \"]>\"> ]><Sorvane/>",
        "<!DOCTYPE Sorvane SYSTEM \"sorvane.dtd\"><Sorvane/>",
        "<Sorvane><WOL a:b='1' c = \"2\"><nick>\xe4\xb8\xad</nick></WOL></Sorvane>",
        "<Sorvane><\xe4\xb8\xad\xe6\x96\x87>x</\xe4\xb8\xad\xe6\x96\x87></Sorvane>",
    };
    for (const char* doc : good)
        Read(doc);
}

// ---------------------------------------------------------------------------

TEST(ConfigReader, DeepNestingLoadsWithoutCrash)
{
    // A million nested levels, deep enough that a reader using a stack frame per level could run
    // out of stack; the deep subtrees sit under an unknown element and at the root, and the nick
    // before them must still apply.
    const size_t depth = 1000000;
    std::string open, close;
    // About 3 and 4 megabytes; reserving avoids repeated reallocation in the loop.
    open.reserve(depth * 3);
    close.reserve(depth * 4);
    for (size_t i = 0; i < depth; ++i)
    {
        open += "<a>";
        close += "</a>";
    }
    // Well-formed: the settings around it still count.
    SV_ConfigData cfg = Read(Doc("<nick>before</nick><unknown>" + open + close + "</unknown>", "", open + close));
    EXPECT_EQ(cfg.wolNick, "before");
    // Inside a setting the nested elements are not its text.
    cfg = Read(Doc("<nick>" + open + "x" + close + "</nick>"));
    // A nick whose text lies only inside nested elements reads as empty, since text of child
    // elements is not the setting's text.
    EXPECT_TRUE(cfg.wolNick.empty());
    // Never closed.
    Read(Doc(open), SV_ConfigReadResult::NotXml);
    // Never closed, whether inside WOL or as the whole document: NotXml.
    Read(open, SV_ConfigReadResult::NotXml);
}

TEST(ConfigReader, MultiMegabyteFileLoads)
{
    // A favourite list of several megabytes, with many line breaks and
    // references inside one text.
    std::string favourites;
    // Each entry "f&amp;\n;" is one favourite "f&\n": the reference is expanded, the line break
    // kept and the separator ends the entry, so 400000 entries make about 3.2 megabytes of text.
    const size_t count = 400000;
    for (size_t i = 0; i < count; ++i)
        favourites += "f&amp;\n;";
    SV_ConfigData cfg = Read(Doc("<favorite>" + favourites + "</favorite>"));
    ASSERT_EQ(cfg.wolFavorites.size(), count);
    EXPECT_EQ(cfg.wolFavorites[0], "f&\n");

    // Many elements, and a separator-only list.
    std::string many;
    for (size_t i = 0; i < 200000; ++i)
        many += "<buddylist>abc</buddylist>";
    // 3000000 separators then "x" give 3000001 entries: each separator ends an empty entry and "x"
    // is the last.
    cfg = Read(Doc(many, "<favorite>" + std::string(3000000, ';') + "x</favorite>"));
    // 200000 separate buddylist elements add up rather than replace each other.
    EXPECT_EQ(cfg.wolBuddyList.size(), 200000u);
    EXPECT_EQ(cfg.gsaFavorites.size(), 3000001u);

    // A huge number.
    cfg = Read(Doc("<sort>" + std::string(2000000, '9') + "</sort>"));
    // Two million nines saturate to INT_MAX.
    EXPECT_EQ(cfg.wolSortColumn, INT_MAX);
}

// ---------------------------------------------------------------------------

class ReplaceFile : public ::testing::Test
{
protected:
    // CreateTempFileName makes a uniquely named file; it is removed and a folder made under the
    // same name, giving each test its own folder.
    void SetUp() override
    {
        dir = wxFileName::CreateTempFileName("sv_replace");
        wxRemoveFile(dir);
        ASSERT_TRUE(wxMkdir(dir));
        target = dir + "/Sorvane.xml";
    }
    void TearDown() override
    {
        // Write permission is restored first because one test makes the folder read-only, and the
        // recursive removal could not delete the file inside it otherwise.
        chmod(dir.fn_str(), 0700);
        wxFileName::Rmdir(dir, wxPATH_RMDIR_RECURSIVE);
    }

    // A file that cannot be opened reads as an empty string, so tests that expect empty contents
    // also list the entries to show the file exists.
    static std::string Contents(const wxString& path)
    {
        wxFFile f(path, "rb");
        std::string data;
        if (f.IsOpened())
        {
            char buffer[4096];
            size_t got;
            while ((got = f.Read(buffer, sizeof buffer)) > 0)
                data.append(buffer, got);
        }
        return data;
    }

    static void Put(const wxString& path, const std::string& data)
    {
        wxFFile f(path, "wb");
        ASSERT_TRUE(f.IsOpened());
        f.Write(data.data(), data.size());
    }

    // Lists files, folders and hidden entries, sorted, so a leftover temporary file of any kind
    // shows up.
    wxArrayString Entries() const
    {
        wxArrayString names;
        wxDir d(dir);
        wxString name;
        for (bool more = d.GetFirst(&name, "", wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN); more; more = d.GetNext(&name))
            names.Add(name);
        names.Sort();
        return names;
    }

    wxString dir;
    wxString target;
};

// Three replacements, the last with empty data; afterwards only the target may remain.
TEST_F(ReplaceFile, CreatesAndReplacesWithoutLeftovers)
{
    ASSERT_TRUE(ReplaceFileContents(target, "first"));
    EXPECT_EQ(Contents(target), "first");
    ASSERT_TRUE(ReplaceFileContents(target, kDefaultFile));
    EXPECT_EQ(Contents(target), kDefaultFile);
    ASSERT_TRUE(ReplaceFileContents(target, ""));
    EXPECT_EQ(Contents(target), "");
    EXPECT_EQ(Entries(), List({"Sorvane.xml"}));
}

// The replaced file must keep mode 0640 rather than take the mode a new file would get.
TEST_F(ReplaceFile, KeepsThePermissionsOfTheReplacedFile)
{
    Put(target, "old");
    ASSERT_EQ(chmod(target.fn_str(), 0640), 0);
    ASSERT_TRUE(ReplaceFileContents(target, "new"));
    struct stat st;
    ASSERT_EQ(stat(target.fn_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A folder at the target name must make the call fail and stay a folder, with no temporary file
// left beside it.
TEST_F(ReplaceFile, TargetThatIsAFolderFails)
{
    ASSERT_TRUE(wxMkdir(target));
    EXPECT_FALSE(ReplaceFileContents(target, "data"));
    EXPECT_TRUE(wxDirExists(target));
    EXPECT_EQ(Entries(), List({"Sorvane.xml"}));
}

// A missing parent folder fails and creates nothing in the test folder.
TEST_F(ReplaceFile, MissingFolderFails)
{
    EXPECT_FALSE(ReplaceFileContents(dir + "/missing/Sorvane.xml", "data"));
    EXPECT_EQ(Entries().size(), 0u);
}

// Relies on the temporary name being target.tmp-<process id>-<n> with n below 100: with all of
// those taken by folders the write cannot start, the old contents stay and the entry count, target
// plus 100 folders, shows nothing was added.
TEST_F(ReplaceFile, FailedWriteLeavesTheOldFileIntact)
{
    Put(target, "old contents");
    // Every name the temporary file could take is already taken by a folder.
    for (unsigned i = 0; i < 100; ++i)
        ASSERT_TRUE(wxMkdir(wxString::Format("%s.tmp-%lu-%u", target, wxGetProcessId(), i)));
    EXPECT_FALSE(ReplaceFileContents(target, "new contents"));
    EXPECT_EQ(Contents(target), "old contents");
    EXPECT_EQ(Entries().size(), 101u);
}

TEST_F(ReplaceFile, ReadOnlyFolderLeavesTheOldFileIntact)
{
    // Root can create files in a folder without write permission, so the expectation would not
    // hold.
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write into read-only folders";
    Put(target, "old contents");
    // 0500 allows reading and searching but not creating, so no temporary file can be made next to
    // the target.
    ASSERT_EQ(chmod(dir.fn_str(), 0500), 0);
    EXPECT_FALSE(ReplaceFileContents(target, "new contents"));
    EXPECT_EQ(Contents(target), "old contents");
    EXPECT_EQ(Entries(), List({"Sorvane.xml"}));
}

} // namespace
