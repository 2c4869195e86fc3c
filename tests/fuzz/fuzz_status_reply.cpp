// Status replies from any sender: the tokenizer and the record update must
// accept any bytes, stay within the record's bounds and keep its invariants.

#include "gamespy/GsaProtocol.h"
#include "gamespy/GsaServer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8191)
        size = 8191; // a datagram is cut to this size
    const std::string datagram(reinterpret_cast<const char*>(data), size);
    const std::string text = datagram.substr(0, datagram.find('\0'));

    const auto pairs = TokenizeStatusReply(text);
    for (const auto& pair : pairs)
        if (pair.first == "final\\")
            abort(); // final with its empty value is never a key of a pair

    SV_GsaServer server;
    ApplyStatusReply(text, server);
    // A second datagram of the same reply merges into the record.
    ApplyStatusReply(text, server);

    if (server.gamePort > 65535)
        abort();
    if (server.playerList.size() > GsaMaxPlayers || server.optionList.size() > GsaMaxOptions)
        abort();
    std::unordered_set<wxInt32> numbers;
    for (const SV_GsaPlayer& player : server.playerList)
        if (player.number == -1 || !numbers.insert(player.number).second)
            abort(); // -1 is dropped and every number appears once
    for (int column = 0; column <= 7; ++column)
    {
        const wxString cell = GsaCellText(server, column);
        if ((column == 4 && cell.length() > 9) || (column == 6 && cell.length() > 6))
            abort();
        CompareServers(server, server, column);
    }
    return 0;
}
