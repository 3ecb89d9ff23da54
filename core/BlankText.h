#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// A text is blank when nothing is left once every byte of code 0 to 32 is removed from both
// ends. Callers test the trimmed copy but keep using the untrimmed text.
std::string_view TrimBlanks(std::string_view text);
bool IsBlank(std::string_view text);

// ASCII letters compared without regard to case; other bytes must be equal.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace kestrova
