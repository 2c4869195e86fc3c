/*
 * Tests the Wine-prefix registry reader against a throwaway prefix. Each test gets a fresh
 * temporary directory holding system.reg and user.reg in Wine's text registry format, with
 * WINEPREFIX pointed at it. The tests then check ReadRegistryText, RegistryKeyExists, WinePrefix,
 * RegistryPathToLocal and DetectRenegadeInstallation against what those files say. The fixture
 * saves the caller's WINEPREFIX and restores it afterwards, and it deletes the directory, so a
 * test may rewrite files or the environment freely. Cases cover case-insensitive lookup, the
 * Wow6432Node fallback, escape decoding, non-text value types, missing files, a large file and
 * drive-letter mapping.
 */
#include "app/ConfigData.h"
#include "platform/Registry.h"

#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace
{

// The C++ literal doubles every backslash, so the file itself holds Wine-style escaped paths such
// as Software\\Classes. It deliberately mixes in a hex value continued over two lines, a dword,
// str(2) and str(7) values, a CRLF line end and a bracketed key name. ReadsTextValues expects only
// plain strings and str(2) to read as text.
const char* const kSystemReg =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\Machine\n"
    "\n"
    "#arch=win64\n"
    "\n"
    "[Software\\\\Classes\\\\.txt] 1700000000\n"
    "#time=1da0c1e4a3b2c10\n"
    "@=\"txtfile\"\n"
    "\n"
    "[Software\\\\Electronic Arts\\\\EA Games\\\\Command and Conquer The First Decade] 1700000001\n"
    "#time=1da0c1e4a3b2c11\n"
    "\"rn_folder\"=\"C:\\\\Games\\\\TFD\\\\Renegade\"\n"
    "\"rn_executable\"=\"game.exe\"\n"
    "\n"
    "[Software\\\\Wow6432Node\\\\Westwood\\\\Renegade] 1700000002\n"
    "\"Bin\"=hex:01,02,03,\\\n"
    "  04,05\n"
    "\"Count\"=dword:00000001\n"
    "\"InstallPath\"=\"C:\\\\Westwood\\\\Renegade\\\\game.exe\"\n"
    "\"Expand\"=str(2):\"%ProgramFiles%\\\\x\"\n"
    "\"Multi\"=str(7):\"a\\0b\\0\"\n"
    "@=\"default value\"\r\n"
    "\"Escapes\"=\"q\\\"b\\\\s\\tt\\nn\\x00e9\\x4e2d\\101\\0after\"\n"
    "\"Utf8\"=\"caf\xc3\xa9 \\xd834\\xdd1e\"\n"
    "\"Quoted \\\"name\\\"\"=\"yes\"\n"
    "\n"
    "[Software\\\\Both] 1\n"
    "\"v\"=\"native\"\n"
    "[Software\\\\Wow6432Node\\\\Both] 1\n"
    "\"v\"=\"wow\"\n"
    "\"only32\"=\"wow only\"\n"
    "\n"
    "[Software\\\\Brackets\\\\a\\[b\\]] 1\n"
    "\"v\"=\"bracket\"\n";

// The CurrentUser hive holds just one key, so looking up a machine key under CurrentUser must
// fail: there is no fallback between hives.
const char* const kUserReg =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
    "\n"
    "[Software\\\\RenegadeResurrection.com\\\\Resurrection\\\\client] 1700000000\n"
    "\"path\"=\"C:\\\\Westwood\\\\Renegade\"\n";

// Binary mode keeps the CRLF and raw UTF-8 bytes of the literals unchanged on disk. A failing
// ASSERT here returns only from Put, not from the calling test.
void Put(const wxString& path, const std::string& data)
{
    wxFFile f(path, "wb");
    ASSERT_TRUE(f.IsOpened()) << path;
    f.Write(data.data(), data.size());
}

class WinePrefixTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // CreateTempFileName makes a uniquely named file; removing it and making a directory under
        // the same name gives each test its own fresh prefix.
        prefix = wxFileName::CreateTempFileName("sv_wine");
        wxRemoveFile(prefix);
        ASSERT_TRUE(wxMkdir(prefix));
        ASSERT_TRUE(wxMkdir(prefix + "/drive_c"));
        Put(prefix + "/system.reg", kSystemReg);
        Put(prefix + "/user.reg", kUserReg);
        hadPrefix = wxGetEnv("WINEPREFIX", &oldPrefix);
        // The trailing slash is intentional: PrefixFromTheEnvironment expects WinePrefix() to
        // return the prefix without it.
        wxSetEnv("WINEPREFIX", prefix + "/");
    }
    void TearDown() override
    {
        // The environment is restored before the directory goes, whether or not a test changed
        // WINEPREFIX.
        if (hadPrefix)
            wxSetEnv("WINEPREFIX", oldPrefix);
        else
            wxUnsetEnv("WINEPREFIX");
        wxFileName::Rmdir(prefix, wxPATH_RMDIR_RECURSIVE);
    }

    wxString Read(SV_RegistryHive hive, const wxString& key, const wxString& value)
    {
        // The sentinel shows up in a failure message if ReadRegistryText reports success without
        // writing anything; a false result maps to "(none)", matching the table's expected texts.
        wxString out = "(untouched)";
        if (!ReadRegistryText(hive, key, value, out))
            return "(none)";
        return out;
    }

    void MakeFile(const wxString& path)
    {
        // Creates all missing parent directories first, so a single call can build a deep path
        // under drive_c.
        wxFileName::Mkdir(wxPathOnly(path), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        Put(path, "MZ");
    }

    wxString prefix;
    wxString oldPrefix;
    bool hadPrefix = false;
};

