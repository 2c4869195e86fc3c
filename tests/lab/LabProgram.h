#pragma once

// What the lab programs (gsa-lab, wol-lab) share: reading the command line,
// waiting for the stop signal and writing lists for the scripts around them.

#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

// Reads a lab program's command line, one option at a time.
class LabCommandLine
{
public:
    LabCommandLine(const char* program, int argc, char** argv) : program(program), argc(argc), argv(argv) {}

    // Moves to the next option; false after the last.
    bool Next();
    const std::string& Option() const { return option; }
    // The option's value, the next argument. Without one it says so and
    // ends the program with status 2.
    const char* Value();
    // For an option nothing took: "--help" and "-h" print the usage to
    // standard output and give 0; anything else is named, with the usage, on
    // standard error and gives 2. The program returns what this gives.
    int HelpOrUnknown(void (*usage)(FILE*)) const;

private:
    const char* program;
    int argc;
    char** argv;
    int index = 0;
    std::string option;
};

// Blocks SIGINT and SIGTERM in this thread and the threads it starts later
// (call it before a lab starts its thread), so that only
// LabWaitForStopSignal receives them.
sigset_t LabBlockStopSignals();
void LabWaitForStopSignal(const sigset_t& stopSignals);

// Writes the lines to a file, each followed by a line feed. When it cannot,
// says so as "<program>: cannot write <file>" and gives false.
bool LabWriteLines(const char* program, const std::string& file, const std::vector<std::string>& lines);
