/*
 * Turns the text of option values into checked numbers and lists, and joins or wraps words for
 * display. The functions share no state. The two number parsers report bad input by throwing
 * CommandLineError with the option's name in front and the given text quoted, so a caller needs no
 * check of its own on the result.
 */
#include "cli/OptionValues.h"

#include "cli/CommandLineOptions.h"
#include "core/IntegerConversion.h"
#include "core/KestrovaError.h"

namespace kestrova {

int WholeNumber(const std::string& option, const std::string& text, int low, int high) {
    int number = 0;
    try {
        number = TextToInteger(text);
    } catch (const KestrovaError&) {
        throw CommandLineError{option + ": '" + text + "' is not a whole number"};
    }
    if (number < low || number > high) {
        throw CommandLineError{option + ": '" + text + "' is out of range: " + std::to_string(low) +
                               " to " + std::to_string(high)};
    }
    return number;
}

uint64_t PixelCount(const std::string& option, const std::string& text) {
    // At most 18 digits keeps the value below 10^18, so std::stoull cannot overflow 64 bits. The
    // digits-only test also keeps out signs and spaces, which stoull would accept.
    const bool digits = !text.empty() && text.size() <= 18 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
    const uint64_t count = digits ? std::stoull(text) : 0;
    // Zero stands for malformed text as well as for a written "0" or "000", so one message covers
    // them.
    if (count == 0) {
        throw CommandLineError{option + ": '" + text + "' is not a number of pixels above 0"};
    }
    return count;
}

std::vector<std::string> ListItems(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // Empty items are kept: "400,,800" gives three items and an empty text gives one empty
        // item.
        items.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

std::string WrappedWords(const std::string& words, size_t width, size_t indent) {
    const std::string margin(indent, ' ');
    std::string text, line;
    size_t start = 0;
    while (start < words.size()) {
        size_t end = words.find(' ', start);
        if (end == std::string::npos) end = words.size();
        const std::string word = words.substr(start, end - start);
        // The 1 is the space before the word. With width 10 and indent 2, "abc defgh" needs
        // 2+3+1+5 = 11, so "defgh" starts a new line. A word too long for any line is not cut, but
        // stands alone.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            text += margin + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    return text + margin + line;
}

std::string InWords(const std::vector<std::string>& names, const std::string& last) {
    std::string words;
    for (size_t i = 0; i < names.size(); ++i) {
        // The first name is tested before the last, so a single name comes out without the joining
        // word.
        words += (i == 0 ? "" : i + 1 == names.size() ? " " + last + " " : ", ") + names[i];
    }
    return words;
}

}  // namespace kestrova
