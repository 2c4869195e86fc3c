// wol-lab: runs the loopback WOL chat server as a program, for the demo and
// for trying the WOL page by hand. It prints "SORVANE_WOL_SERVER=127.0.0.1:<port>"
// on its first line of standard output, logs every line it receives to
// standard error and runs until SIGINT or SIGTERM.
//
//   wol-lab [--port P] [--games N] [--seed S] [--account NICK:PASSWORD]...
//           [--accounts-file F]
//           [--login OUTCOME] [--chunk K] [--trickle] [--pause MS]
//           [--ping MS] [--echo-pages] [--channels-file F] [--quiet]

#include "LabProgram.h"
#include "WolLab.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace
{

// Writes the option summary to the stream it is given; main hands it to
// LabCommandLine::HelpOrUnknown for any option it does not match.
void Usage(FILE* to)
{
    fputs("usage: wol-lab [options]\n"
          "  --port P                TCP port on 127.0.0.1 (default 0: a free port)\n"
          "  --games N               games in the list (default 150)\n"
          "  --seed S                seed of the generator of the games (default 1)\n"
          "  --account NICK:PASSWORD an account whose APGAR is checked (repeatable)\n"
          "  --accounts-file F       accounts from F, one NICK:PASSWORD a line (keeps them out of ps)\n"
          "  --login OUTCOME         answer to every login: check (default), welcome, wrong-password,\n"
          "                          too-fast, silence, no-welcome\n"
          "  --chunk K               cut every write into pieces of K bytes\n"
          "  --trickle               one byte per write (same as --chunk 1)\n"
          "  --pause MS              pause between the pieces of a cut write (default 2)\n"
          "  --ping MS               send \"PING :lab\" to every client this often\n"
          "  --echo-pages            a paged user pages back\n"
          "  --channels-file F       write the game channels (host nicknames), one a line, to F\n"
          "  --quiet                 print nothing but the SORVANE_WOL_SERVER line\n",
          to);
}

// Splits at the first colon, so the password may hold colons: "ab:c:d" gives nick "ab" and
// password "c:d". Returns false when there is no colon or the nick is empty; "ab:" is accepted
// with an empty password.
bool AddAccount(const std::string& entry, WolLabOptions& options)
{
    size_t colon = entry.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    // Assignment rather than insert, so a nick given twice keeps the password seen last, across
    // --account and --accounts-file in command-line order.
    options.accounts[entry.substr(0, colon)] = entry.substr(colon + 1);
    return true;
}

// Exact, case-sensitive match against the table; on no match it returns false and leaves out
// unchanged, so the default outcome stays.
bool ParseLogin(const std::string& s, WolLabLogin& out)
{
    // The spellings accepted by --login; the usage text lists the same six, so a new outcome needs
    // both.
    static const struct
    {
        const char* name;
        WolLabLogin value;
    } names[] = {
        {"check", WolLabLogin::Check},           {"welcome", WolLabLogin::Welcome},
        {"wrong-password", WolLabLogin::WrongPassword}, {"too-fast", WolLabLogin::TooFast},
        {"silence", WolLabLogin::Silence},       {"no-welcome", WolLabLogin::NoWelcome},
    };
    for (const auto& n : names)
        if (s == n.name)
        {
            out = n.value;
            return true;
        }
    return false;
}

} // namespace