TEST_F(WinePrefixTest, PrefixFromTheEnvironment)
{
    EXPECT_EQ(WinePrefix(), prefix);
    wxUnsetEnv("WINEPREFIX");
    // An unset variable and an empty one both fall back to the .wine directory in the home folder.
    EXPECT_EQ(WinePrefix(), wxGetHomeDir() + "/.wine");
    wxSetEnv("WINEPREFIX", "");
    EXPECT_EQ(WinePrefix(), wxGetHomeDir() + "/.wine");
}

TEST_F(WinePrefixTest, ReadsTextValues)
{
    const auto LM = SV_RegistryHive::LocalMachine;
    const struct
    {
        const char* key;
        const char* value;
        const char* expected; // UTF-8; "(none)" when not found
    } cases[] = {
        {"Software\\Electronic Arts\\EA Games\\Command and Conquer The First Decade", "rn_folder", "C:\\Games\\TFD\\Renegade"},
        {"Software\\Electronic Arts\\EA Games\\Command and Conquer The First Decade", "rn_executable", "game.exe"},
        // Found under Wow6432Node; key and value names ignore case.
        {"Software\\Westwood\\Renegade", "InstallPath", "C:\\Westwood\\Renegade\\game.exe"},
        {"SOFTWARE\\westwood\\RENEGADE", "installpath", "C:\\Westwood\\Renegade\\game.exe"},
        {"Software\\Wow6432Node\\Westwood\\Renegade", "InstallPath", "C:\\Westwood\\Renegade\\game.exe"},
        // Only text values.
        {"Software\\Westwood\\Renegade", "Expand", "%ProgramFiles%\\x"},
        {"Software\\Westwood\\Renegade", "Count", "(none)"},
        {"Software\\Westwood\\Renegade", "Bin", "(none)"},
        {"Software\\Westwood\\Renegade", "Multi", "(none)"},
        {"Software\\Westwood\\Renegade", "", "default value"},
        {"Software\\Classes\\.txt", "", "txtfile"},
        // Escapes; a NUL ends the text.
        {"Software\\Westwood\\Renegade", "Escapes", "q\"b\\s\tt\nn\xc3\xa9\xe4\xb8\xad" "A"},
        {"Software\\Westwood\\Renegade", "Utf8", "caf\xc3\xa9 \xf0\x9d\x84\x9e"},
        {"Software\\Westwood\\Renegade", "Quoted \"name\"", "yes"},
        {"Software\\Brackets\\a[b]", "v", "bracket"},
        // The native key comes first; a value it lacks is looked up in the 32-bit key.
        {"Software\\Both", "v", "native"},
        {"Software\\Both", "only32", "wow only"},
        // Missing.
        {"Software\\Westwood\\Renegade", "NoSuchValue", "(none)"},
        {"Software\\Westwood", "InstallPath", "(none)"},
        {"Software\\Westwood\\Renegade\\Sub", "InstallPath", "(none)"},
        {"Westwood\\Renegade", "InstallPath", "(none)"},
    };
    // Key and value are streamed into the failure message, so a failing row of the table can be
    // identified.
    for (const auto& c : cases)
        EXPECT_EQ(Read(LM, c.key, c.value), wxString::FromUTF8(c.expected)) << c.key << " / " << c.value;

    // user.reg is read for CurrentUser; the machine key in the next check exists only in
    // system.reg, so it is not found there.
    EXPECT_EQ(Read(SV_RegistryHive::CurrentUser, "Software\\RenegadeResurrection.com\\Resurrection\\client", "path"),
              "C:\\Westwood\\Renegade");
    EXPECT_EQ(Read(SV_RegistryHive::CurrentUser, "Software\\Westwood\\Renegade", "InstallPath"), "(none)");
}

