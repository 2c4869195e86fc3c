/*
 * Builds the program's icon bundle: on Windows from the MAINICO resource, elsewhere by decoding
 * each embedded PNG into an icon.
 */
#include "app/Icons.h"

#include <wx/image.h>
#include <wx/mstream.h>

#include <cstddef>

#ifndef __WINDOWS__
struct SV_EmbeddedFile
{
    const char* name;
    const unsigned char* data;
    std::size_t size;
};
// Generated from resources/icon-*.png at build time.
extern const SV_EmbeddedFile SV_ProgramIconFiles[];
#endif

wxIconBundle LoadProgramIcons()
{
#ifdef __WINDOWS__
    return wxIconBundle(wxICON(MAINICO));
#else
    // The PNG handler is registered only when none is present yet, so repeated calls add no
    // duplicates.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxIconBundle icons;
    // The table ends at an entry with a null name; files that fail to decode are skipped.
    for (const SV_EmbeddedFile* file = SV_ProgramIconFiles; file->name; ++file)
    {
        wxMemoryInputStream stream(file->data, file->size);
        wxImage image;
        if (image.LoadFile(stream, wxBITMAP_TYPE_PNG))
        {
            wxIcon icon;
            icon.CopyFromBitmap(wxBitmap(image));
            icons.AddIcon(icon);
        }
    }
    return icons;
#endif
}
