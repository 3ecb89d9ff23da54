#pragma once

#include <string>

namespace kestrova {

// Applies a progress pattern such as "Kestrova - %d%%" to exactly one integer.
// Directives: "%" [index ":"] ["-"] [width] ["." precision] type, where width and precision may
// be "*" (taking the next argument); "%%" is one percent sign. Integer types are d, u and x
// (letter case ignored). Raises "Format '<pattern>' invalid or incompatible with argument" for a
// directive of another type or a malformed one, and "No argument for format '<pattern>'" when the
// pattern asks for more than the one argument.
std::string FormatProgress(const std::string& pattern, int value);

}  // namespace kestrova
