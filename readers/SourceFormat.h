#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrova {

// The formats kestrova-batch reads, told apart by a file's first bytes, not its name.
enum class SourceFormat { Jpeg, Png, WebP, Heif, Tiff, Unknown };

// From at least the first 32 bytes of a file (fewer for a shorter file).
SourceFormat DetectSourceFormat(const uint8_t* bytes, size_t size);

// "not a picture kestrova-batch reads (starts with 0x89 0x50)": the message for a file in none
// of the formats, with its first two bytes (fewer for a shorter file).
std::string UnreadablePictureMessage(const uint8_t* bytes, size_t size);

}  // namespace kestrova
