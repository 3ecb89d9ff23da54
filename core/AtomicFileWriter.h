#pragma once

#include <cstddef>
#include <string>

namespace kestrova {

// Temporary files are written next to their target as ".kestrova-<process id>-XXXXXX".
inline constexpr const char* kTemporaryFilePrefix = ".kestrova-";

// Writes `size` bytes as the whole content of `path`: into a temporary file in the same folder,
// then renamed over the target, so that a failure part-way (a full disk, a killed process) never
// leaves a truncated file in place of an existing one. An existing target that the running user
// may not write to (by the effective ids) is refused and left untouched; a replaced one keeps its
// permissions, and its owner and group where the system allows. A link is followed and its
// target replaced. Raises "Cannot create file "<path>". <reason>".
void WriteFileAtomically(const std::string& path, const unsigned char* data, size_t size);

// Whether the running process may open an existing file for writing, by its effective ids;
// errno tells why not.
bool MayWrite(const std::string& path);

// Removes the temporary files that a killed run left in `folder`: those whose writing process
// no longer exists. A run's own and those of other running processes are left alone. Errors are
// ignored: this is tidying, not part of any result.
void RemoveStaleTemporaries(const std::string& folder);

}  // namespace kestrova
