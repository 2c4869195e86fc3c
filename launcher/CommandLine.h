#pragma once

#include <wx/string.h>

// The directory part of a game path by the path-only rule: the text before the
// last backslash or slash (that separator alone when it is the first
// character); with no separator, "X:." for a text that begins with a drive
// letter and a colon, otherwise the empty text.
wxString PathOnlyPart(const wxString& path);

// True when the Resurrection client is installed for the game at gamePath:
// its registry "path" equals the game's directory exactly.
bool IsResurrectionInstalledFor(const wxString& gamePath);

// The same test against a given install path of the client (already in this
// platform's form).
bool ResurrectionPathMatches(const wxString& clientPath, const wxString& gamePath);

// The GameSpy form of the game's command line. The executable is quoted so a
// path with blanks starts the right program. An empty password adds nothing.
wxString ComposeGsaCommandLine(const wxString& gamePath, const wxString& address, unsigned gamePort,
                               const wxString& nick, const wxString& password = wxString());

// The WOL form of the game's command line; host is the address as a number,
// most significant byte first.
wxString ComposeWolCommandLine(const wxString& gamePath, wxUint32 host, wxUint16 port,
                               const wxString& nick, const wxString& password = wxString());

// " +multi" and " +rr"/" -rr" added as configured.
wxString AddLaunchExtras(const wxString& commandLine, bool multiParameter, bool resurrectionInstalled,
                         bool resurrectionOn);

// How the command line is started on this platform: on Linux an executable
// whose name ends in ".exe" runs through "wine" from the PATH.
wxString PlatformCommandLine(const wxString& commandLine);
