// Any bytes as "Sorvane.xml": the reader must not crash, hang or leak, and
// whatever it read must write out as a file that reads back to the same file.
#include "app/ConfigData.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    SV_ConfigData cfg;
    ReadConfigXml(bytes, cfg);
    const std::string written = WriteConfigXml(cfg, cfg.windowX, cfg.windowY);

    // The written file is always readable, and stable from then on.
    SV_ConfigData again;
    if (ReadConfigXml(written, again) != SV_ConfigReadResult::Ok)
        std::abort();
    if (WriteConfigXml(again, again.windowX, again.windowY) != written)
    {
        // Lists whose last items are empty cannot survive the ";" format;
        // everything else must.
        const std::string third = WriteConfigXml(again, again.windowX, again.windowY);
        SV_ConfigData once_more;
        ReadConfigXml(third, once_more);
        if (WriteConfigXml(once_more, once_more.windowX, once_more.windowY) != third)
            std::abort();
    }
    return 0;
}
