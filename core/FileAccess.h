#pragma once

#include <time.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrova {

// The full absolute form of a path: relative paths are taken from the current directory and
// "." and ".." parts are resolved by name (links are not followed).
std::string AbsolutePath(const std::string& path);

// The absolute form of a path with its links resolved as far as it exists, then "." and ".."
// folded: one spelling per file, so two names of one file compare equal.
std::string ResolvedPath(const std::string& path);

// The system's description of an error number, with trailing blanks, line breaks and full stops
// removed.
std::string SystemErrorDescription(int error_number);

// "Cannot open file "<absolute path>". <description>"
std::string CannotOpenFileMessage(const std::string& path, int error_number);
// "Cannot create file "<absolute path>". <description>"
std::string CannotCreateFileMessage(const std::string& path, int error_number);

// Reads a whole file into `bytes` (its capacity is kept for the next file). Only regular files
// are read: a folder, a device or a pipe fails like a file that cannot be opened, so nothing can
// make the program hang on an endless source. With `pipes_too` a named pipe is read to its end
// as well (a list handed over as `<(find ...)`), once its writer opens it. Raises KestrovaError
// with CannotOpenFileMessage.
void ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes,
                   bool pipes_too = false);

// A regular file opened for reading (by the rules of ReadWholeFile), read piece by piece.
class ReadableFile {
public:
    // Raises KestrovaError with CannotOpenFileMessage.
    explicit ReadableFile(const std::string& path);
    ~ReadableFile();
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    uint64_t SizeWhenOpened() const { return size_; }
    // Reads up to `size` bytes from `offset` on; 0 at the end. Never raises, so that it can be
    // called from inside the codec library: a failure reads as the end, once and for good, and
    // RaiseIfFailed then raises it.
    size_t ReadAt(uint64_t offset, uint8_t* buffer, size_t size) noexcept;
    bool Failed() const noexcept { return error_ != 0; }
    void RaiseIfFailed() const;

private:
    std::string path_;
    int fd_ = -1;
    uint64_t size_ = 0;
    int error_ = 0;
};

// Writes all `size` bytes of `data` to `fd`, going on after interruptions. 0 when done;
// otherwise the error number of the failure, with the bytes written before it in `written`.
int WriteAll(int fd, const void* data, size_t size, size_t& written);

// Reads `fd` to its end, handing each piece to `take`, going on after interruptions. 0 at the
// end; otherwise the error number of the failure.
int ReadToEnd(int fd, const std::function<void(const unsigned char* piece, size_t size)>& take);

// The modification time of a file. Raises KestrovaError with CannotOpenFileMessage.
timespec ModificationTimeOf(const std::string& path);

}  // namespace kestrova
