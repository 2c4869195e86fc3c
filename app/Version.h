#pragma once

#include <wx/string.h>

// The program's version: used by the title, the About box, the first-run
// question and the update request.
struct SV_VersionTriple
{
    int major;
    int minor;
    int patch;
};

inline constexpr SV_VersionTriple ProgramVersion{1, 0, 3};

inline wxString ProgramVersionText()
{
    return wxString::Format("%d.%d.%d", ProgramVersion.major, ProgramVersion.minor, ProgramVersion.patch);
}
