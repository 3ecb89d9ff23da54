#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "readers/ByteSource.h"

namespace kestrova::testing {

// A file in memory that counts how a reader reads it: the reads asked for and the bytes given.
class CountedBytes : public ByteSource {
public:
    struct Counts {
        uint64_t reads = 0;
        uint64_t bytes = 0;
    };
    CountedBytes(std::vector<uint8_t> bytes, Counts& counts)
        : bytes_(BytesInMemory(std::move(bytes))), counts_(counts) {}
    uint64_t Size() const override { return bytes_->Size(); }
    size_t ReadAt(uint64_t offset, uint8_t* buffer, size_t size) noexcept override {
        const size_t n = bytes_->ReadAt(offset, buffer, size);
        ++counts_.reads;
        counts_.bytes += n;
        return n;
    }
    void RaiseIfFailed() const override { bytes_->RaiseIfFailed(); }
    const std::vector<uint8_t>& Whole() override { return bytes_->Whole(); }

private:
    std::unique_ptr<ByteSource> bytes_;
    Counts& counts_;
};

}  // namespace kestrova::testing
