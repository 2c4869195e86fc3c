#pragma once

// What the benchmarks share: the application object without its main window,
// the process's CPU time and peak memory, a lab program run as a child
// process, and a scratch folder to work in.

#include <sys/types.h>

#include <string>
#include <vector>

// Starts the toolkit with the program's own application object (no main
// window, no command line); prints why and gives false when there is no
// display.
bool StartBenchApp(char** argv);

// CPU time (user and system) this process has used so far, in seconds.
double CpuSeconds();
// The most memory this process has held, in kilobytes.
long PeakKilobytes();

// Runs a lab program with these arguments as a child process and reads the
// endpoint from the first line it prints ("NAME=127.0.0.1:<port>"). Gives the
// child's id, or -1 (endpoint left empty) when it did not start.
pid_t StartLabProgram(const std::string& program, const std::vector<std::string>& args, std::string& endpoint);
// Stops the lab program and waits for it.
void StopLabProgram(pid_t pid);

// Makes a fresh folder from a mkdtemp pattern ("/tmp/name-XXXXXX") the working
// folder and writes Sorvane.xml there; gives its path, or "" when it cannot.
std::string EnterScratchFolder(const std::string& pattern, const std::string& config);
