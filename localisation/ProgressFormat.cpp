/*
 * Formats one integer into a pattern of "%" directives, each read as an optional index, "-", width
 * and precision, then a type letter. FormatProgress scans from left to right, IntegerText makes
 * the digits and Pad brings them to the width. Anything malformed, or asking for an argument other
 * than number 0, raises an error instead of giving partial text.
 */
#include "localisation/ProgressFormat.h"

#include <cstdint>
#include <cstdio>

#include "core/KestrovaError.h"

namespace kestrova {

namespace {

[[noreturn]] void RaiseInvalid(const std::string& pattern) {
    throw KestrovaError("Format '" + pattern + "' invalid or incompatible with argument");
}

[[noreturn]] void RaiseNoArgument(const std::string& pattern) {
    throw KestrovaError("No argument for format '" + pattern + "'");
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of digits; false when the number is unreasonably large (treated as malformed).
bool ReadNumber(const std::string& s, size_t& i, int& number) {
    number = 0;
    while (i < s.size() && IsDigit(s[i])) {
        number = number * 10 + (s[i] - '0');
        // Checked at every digit, so the int cannot overflow: the largest value reached is
        // 10000009.
        if (number > 1000000) return false;
        ++i;
    }
    return true;
}

// Longer text is never cut, and a zero or negative width, which "*" can supply, adds nothing.
std::string Pad(std::string text, int width, bool left_justify) {
    if (width > 0 && static_cast<int>(text.size()) < width) {
        const std::string padding(static_cast<size_t>(width) - text.size(), ' ');
        text = left_justify ? text + padding : padding + text;
    }
    return text;
}

std::string WithMinimumDigits(std::string digits, int precision) {
    // An absent precision arrives as -1 and leaves the digits alone.
    if (precision > 0 && static_cast<int>(digits.size()) < precision) {
        digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
    }
    return digits;
}

}  // namespace

namespace {

// The integer directives' text, with at least `precision` digits; any other directive (floating
// point, string, pointer) cannot take the integer argument.
std::string IntegerText(char type, int argument, int precision, const std::string& pattern) {
    char buffer[32];
    if (type == 'd') {
        // Widened before negating, because the smallest int has no positive counterpart in int.
        const int64_t wide = argument;
        const uint64_t magnitude = wide < 0 ? static_cast<uint64_t>(-wide) : wide;
        std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(magnitude));
        // The sign goes on after the zeros and is not counted among the digits: -7 with precision
        // 3 gives "-007".
        return (wide < 0 ? "-" : "") + WithMinimumDigits(buffer, precision);
    }
    if (type == 'u' || type == 'x') {
        // A negative argument shows as its unsigned bit pattern, and hexadecimal digits come out
        // in upper case whichever case the directive has.
        std::snprintf(buffer, sizeof buffer, type == 'u' ? "%u" : "%X",
                      static_cast<unsigned>(argument));
        return WithMinimumDigits(buffer, precision);
    }
    RaiseInvalid(pattern);
}

}  // namespace

std::string FormatProgress(const std::string& pattern, int value) {
    std::string out;
    int next_argument = 0;  // only argument 0 exists
    auto take_argument = [&](int index) -> int {
        if (index != 0) RaiseNoArgument(pattern);
        // Using the argument moves past it, so a second plain "%d" raises the missing argument
        // error, while "%0:d" can repeat it.
        next_argument = index + 1;
        return value;
    };

    size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i++];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i >= pattern.size()) RaiseInvalid(pattern);
        if (pattern[i] == '%') {
            out += '%';
            ++i;
            continue;
        }

        // A count: "*" takes the next argument, otherwise digits (possibly none).
        auto read_count = [&]() {
            if (i < pattern.size() && pattern[i] == '*') {
                ++i;
                return take_argument(next_argument);
            }
            int count = 0;
            if (!ReadNumber(pattern, i, count)) RaiseInvalid(pattern);
            return count;
        };

        int explicit_index = -1;
        // An index ("1:") or a width; which one is only known from the character that follows.
        int number = read_count();
        if (i < pattern.size() && pattern[i] == ':') {
            explicit_index = number;
            // A "*" after the index takes its count from this argument: "%0:*d" uses the value as
            // both width and number.
            next_argument = number;
            ++i;
            number = read_count();
        }
        bool left_justify = false;
        if (i < pattern.size() && pattern[i] == '-') {
            left_justify = true;
            ++i;
            // In "%-5d" the first count found no digits and gave 0; the real width follows the
            // "-".
            number = read_count();
        }
        const int width = number;
        int precision = -1;
        if (i < pattern.size() && pattern[i] == '.') {
            ++i;
            precision = read_count();
        }
        if (i >= pattern.size()) RaiseInvalid(pattern);
        // Setting this bit turns an ASCII capital into its small letter, so "%D" works like "%d".
        const char type = static_cast<char>(pattern[i] | 0x20);
        ++i;

        const bool known_type = type == 'd' || type == 'u' || type == 'x' || type == 'e' ||
                                type == 'f' || type == 'g' || type == 'n' || type == 'm' ||
                                type == 'p' || type == 's';
        // Comes before the argument is taken, so an unknown letter is reported as invalid even
        // when no argument is left.
        if (!known_type) RaiseInvalid(pattern);
        const int argument = take_argument(explicit_index >= 0 ? explicit_index : next_argument);
        // For "%0:5.3d" and 7, precision gives "007" and width 5 puts two spaces before it.
        out += Pad(IntegerText(type, argument, precision, pattern), width, left_justify);
    }
    return out;
}

}  // namespace kestrova
