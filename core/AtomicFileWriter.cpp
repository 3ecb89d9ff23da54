#include "core/AtomicFileWriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/FileAccess.h"
#include "core/KestrovaError.h"

namespace kestrova {

namespace {

mode_t NewFileMode() {
    // umask can only be read by setting it; do it once, before any worker thread exists.
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

std::string ResolveLink(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::vector<char> resolved(PATH_MAX + 1);
    if (::realpath(path.c_str(), resolved.data()) == nullptr) return path;
    return std::string(resolved.data());
}

std::string FolderOf(const std::string& path) {
    const size_t last = path.rfind('/');
    if (last == std::string::npos) return ".";
    if (last == 0) return "/";
    return path.substr(0, last);
}

}  // namespace

bool MayWrite(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

void WriteFileAtomically(const std::string& path, const unsigned char* data, size_t size) {
    const std::string target = ResolveLink(path);
    const mode_t new_file_mode = NewFileMode();
    struct stat existing {};
    const bool replacing = ::stat(target.c_str(), &existing) == 0;
    // A rename needs only the folder's write permission, but a file the user may not write to
    // stays protected: refuse it as opening it for writing would.
    if (replacing && !MayWrite(target)) throw KestrovaError(CannotCreateFileMessage(path, errno));

    std::string temporary =
        FolderOf(target) + "/" + kTemporaryFilePrefix + std::to_string(::getpid()) + "-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) throw KestrovaError(CannotCreateFileMessage(path, errno));

    auto fail = [&](int error_number) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw KestrovaError(CannotCreateFileMessage(path, error_number));
    };

    // The replaced file keeps its owner and group where the system lets us give them (the
    // group alone when the owner cannot be given), then its permissions.
    if (replacing && ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
    }
    const mode_t final_mode = replacing ? (existing.st_mode & 07777) : new_file_mode;
    if (::fchmod(fd, final_mode) != 0) fail(errno);

    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        written += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
        const int error_number = errno;
        ::unlink(temporary.c_str());
        throw KestrovaError(CannotCreateFileMessage(path, error_number));
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error_number = errno;
        ::unlink(temporary.c_str());
        throw KestrovaError(CannotCreateFileMessage(path, error_number));
    }
}

void RemoveStaleTemporaries(const std::string& folder) {
    DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr) return;
    const size_t prefix_length = std::strlen(kTemporaryFilePrefix);
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix_length, kTemporaryFilePrefix) != 0) continue;
        // ".kestrova-<pid>-XXXXXX": the writer's process id, then six random characters.
        const size_t dash = name.find('-', prefix_length);
        if (dash == std::string::npos || dash == prefix_length || name.size() != dash + 7) continue;
        const std::string digits = name.substr(prefix_length, dash - prefix_length);
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
            continue;
        const pid_t writer = static_cast<pid_t>(std::stol(digits));
        if (writer == ::getpid() || ::kill(writer, 0) == 0 || errno != ESRCH) continue;
        ::unlinkat(::dirfd(directory), name.c_str(), 0);
    }
    ::closedir(directory);
}

}  // namespace kestrova