TEST_F(WinePrefixTest, KeyExistence)
{
    const auto LM = SV_RegistryHive::LocalMachine;
    EXPECT_TRUE(RegistryKeyExists(LM, "Software\\Westwood\\Renegade"));
    // No section is named exactly Software\\Westwood; the key counts as existing because deeper
    // sections start with it, compared without regard to case.
    EXPECT_TRUE(RegistryKeyExists(LM, "software\\westwood"));       // has a subkey only
    EXPECT_TRUE(RegistryKeyExists(LM, "Software"));
    // Matching is per path component, so "West" does not match the longer "Westwood" component.
    EXPECT_FALSE(RegistryKeyExists(LM, "Software\\West"));
    EXPECT_FALSE(RegistryKeyExists(LM, "Software\\Westwood\\Renegade\\Sub"));
    EXPECT_TRUE(RegistryKeyExists(SV_RegistryHive::CurrentUser, "Software\\RenegadeResurrection.com\\Resurrection\\client"));
    EXPECT_FALSE(RegistryKeyExists(SV_RegistryHive::CurrentUser, "Software\\Westwood\\Renegade"));
}

TEST_F(WinePrefixTest, MissingFilesAreNotFound)
{
    wxRemoveFile(prefix + "/system.reg");
    wxString out = "kept";
    // On failure the output argument keeps its previous contents.
    EXPECT_FALSE(ReadRegistryText(SV_RegistryHive::LocalMachine, "Software\\Westwood\\Renegade", "InstallPath", out));
    EXPECT_EQ(out, "kept");
    EXPECT_FALSE(RegistryKeyExists(SV_RegistryHive::LocalMachine, "Software"));
    // A prefix directory that does not exist gives the same not-found result as a missing file.
    wxSetEnv("WINEPREFIX", prefix + "/nowhere");
    EXPECT_FALSE(RegistryKeyExists(SV_RegistryHive::CurrentUser, "Software"));
}

TEST_F(WinePrefixTest, FindsAKeyAtTheEndOfALargeFile)
{
    std::string big = "WINE REGISTRY Version 2\n\n";
    // Each of the 100000 sections takes roughly 180 bytes, about 18 MB in all, and ends with a hex
    // continuation line; the wanted key is the very last section.
    for (int i = 0; i < 100000; ++i)
        big += "[Software\\\\Vendor" + std::to_string(i) + "\\\\Product] 1700000000\n#time=1\n\"A\"=\"" +
               std::string(100, 'x') + "\"\n\"B\"=hex:00,01,02,\\\n  03\n\n";
    big += "[Software\\\\Westwood\\\\Renegade] 1\n\"InstallPath\"=\"C:\\\\R\\\\game.exe\"\n";
    Put(prefix + "/system.reg", big);
    EXPECT_EQ(Read(SV_RegistryHive::LocalMachine, "Software\\Westwood\\Renegade", "InstallPath"), "C:\\R\\game.exe");
}

