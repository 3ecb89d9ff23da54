#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kestrova::testing {

namespace {

pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::string& out_path, const std::string& err_path) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    std::_Exit(127);
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int WaitForProgram(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    char pattern[] = "/tmp/kestrova-child-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    const std::string out = dir + "/out", err = dir + "/err";
    ProcessResult result;
    result.status = WaitForProgram(Spawn(program, arguments, out, err));
    result.out = Slurp(out);
    result.err = Slurp(err);
    ::unlink(out.c_str());
    ::unlink(err.c_str());
    ::rmdir(dir.c_str());
    return result;
}

pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
    return Spawn(program, arguments, "/dev/null", "/dev/null");
}

}  // namespace kestrova::testing
