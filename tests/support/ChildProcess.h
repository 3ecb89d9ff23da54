#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrova::testing {

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
    uint64_t peak_resident_bytes = 0;  // the most memory the program held at once
};

// Runs a program with exactly these arguments and waits for it; in `working_directory` when
// one is given.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& working_directory = "",
                         const std::string& standard_input = "");

// Runs a program with a pseudo-terminal as its standard input, output and error, and waits for
// it; `out` holds everything the terminal received.
ProcessResult RunOnTerminal(const std::string& program, const std::vector<std::string>& arguments);

// The id of a process that has just ended and been reaped: no process has it, for a while.
pid_t EndedProcessId();

// Runs `action` in a child process (forked, not started anew) whose address space may grow by
// at most `headroom` bytes beyond what it holds when forked, and which may use at most
// `cpu_seconds` of processor time, so a result does not depend on this machine's memory or a
// runaway loop cannot hang the tests. Returns what the action returned, or how the child died
// ("killed by signal N", "exit N").
std::string RunInBoundedChild(const std::function<std::string()>& action, uint64_t headroom,
                              unsigned cpu_seconds);

// Starts a program with its output discarded; the caller waits with WaitForProgram.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments);
int WaitForProgram(pid_t pid);

}  // namespace kestrova::testing
