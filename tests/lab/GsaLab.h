#pragma once

// A loopback GameSpy lab for tests, benchmarks and the demo: a master server
// and any number of game servers, all on 127.0.0.1, served by one background
// thread. Standard library and POSIX sockets only.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct LabPlayer
{
    std::string name;
    std::string team = "GDI";
    int score = 0;
    int kills = 0;
    int deaths = 0;
    int ping = 50;
    std::string time = "12:34";
};

// What one game server answers to "\status\".
struct LabServerSpec
{
    std::string hostname = "Lab Server";
    std::string hostport = "4848";    // the value sent; "" leaves the key out
    std::string mapname = "C&C_Field.mix";
    int numplayers = 0;
    int maxplayers = 32;
    bool password = false;
    std::vector<LabPlayer> players;   // sent with every player key
    std::vector<std::pair<std::string, std::string>> extra; // more options
    bool answers = true;              // false: never answers
    // The reply is split over this many datagrams: the server keys lead the
    // first, the players are spread over all of them. At most one per player;
    // more when a datagram would exceed 1400 bytes.
    int datagrams = 1;
    int delayMs = 0;                  // answer after this delay
    std::string rawReply;             // when not empty, sent verbatim as the one datagram
    // With players: the team totals team_t0/score_t0/team_t1/score_t1 (sums of
    // the GDI and Nod players' scores) follow the players in the last datagram.
    bool teamTotals = true;
    // 1-based number of a datagram (not the last) sent without its
    // "\queryid\n.k" ending, as some server-side tools do; 0 = none.
    int datagramWithoutQueryid = 0;
    bool reverseOrder = false;        // send the datagrams of a reply last first
};

struct LabMasterOptions
{
    bool checkValidation = true;      // close without a list on a wrong validation
    int chunks = 1;                   // the list is sent in this many writes
    bool trickle = false;             // one byte per write
    std::string terminator = "\\final\\"; // sent after the entries ("" = none, connection kept open)
    bool closeAfterList = true;
    bool sendChallenge = true;        // false: accept and say nothing
    std::string garbage;              // when not empty, sent instead of the list
    // Entries listed besides the lab's own servers (address, query port).
    std::vector<std::pair<std::string, uint16_t>> extraEntries;
    int pauseMs = 10;                 // pause between the writes of a chunked or trickled list
    std::string challenge;            // when not empty, sent in place of a random one
};

class GsaLab
{
public:
    GsaLab();
    ~GsaLab();

    // Adds a game server on a free port of 127.0.0.1 and returns that port.
    // Servers can be added before or after Start().
    uint16_t AddServer(const LabServerSpec& spec);
    // Starts the master server on a free port (or the given one) and returns it.
    uint16_t StartMaster(const LabMasterOptions& options = {}, uint16_t port = 0);
    // Changes the master's behaviour for the next connections.
    void SetMasterOptions(const LabMasterOptions& options);
    // Changes what a server answers from now on.
    void SetServer(uint16_t port, const LabServerSpec& spec);

    // Runs / stops the lab's thread. Stop closes every socket, so a stopped
    // lab does not start again. The destructor stops it.
    void Start();
    void Stop();

    uint16_t MasterPort() const;
    // "127.0.0.1:<master port>", the value for SORVANE_GSA_MASTER.
    std::string MasterEndpoint() const;

    // What the lab saw.
    int StatusQueries(uint16_t serverPort) const;   // "\status\" datagrams received
    int TotalStatusQueries() const;
    int MasterConnections() const;
    std::string LastRequest() const;                // the last request text the master received
    bool LastValidationOk() const;
    std::string LastChallenge() const;              // the challenge sent last
    // Query ports of the servers in order of addition.
    std::vector<uint16_t> ServerPorts() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

// The validation a GameSpy master expects for a challenge (its own
// implementation, independent of the program's).
std::string LabValidation(const std::string& challenge, const std::string& key);

// The request a client must send for a challenge, with the "ccrenegade" key.
std::string LabExpectedRequest(const std::string& challenge);

// The datagrams a server of this spec answers to its query number queryId
// (what the lab sends, in order, before reverseOrder is applied).
std::vector<std::string> LabStatusReply(const LabServerSpec& spec, int queryId);
