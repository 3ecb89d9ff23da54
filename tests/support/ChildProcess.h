#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kestrova::testing {

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs a program with exactly these arguments and waits for it.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments);

// Starts a program with its output discarded; the caller waits with WaitForProgram.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments);
int WaitForProgram(pid_t pid);

}  // namespace kestrova::testing
