// The progress line fits the terminal's width in display cells, whatever the names hold, so it
// is redrawn in place instead of wrapping into a new line at each update.

#include "cli/ProgressBar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "cli/DisplayWidth.h"

namespace kestrova {
namespace {

// What one Show draws, without the return and the clearing around it.
std::string Drawn(int columns, const std::string& name) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    ProgressBar(out, columns).Show(7, 20, name);
    std::fclose(out);
    std::string line(buffer, size);
    std::free(buffer);
    EXPECT_EQ(line.rfind("\r", 0), 0u);
    EXPECT_EQ(line.substr(line.size() - 3), "\033[K");
    return line.substr(1, line.size() - 4);
}

// The cells of a drawn line by a fixed table, not by the function under test: the ideograph
// U+5199 takes two, any other character one.
size_t CellsByTable(const std::string& line) {
    size_t cells = 0;
    for (size_t i = 0; i < line.size();) {
        const auto lead = static_cast<unsigned char>(line[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        cells += line.compare(i, 3, "\xE5\x86\x99") == 0 ? 2 : 1;
        i += length;
    }
    return cells;
}

TEST(ProgressBar, TheLineFitsTheTerminalInDisplayCells) {
    std::string wide;                                     // 60 characters of two cells each
    for (int i = 0; i < 60; ++i) wide += "\xE5\x86\x99";  // U+5199
    const struct {
        int columns;
        std::string name;
        std::string ends_with;
    } cases[] = {
        {80, "IMG_1.jpg", "IMG_1.jpg"},
        {80, std::string(100, 'a') + "/IMG_2.jpg", "aaa/IMG_2.jpg"},
        {80, wide + ".jpg", "\xE5\x86\x99.jpg"},
        {200, std::string(100, 'b') + ".jpg", std::string(100, 'b') + ".jpg"},
        {40, "a-rather-long-name-for-a-narrow-terminal.jpg", "terminal.jpg"},
    };
    for (const auto& c : cases) {
        const std::string line = Drawn(c.columns, c.name);
        EXPECT_LE(CellsByTable(line), size_t(c.columns - 1)) << line;
        EXPECT_EQ(line.substr(line.size() - c.ends_with.size()), c.ends_with) << line;
        if (CellsByTable(line) >= size_t(c.columns - 2)) {
            EXPECT_NE(line.find("..."), std::string::npos) << line;  // cut, and says so
        }
    }
}

// Widths of known characters, as terminals draw them.
TEST(ProgressBar, CharactersTakeTheCellsTerminalsGiveThem) {
    for (const auto& [text, cells] : std::vector<std::pair<std::string, size_t>>{
             {"a", 1},
             {"\xE5\x86\x99", 2},      // U+5199, an ideograph
             {"\xEF\xBC\xA1", 2},      // U+FF21, a full-width A
             {"\xEF\xBD\xB1", 1},      // U+FF71, a half-width katakana
             {"\xEA\xB0\x80", 2},      // U+AC00, a Hangul syllable
             {"\xF0\x9F\x98\x80", 2},  // U+1F600, an emoji
             {"e\xCC\x81", 1},         // e and a combining acute accent
             {"\xC3\xA9", 1},          // U+00E9
             {"\xFF", 1},              // not UTF-8
         }) {
        EXPECT_EQ(DisplayWidth(text), cells) << text;
    }
}

}  // namespace
}  // namespace kestrova
