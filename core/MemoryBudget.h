#pragma once

#include <cstdint>

namespace kestrova {

// a * b, or UINT64_MAX when the product does not fit: picture sizes never wrap around.
uint64_t SaturatingProduct(uint64_t a, uint64_t b);
// a + b, or UINT64_MAX when the sum does not fit.
uint64_t SaturatingAdd(uint64_t a, uint64_t b);

// Raises "Out of system resources" when `bytes` cannot fit in the memory this process may still
// have: the memory the system reports available, and what is left under any address-space or
// data limit set on the process. Asking first keeps a picture too large for the machine from
// getting the process killed by the system instead. Requests under 8 MiB are not checked: they
// cost less than the check, and the allocator's failure is reported with the same text.
void EnsureMemoryFor(uint64_t bytes);

}  // namespace kestrova
