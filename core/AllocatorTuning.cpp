#include "core/AllocatorTuning.h"

#include <cstdlib>  // brings in the C library's own macros, __GLIBC__ among them

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#endif

namespace kestrova {

void KeepLargeBlocksForReuse() {
#if defined(__GLIBC__)
    // Large blocks from the heap rather than from mappings of their own, one heap for all
    // threads, and freed blocks kept rather than given back: the next picture of a similar
    // size finds its memory ready.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    mallopt(M_ARENA_MAX, 1);
    // Reserve address space for the heap at once and ask for huge pages on it: a picture's
    // first use of memory then costs one page fault per 2 MiB instead of one per 4 KiB. Only
    // address space is reserved; memory is used as it is touched. Where the system offers no
    // huge pages the request changes nothing.
    constexpr size_t kReserve = size_t{512} << 20;
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    mallopt(M_TOP_PAD, static_cast<int>(kReserve));
    // A block larger than the heap's free top makes the heap grow now, by the reserve too.
    void* first_block = std::malloc(size_t{8} << 20);
    const uintptr_t begin =
        (reinterpret_cast<uintptr_t>(first_block) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
    if (first_block != nullptr && end > begin) {
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
    std::free(first_block);
    mallopt(M_TOP_PAD, 0);
#endif
}

}  // namespace kestrova
