#pragma once

#include <string>

namespace kestrova {

// The text of the default error display: a full stop is appended when the message is not empty
// and its last byte's code is above that of the full stop (so not after ".", "!", ",", ")", "-"
// or a blank, but after a letter, a digit, ":", "?" or any byte of a multi-byte character).
std::string WithFullStop(const std::string& message);

}  // namespace kestrova
