#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace kestrova {

// Adds `count` bytes to `out` for an encoder's output callback, which C code calls: no
// exception may unwind through it, so a failed allocation is answered with false, for the
// callback to report in the library's own way.
inline bool AppendBytes(std::vector<uint8_t>& out, const void* bytes, size_t count) noexcept {
    try {
        const auto* first = static_cast<const uint8_t*>(bytes);
        out.insert(out.end(), first, first + count);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace kestrova
