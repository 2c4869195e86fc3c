#pragma once

#include <wx/iconbndl.h>

// The program's icon at every size compiled into the program.
wxIconBundle LoadProgramIcons();
