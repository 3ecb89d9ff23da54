/*
 * Pins down the byte-level rules of small text helpers: which bytes count as blank, when a message
 * gets a closing full stop, and how paths are split and joined. The path cases compare strings
 * only and need no file or folder to exist.
 */
#include "core/BlankText.h"

#include <gtest/gtest.h>

#include "core/FullStop.h"
#include "core/PathNames.h"

namespace kestrova {
namespace {

TEST(BlankText, OnlyBytesUpToSpaceCountAsBlank) {
    EXPECT_TRUE(IsBlank(""));
    EXPECT_TRUE(IsBlank(std::string(" \t\r\n\x01\x1f", 6)));
    // The length is given because a plain literal would end at the NUL and test an empty string
    // instead.
    EXPECT_TRUE(IsBlank(std::string("\0 ", 2)));
    EXPECT_FALSE(IsBlank(" a "));
    EXPECT_FALSE(IsBlank("\x7f"));
    EXPECT_FALSE(IsBlank("\xa0"));  // a byte above 127 is text, whatever the character set
    EXPECT_EQ(TrimBlanks("\t  C:\\a b \r\n"), "C:\\a b");
}

// The last byte decides: '-' (0x2D) gets no full stop, '/' (0x2F) does. 0xB0 must count as 176,
// not as the negative value a signed char gives it.
TEST(FullStop, AppendedOnlyAfterCharactersAboveTheFullStop) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"", ""},
        {"Done.", "Done."},
        {"Oops!", "Oops!"},
        {"a,", "a,"},
        {"(x)", "(x)"},
        {"a-", "a-"},
        {"trailing ", "trailing "},
        {"JPEG error #53", "JPEG error #53."},
        {"letter", "letter."},
        {"colon:", "colon:."},
        {"question?", "question?."},
        {"slash/", "slash/."},
        {"\xd0\xb0", "\xd0\xb0."},  // a letter of another script, two bytes
    };
    for (const auto& c : cases) EXPECT_EQ(WithFullStop(c.message), c.shown) << c.message;
}

TEST(PathNames, FileNamePartFollowsTheLastSeparator) {
    EXPECT_EQ(FileNamePart("/photos/a.jpg"), "a.jpg");
    EXPECT_EQ(FileNamePart("a.jpg"), "a.jpg");
    EXPECT_EQ(FileNamePart("relative/dir/b c.jpeg"), "b c.jpeg");
    EXPECT_EQ(FileNamePart("C:\\photos\\a.jpg"), "C:\\photos\\a.jpg");  // no separator here
    EXPECT_EQ(FileNamePart("/photos/"), "");
    EXPECT_EQ(FileNamePart("  padded.jpg  "), "  padded.jpg  ");
    EXPECT_EQ(JoinOutputPath("/out", "a.jpg"), "/out/a.jpg");
    // The separator is added whatever the folder ends with, so a trailing slash is doubled.
    EXPECT_EQ(JoinOutputPath("/out/", "a.jpg"), "/out//a.jpg");
    EXPECT_EQ(JoinOutputPath(" /out ", "a.jpg"), " /out /a.jpg");
}

}  // namespace
}  // namespace kestrova
