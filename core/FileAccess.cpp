#include "core/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/FileDescriptor.h"
#include "core/KestrovaError.h"

namespace kestrova {

std::string AbsolutePath(const std::string& path) {
    std::error_code ignored;
    std::filesystem::path absolute =
        std::filesystem::absolute(std::filesystem::path(path), ignored);
    if (absolute.empty()) absolute = path;
    return absolute.lexically_normal().string();
}

std::string ResolvedPath(const std::string& path) {
    // Links are resolved before "..": "link/../x" is beside the link's target, not the link.
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::absolute(path, error);
    if (error) resolved = path;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(resolved, error);
    if (!error) resolved = canonical;
    return resolved.lexically_normal().string();
}

std::string SystemErrorDescription(int error_number) {
    std::string text = std::strerror(error_number);
    while (!text.empty()) {
        const char last = text.back();
        if (last == ' ' || last == '\t' || last == '\r' || last == '\n' || last == '.') {
            text.pop_back();
        } else {
            break;
        }
    }
    return text;
}

std::string CannotOpenFileMessage(const std::string& path, int error_number) {
    return "Cannot open file \"" + AbsolutePath(path) + "\". " +
           SystemErrorDescription(error_number);
}

std::string CannotCreateFileMessage(const std::string& path, int error_number) {
    return "Cannot create file \"" + AbsolutePath(path) + "\". " +
           SystemErrorDescription(error_number);
}

namespace {

[[noreturn]] void RaiseCannotOpen(const std::string& path, int error_number) {
    throw KestrovaError(CannotOpenFileMessage(path, error_number));
}

}  // namespace

namespace {

// Opens a regular file, or with `pipes_too` also a named pipe, for reading; anything else
// fails like a file that cannot be opened.
int OpenRegularFile(const std::string& path, uint64_t& size, bool pipes_too = false) {
    // O_NONBLOCK keeps a named pipe from blocking the open when it is to be refused; one that
    // is to be read waits for its writer.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | (pipes_too ? 0 : O_NONBLOCK)));
    if (file.get() < 0) RaiseCannotOpen(path, errno);

    struct stat info {};
    if (::fstat(file.get(), &info) != 0) RaiseCannotOpen(path, errno);
    if (S_ISDIR(info.st_mode)) RaiseCannotOpen(path, EISDIR);
    if (!S_ISREG(info.st_mode) && !(pipes_too && S_ISFIFO(info.st_mode))) {
        RaiseCannotOpen(path, ENODEV);
    }

    // Reads wait again; O_NONBLOCK is the only status flag the open set.
    if (!pipes_too) ::fcntl(file.get(), F_SETFL, 0);
    size = static_cast<uint64_t>(info.st_size);
    return file.release();
}

}  // namespace

ReadableFile::ReadableFile(const std::string& path) : path_(path) {
    fd_ = OpenRegularFile(path, size_);
}

ReadableFile::~ReadableFile() { ::close(fd_); }

size_t ReadableFile::ReadAt(uint64_t offset, uint8_t* buffer, size_t size) noexcept {
    if (error_ != 0) return 0;
    for (;;) {
        const ssize_t got = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<size_t>(got);
        if (errno != EINTR) {
            error_ = errno;
            return 0;
        }
    }
}

void ReadableFile::RaiseIfFailed() const {
    if (error_ != 0) RaiseCannotOpen(path_, error_);
}

void ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes, bool pipes_too) {
    uint64_t size = 0;
    FileDescriptor file(OpenRegularFile(path, size, pipes_too));
    try {
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        throw KestrovaError(kOutOfSystemResources);
    }
    size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (got == 0) {
            bytes.resize(filled);
            return;
        }
        if (got < 0) {
            if (errno == EINTR) continue;
            RaiseCannotOpen(path, errno);
        }
        filled += static_cast<size_t>(got);
    }
    // A file may have grown since fstat, and a pipe tells no size: read on to the end, in
    // pieces, without first growing a buffer that may be full already.
    const int error = ReadToEnd(file.get(), [&](const unsigned char* piece, size_t size) {
        bytes.insert(bytes.end(), piece, piece + size);
    });
    if (error != 0) RaiseCannotOpen(path, error);
}

int WriteAll(int fd, const void* data, size_t size, size_t& written) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, bytes + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        written += static_cast<size_t>(n);
    }
    return 0;
}

int ReadToEnd(int fd, const std::function<void(const unsigned char* piece, size_t size)>& take) {
    unsigned char piece[65536];
    for (;;) {
        const ssize_t got = ::read(fd, piece, sizeof piece);
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        take(piece, static_cast<size_t>(got));
    }
}

timespec ModificationTimeOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) RaiseCannotOpen(path, errno);
    return info.st_mtim;
}

}  // namespace kestrova