// Options are read into locals and WolLabOptions, range-checked together, and only then is the
// server started. Exit code 2 means bad usage or range, 1 a failed start or channel file, 0 a
// normal stop.
int main(int argc, char** argv)
{
    // Numbers stay long until the range check after the loop, then are narrowed to the int fields
    // of WolLabOptions or to uint16_t for the port.
    long port = 0;
    long games = 150;
    unsigned seed = 1;
    long chunk = 0;
    long pause = 2;
    long ping = 0;
    bool quiet = false;
    std::string channelsFile;
    WolLabOptions options;

    LabCommandLine args("wol-lab", argc, argv);
    while (args.Next())
    {
        const std::string& a = args.Option();
        if (a == "--port")
            port = strtol(args.Value(), nullptr, 10);
        else if (a == "--games")
            games = strtol(args.Value(), nullptr, 10);
        else if (a == "--seed")
            seed = unsigned(strtoul(args.Value(), nullptr, 10));
        else if (a == "--account")
        {
            if (!AddAccount(args.Value(), options))
            {
                fprintf(stderr, "wol-lab: --account needs NICK:PASSWORD\n");
                return 2;
            }
        }
        else if (a == "--accounts-file")
        {
            std::string name = args.Value();
            std::ifstream f(name);
            if (!f)
            {
                fprintf(stderr, "wol-lab: cannot read %s\n", name.c_str());
                return 2;
            }
            std::string line;
            while (std::getline(f, line))
            {
                // Strips a carriage return so CR LF files read the same; blank lines are skipped,
                // and the first malformed line ends the program with 2.
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (!line.empty() && !AddAccount(line, options))
                {
                    fprintf(stderr, "wol-lab: %s: a line is not NICK:PASSWORD\n", name.c_str());
                    return 2;
                }
            }
        }
        else if (a == "--login")
        {
            if (!ParseLogin(args.Value(), options.defaultLogin))
            {
                fprintf(stderr, "wol-lab: unknown --login outcome\n");
                return 2;
            }
        }
        else if (a == "--chunk")
            chunk = strtol(args.Value(), nullptr, 10);
        else if (a == "--trickle")
            chunk = 1;
        else if (a == "--pause")
            pause = strtol(args.Value(), nullptr, 10);
        else if (a == "--ping")
            ping = strtol(args.Value(), nullptr, 10);
        else if (a == "--echo-pages")
            options.echoPages = true;
        else if (a == "--channels-file")
            channelsFile = args.Value();
        else if (a == "--quiet")
            quiet = true;
        else
            return args.HelpOrUnknown(Usage);
    }
    // Checked after the whole command line, so option order does not matter; the conversions of
    // port, games and pause below rely on these bounds.
    if (port < 0 || port > 65535 || games < 0 || games > 100000 || chunk < 0 || pause < 0 || pause > 10000 ||
        ping < 0)
    {
        fprintf(stderr, "wol-lab: value out of range\n");
        return 2;
    }
    options.chunkBytes = int(chunk);
    options.chunkPauseMs = int(pause);
    options.pingIntervalMs = int(ping);

    // Blocked before the server exists, so a SIGINT or SIGTERM sent during start-up stays pending
    // for LabWaitForStopSignal instead of ending the process before Stop runs.
    const sigset_t stopSignals = LabBlockStopSignals();

    WolLab lab(options);
    // Games are given before Start; Games() is read back below for the channel file and the
    // passworded count.
    lab.SetGames(WolLabGenerateGames(int(games), seed));
    if (!quiet)
        lab.SetLogger([](const std::string& text) { fprintf(stderr, "wol-lab: %s\n", text.c_str()); });
    try
    {
        // A failed start throws; it is reported and exits with 1, apart from the usage errors.
        lab.Start(uint16_t(port));
    }
    catch (const std::exception& e)
    {
        fprintf(stderr, "wol-lab: %s\n", e.what());
        return 1;
    }

    // Written after Start and before the endpoint line, so a reader that waits for that line finds
    // the file complete; if writing fails the endpoint is never printed.
    if (!channelsFile.empty())
    {
        std::vector<std::string> lines;
        for (const auto& g : lab.Games())
            lines.push_back(g.channel);
        if (!LabWriteLines("wol-lab", channelsFile, lines))
            return 1;
    }

    printf("SORVANE_WOL_SERVER=%s\n", lab.Endpoint().c_str());
    // stdout into a pipe is fully buffered, so without the flush a parent waiting for this line
    // would not see it until exit.
    fflush(stdout);
    if (!quiet)
    {
        int passworded = 0;
        for (const auto& g : lab.Games())
            passworded += g.passworded;
        fprintf(stderr, "wol-lab: chat server on %s; %ld games (%d passworded), %zu accounts\n",
                lab.Endpoint().c_str(), games, passworded, options.accounts.size());
    }

    LabWaitForStopSignal(stopSignals);
    int connections = lab.Connections();
    lab.Stop();
    if (!quiet)
        fprintf(stderr, "wol-lab: stopped; %d connections\n", connections);
    return 0;
}
