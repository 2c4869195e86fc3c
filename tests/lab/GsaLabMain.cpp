// gsa-lab: runs the loopback GameSpy lab as a program, for the demo and for
// trying the browser by hand. It prints "SORVANE_GSA_MASTER=127.0.0.1:<port>"
// on its first line of standard output and runs until SIGINT or SIGTERM.
//
//   gsa-lab [--servers N] [--seed S] [--master-port P] [--chunks K]
//           [--trickle] [--no-check] [--favorites-file F] [--qstat-file F] [--quiet]

#include "GsaLab.h"
#include "LabNames.h"
#include "LabProgram.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace
{

// The 35 names that MakeServer picks listed players from, sometimes with a number appended.
const char* const kPlayerNames[] = {
    "Havoc",     "Sydney",   "Locke",    "Gunner",   "Deadeye",  "Hotwire",  "Patch",
    "Sakura",    "Mendoza",  "Raveshaw", "Petrova",  "Sniper99", "tankman",  "n00b",
    "xXKaneXx",  "ob3lisk",  "Mobius",   "Lt.Dan",   "Ghost",    "Viper",    "Blackhand",
    "Engi",      "Orca",     "Rocketeer", "Flamey",  "Chem",     "Medic",    "Stank",
    "Arty",      "Harv",     "PIC_Pete", "Ramjet",   "Volt",     "Shotty",   "Nukem",
};

void Usage(FILE* to)
{
    fputs("usage: gsa-lab [options]\n"
          "  --servers N          game servers to run (default 300)\n"
          "  --seed S             seed of the generator of their settings (default 1)\n"
          "  --master-port P      TCP port of the master server (default 0: a free port)\n"
          "  --chunks K           send the master list in K writes (default 1)\n"
          "  --trickle            send the master list one byte per write\n"
          "  --no-check           send the list whatever the validation\n"
          "  --favorites-file F   write \"127.0.0.1:<query port>\" of 3 answering servers to F\n"
          "  --qstat-file F       write every server as a qstat host line (\"CRS 127.0.0.1:<query port>\") to F\n"
          "  --quiet              print nothing but the SORVANE_GSA_MASTER line\n",
          to);
}

// Every setting is drawn from rng in a fixed order, so one seed always gives the same servers.
// Adding or moving a draw changes every server after it.
LabServerSpec MakeServer(std::mt19937& rng)
{
    auto chance = [&](int percent) { return int(rng() % 100) < percent; };
    auto pick = [&](size_t n) { return size_t(rng() % n); };

    LabServerSpec s;
    std::string name = std::string(kLabNameHeads[pick(std::size(kLabNameHeads))]) + " " +
                       kLabNameTails[pick(std::size(kLabNameTails))];
    if (chance(30))
        name = "[" + std::string(1, char('A' + pick(26))) + std::string(1, char('A' + pick(26))) +
               "] " + name;
    // Cut to 25 characters, and any trailing space the cut leaves is trimmed.
    if (name.size() > 25)
        name.resize(25);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    s.hostname = name;
    s.mapname = kLabMaps[pick(std::size(kLabMaps))];
    static const int maxes[] = {8, 12, 16, 20, 24, 32, 40, 50, 64};
    s.maxplayers = maxes[pick(std::size(maxes))];
    // 35% are empty. The others draw from 0 up to maxplayers inclusive, so they can be empty or
    // full.
    s.numplayers = chance(35) ? 0 : int(rng() % unsigned(s.maxplayers + 1));
    s.password = chance(10);
    s.hostport = std::to_string(4848 + int(pick(8)));
    // About 3% send hostport 0, and about 3% of the rest leave the key out.
    if (chance(3))
        s.hostport = "0";
    else if (chance(3))
        s.hostport = "";
    s.answers = !chance(5);
    // Each answering server replies after 5 to 184 ms.
    s.delayMs = 5 + int(pick(180));
    char timeleft[16];
    snprintf(timeleft, sizeof timeleft, "%02u:%02u", unsigned(pick(60)), unsigned(pick(60)));
    s.extra.push_back({"timeleft", timeleft});

    // Servers with server-side tools list their players; the stock game sends
    // only numplayers.
    if (s.numplayers > 0 && chance(45))
    {
        for (int i = 0; i < s.numplayers; ++i)
        {
            LabPlayer p;
            p.name = kPlayerNames[pick(std::size(kPlayerNames))];
            if (chance(40))
                p.name += std::to_string(pick(100));
            // Teams alternate, with index 0 on GDI, so the GDI and Nod totals in the reply each
            // cover half the players.
            p.team = i % 2 ? "Nod" : "GDI";
            p.kills = int(pick(40));
            p.deaths = int(pick(40));
            // The score is kills × 40 plus 0 to 899, so it always reaches at least 40 per kill.
            p.score = p.kills * 40 + int(pick(900));
            p.ping = 20 + int(pick(250));
            char time[16];
            snprintf(time, sizeof time, "%u:%02u", unsigned(pick(90)), unsigned(pick(60)));
            p.time = time;
            s.players.push_back(p);
        }
        if (s.players.size() >= 6 && chance(40))
        {
            // 2 or 3 datagrams, only with at least 6 players. datagramWithoutQueryid is then
            // datagrams − 1, never the last one.
            s.datagrams = 2 + int(pick(2));
            if (chance(30))
                s.datagramWithoutQueryid = s.datagrams - 1;
            s.reverseOrder = chance(20);
        }
    }
    else if (chance(50))
    {
        // The stock game sends the map without its ".mix".
        s.mapname.resize(s.mapname.size() - 4);
    }
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    int servers = 300;
    unsigned seed = 1;
    long masterPort = 0;
    int chunks = 1;
    bool trickle = false, check = true, quiet = false;
    std::string favoritesFile;
    std::string qstatFile;

    LabCommandLine args("gsa-lab", argc, argv);
    while (args.Next())
    {
        const std::string& a = args.Option();
        if (a == "--servers")
            servers = atoi(args.Value());
        else if (a == "--seed")
            seed = unsigned(strtoul(args.Value(), nullptr, 10));
        else if (a == "--master-port")
            masterPort = strtol(args.Value(), nullptr, 10);
        else if (a == "--chunks")
            chunks = atoi(args.Value());
        else if (a == "--favorites-file")
            favoritesFile = args.Value();
        else if (a == "--qstat-file")
            qstatFile = args.Value();
        else if (a == "--trickle")
            trickle = true;
        else if (a == "--no-check")
            check = false;
        else if (a == "--quiet")
            quiet = true;
        else
            return args.HelpOrUnknown(Usage);
    }
    // Ports above 65535 and chunk counts below 1 are rejected before anything is opened; exit code
    // 2 marks bad arguments.
    if (servers < 0 || servers > 20000 || masterPort < 0 || masterPort > 65535 || chunks < 1)
    {
        fprintf(stderr, "gsa-lab: value out of range\n");
        return 2;
    }

    // Taken before the lab and its thread exist; a new thread inherits the signal mask of the
    // thread that creates it.
    const sigset_t stopSignals = LabBlockStopSignals();

    GsaLab lab;
    std::mt19937 rng(seed);
    std::vector<uint16_t> favorites;
    int passworded = 0, silent = 0, withPlayers = 0, split = 0;
    try
    {
        for (int i = 0; i < servers; ++i)
        {
            LabServerSpec s = MakeServer(rng);
            uint16_t port = lab.AddServer(s);
            // Favorites are the first three servers that answer and send a real hostport, in order
            // of addition.
            if (s.answers && !s.hostport.empty() && s.hostport != "0" && favorites.size() < 3)
                favorites.push_back(port);
            silent += !s.answers;
            passworded += s.password;
            withPlayers += !s.players.empty();
            // Counts the servers whose reply is split over several datagrams.
            split += s.datagrams > 1 && s.players.size() > 1;
        }
        LabMasterOptions options;
        options.chunks = chunks;
        options.trickle = trickle;
        options.checkValidation = check;
        lab.StartMaster(options, uint16_t(masterPort));
        lab.Start();
    }
    catch (const std::exception& e)
    {
        fprintf(stderr, "gsa-lab: %s\n", e.what());
        return 1;
    }

    // Both files are written before the SORVANE_GSA_MASTER line, so whoever reads that line can
    // use them at once.
    if (!favoritesFile.empty())
    {
        std::vector<std::string> lines;
        for (uint16_t p : favorites)
            lines.push_back("127.0.0.1:" + std::to_string(p));
        if (!LabWriteLines("gsa-lab", favoritesFile, lines))
            return 1;
    }

    if (!qstatFile.empty())
    {
        std::vector<std::string> lines;
        for (uint16_t p : lab.ServerPorts())
            lines.push_back("CRS 127.0.0.1:" + std::to_string(p));
        if (!LabWriteLines("gsa-lab", qstatFile, lines))
            return 1;
    }

    printf("SORVANE_GSA_MASTER=%s\n", lab.MasterEndpoint().c_str());
    // Flushed so that a reader on a pipe gets the line without waiting for more output.
    fflush(stdout);
    if (!quiet)
    {
        fprintf(stderr,
                "gsa-lab: master on %s; %d game servers on 127.0.0.1 (%d never answer, %d passworded, "
                "%d list players, %d in several datagrams)\n",
                lab.MasterEndpoint().c_str(), servers, silent, passworded, withPlayers, split);
    }

    LabWaitForStopSignal(stopSignals);
    // The counters stay readable after Stop, so the totals cover the whole run.
    lab.Stop();
    if (!quiet)
        fprintf(stderr, "gsa-lab: stopped; %d master connections, %d status queries\n",
                lab.MasterConnections(), lab.TotalStatusQueries());
    return 0;
}