TEST_F(WinePrefixTest, PathsIntoThePrefix)
{
    // Without dosdevices, drive C is drive_c.
    EXPECT_EQ(RegistryPathToLocal("C:\\Westwood\\Renegade\\game.exe"), prefix + "/drive_c/Westwood/Renegade/game.exe");
    // Drive letters match in either case and both separators become '/'; an empty component from
    // the doubled slash is kept as it is.
    EXPECT_EQ(RegistryPathToLocal("c:/Westwood//game.exe"), prefix + "/drive_c/Westwood//game.exe");
    EXPECT_EQ(RegistryPathToLocal("C:"), prefix + "/drive_c");
    // With no dosdevices directory only C is mapped, so a D: path comes back unchanged.
    EXPECT_EQ(RegistryPathToLocal("D:\\Games\\game.exe"), "D:\\Games\\game.exe");

    // With dosdevices, every drive letter there.
    ASSERT_TRUE(wxMkdir(prefix + "/dosdevices"));
    // The relative target resolves against the dosdevices directory, so c: points at the prefix's
    // drive_c.
    ASSERT_EQ(symlink("../drive_c", (prefix + "/dosdevices/c:").fn_str()), 0);
    ASSERT_EQ(symlink("/", (prefix + "/dosdevices/z:").fn_str()), 0);
    // Once dosdevices exists, paths go through the lower-case drive entry there and the link
    // itself is not resolved in the returned text.
    EXPECT_EQ(RegistryPathToLocal("C:\\Westwood\\Renegade\\game.exe"), prefix + "/dosdevices/c:/Westwood/Renegade/game.exe");
    EXPECT_EQ(RegistryPathToLocal("Z:\\usr\\bin\\env"), prefix + "/dosdevices/z:/usr/bin/env");
    // Opens the mapped path through the z: link to the host root, so this check needs /usr/bin/env
    // on the test machine.
    EXPECT_TRUE(wxFileExists(RegistryPathToLocal("Z:\\usr\\bin\\env")));

    // Texts that are no drive paths come back unchanged.
    for (const char* text : {"", "game.exe", "Westwood\\game.exe", "/usr/games/renegade", "\\\\server\\share\\game.exe",
                             "1:\\x", "CD:\\x", "C:game.exe"})
        EXPECT_EQ(RegistryPathToLocal(text), text);
}

TEST_F(WinePrefixTest, DetectsTheGame)
{
    // Nothing exists on disk yet.
    EXPECT_EQ(DetectRenegadeInstallation(), "");

    // The Westwood key's file exists: second lookup.
    MakeFile(prefix + "/drive_c/Westwood/Renegade/game.exe");
    // rn_folder plus rn_executable gives C:\Games\TFD\Renegade\game.exe, whose file does not exist
    // yet, so the InstallPath value is the one returned.
    EXPECT_EQ(DetectRenegadeInstallation(), prefix + "/drive_c/Westwood/Renegade/game.exe");

    // The First Decade key's file exists too: first lookup wins.
    MakeFile(prefix + "/drive_c/Games/TFD/Renegade/game.exe");
    // Now both files exist and the folder-plus-executable pair is returned, so it is tried before
    // InstallPath.
    EXPECT_EQ(DetectRenegadeInstallation(), prefix + "/drive_c/Games/TFD/Renegade/game.exe");

    // No registry at all.
    wxSetEnv("WINEPREFIX", prefix + "/nowhere");
    // Without registry files nothing can be looked up, so detection returns an empty string even
    // though the files are still on disk.
    EXPECT_EQ(DetectRenegadeInstallation(), "");
}

} // namespace
