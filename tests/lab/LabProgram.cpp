/*
 * Provides helpers shared by the lab programs: a cursor over argv that reads options and their
 * values, blocking SIGINT and SIGTERM so that one thread can take them with sigwait, and writing a
 * list of lines to a file.
 */
#include "LabProgram.h"

#include <pthread.h>

#include <cstdlib>
#include <fstream>

bool LabCommandLine::Next()
{
    // index starts at argv[0], so the first call gives argv[1]. Value also advances index, so the
    // value is skipped: for {prog, "--port", "5000"}, Next, then Value gives "5000", then Next
    // gives false.
    if (index + 1 >= argc)
        return false;
    option = argv[++index];
    return true;
}

const char* LabCommandLine::Value()
{
    if (index + 1 >= argc)
    {
        fprintf(stderr, "%s: %s needs a value\n", program, option.c_str());
        exit(2);
    }
    return argv[++index];
}

int LabCommandLine::HelpOrUnknown(void (*usage)(FILE*)) const
{
    if (option == "--help" || option == "-h")
    {
        usage(stdout);
        return 0;
    }
    fprintf(stderr, "%s: unknown option %s\n", program, option.c_str());
    usage(stderr);
    return 2;
}

sigset_t LabBlockStopSignals()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    return stopSignals;
}

void LabWaitForStopSignal(const sigset_t& stopSignals)
{
    int sig = 0;
    sigwait(&stopSignals, &sig);
}

bool LabWriteLines(const char* program, const std::string& file, const std::vector<std::string>& lines)
{
    std::ofstream f(file, std::ios::trunc);
    for (const std::string& line : lines)
        f << line << "\n";
    // The single state check covers a file that failed to open as well as failed writes.
    if (!f)
    {
        fprintf(stderr, "%s: cannot write %s\n", program, file.c_str());
        return false;
    }
    return true;
}
