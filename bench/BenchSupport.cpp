/*
 * Helpers shared by the benchmark programs: starting the toolkit around a variant of SV_App,
 * reading this process's CPU time and peak memory from getrusage, running a lab program as a child
 * process whose first line of output names its endpoint, and moving into a fresh temporary folder
 * holding a config file. StartBenchApp must succeed before any window is made. Each child that
 * StartLabProgram starts is later given to StopLabProgram, which ends it and waits for it.
 */
#include "BenchSupport.h"

#include "app/App.h"

#include <wx/init.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Its OnInit calls only InitToolkit, so start-up makes no main window and reads no command line.
class BenchApp : public SV_App
{
public:
    bool OnInit() override
    {
        InitToolkit();
        return true;
    }
};
} // namespace

bool StartBenchApp(char** argv)
{
    // Installed before wxEntryStart, which initialises the toolkit around whatever wxTheApp is at
    // that moment.
    wxApp::SetInstance(new BenchApp);
    // A count of 1 hands the toolkit only argv[0], so the benchmark's own arguments never reach
    // its parser.
    int fakeArgc = 1;
    if (!wxEntryStart(fakeArgc, argv) || !wxTheApp->CallOnInit())
    {
        std::fprintf(stderr, "no display: run under xvfb-run -a\n");
        return false;
    }
    return true;
}

double CpuSeconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    // User plus system time, with microseconds scaled to seconds: 1 s and 500000 µs give 1.5.
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

long PeakKilobytes()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

pid_t StartLabProgram(const std::string& program, const std::vector<std::string>& args, std::string& endpoint)
{
    // Cleared first so every failure below leaves it empty.
    endpoint.clear();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    // execv needs a null-terminated array; the pointers stay valid because program and args
    // outlive the call.
    argv.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid < 0)
    {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0)
    {
        // In the child, standard output becomes the pipe's write end; both original descriptors
        // are then closed so only fd 1 refers to the pipe.
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; _exit skips the atexit handlers and the stdio buffers
        // copied from the parent.
        _exit(127);
    }
    // The parent drops its write end so fgets sees end of file when the child exits without
    // printing, instead of waiting forever.
    close(fds[1]);
    FILE* out = fdopen(fds[0], "r");
    char line[256] = {};
    // Blocks until the first line or end of file; a line longer than 255 characters is cut.
    const bool got = out && fgets(line, sizeof(line), out) != nullptr;
    if (out)
        fclose(out);
    else
        close(fds[0]);
    if (!got)
    {
        // A child that printed nothing is still ended and reaped.
        StopLabProgram(pid);
        return -1;
    }
    endpoint = line;
    endpoint = endpoint.substr(endpoint.find('=') + 1);
    while (!endpoint.empty() && (endpoint.back() == '\n' || endpoint.back() == '\r'))
        endpoint.pop_back();
    return pid;
}

void StopLabProgram(pid_t pid)
{
    kill(pid, SIGTERM);
    // waitpid blocks until the child has ended and reaps it.
    waitpid(pid, nullptr, 0);
}

std::string EnterScratchFolder(const std::string& pattern, const std::string& config)
{
    // mkdtemp rewrites the X's in place, so it needs a writable, terminated copy of the pattern.
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back('\0');
    if (!mkdtemp(folder.data()) || chdir(folder.data()) != 0)
        return "";
    // Written relative to the new working folder; the temporary stream is closed at the end of the
    // statement.
    std::ofstream("Sorvane.xml") << config;
    return folder.data();
}
