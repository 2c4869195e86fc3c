/*
 * Builds the game's command lines and checks for the Resurrection client. PathOnlyPart reduces a
 * game path to its directory, and the install check compares that exactly with the client path
 * from the registry. The compose functions build the connect line, AddLaunchExtras appends the
 * flags, and PlatformCommandLine decides last whether wine runs it.
 */
#include "launcher/CommandLine.h"

#include "BuildSettings.h"
#include "platform/Registry.h"

#include <wx/wxcrt.h>

wxString PathOnlyPart(const wxString& path)
{
    // Examples: C:\Games\game.exe gives C:\Games, /game gives /, C:game.exe gives C:. and game.exe
    // gives the empty text.
    const size_t separator = path.find_last_of("/\\");
    if (separator != wxString::npos)
        return separator == 0 ? path.Left(1) : path.Left(separator);
    if (path.length() >= 2 && wxIsalpha(path[0]) && path[1] == ':')
        return path.Left(2) + ".";
    return wxString();
}

bool ResurrectionPathMatches(const wxString& clientPath, const wxString& gamePath)
{
    // Exact comparison: same length, same characters, case-sensitive.
    return PathOnlyPart(gamePath) == clientPath;
}

bool IsResurrectionInstalledFor(const wxString& gamePath)
{
    const wxString key = wxString("Software\\") + SV_BUILD_RR_VENDOR_DOMAIN + "\\Resurrection\\client";
    wxString clientPath;
    if (!ReadRegistryText(SV_RegistryHive::CurrentUser, key, "path", clientPath))
        return false;
    // The stored path goes through RegistryPathToLocal before the comparison. A missing key or
    // value means not installed.
    return ResurrectionPathMatches(RegistryPathToLocal(clientPath), gamePath);
}

static wxString PasswordPart(const wxString& password)
{
    return password.empty() ? wxString() : " +password \"" + password + "\"";
}

wxString ComposeGsaCommandLine(const wxString& gamePath, const wxString& address, unsigned gamePort,
                               const wxString& nick, const wxString& password)
{
    return wxString::Format("\"%s\" +connect %s:%u +netplayername \"%s\"", gamePath, address, gamePort, nick) +
           PasswordPart(password);
}

wxString ComposeWolCommandLine(const wxString& gamePath, wxUint32 host, wxUint16 port, const wxString& nick,
                               const wxString& password)
{
    return wxString::Format("\"%s\" +connect %u.%u.%u.%u:%u +netplayername \"%s\"", gamePath,
                            (host >> 24) & 0xFF, (host >> 16) & 0xFF, (host >> 8) & 0xFF, host & 0xFF,
                            static_cast<unsigned>(port), nick) +
           PasswordPart(password);
}

wxString AddLaunchExtras(const wxString& commandLine, bool multiParameter, bool resurrectionInstalled,
                         bool resurrectionOn)
{
    wxString result = commandLine;
    if (multiParameter)
        result += " +multi";
    if (resurrectionInstalled)
        result += resurrectionOn ? " +rr" : " -rr";
    return result;
}

wxString PlatformCommandLine(const wxString& commandLine)
{
#ifdef __WINDOWS__
    return commandLine;
#else
    // The executable is the first word, or the first quoted text.
    wxString executable;
    // Example: for a line starting with "/games/Game.EXE" the executable is /games/Game.EXE.
    // Lowered, it ends in .exe, so the whole line is prefixed with wine.
    if (commandLine.StartsWith("\""))
        executable = commandLine.Mid(1).BeforeFirst('"');
    else
        executable = commandLine.BeforeFirst(' ');
    if (executable.Lower().EndsWith(".exe"))
        return "wine " + commandLine;
    return commandLine;
#endif
}
