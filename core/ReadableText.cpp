/*
 * Makes outside text fit to show: ReadableMessage trims and shortens it, then has
 * EscapeControlCharacters rewrite what is left.
 */
#include "core/ReadableText.h"

#include <cstdio>

namespace kestrova {

std::string EscapeControlCharacters(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
            continue;
        }
        // Backslash, 'x', two digits and the closing zero.
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        shown += escaped;
    }
    return shown;
}

std::string ReadableMessage(std::string_view text) {
    // Libraries end some reasons with a line break, which is no part of the reason.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    if (text.size() <= kLongestMessage) return EscapeControlCharacters(text);
    size_t cut = kLongestMessage;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    // The cut comes before the escaping, so no \xNN is split, but the result may be longer than
    // kLongestMessage, as one byte can become four.
    return EscapeControlCharacters(text.substr(0, cut)) + "...";
}

}  // namespace kestrova
