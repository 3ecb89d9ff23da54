#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrova {

// The most bytes of a message made from outside text: enough for any path and reason, and far
// less than a header word a file may make megabytes long.
inline constexpr size_t kLongestMessage = 1000;

// Outside text (a file's words, a path) as a terminal or a message box may show it: control
// characters written as \xNN, so that none reaches a terminal to act there.
std::string EscapeControlCharacters(std::string_view text);

// A message from outside text: without the line break a library may end it with, its control
// characters escaped, and cut with "..." after kLongestMessage bytes (never inside a UTF-8
// character).
std::string ReadableMessage(std::string_view text);

}  // namespace kestrova
