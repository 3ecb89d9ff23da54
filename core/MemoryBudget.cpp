#include "core/MemoryBudget.h"

#include <cstdlib>  // brings in the C library's own macros, __GLIBC__ among them
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/resource.h>
#include <unistd.h>
#include <cstdio>
#include <mutex>

#include "core/KestrovaError.h"

namespace kestrova {

uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
    uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) return UINT64_MAX;
    return product;
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
    uint64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return UINT64_MAX;
    return sum;
}

namespace {

// The memory the system reports as available for new work, or all of it when it does not say.
uint64_t AvailableSystemMemory() {
    std::FILE* meminfo = std::fopen("/proc/meminfo", "r");
    if (meminfo != nullptr) {
        char line[256];
        unsigned long long kib = 0;
        while (std::fgets(line, sizeof line, meminfo) != nullptr) {
            if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
                std::fclose(meminfo);
                return SaturatingProduct(kib, 1024);
            }
        }
        std::fclose(meminfo);
    }
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return UINT64_MAX;
    return SaturatingProduct(static_cast<uint64_t>(pages), static_cast<uint64_t>(page_size));
}

// What the process already uses against its limits: address space, and data.
struct ProcessUse {
    uint64_t address_space = 0;
    uint64_t data = 0;
};

ProcessUse CurrentUse() {
    ProcessUse use;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return use;
    unsigned long long size = 0, resident = 0, shared = 0, text = 0, library = 0, data = 0;
    if (std::fscanf(statm, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared, &text,
                    &library, &data) == 6) {
        const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
        use.address_space = SaturatingProduct(size, page);
        use.data = SaturatingProduct(data, page);
    }
    std::fclose(statm);
    return use;
}

// The free block at the top of the heap: address space the process already holds and can use
// again without growing (the allocator keeps large blocks for reuse, see AllocatorTuning.h).
// mallinfo2 walks the heap under the allocator's locks; one caller at a time, since its first
// call may set the allocator up and that is not safe from two threads at once.
uint64_t ReusableHeapTop() {
#if defined(__GLIBC__)
    static std::mutex one_at_a_time;
    std::lock_guard lock(one_at_a_time);
    return mallinfo2().keepcost;
#else
    return 0;
#endif
}

uint64_t MemoryLimit() {
    uint64_t limit = AvailableSystemMemory();
    const int resources[] = {RLIMIT_AS, RLIMIT_DATA};
    struct rlimit limits[2] = {};
    bool limited = false;
    for (int i = 0; i < 2; ++i) {
        if (::getrlimit(resources[i], &limits[i]) != 0) limits[i].rlim_cur = RLIM_INFINITY;
        limited = limited || limits[i].rlim_cur != RLIM_INFINITY;
    }
    // What the process holds matters only against a limit of its own; reading it walks the heap.
    if (!limited) return limit;
    ProcessUse use = CurrentUse();
    const uint64_t top = ReusableHeapTop();
    const uint64_t used[2] = {use.address_space > top ? use.address_space - top : 0,
                              use.data > top ? use.data - top : 0};
    for (int i = 0; i < 2; ++i) {
        if (limits[i].rlim_cur == RLIM_INFINITY) continue;
        const uint64_t left = limits[i].rlim_cur > used[i] ? limits[i].rlim_cur - used[i] : 0;
        if (left < limit) limit = left;
    }
    return limit;
}

}  // namespace

void EnsureMemoryFor(uint64_t bytes) {
    // Asking costs reads of /proc (and, under a limit, a walk of the heap); a small picture is
    // left to the allocator, whose failure reads the same. Long lists of small files then pay
    // nothing per file.
    constexpr uint64_t kLeftToTheAllocator = 8 << 20;
    if (bytes < kLeftToTheAllocator) return;
    if (bytes > MemoryLimit()) throw KestrovaError(kOutOfSystemResources);
}

}  // namespace kestrova
