#include "cli/CommandLineOptions.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using Arguments = std::vector<std::string>;

// What each option sets, in both spellings, and the texts kept exactly as given.
TEST(CommandLineOptions, EachOptionSetsItsControl) {
    const struct {
        Arguments arguments;
        void (*check)(const CommandLineOptions&);
    } cases[] = {
        {{"--target-folder", " out dir "},
         [](const CommandLineOptions& o) { EXPECT_EQ(o.target_folder, " out dir "); }},
        {{"--target-folder=a=b"},
         [](const CommandLineOptions& o) { EXPECT_EQ(o.target_folder, "a=b"); }},
        {{"--width", " 12", "--height=$1F"},
         [](const CommandLineOptions& o) {
             EXPECT_EQ(o.width, " 12");
             EXPECT_EQ(o.height, "$1F");
             EXPECT_FALSE(o.percent);
         }},
        {{"--percent", "--percent-width", "50", "--percent-height", "", "--proportional"},
         [](const CommandLineOptions& o) {
             EXPECT_TRUE(o.percent);
             EXPECT_EQ(o.percent_width, "50");
             EXPECT_EQ(o.percent_height, "");
             EXPECT_TRUE(o.proportional);
         }},
        {{},
         [](const CommandLineOptions& o) {
             // The window's design state.
             EXPECT_FALSE(o.change_quality);
             EXPECT_EQ(o.quality, 20);
             EXPECT_FALSE(o.progressive);
             EXPECT_EQ(o.language, "en");
             EXPECT_EQ(o.jobs, 0);
         }},
        {{"--quality", "35", "--progressive"},
         [](const CommandLineOptions& o) {
             EXPECT_TRUE(o.change_quality);
             EXPECT_EQ(o.quality, 35);
             EXPECT_TRUE(o.progressive);
         }},
        {{"--quality=-5"}, [](const CommandLineOptions& o) { EXPECT_EQ(o.quality, 0); }},
        {{"--quality", "$7FFFFFFF"},
         [](const CommandLineOptions& o) { EXPECT_EQ(o.quality, 100); }},
        {{"--list", "l.txt", "--language", "ru", "--jobs", "3"},
         [](const CommandLineOptions& o) {
             EXPECT_EQ(o.list_file, "l.txt");
             EXPECT_EQ(o.language, "ru");
             EXPECT_EQ(o.jobs, 3);
         }},
        {{"a.jpg", "-", "--", "--width", "-b.jpg"},
         [](const CommandLineOptions& o) {
             EXPECT_EQ(o.files, Arguments({"a.jpg", "-", "--width", "-b.jpg"}));
             EXPECT_EQ(o.width, "");
         }},
        {{"--help"}, [](const CommandLineOptions& o) { EXPECT_TRUE(o.show_help); }},
        {{"--version"}, [](const CommandLineOptions& o) { EXPECT_TRUE(o.show_version); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        c.check(ParseCommandLine(c.arguments));
    }
}

TEST(CommandLineOptions, UsageErrorsSayWhatIsWrong) {
    const struct {
        Arguments arguments;
        std::string message;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"--width"}, "--width needs a value"},
        {{"--percent=1"}, "--percent takes no value"},
        {{"--quality", "abc"}, "--quality needs a whole number, not 'abc'"},
        {{"--jobs", "0"}, "--jobs needs a whole number from 1 to 1024, not '0'"},
        {{"--jobs", "1025"}, "--jobs needs a whole number from 1 to 1024, not '1025'"},
        {{"--jobs=two"}, "--jobs needs a whole number from 1 to 1024, not 'two'"},
    };
    for (const auto& c : cases) {
        std::string message = "(no error)";
        try {
            ParseCommandLine(c.arguments);
        } catch (const CommandLineError& error) {
            message = error.message;
        }
        EXPECT_EQ(message, c.message) << ::testing::PrintToString(c.arguments);
    }
}

}  // namespace
}  // namespace kestrova
