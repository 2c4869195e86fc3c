#pragma once

// The WOL line-framing rule written as plainly as possible, to check the
// real framer against: the pending text and the chunk joined, every line feed
// ending a line without its last character, no limit on length. Shared by the
// unit tests and the fuzzer.

#include <string>
#include <vector>

struct ReferenceFramer
{
    std::string pending;
    void Feed(std::string chunk, std::vector<std::string>& lines)
    {
        const size_t zero = chunk.find('\0');
        if (zero != std::string::npos)
            chunk.resize(zero);
        const std::string text = pending + chunk;
        size_t s = 0;
        for (size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] != '\n')
                continue;
            if (i != s)
                lines.push_back(text.substr(s, i - 1 - s));
            s = i + 1;
        }
        pending = text.substr(s);
    }
};
