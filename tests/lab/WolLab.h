#pragma once

// A loopback WOL chat server for tests, benchmarks and the demo: it accepts
// any number of clients on 127.0.0.1, answers the login block, the game list,
// the join handshake of the game hosts, FINDUSEREX and pages, and records
// every line it receives. One background thread; standard library and POSIX
// sockets only. Everything it writes it builds itself: it shares no code with
// the program under test.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// How the lab answers a login block.
enum class WolLabLogin
{
    Check,          // welcome when the APGAR matches the account table, else "invalid password"
    Welcome,        // welcome whatever the password
    WrongPassword,  // a 372 line with "Error: invalid password"
    TooFast,        // a 372 line with "(Password needed for that nickname.)"
    Silence,        // no answer at all (not even to LIST)
    NoWelcome,      // a 375 line without the welcome text, then the message of the day
};

// How a game host answers a JOINGAME.
enum class WolLabJoin
{
    Auto,     // 471 when players >= max players, 475 on a wrong key of a passworded game, else Normal
    Normal,   // accepted; the host answers RGINFO and NAT:h
    Full,     // 471
    BadKey,   // 475
    Silent,   // nothing at all
};

struct WolLabPlayer
{
    std::string name = "Havoc";
    int team = 1;            // 0 NOD, 1 GDI (other values are sent as given)
    unsigned rank = 0;
    unsigned kills = 0;
    unsigned deaths = 0;
    int score = 0;
    int ping = 60;           // sent between the team and the rank, not read by the browser
};

// One game channel of the list and its host.
struct WolLabGame
{
    std::string channel = "LabHost";    // the host's nickname, without "#"
    std::string name = "Lab Game";      // at most 94 bytes (its length character stays printable)
    std::string map = "C&C_Field.mix";  // at most 94 bytes (its length character stays printable)
    // As the browser shows them: a dedicated server's own user is added to
    // both on the wire. maxPlayers + dedicated must stay within 0..78 so that
    // its character stays printable ASCII.
    int players = 3;
    int maxPlayers = 16;
    bool dedicated = false;
    bool passworded = false;
    std::string passwordMark = "384";   // the first three topic characters of a passworded game ("384" or "416")
    bool laddered = false;
    bool quickMatch = false;
    bool clans = false;
    bool teamChange = true;
    bool teamRemix = false;
    bool friendlyFire = false;
    bool driverGunner = true;
    bool spawnWeapons = false;
    bool buildingRepair = true;
    uint32_t address = 0x7F000001;      // most significant byte = first number of the dotted form
    bool signedAddress = false;         // write addresses of 128.0.0.0 and above as negative numbers
    std::string gameType = "12";
    std::string rawLine;                // when not empty, sent verbatim (CR LF added) in place of the built 326 line

    // The host's side of a join.
    std::string password;               // the key a JOINGAME must carry when passworded
    WolLabJoin join = WolLabJoin::Auto;
    int gamePort = 4848;                // announced with ":NAT:b"; below 0: never announced
    double timeLeft = 1799.5;           // seconds, the last field of ":GINFO:"
    int scoreNod = 0;                   // ":TINFO:0"
    int scoreGdi = 0;                   // ":TINFO:1"
    // ":PINFO:" lines; when empty, `players` players are made up from the channel name.
    std::vector<WolLabPlayer> roster;
    // When not empty, sent (CR LF added) in place of the GINFO/TINFO/PINFO lines.
    std::vector<std::string> rawJoinLines;
    int answerDelayMs = 0;              // the host answers RGINFO and NAT:h after this delay
};

// A user's answer to FINDUSEREX (reply 398: field 4 the code, field 5 the location).
struct WolLabUserStatus
{
    std::string code = "1";             // "0" playing, "1" offline, "3" browsing for games
    std::string location;               // e.g. "##Host,0"; empty leaves field 5 out
};

struct WolLabOptions
{
    std::string serverName = "lab";                 // prefix of the lab's own lines
    std::string connectionPassword = "bluewhistle"; // the PASS value every client sends
    std::map<std::string, std::string> accounts;    // nickname -> account password (for the APGAR check)
    bool acceptUnknownNicks = true;                 // with Check: a nickname not in `accounts` is welcomed
    WolLabLogin defaultLogin = WolLabLogin::Check;
    std::map<std::string, WolLabLogin> loginByNick; // overrides defaultLogin per nickname
    int motdLines = 3;                              // 372 lines after a 375
    // Output splitting: when chunkBytes > 0, every write is cut into pieces
    // of that many bytes, written one at a time with chunkPauseMs between them.
    int chunkBytes = 0;
    int chunkPauseMs = 2;
    int pingIntervalMs = 0;                         // > 0: "PING :<server>" to every client this often
    bool echoPages = false;                         // a paged user pages back "You said: <text>" after 300 ms
};

