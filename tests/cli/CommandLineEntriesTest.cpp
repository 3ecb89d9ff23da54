// The entries of a command-line run: output names with a suffix, names from NUL-separated
// lists, and the report's JSON strings.

#include <gtest/gtest.h>

#include "cli/FileList.h"
#include "cli/RunReport.h"
#include "tests/support/TestImages.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;

TEST(CommandLineEntries, TheSuffixGoesBeforeTheExtension) {
    const struct {
        const char* name;
        const char* output;
    } cases[] = {
        {"IMG_1.jpg", "IMG_1_s.jpg"},
        {"/photos/IMG_1.JPEG", "IMG_1_s.JPEG"},
        {"a.b.jpg", "a.b_s.jpg"},
        {".jpg", ".jpg_s"},  // a name whose only dot is its first character has no extension
        {"noext", "noext_s"},
        {"name.", "name_s."},
    };
    CommandLineOptions options;
    options.suffix = "_s";
    for (const auto& c : cases) {
        const std::vector<CommandLineEntry> entries = ExpandFileList({c.name}, options);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].output_name, c.output) << c.name;
    }
}

TEST(CommandLineEntries, NulSeparatedListsTakeEveryNameWhole) {
    TemporaryFolder folder;
    const struct {
        std::string text;
        std::vector<std::string> names;
    } cases[] = {
        {std::string("a b\0c\nd\0", 8), {"a b", "c\nd"}},
        {std::string("first\0last", 10), {"first", "last"}},  // the last NUL may be missing
        {std::string("\0\0x\0", 4), {"x"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const std::string list = folder.File("list");
        WriteBytes(list, std::vector<uint8_t>(c.text.begin(), c.text.end()));
        EXPECT_EQ(ReadListNames(list, true), c.names);
    }
}

TEST(CommandLineEntries, ReportStringsEscapeWhatJsonNeeds) {
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"plain.jpg", R"("plain.jpg")"},
        {"say \"cheese\".jpg", R"("say \"cheese\".jpg")"},
        {"back\\slash", R"("back\\slash")"},
        {"two\nlines\ttab", R"("two\u000alines\u0009tab")"},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},         // valid UTF-8 as it is
        {"caf\xe9 \xff", R"("caf\udce9 \udcff")"},  // other bytes escaped
    };
    for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.text;
}

}  // namespace
}  // namespace kestrova
