#include "core/MemoryBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include "core/KestrovaError.h"

namespace kestrova {

uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
    uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) return UINT64_MAX;
    return product;
}

namespace {

uint64_t MemoryLimit() {
    uint64_t limit = UINT64_MAX;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && page_size > 0) {
        limit = SaturatingProduct(static_cast<uint64_t>(pages), static_cast<uint64_t>(page_size));
    }
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit rl {};
        if (::getrlimit(resource, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY &&
            rl.rlim_cur < limit) {
            limit = rl.rlim_cur;
        }
    }
    return limit;
}

}  // namespace

void EnsureMemoryFor(uint64_t bytes) {
    if (bytes > MemoryLimit()) throw KestrovaError(kOutOfSystemResources);
}

}  // namespace kestrova
