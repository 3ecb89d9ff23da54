#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestrova {

class ReadableFile;

// Where a reader gets a file's bytes: from memory, or from the file itself as the library asks
// for them, so that a file whose header already shows it damaged is never read whole.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Up to `size` bytes from `offset` on; fewer at the end. Never raises, as the libraries call
    // it: a failed read reads as the end, and RaiseIfFailed then raises the file's error.
    virtual size_t ReadAt(uint64_t offset, uint8_t* buffer, size_t size) noexcept = 0;
    virtual void RaiseIfFailed() const = 0;
    // Every byte in memory, read now if they are not yet, for the libraries that read from memory
    // only. Raises "Out of system resources" when the memory cannot be had.
    virtual const std::vector<uint8_t>& Whole() = 0;
};

std::unique_ptr<ByteSource> BytesInMemory(std::vector<uint8_t> bytes);
// The bytes of a file opened already, read as they are asked for.
std::unique_ptr<ByteSource> BytesOfFile(std::unique_ptr<ReadableFile> file);

}  // namespace kestrova
