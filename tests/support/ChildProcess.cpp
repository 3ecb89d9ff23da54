/*
 * Starts child processes for the tests and turns the way each one ends into a plain result.
 * RunProgram goes through files: Spawn points the child's three standard streams at files in a
 * fresh folder, WaitForProgram reaps it, and only then is the output read. RunOnTerminal instead
 * reads until the terminal closes and reaps afterwards. RunInBoundedChild runs a function in a
 * forked copy of the test and gets its answer back through a pipe.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kestrova::testing {

namespace {

[[noreturn]] void Exec(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    // Reached only when execv fails. _Exit skips the exit handlers and the unflushed stdio buffers
    // that fork copied from the parent.
    std::_Exit(127);
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::string& out_path, const std::string& err_path,
            const std::string& working_directory = "", const std::string& in_path = "/dev/null") {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // The folder changes before the files are opened, so relative paths would be looked up in the
    // new one. 126 tells this failure from 127, a failed exec.
    if (!working_directory.empty() && ::chdir(working_directory.c_str()) != 0) std::_Exit(126);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open(in_path.c_str(), O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    Exec(program, arguments);
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

namespace {

int WaitForProgram(pid_t pid, uint64_t* peak_resident_bytes) {
    int status = 0;
    struct rusage usage {};
    while (::wait4(pid, &status, 0, &usage) < 0) {
    }
    // Linux gives ru_maxrss in units of 1024 bytes.
    if (peak_resident_bytes != nullptr) *peak_resident_bytes = uint64_t(usage.ru_maxrss) * 1024;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // As shells do it: a child killed by signal 9 gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

int WaitForProgram(pid_t pid) { return WaitForProgram(pid, nullptr); }

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& working_directory, const std::string& standard_input) {
    char pattern[] = "/tmp/kestrova-child-XXXXXX";
    // mkdtemp writes the folder's name over the X's, so the pattern has to be a writable array.
    const std::string dir = ::mkdtemp(pattern);
    const std::string out = dir + "/out", err = dir + "/err", in = dir + "/in";
    // The temporary stream closes at the end of this statement, so the input is complete before
    // the child starts.
    std::ofstream(in, std::ios::binary) << standard_input;
    ProcessResult result;
    result.status = WaitForProgram(Spawn(program, arguments, out, err, working_directory, in),
                                   &result.peak_resident_bytes);
    result.out = Slurp(out);
    result.err = Slurp(err);
    ::unlink(out.c_str());
    ::unlink(err.c_str());
    ::unlink(in.c_str());
    ::rmdir(dir.c_str());
    return result;
}

ProcessResult RunOnTerminal(const std::string& program, const std::vector<std::string>& arguments) {
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) Exec(program, arguments);
    ProcessResult result;
    if (pid < 0) return result;
    // Read until the child's side closes: EIO once the last writer is gone.
    char buffer[4096];
    // Reading comes before waiting: a child that fills the terminal's buffer blocks until somebody
    // reads, and would never end.
    for (;;) {
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n > 0) {
            result.out.append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(terminal);
    result.status = WaitForProgram(pid);
    return result;
}

pid_t EndedProcessId() {
    const pid_t pid = ::fork();
    if (pid == 0) std::_Exit(0);
    // Until it is reaped, an ended child still holds its id.
    WaitForProgram(pid);
    return pid;
}

pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
    return Spawn(program, arguments, "/dev/null", "/dev/null");
}

std::string RunInBoundedChild(const std::function<std::string()>& action, uint64_t headroom,
                              unsigned cpu_seconds) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        unsigned long long pages = 0;
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        if (statm == nullptr || std::fscanf(statm, "%llu", &pages) != 1) std::_Exit(3);
        std::fclose(statm);
        struct rlimit limit {};
        ::getrlimit(RLIMIT_AS, &limit);
        // The limit counts from what the child holds already: 10000 pages of 4096 bytes and a
        // headroom of 1000000 give 41960000 bytes.
        limit.rlim_cur = pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)) + headroom;
        if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(4);
        // The soft limit sends SIGXCPU; the hard one, a second later, kills.
        const struct rlimit cpu { cpu_seconds, cpu_seconds + 1 };
        if (::setrlimit(RLIMIT_CPU, &cpu) != 0) std::_Exit(4);
        const std::string message = action();
        const ssize_t written = ::write(pipe_ends[1], message.data(), message.size());
        std::_Exit(written == static_cast<ssize_t>(message.size()) ? 0 : 5);
    }
    ::close(pipe_ends[1]);
    std::string message;
    char buffer[256];
    ssize_t got;
    // The parent's own writing end is closed by now, or this loop would never see the end of the
    // file.
    while ((got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0)
        message.append(buffer, static_cast<size_t>(got));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "exit " + std::to_string(WEXITSTATUS(status));
    return message;
}

}  // namespace kestrova::testing
