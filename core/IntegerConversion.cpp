/*
 * Parses in one pass: spaces, sign, hexadecimal prefix, then digits gathered in 64 bits against a
 * limit, with the sign applied last to the 32-bit pattern. Each failure raises the same error,
 * quoting the whole text.
 */
#include "core/IntegerConversion.h"

#include "core/KestrovaError.h"

namespace kestrova {

namespace {

[[noreturn]] void RaiseNotAnInteger(const std::string& text) {
    throw KestrovaError("'" + text + "' is not a valid integer value");
}

int DigitValue(char c, bool hexadecimal) {
    if (c >= '0' && c <= '9') return c - '0';
    if (hexadecimal && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (hexadecimal && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int32_t TextToInteger(const std::string& text) {
    const size_t n = text.size();
    size_t i = 0;
    while (i < n && text[i] == ' ') ++i;

    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    bool hexadecimal = false;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hexadecimal = true;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hexadecimal = true;
        i += 2;
    }
    // Catches empty text, a lone sign and a bare prefix, which the loop below would otherwise turn
    // into 0.
    if (i == n) RaiseNotAnInteger(text);

    const uint64_t limit = hexadecimal ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
    const uint64_t base = hexadecimal ? 16 : 10;
    uint64_t value = 0;
    for (; i < n; ++i) {
        const int digit = DigitValue(text[i], hexadecimal);
        if (digit < 0) RaiseNotAnInteger(text);
        value = value * base + static_cast<uint64_t>(digit);
        // Checking after each digit keeps value within 32 bits before the next multiplication, so
        // 64 bits cannot overflow however long the text is.
        if (value > limit) RaiseNotAnInteger(text);
    }

    // Two's complement arithmetic on the 32-bit pattern covers both the hexadecimal wrap-around
    // and -2147483648.
    uint32_t bits = static_cast<uint32_t>(value);
    // For "-$1" this gives 0xFFFFFFFF, which is -1.
    if (negative) bits = 0u - bits;
    return static_cast<int32_t>(bits);
}

}  // namespace kestrova
