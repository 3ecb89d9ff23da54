#pragma once

#include <cstdint>
#include <string>

namespace kestrova {

// Converts the whole text of a number box to a signed 32-bit integer.
// Accepted: leading spaces, an optional sign, then decimal digits, or hexadecimal digits after
// "$", "x", "X", "0x" or "0X". Nothing may follow the digits. Decimal values must fit the signed
// 32-bit range; hexadecimal ones 32 bits, whose bit pattern is the value ("$FFFFFFFF" is -1).
// Raises KestrovaError "'<text>' is not a valid integer value" for anything else.
int32_t TextToInteger(const std::string& text);

}  // namespace kestrova
