#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <climits>
#include <string>
#include <vector>

// Every setting of the program with its default. The file format is read and
// written by the functions below, which need no window.
struct SV_ConfigData
{
    bool wolEnable = false;
    wxString wolNick;
    wxString wolPassword;            // kept in the credential store, never in the file
    wxArrayString wolFavorites;
    wxInt32 wolSortColumn = 3;
    bool wolSortReverse = false;
    wxUint32 wolReconnectDelay = 15;
    std::vector<wxInt32> wolColumnOrder{0, 1, 2, 3, 4, 5, 6};
    std::vector<wxInt32> wolColumnShow{1, 1, 1, 1, 1, 1, 1};
    std::vector<wxInt32> wolColumnWidth{30, 50, 50, 85, 225, 125, 60};
    bool gsaEnable = true;
    wxString gsaNick;
    wxUint32 gsaTimeout = 5;
    wxArrayString gsaFavorites;
    wxInt32 gsaSortColumn = 1;
    bool gsaSortReverse = false;
    std::vector<wxInt32> gsaColumnOrder{0, 1, 2, 3, 4, 5, 6};
    std::vector<wxInt32> gsaColumnShow{1, 1, 1, 1, 1, 1, 1};
    std::vector<wxInt32> gsaColumnWidth{30, 140, 225, 125, 60, 30, 50};
    wxString renegadePath;
    bool autoCheckUpdate = false;
    wxInt32 windowX = INT_MIN;
    wxInt32 windowY = INT_MIN;
    bool multiParameter = false;
    wxArrayString wolBuddyList;
    bool renegadeResurrection = false;

    // Set by the reader when the file held an old-style WOL password element.
    bool passwordReadFromFile = false;
};

enum class SV_ConfigReadResult
{
    Ok,        // read (possibly with fallbacks)
    NotXml,    // not well-formed XML: nothing read
    WrongRoot, // the root element is not "Sorvane": nothing read
};

// Reads the file's bytes into cfg by the reader's rules, including the check of
// the column lists. cfg should start with the defaults.
SV_ConfigReadResult ReadConfigXml(const std::string& bytes, SV_ConfigData& cfg);

// The whole file as written by Save, byte for byte, with the given window position.
std::string WriteConfigXml(const SV_ConfigData& cfg, int windowX, int windowY);

// Writes bytes to a temporary file beside path and renames it over path, so a
// failed write never leaves a truncated file. Returns false on any failure
// (the old file then stays as it was).
bool ReplaceFileContents(const wxString& path, const std::string& bytes);

// Number rules of the file: strtol / strtoul in base 10, saturating.
wxInt32 ReadSigned(const wxString& text);
wxUint32 ReadUnsigned(const wxString& text);
// The split rule for ";"-lists.
wxArrayString SplitList(const wxString& text);

// The first-run lookup of the game in the registry: the First Decade key, then
// the Westwood key. Returns the executable's path on this system when a file
// exists there, else "".
wxString DetectRenegadeInstallation();
