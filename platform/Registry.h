#pragma once

#include <wx/string.h>

// Read-only access to the Windows registry. On Windows this is the system
// registry; elsewhere it is the registry of the Wine prefix ($WINEPREFIX, else
// ~/.wine): system.reg for HKEY_LOCAL_MACHINE, user.reg for HKEY_CURRENT_USER.
enum class SV_RegistryHive
{
    LocalMachine,
    CurrentUser,
};

// Reads the text value `value` of `key` (for example "Software\\Westwood\\Renegade").
// A key under "Software\\" is also looked up under "Software\\Wow6432Node\\",
// where a 64-bit system keeps a 32-bit installer's keys. Key and value names
// compare without regard to case, as on Windows.
bool ReadRegistryText(SV_RegistryHive hive, const wxString& key, const wxString& value, wxString& out);

// True when the key exists (under Software\\ or Software\\Wow6432Node\\).
bool RegistryKeyExists(SV_RegistryHive hive, const wxString& key);

// A Windows path found in the registry as a path of this system: unchanged on
// Windows; on Linux "C:\\Games\\game.exe" becomes the file inside the Wine
// prefix (dosdevices/c: or drive_c). Other texts come back unchanged.
wxString RegistryPathToLocal(const wxString& windowsPath);

// The Wine prefix in use (Linux): $WINEPREFIX, else ~/.wine.
wxString WinePrefix();
