#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jpeg/JpegCodec.h"

namespace kestrova {

// The largest side a JPEG file can have, and the largest percentage that keeps a usual photo
// within it.
constexpr int kLargestSide = kLargestJpegSide;
constexpr int kLargestPercent = 10000;

// `text` as a whole number from `low` to `high`, or a CommandLineError naming the option:
// "--width: 'abc' is not a whole number", "--width: '0' is out of range: 1 to 65500".
int WholeNumber(const std::string& option, const std::string& text, int low, int high);
// A count of pixels above 0 in decimal digits, for `option`. Raises CommandLineError.
uint64_t PixelCount(const std::string& option, const std::string& text);

// `words` broken into lines (between them '\n', none after the last) of at most `width`
// characters with the `indent` they each start with.
std::string WrappedWords(const std::string& words, size_t width, size_t indent = 0);

// Names in words, `last` before the last: "JPEG, WebP, AVIF or PNG".
std::string InWords(const std::vector<std::string>& names, const std::string& last);

// The items of a comma-separated list, as given ("400,800" gives 400 and 800; a text without
// a comma is one item).
std::vector<std::string> ListItems(const std::string& text);

}  // namespace kestrova
