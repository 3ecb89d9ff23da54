#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// Splits 8-bit text into lines. A line ends at CR, LF or CR LF: after a line's text one CR is
// skipped if present, then one LF, so LF CR gives an empty line between. The first zero byte
// ends the text. A last line without a break counts; a break at the very end adds no line.
// No byte-order mark handling and no character-set conversion.
std::vector<std::string> SplitTextLines(std::string_view text);

// Reads a whole file and splits it as above. Raises the open error of FileAccess.h.
std::vector<std::string> ReadTextFileLines(const std::string& path);

}  // namespace kestrova
