#pragma once

// Reader of the log that sv-fake-game writes (see FakeGame.cpp for the
// format). Header only, standard library only.

#include <fstream>
#include <string>
#include <vector>

struct FakeGameRun
{
    long pid = 0;
    std::string cwd;
    std::vector<std::string> args;   // argv[1..], exactly as received
};

inline std::string FakeGameUnescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] != '\\' || i + 1 == s.size())
        {
            out += s[i];
            continue;
        }
        char c = s[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

// Every complete run recorded in the log, oldest first. A missing file gives
// no runs.
inline std::vector<FakeGameRun> ReadFakeGameLog(const std::string& path)
{
    std::vector<FakeGameRun> runs;
    std::ifstream in(path);
    std::string line;
    FakeGameRun run;
    bool open = false;
    while (std::getline(in, line))
    {
        if (line == "BEGIN")
        {
            run = FakeGameRun();
            open = true;
        }
        else if (!open)
            continue;
        else if (line.compare(0, 4, "PID ") == 0)
            run.pid = std::stol(line.substr(4));
        else if (line.compare(0, 4, "CWD ") == 0)
            run.cwd = FakeGameUnescape(line.substr(4));
        else if (line.compare(0, 4, "ARG ") == 0)
            run.args.push_back(FakeGameUnescape(line.substr(4)));
        else if (line == "END")
        {
            runs.push_back(run);
            open = false;
        }
    }
    return runs;
}
