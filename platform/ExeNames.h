#pragma once

#include <wx/string.h>

// File names of the program's own executables as they are on this platform.
#ifdef __WINDOWS__
#define SV_EXE_SUFFIX ".exe"
#else
#define SV_EXE_SUFFIX ""
#endif

inline wxString UpdaterExeName() { return "Updater" SV_EXE_SUFFIX; }
inline wxString UpdaterOldExeName() { return "Updater.old" SV_EXE_SUFFIX; }
inline wxString SorvaneExeName() { return "Sorvane" SV_EXE_SUFFIX; }
