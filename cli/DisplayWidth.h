#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrova {

// The cells UTF-8 text takes on a terminal: two for East Asian wide and full-width characters
// and most emoji, none for combining marks, one for anything else (a byte that is not UTF-8
// included).
size_t DisplayWidth(std::string_view text);

// The end of `text` that fits in `cells`, after "..." when it had to be cut; whole characters.
std::string TailInCells(const std::string& text, size_t cells);

}  // namespace kestrova
