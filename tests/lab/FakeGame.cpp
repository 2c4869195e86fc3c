// sv-fake-game: a stand-in for the game executable. It records the arguments
// it was started with, optionally shows them to a person, optionally stays
// running for a while, and exits.
//
// Environment:
//   SV_FAKE_GAME_LOG      file to which one record per start is appended:
//                             BEGIN
//                             PID <process id>
//                             CWD <working folder>
//                             ARGC <number of arguments>
//                             ARG <argument 1>
//                             ...
//                             END
//                         Each argument (and the folder) is written with "\" as
//                         "\\", line feed as "\n" and carriage return as "\r",
//                         so every argument is exactly one line. The record is
//                         appended in one write. tests/lab/FakeGameLog.h reads it.
//   SV_FAKE_GAME_SECONDS  seconds (may have a fraction) to stay running before
//                         exiting; the game "runs" for that long.
//   SV_FAKE_GAME_EXIT     exit status (default 0).
//   SV_FAKE_GAME_SHOW     when set and not empty: print the arguments to
//                         stderr and, with DISPLAY set and xmessage on PATH,
//                         show them in an xmessage window and wait until it
//                         is closed.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <chrono>

namespace
{

std::string Escape(const char* s)
{
    std::string out;
    for (; *s; ++s)
    {
        switch (*s)
        {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += *s;
        }
    }
    return out;
}

const char* Env(const char* name)
{
    const char* v = getenv(name);
    return v && *v ? v : nullptr;
}

bool OnPath(const char* program)
{
    const char* path = getenv("PATH");
    if (!path)
        return false;
    std::string p = path;
    size_t start = 0;
    while (start <= p.size())
    {
        size_t end = p.find(':', start);
        if (end == std::string::npos)
            end = p.size();
        std::string dir = p.substr(start, end - start);
        if (dir.empty())
            dir = ".";
        std::string file = dir + "/" + program;
        if (access(file.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

void WriteLog(const char* file, int argc, char** argv)
{
    std::string rec = "BEGIN\nPID " + std::to_string(long(getpid())) + "\n";
    char cwd[4096];
    rec += "CWD " + Escape(getcwd(cwd, sizeof cwd) ? cwd : "") + "\n";
    rec += "ARGC " + std::to_string(argc - 1) + "\n";
    for (int i = 1; i < argc; ++i)
        rec += "ARG " + Escape(argv[i]) + "\n";
    rec += "END\n";
    int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        fprintf(stderr, "sv-fake-game: cannot open %s: %s\n", file, strerror(errno));
        return;
    }
    size_t done = 0;
    while (done < rec.size())
    {
        ssize_t n = write(fd, rec.data() + done, rec.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    close(fd);
}

void Show(int argc, char** argv)
{
    std::string text = "Stand-in game started with:\n";
    for (int i = 1; i < argc; ++i)
        text += std::string(argv[i]) + "\n";
    fputs(text.c_str(), stderr);
    fflush(stderr);
    if (!Env("DISPLAY") || !OnPath("xmessage"))
        return;
    pid_t pid = fork();
    if (pid == 0)
    {
        execlp("xmessage", "xmessage", "-center", text.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid > 0)
    {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (const char* log = Env("SV_FAKE_GAME_LOG"))
        WriteLog(log, argc, argv);
    if (Env("SV_FAKE_GAME_SHOW"))
        Show(argc, argv);
    if (const char* secs = Env("SV_FAKE_GAME_SECONDS"))
    {
        double s = strtod(secs, nullptr);
        if (s > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(s));
    }
    const char* code = Env("SV_FAKE_GAME_EXIT");
    return code ? atoi(code) : 0;
}
