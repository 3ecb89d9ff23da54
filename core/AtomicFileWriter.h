#pragma once

#include <cstddef>
#include <string>

namespace kestrova {

// Prefix of the temporary files written next to a target while it is being replaced.
inline constexpr const char* kTemporaryFilePrefix = ".kestrova-";

// Writes `size` bytes as the whole content of `path`: into a temporary file in the same folder,
// then renamed over the target, so that a failure part-way (a full disk, a killed process) never
// leaves a truncated file in place of an existing one. An existing target keeps its permissions;
// a link is followed and its target replaced. Raises "Cannot create file "<path>". <reason>".
void WriteFileAtomically(const std::string& path, const unsigned char* data, size_t size);

}  // namespace kestrova
