/*
 * Checks how SplitTextLines cuts a text into lines: LF, CR and CR LF each end one line, a final
 * line end adds no empty line, and blank lines in between are kept. A second test covers size.
 */
#include "core/TextLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova {
namespace {

using Lines = std::vector<std::string>;

TEST(TextLines, EveryLineEndForm) {
    const struct {
        // A std::string with an explicit length can carry a zero byte; a plain literal would stop
        // there.
        std::string text;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\n\rb", {"a", "", "b"}},  // LF CR is two breaks
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {std::string("a\nb\0c\nd", 7), {"a", "b"}},  // the first zero byte ends the text
        {std::string("\0abc", 4), {}},
        {"\xef\xbb\xbf"
         "first\nsecond",
         {"\xef\xbb\xbf"
          "first",
          "second"}},
        {"  padded  \n\t\n", {"  padded  ", "\t"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitTextLines(c.text), c.lines);
}

TEST(TextLines, LongLinesAndManyLinesAreKeptWhole) {
    const std::string long_line(5000, 'x');
    EXPECT_EQ(SplitTextLines(long_line + "\n" + long_line), Lines({long_line, long_line}));
    std::string many;
    // Each round ends its own line, so 100000 rounds give exactly 100000 entries.
    for (int i = 0; i < 100000; ++i) many += "p\n";
    EXPECT_EQ(SplitTextLines(many).size(), 100000u);
}

}  // namespace
}  // namespace kestrova
