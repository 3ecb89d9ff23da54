/*
 * Measures UTF-8 text in terminal cells and shortens it from the front to fit a given number of
 * them. Both public functions go through Characters, which splits the bytes and has CellsOf rate
 * each decoded character as 0, 1 or 2 cells; the byte offsets it keeps let a cut fall only between
 * characters.
 */
#include "cli/DisplayWidth.h"

#include <cstdint>
#include <vector>

namespace kestrova {

namespace {

// One character: where it starts and the cells it takes.
struct Character {
    size_t start;
    size_t cells;
};

size_t CellsOf(uint32_t c) {
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F) ||
        (c >= 0xFE00 && c <= 0xFE0F)) {
        return 0;  // combining marks, zero-width spaces and joiners, variation selectors
    }
    // Anything outside these ranges, control characters included, counts as one cell.
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
                      (c >= 0x3041 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                      (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
                      (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
                      (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F900 && c <= 0x1F9FF) ||
                      (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

std::vector<Character> Characters(std::string_view text) {
    std::vector<Character> characters;
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<uint8_t>(text[i]);
        // The lead byte's high bits give the length; a continuation byte cannot lead and gives 0.
        const size_t length = byte < 0x80           ? 1
                              : (byte >> 5) == 0x6  ? 2
                              : (byte >> 4) == 0xE  ? 3
                              : (byte >> 3) == 0x1E ? 4
                                                    : 0;
        bool valid = length != 0 && i + length <= text.size();
        // The mask drops the length bits: E6 97 A5 gives 6, then 0x197, then 0x65E5, which is two
        // cells wide.
        uint32_t code = length == 1 ? byte : byte & (0x7F >> length);
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<uint8_t>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3F);
        }
        if (!valid) {
            characters.push_back({i, 1});  // a stray byte shows as one replacement character
            // Only one byte is passed over, so a whole character right after a broken one is still
            // found.
            ++i;
            continue;
        }
        characters.push_back({i, CellsOf(code)});
        i += length;
    }
    return characters;
}

}  // namespace

size_t DisplayWidth(std::string_view text) {
    size_t cells = 0;
    for (const Character& character : Characters(text)) cells += character.cells;
    return cells;
}

std::string TailInCells(const std::string& text, size_t cells) {
    const std::vector<Character> characters = Characters(text);
    size_t total = 0;
    for (const Character& character : characters) total += character.cells;
    if (total <= cells) return text;
    // This also keeps cells - 3 below from wrapping around.
    if (cells < 3) return std::string(cells, '.');
    size_t kept = 0;
    size_t start = text.size();
    for (size_t i = characters.size(); i-- > 0;) {
        // At 6 cells, 3 are left for the tail: "abcdefgh" becomes "...fgh". A wide character that
        // would go over is left out, so the result can be one cell short.
        if (kept + characters[i].cells > cells - 3) break;
        kept += characters[i].cells;
        start = characters[i].start;
    }
    return "..." + text.substr(start);
}

}  // namespace kestrova
