// The master list arrives in reads of any size: however the bytes are split,
// the decoder must give the same entries and the same end as one read.

#include "gamespy/GsaProtocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> Decode(const uint8_t* data, size_t size, const std::vector<size_t>& cuts,
                                bool& complete)
{
    SV_GsaMasterListDecoder decoder;
    std::vector<std::string> texts;
    size_t start = 0;
    for (size_t i = 0; i <= cuts.size(); ++i)
    {
        const size_t end = i < cuts.size() ? cuts[i] : size;
        for (const SV_GsaMasterEntry& entry :
             decoder.Feed(reinterpret_cast<const char*>(data) + start, end - start))
            texts.push_back(entry.AddressPort().ToStdString());
        start = end;
    }
    complete = decoder.Complete();
    return texts;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first bytes choose the read sizes; the rest is the list data.
    const size_t header = size < 4 ? size : 4;
    const uint8_t* list = data + header;
    const size_t listSize = size - header;

    std::vector<size_t> cuts;
    size_t at = 0;
    for (size_t i = 0; i < header; ++i)
    {
        at += data[i] % 16;
        if (at > listSize)
            break;
        cuts.push_back(at);
    }
    // Then steps of the first step's size, so long lists get many reads.
    const size_t step = header > 0 ? 1 + data[0] % 13 : 7;
    for (at += step; at < listSize; at += step)
        cuts.push_back(at);

    bool wholeComplete = false, splitComplete = false;
    const std::vector<std::string> whole = Decode(list, listSize, {}, wholeComplete);
    const std::vector<std::string> split = Decode(list, listSize, cuts, splitComplete);
    if (whole != split || wholeComplete != splitComplete)
        abort();

    // Every entry is six bytes of the data before the terminator.
    if (whole.size() * 6 + (wholeComplete ? 7 : 0) > listSize)
        abort();
    return 0;
}
