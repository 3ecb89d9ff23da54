#include "core/AtomicFileWriter.h"

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "core/FileAccess.h"
#include "core/GroupFlush.h"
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

std::string RandomSuffix() {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string suffix(6, ' ');
    for (char& c : suffix) c = kLetters[pick(generator)];
    return suffix;
}

// A new temporary file in `folder`, created and locked. A tidying run may take the lock in the
// instant between the two and remove the file; then the file has no name any more and another
// one is made.
int CreateLockedTemporary(int folder, std::string& name) {
    static const std::string prefix = kTemporaryFilePrefix + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + RandomSuffix();
        const int fd = ::openat(folder, name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        int locked;
        while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        struct stat info {};
        if (locked != 0 || ::fstat(fd, &info) != 0) {
            const int error_number = errno;
            ::close(fd);
            errno = error_number;
            return -1;
        }
        if (info.st_nlink > 0) return fd;
        ::close(fd);  // removed meanwhile
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

PendingOutput& PendingOutput::operator=(PendingOutput&& other) noexcept {
    if (this != &other) {
        Abandon();
        folder_ = std::move(other.folder_);
        file_ = std::move(other.file_);
        temporary_ = std::move(other.temporary_);
        leaf_ = std::move(other.leaf_);
        message_path_ = std::move(other.message_path_);
    }
    return *this;
}

PendingOutput::~PendingOutput() { Abandon(); }

void PendingOutput::Abandon() {
    if (file_.IsOpen()) ::unlinkat(folder_.get(), temporary_.c_str(), 0);
    file_ = FileDescriptor();
}

PendingOutput WriteTemporaryFile(const OutputLocation& where, const unsigned char* data,
                                 size_t size, const std::optional<timespec>& modification_time) {
    return PendingOutput::Write(where, where.Path(), data, size, modification_time);
}

std::vector<std::string> CommitOutputs(std::vector<PendingOutput*>& outputs, bool in_order) {
    std::vector<std::string> errors(outputs.size());
    const auto fail = [&](size_t i, int error_number) {
        errors[i] = CannotCreateFileMessage(outputs[i]->message_path_, error_number);
        outputs[i]->Abandon();
    };
    // Flushed before the rename: after a power cut the name shows the old file or the new one,
    // never an empty one.
    std::vector<int> files;
    for (const PendingOutput* output : outputs) files.push_back(output->file_.get());
    const std::vector<int> flush_errors = FlushFiles(files);
    // The first output that failed: in order, none after it gets its name.
    size_t first_failed = outputs.size();
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (flush_errors[i] == 0) continue;
        fail(i, flush_errors[i]);
        first_failed = std::min(first_failed, i);
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        PendingOutput& output = *outputs[i];
        if (in_order && i > first_failed) {
            if (errors[i].empty()) {
                errors[i] = kNotCommitted;
                output.Abandon();
            }
            continue;
        }
        if (!output.file_.IsOpen()) continue;
        // Renamed while still locked, so no tidying run takes it for a dead writer's.
        if (::renameat(output.folder_.get(), output.temporary_.c_str(), output.folder_.get(),
                       output.leaf_.c_str()) != 0) {
            fail(i, errno);
            first_failed = std::min(first_failed, i);
            continue;
        }
        output.file_ = FileDescriptor();  // closed, which ends its lock
    }
    return errors;
}

PendingOutput PendingOutput::Write(const OutputLocation& where, const std::string& message_path,
                                   const unsigned char* data, size_t size,
                                   const std::optional<timespec>& modification_time) {
    const auto raise = [&](int error_number) {
        throw KestrovaError(CannotCreateFileMessage(message_path, error_number));
    };
    int error_number = 0;
    FileDescriptor folder = OpenOutputFolder(where, true, error_number);
    if (!folder.IsOpen()) raise(error_number);
    PendingOutput output;
    output.leaf_ = LeafName(where);
    output.message_path_ = message_path;
    const std::string& leaf = output.leaf_;

    const mode_t new_file_mode = NewFileMode();
    struct stat existing {};
    // A link at the output's name is not followed: the rename puts a new file in its place.
    const bool replacing =
        ::fstatat(folder.get(), leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISLNK(existing.st_mode);
    // A rename needs only the folder's write permission, but a file the user may not write to
    // stays protected: refuse it as opening it for writing would.
    if (replacing && ::faccessat(folder.get(), leaf.c_str(), W_OK, AT_EACCESS) != 0) raise(errno);

    const int fd = CreateLockedTemporary(folder.get(), output.temporary_);
    if (fd < 0) raise(errno);
    output.folder_ = std::move(folder);
    output.file_ = FileDescriptor(fd);
    // The temporary is removed by `output` however this ends.
    // The replaced file keeps its owner and group where the system lets us give them (the
    // group alone when the owner cannot be given), then its permissions.
    if (replacing && ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
    }
    const mode_t final_mode = replacing ? (existing.st_mode & 07777) : new_file_mode;
    if (::fchmod(fd, final_mode) != 0) raise(errno);
    size_t written = 0;
    if (const int error = WriteAll(fd, data, size, written)) raise(error);
    if (modification_time) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, *modification_time};
        if (::futimens(fd, times) != 0) raise(errno);
    }
    return output;
}

namespace {

void CommitOne(PendingOutput output) {
    std::vector<PendingOutput*> one = {&output};
    const std::string error = CommitOutputs(one).front();
    if (!error.empty()) throw KestrovaError(error);
}

}  // namespace

void WriteFileAtomically(const OutputLocation& where, const unsigned char* data, size_t size,
                         const std::optional<timespec>& modification_time) {
    CommitOne(PendingOutput::Write(where, where.Path(), data, size, modification_time));
}

void WriteFileAtomically(const std::string& path, const unsigned char* data, size_t size) {
    CommitOne(PendingOutput::Write(OutputLocation::OfPath(path), path, data, size, std::nullopt));
}

void RemoveStaleTemporaries(const OutputLocation& where) {
    int ignored = 0;
    const FileDescriptor folder = OpenOutputFolder(where, false, ignored);
    if (!folder.IsOpen()) return;
    // opendir takes over the descriptor it is given; give it one of its own.
    const int listing_fd = ::dup(folder.get());
    if (listing_fd < 0) return;
    DIR* directory = ::fdopendir(listing_fd);
    if (directory == nullptr) {
        ::close(listing_fd);
        return;
    }
    const size_t prefix_length = std::strlen(kTemporaryFilePrefix);
    while (const dirent* entry = ::readdir(directory)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, kTemporaryFilePrefix, prefix_length) != 0) continue;
        const int fd = ::openat(folder.get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        struct stat named {};
        // Removed only while we hold its lock, and only if the name is still that file.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
            S_ISREG(opened.st_mode) &&
            ::fstatat(folder.get(), name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            ::unlinkat(folder.get(), name, 0);
        }
        ::close(fd);
    }
    ::closedir(directory);
}

void RemoveStaleTemporaries(const std::string& folder) {
    RemoveStaleTemporaries(OutputLocation{folder, ""});
}

}  // namespace kestrova
