// Any bytes as what the WOL chat server sends, read in chunks of any size: the
// framer must give the same lines however the bytes are cut, and every line
// must go through the handlers of received lines (and the login encoding)
// without reading outside it, crashing or hanging.
#include "wol/WolProtocol.h"

#include "../unit/ReferenceFramer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void HandleLine(const std::string& line, SV_WolGame& previous)
{
    const int32_t code = WolLineCode(line);
    (void)code;

    SV_WolGame game;
    if (DecodeGameLine(line, game))
    {
        Check(game.map.find('.') == std::string::npos);
        Check(line.find(game.channel) != std::string::npos);
        Check(line.find(game.gameName) != std::string::npos);
        Check(line.find(game.map) != std::string::npos);
        for (int column = -1; column <= 7; ++column)
        {
            const int d = CompareGames(game, previous, column);
            const int back = CompareGames(previous, game, column);
            Check((d > 0) == (back < 0) && (d == 0) == (back == 0));
            WolCellText(game, column);
        }
        WolDetailTexts(game);
        previous = game;
    }

    const SV_WolGameOpt opt = ParseGameOpt(line);
    if (opt.kind == SV_WolGameOpt::PlayerInfo)
    {
        const std::array<wxString, 5> texts = WolPlayerRowTexts(opt.player);
        for (int column = 0; column < 5; ++column)
            Check(ComparePlayerToRow(opt.player, column, texts[column]) == 0);
    }
    if (opt.kind == SV_WolGameOpt::GameInfo)
        WolTimeLeftText(opt.timeLeft);

    std::string sender, text;
    ParsePage(line, sender, text);
    Check(text.size() <= line.size() && line.compare(line.size() - text.size(), text.size(), text) == 0);

    Check(EncodeApgar(line).size() == 8);
    WolReadAddress(line);
    WolReadHex(line);
    WolReadDouble(line);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose how the rest is cut into reads.
    uint32_t seed = data[0] | (uint32_t(data[1]) << 8);
    const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

    std::vector<std::string> chunks;
    for (size_t at = 0; at < bytes.size();)
    {
        seed = seed * 1103515245u + 12345u;
        const size_t n = std::min<size_t>(bytes.size() - at, 1 + (seed >> 16) % 64);
        chunks.push_back(bytes.substr(at, n));
        at += n;
    }

    SV_WolLineFramer framer;
    std::vector<std::string> lines;
    for (const std::string& chunk : chunks)
        framer.Feed(chunk.data(), chunk.size(), lines);

    SV_WolLineFramer whole;
    std::vector<std::string> once;
    whole.Feed(bytes.data(), bytes.size(), once);
    if (bytes.find('\0') == std::string::npos)
    {
        Check(lines == once);
        Check(framer.Pending() == whole.Pending());
    }
    if (bytes.size() <= SV_WolLineFramer::MaxLineLength)
    {
        ReferenceFramer reference;
        std::vector<std::string> plain;
        for (const std::string& chunk : chunks)
            reference.Feed(chunk, plain);
        Check(lines == plain);
        Check(framer.Pending() == reference.pending);
    }

    SV_WolGame previous;
    for (const std::string& line : lines)
        HandleLine(line, previous);
    // The handlers take any bytes, not only framed lines.
    HandleLine(bytes, previous);
    return 0;
}