class WolLab
{
public:
    explicit WolLab(const WolLabOptions& options = {});
    ~WolLab();

    WolLab(const WolLab&) = delete;
    WolLab& operator=(const WolLab&) = delete;

    // Listens on 127.0.0.1 (a free port when 0) and starts the thread;
    // returns the port. Throws std::runtime_error when it cannot listen.
    uint16_t Start(uint16_t port = 0);
    // Stops the thread and closes every socket; the destructor calls it.
    void Stop();

    uint16_t Port() const;
    std::string Endpoint() const;   // "127.0.0.1:<port>", the value for SORVANE_WOL_SERVER

    // ---- configuration (takes effect for what happens next) ----------------
    void SetOptions(const WolLabOptions& options);
    WolLabOptions Options() const;
    void SetAccount(const std::string& nick, const std::string& password);
    void SetLogin(const std::string& nick, WolLabLogin outcome);
    void SetDefaultLogin(WolLabLogin outcome);
    void SetChunking(int chunkBytes, int pauseMs = 2);
    void SetGames(const std::vector<WolLabGame>& games);
    void AddGame(const WolLabGame& game);
    // Replaces the game of that channel (added when there is none).
    void SetGame(const WolLabGame& game);
    std::vector<WolLabGame> Games() const;
    void SetUserStatus(const std::string& nick, const WolLabUserStatus& status);

    // ---- actions -----------------------------------------------------------
    // Sends ":<sender>!u@h PAGE <nick> :<text>" to every logged-in client
    // (or only to those logged in as toNick); returns how many got it.
    int SendPage(const std::string& sender, const std::string& text, const std::string& toNick = "");
    // Sends one line (CR LF added) to every open connection; returns how many.
    int SendLine(const std::string& line);
    // Sends bytes unchanged to every open connection.
    int SendRaw(const std::string& bytes);
    // "PING :<server>" to every open connection.
    int SendPing();
    // A 372 line of `length` bytes before its CR LF to every open connection.
    int SendLongLine(size_t length);

    // ---- failure modes -----------------------------------------------------
    void DropAll();                         // closes every client connection now
    void DropAfterSentLines(int lines);     // after the lab has sent this many more lines
    void DropAfterReceivedLines(int lines); // after the lab has received this many more lines
    void DropOnNextList();                  // the next LIST closes every connection instead of an answer
    void StopListening();                   // new connections are refused; open ones stay
    void ResumeListening();                 // listens again on the same port

    // ---- what the lab saw (thread-safe) -------------------------------------
    std::vector<std::string> Received() const;          // every line, all connections, in arrival order; "\n" removed
    std::vector<std::string> Received(int connection) const;
    // Waits until a received line (from index `from` of Received()) matches.
    bool WaitForLine(const std::function<bool(const std::string&)>& match, int timeoutMs, size_t from = 0) const;
    bool WaitForLinePrefix(const std::string& prefix, int timeoutMs, size_t from = 0) const;
    bool WaitForConnections(int count, int timeoutMs) const;
    bool WaitForClosed(int connection, int timeoutMs) const;
    int Connections() const;                 // accepted so far; connections are numbered 0, 1, ...
    int OpenConnections() const;
    bool IsOpen(int connection) const;
    // The bytes of the connection's first read. TCP may split a write, but on
    // loopback a write of less than 1 KB arrives as one read in practice.
    std::string FirstChunk(int connection) const;
    std::vector<std::string> Chunks(int connection) const;
    std::string Nick(int connection) const;
    // Empty when the connection's first nine lines were the expected login
    // block (any nickname, any PASS and APGAR value), else what was wrong.
    std::string LoginProblem(int connection) const;
    int ListsSent() const;

    // Called on the lab's thread for every received line and event ("<n> <line>",
    // "<n> connected", ...). Set it before Start().
    void SetLogger(std::function<void(const std::string&)> logger);

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

// The apgar text the chat server expects for an account password.
std::string WolLabApgar(const std::string& password);
// The channel topic of a game (without the character the line ends with).
std::string WolLabTopic(const WolLabGame& game);
// The 326 line of a game for a receiving nickname (without CR LF).
std::string WolLabListLine(const WolLabGame& game, const std::string& nick, const std::string& serverName = "lab");
// The players a game's host reports (its roster, or made-up players).
std::vector<WolLabPlayer> WolLabRoster(const WolLabGame& game);
// n realistic games from a seed; channels are unique and 3 to 9 characters.
std::vector<WolLabGame> WolLabGenerateGames(int n, unsigned seed);
