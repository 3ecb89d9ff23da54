// The progress line fits the terminal's width in display cells, whatever the names hold, so it
// is redrawn in place instead of wrapping into a new line at each update.

#include "cli/ProgressBar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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
        EXPECT_LE(DisplayWidth(line), size_t(c.columns - 1)) << line;
        EXPECT_EQ(line.substr(line.size() - c.ends_with.size()), c.ends_with) << line;
        if (DisplayWidth(line) >= size_t(c.columns - 2)) {
            EXPECT_NE(line.find("..."), std::string::npos) << line;  // cut, and says so
        }
    }
}

}  // namespace
}  // namespace kestrova
