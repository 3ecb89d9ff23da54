/*
 * Serves bytes at any offset, from a vector held here or from an open file, so that callers read
 * both alike. The file kind reads on demand and keeps no copy until Whole is first called, which
 * loads everything once for later calls too. ReadAt gives a failure no sign but a short count, so
 * callers follow one with RaiseIfFailed.
 */
#include "readers/ByteSource.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/FileAccess.h"
#include "core/KestrovaError.h"
#include "core/MemoryBudget.h"

namespace kestrova {

namespace {

class InMemory : public ByteSource {
public:
    explicit InMemory(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() const override { return bytes_.size(); }
    size_t ReadAt(uint64_t offset, uint8_t* buffer, size_t size) noexcept override {
        if (offset >= bytes_.size()) return 0;
        // The offset is below the size here, so the subtraction cannot wrap: of 10 bytes, 4 asked
        // for at offset 8 give 2.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(size, bytes_.size() - offset));
        std::memcpy(buffer, bytes_.data() + offset, n);
        return n;
    }
    void RaiseIfFailed() const override {}
    const std::vector<uint8_t>& Whole() override { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

class OfFile : public ByteSource {
public:
    explicit OfFile(std::unique_ptr<ReadableFile> file) : file_(std::move(file)) {}
    uint64_t Size() const override { return file_->SizeWhenOpened(); }
    // Whole reads, as the libraries expect of a file: a short read only at the end.
    size_t ReadAt(uint64_t offset, uint8_t* buffer, size_t size) noexcept override {
        size_t done = 0;
        while (done < size) {
            const size_t got = file_->ReadAt(offset + done, buffer + done, size - done);
            // Zero means the end or a failure alike; any other short count is asked for again from
            // where it stopped.
            if (got == 0) break;
            done += got;
        }
        return done;
    }
    void RaiseIfFailed() const override { file_->RaiseIfFailed(); }
    const std::vector<uint8_t>& Whole() override {
        if (whole_read_) return whole_;
        EnsureMemoryFor(Size());
        try {
            whole_.resize(static_cast<size_t>(Size()));
        } catch (const std::bad_alloc&) {
            throw KestrovaError(kOutOfSystemResources);
        }
        // Shrinks to the bytes that really came. A failure raises before the flag is set, so the
        // next call reads afresh.
        whole_.resize(ReadAt(0, whole_.data(), whole_.size()));
        file_->RaiseIfFailed();
        whole_read_ = true;
        return whole_;
    }

private:
    std::unique_ptr<ReadableFile> file_;
    std::vector<uint8_t> whole_;
    // Kept apart from `whole_`, which an empty file leaves empty even once read.
    bool whole_read_ = false;
};

}  // namespace

std::unique_ptr<ByteSource> BytesInMemory(std::vector<uint8_t> bytes) {
    return std::make_unique<InMemory>(std::move(bytes));
}

std::unique_ptr<ByteSource> BytesOfFile(std::unique_ptr<ReadableFile> file) {
    return std::make_unique<OfFile>(std::move(file));
}

}  // namespace kestrova
