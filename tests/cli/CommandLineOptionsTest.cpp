/*
 * Runs argument lists through ParseCommandLine and CheckRunOptions and compares the resulting
 * options or the exact error text. The first two tests look at parsing alone, so their rows may
 * lack a target folder or a size. The usage-error test chains the parser and the run check, as a
 * real run needs both to pass. The last test works from OptionTable itself and holds the parser,
 * the help text and the completion script to it. The scheduler test changes the environment of the
 * whole process, so it clears its variables before each row and again at the end.
 */
#include "cli/CommandLineOptions.h"

#include "cli/OptionTable.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <set>

namespace kestrova {
namespace {

using Arguments = std::vector<std::string>;

// What each option sets, in both spellings, and the texts kept exactly as given.
TEST(CommandLineOptions, EachOptionSetsItsControl) {
    // Size suffixes follow two scales: 200K and 200KiB both multiply by 1024 and give 204800,
    // while 200kB multiplies by 1000 and gives 200000. Letter case does not matter for the bare
    // suffix, so 1m is 1048576.
    const struct {
        Arguments arguments;
        // A plain function pointer, so the lambdas in the rows cannot capture anything: each
        // expected value has to be written inside its own lambda.
        void (*check)(const CommandLineOptions&);
    } cases[] = {
        {{"--target-folder", " out dir "},
         [](const CommandLineOptions& o) { EXPECT_EQ(o.target_folder, " out dir "); }},
        {{"--target-folder=a=b"},
         [](const CommandLineOptions& o) { EXPECT_EQ(o.target_folder, "a=b"); }},
        {{"--width", " 12", "--height=$1F"},
         [](const CommandLineOptions& o) {
             // Sizes stay text after parsing, with the leading blank and the $ still there; a
             // width such as 'abc' is refused later, by the run check. Quality is turned into a
             // number at once: $64 is hexadecimal, 6 * 16 + 4 = 100, the top of its range.
             EXPECT_EQ(o.width, " 12");
             EXPECT_EQ(o.height, "$1F");
             EXPECT_FALSE(o.percent);
         }},
        {{"--percent", "--percent-width", "50", "--percent-height", "", "--proportional"},
         [](const CommandLineOptions& o) {
             EXPECT_TRUE(o.percent);
             EXPECT_EQ(o.percent_width, "50");
             // An empty argument counts as a value that was given. Only an option with no argument
             // at all after it is refused as needing a value.
             EXPECT_EQ(o.percent_height, "");
             EXPECT_TRUE(o.proportional);
         }},
        {{"--percent=50"},
         [](const CommandLineOptions& o) {
             EXPECT_TRUE(o.percent);
             // The value joined by '=' fills both percentage boxes. Bare --percent only switches
             // the mode, as in the row above, where the two boxes come from their own options.
             EXPECT_EQ(o.percent_width, "50");
             EXPECT_EQ(o.percent_height, "50");
         }},
        // Percentages alone mean the size in percent; the window's behaviour keeps its switch.
        {{"--percent-width", "50"}, [](const CommandLineOptions& o) { EXPECT_TRUE(o.percent); }},
        {{"--as-window", "--percent-height", "50"},
         [](const CommandLineOptions& o) { EXPECT_FALSE(o.percent); }},
        {{},
         [](const CommandLineOptions& o) {
             // The window's design state.
             EXPECT_FALSE(o.conversion.change_quality);
             // The quality number has a default even while change_quality is off. Giving --quality
             // sets the number and turns the flag on, as the next row shows.
             EXPECT_EQ(o.conversion.encoder.quality, 20);
             EXPECT_FALSE(o.conversion.encoder.progressive);
             EXPECT_EQ(o.language, "en");
             EXPECT_EQ(o.jobs, 0);
         }},
        {{"--quality", "35", "--progressive"},
         [](const CommandLineOptions& o) {
             EXPECT_TRUE(o.conversion.change_quality);
             EXPECT_EQ(o.conversion.encoder.quality, 35);
             EXPECT_TRUE(o.conversion.encoder.progressive);
         }},
        {{"--quality=0"},
         [](const CommandLineOptions& o) { EXPECT_EQ(o.conversion.encoder.quality, 0); }},
        {{"--quality", "$64"},
         [](const CommandLineOptions& o) { EXPECT_EQ(o.conversion.encoder.quality, 100); }},
        // Photo defaults, and the window's behaviour one switch away; options still apply.
        {{},
         [](const CommandLineOptions& o) {
             EXPECT_TRUE(o.conversion.auto_rotate);
             EXPECT_TRUE(o.keep_going);
         }},
        {{"--no-auto-rotate", "--stop-on-error"},
         [](const CommandLineOptions& o) {
             EXPECT_FALSE(o.conversion.auto_rotate);
             EXPECT_FALSE(o.keep_going);
         }},
        {{},
         [](const CommandLineOptions& o) {
             EXPECT_EQ(o.conversion.filter, ResampleFilter::Lanczos3);
         }},
        {{"--as-window"},
         [](const CommandLineOptions& o) {
             EXPECT_FALSE(o.conversion.auto_rotate);
             EXPECT_FALSE(o.keep_going);
             EXPECT_EQ(o.conversion.filter, ResampleFilter::Area);
         }},
        {{"--keep-going", "--as-window", "--auto-rotate", "--filter", "lanczos3"},
         [](const CommandLineOptions& o) {
             // The options given win over --as-window wherever they stand: --keep-going comes
             // before it here and --auto-rotate after it, and both hold.
             EXPECT_TRUE(o.conversion.auto_rotate);
             EXPECT_TRUE(o.keep_going);
             EXPECT_EQ(o.conversion.filter, ResampleFilter::Lanczos3);
         }},
        // One size alone keeps the proportions from it; both make exactly that size.
        {{"--width", "800"}, [](const CommandLineOptions& o) { EXPECT_TRUE(o.proportional); }},
        {{"--height", "600"}, [](const CommandLineOptions& o) { EXPECT_TRUE(o.proportional); }},
        {{"--width", "8", "--height", "6"},
         [](const CommandLineOptions& o) { EXPECT_FALSE(o.proportional); }},
        {{"--percent", "--percent-height", "50"},
         [](const CommandLineOptions& o) { EXPECT_TRUE(o.proportional); }},
        {{"--percent", "--width", "50"},  // not the chosen mode's box
         [](const CommandLineOptions& o) { EXPECT_FALSE(o.proportional); }},
        {{"--as-window", "--width", "800"},
         [](const CommandLineOptions& o) { EXPECT_FALSE(o.proportional); }},
        {{"--list", "l.txt", "--language", "ru", "--jobs", "3"},
         [](const CommandLineOptions& o) {
             EXPECT_EQ(o.list_file, "l.txt");
             EXPECT_EQ(o.language, "ru");
             EXPECT_EQ(o.jobs, 3);
         }},
        {{"a.jpg", "-", "--", "--width", "-b.jpg"},
         [](const CommandLineOptions& o) {
             // A lone '-' is kept as an entry of the file list. The first '--' ends the options
             // and is dropped itself, so the '--width' after it is a file name and the width stays
             // empty.
             EXPECT_EQ(o.files, Arguments({"a.jpg", "-", "--width", "-b.jpg"}));
             EXPECT_EQ(o.width, "");
         }},
        {{"--filter", "area"},
         [](const CommandLineOptions& o) { EXPECT_EQ(o.conversion.filter, ResampleFilter::Area); }},
        {{"--optimize"},
         [](const CommandLineOptions& o) { EXPECT_TRUE(o.conversion.encoder.optimize_coding); }},
        {{"--max-size", "150000"},
         [](const CommandLineOptions& o) { EXPECT_EQ(o.conversion.size_limit, 150000u); }},
        {{"--max-size=200K"},
         [](const CommandLineOptions& o) { EXPECT_EQ(o.conversion.size_limit, 204800u); }},
        {{"--max-size", "1m"},
         [](const CommandLineOptions& o) { EXPECT_EQ(o.conversion.size_limit, 1048576u); }},
        {{"--max-size", "200kB"},
         [](const CommandLineOptions& o) { EXPECT_EQ(o.conversion.size_limit, 200000u); }},
        {{"--max-size", "200KiB"},
         [](const CommandLineOptions& o) { EXPECT_EQ(o.conversion.size_limit, 204800u); }},
        {{"--max-size", "2MB"},
         [](const CommandLineOptions& o) { EXPECT_EQ(o.conversion.size_limit, 2000000u); }},
        {{"--background", "#1a2B3c"},
         [](const CommandLineOptions& o) {
             EXPECT_EQ(o.conversion.background, (std::array<uint8_t, 3>{0x1A, 0x2B, 0x3C}));
         }},
        {{"--background=black"},
         [](const CommandLineOptions& o) {
             EXPECT_EQ(o.conversion.background, (std::array<uint8_t, 3>{0, 0, 0}));
         }},
        {{"--help"}, [](const CommandLineOptions& o) { EXPECT_TRUE(o.show_help); }},
        {{"--version"}, [](const CommandLineOptions& o) { EXPECT_TRUE(o.show_version); }},
    };
    for (const auto& c : cases) {
        // A failure inside a lambda points at the lambda's line only; the trace adds the arguments
        // of the row that was running.
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        // None of these rows may be refused: a CommandLineError is not caught here, so it would
        // end the test and leave the later rows unchecked.
        c.check(ParseCommandLine(c.arguments));
    }
}

// --shard auto: the share of an array job's task, from whichever scheduler's variables are set.
TEST(CommandLineOptions, AnArrayJobsTaskTakesItsShareFromItsScheduler) {
    // Holds every variable that a row below sets. A row using another one must add it here too, or
    // its value would leak into the rows that follow.
    const char* const variables[] = {"SLURM_ARRAY_TASK_ID",       "SLURM_ARRAY_TASK_MIN",
                                     "SLURM_ARRAY_TASK_COUNT",    "JOB_COMPLETION_INDEX",
                                     "AWS_BATCH_JOB_ARRAY_INDEX", "AWS_BATCH_JOB_ARRAY_SIZE"};
    // Shards count from 1 while task indexes start at the scheduler's minimum, or at 0 when none
    // is set. Task 4 with minimum 1 is 4 - 1 + 1 = 4 of 4; completion index 2 is shard 3 of 3;
    // array index 5 is task 6, refused when the size is 2.
    const struct {
        std::vector<std::pair<const char*, const char*>> set;
        // Plain 'auto' takes the number of tasks from the environment; 'auto/3' states it, for a
        // scheduler whose variables give only the index.
        std::string value;
        int shard, shards;  // 0: refused with `error`
        std::string error;
    } cases[] = {
        {{{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, "auto", 1, 4, ""},
        {{{"SLURM_ARRAY_TASK_ID", "4"},
          {"SLURM_ARRAY_TASK_MIN", "1"},
          {"SLURM_ARRAY_TASK_COUNT", "4"}},
         "auto",
         4,
         4,
         ""},
        {{{"JOB_COMPLETION_INDEX", "2"}}, "auto/3", 3, 3, ""},
        {{{"JOB_COMPLETION_INDEX", "2"}},
         "auto",
         0,
         0,
         "--shard auto: JOB_COMPLETION_INDEX is set but not how many tasks there are: give "
         "--shard auto/N"},
        {{{"AWS_BATCH_JOB_ARRAY_INDEX", "0"}, {"AWS_BATCH_JOB_ARRAY_SIZE", "2"}}, "auto", 1, 2, ""},
        {{{"AWS_BATCH_JOB_ARRAY_INDEX", "5"}, {"AWS_BATCH_JOB_ARRAY_SIZE", "2"}},
         "auto",
         0,
         0,
         "--shard auto: AWS_BATCH_JOB_ARRAY_INDEX gives task 6 of 2, which is out of range"},
        {{},
         "auto",
         0,
         0,
         "--shard auto needs an array job's index: none of SLURM_ARRAY_TASK_ID, "
         "JOB_COMPLETION_INDEX or AWS_BATCH_JOB_ARRAY_INDEX is set"},
        {{{"JOB_COMPLETION_INDEX", "0"}},
         "auto/0",
         0,
         0,
         "--shard auto/N needs a count N of 1 or more, not 'auto/0'"},
    };
    for (const auto& c : cases) {
        // The row with no variables has no first element to name, so emptiness is tested before
        // front() is called.
        SCOPED_TRACE(c.value + (c.set.empty() ? "" : std::string(" ") + c.set.front().first));
        // Clears what the previous row set, and what the tests' own environment may hold when they
        // run inside an array job, so that only this row's variables count.
        for (const char* variable : variables) ::unsetenv(variable);
        for (const auto& [name, value] : c.set) ::setenv(name, value, 1);
        if (c.shard == 0) {
            try {
                ParseCommandLine({"--shard", c.value, "a.jpg"});
                // Reached only when parsing did not throw. The failure is recorded without ending
                // the test, so the remaining rows still run.
                ADD_FAILURE() << "accepted";
            } catch (const CommandLineError& error) {
                EXPECT_EQ(error.message, c.error);
            }
            // A refused row has no options to compare, so the checks below are for accepted rows
            // only.
            continue;
        }
        const CommandLineOptions options = ParseCommandLine({"--shard", c.value, "a.jpg"});
        EXPECT_EQ(options.shard, c.shard);
        EXPECT_EQ(options.shards, c.shards);
    }
    // The last row's variables would otherwise stay set for the tests that run after this one in
    // the same process.
    for (const char* variable : variables) ::unsetenv(variable);
}

TEST(CommandLineOptions, UsageErrorsSayWhatIsWrong) {
    // Rows with several problems also fix which one is reported: --width with --fit names the
    // conflict although no target folder is given, and a lone a.jpg names the missing folder
    // before the missing size.
    const struct {
        Arguments arguments;
        // Empty means that the arguments must be accepted. With --proportional and a width of 10,
        // even a height of 'x' passes, because the width alone decides. Without it, an empty
        // --height counts as missing.
        std::string message;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"-leading-dash.jpg"},
         "unknown option -leading-dash.jpg; name a file that starts with '-' after --"},
        {{"--width"}, "--width needs a value"},
        {{"--progressive=1"}, "--progressive takes no value"},
        {{"--widht", "10"}, "unknown option --widht; did you mean --width?"},
        {{"--colour", "10"}, "unknown option --colour"},
        {{"--quality", "abc"}, "--quality: 'abc' is not a whole number"},
        {{"--quality", "500"}, "--quality: '500' is out of range: 0 to 100"},
        {{"--quality=-5"}, "--quality: '-5' is out of range: 0 to 100"},
        {{"--jobs", "0"}, "--jobs: '0' is out of range: 1 to 1024"},
        {{"--jobs=two"}, "--jobs: 'two' is not a whole number"},
        {{"--long-edge", "70000"}, "--long-edge: '70000' is out of range: 1 to 65500"},
        {{"--sampling", "411"}, "--sampling takes 444, 422 or 420, not '411'"},
        {{"--filter", "cubic"}, "--filter takes area or lanczos3, not 'cubic'"},
        {{"--background", "#12345"}, "--background takes white, black or #RRGGBB, not '#12345'"},
        {{"--background", "grey"}, "--background takes white, black or #RRGGBB, not 'grey'"},
        {{"--max-size", "0"},
         "--max-size needs a size in bytes from 1 to 1G, such as 150000, 200K or 1M, not '0'"},
        {{"--max-size", "2G"},
         "--max-size needs a size in bytes from 1 to 1G, such as 150000, 200K or 1M, not '2G'"},
        {{"--max-size", "K"},
         "--max-size needs a size in bytes from 1 to 1G, such as 150000, 200K or 1M, not 'K'"},
        // Options that set the new size in different ways.
        {{"--width", "800", "--fit", "100x100"},
         "--width and --fit cannot be given together: each sets the new size"},
        {{"--fit", "100x100", "--long-edge", "50"},
         "--fit and --long-edge cannot be given together: each sets the new size"},
        {{"--percent", "50", "a.jpg"},
         "'50' after --percent names no file: give --percent=50 for 50 percent both ways, or "
         "--percent-width 50"},
        {{"--percent-width", "50", "--height", "80", "--width", "800"},
         "--percent-width and --height cannot be given together: each sets the new size"},
        // What a run needs, checked before any file is touched.
        {{"a.jpg"}, "no target folder: name one with --target-folder"},
        {{"-t", "o"}, "unknown option -t"},
        {{"--target-folder", "o"},
         "no new size: give --width or --height (or --percent with a percentage)"},
        {{"--target-folder", "o", "--width", "abc"}, "--width: 'abc' is not a whole number"},
        {{"--target-folder", "o", "--width", "0"}, "--width: '0' is out of range: 1 to 65500"},
        {{"--target-folder", "o", "--height", "70000"},
         "--height: '70000' is out of range: 1 to 65500"},
        {{"--target-folder", "o", "--width", "10", "--height", "x"},
         "--height: 'x' is not a whole number"},
        {{"--target-folder", "o", "--width", "10", "--proportional", "--height", "x"}, ""},
        {{"--target-folder", "o", "--percent", "--percent-width", "20000"},
         "--percent-width: '20000' is out of range: 1 to 10000"},
        {{"--target-folder", "o", "--fit", "800x600"}, ""},
        {{"--target-folder", "o", "--width", "10", "--height", ""},
         "without --proportional both --width and --height are needed"},
        // The window's own checks, at run time, under --as-window.
        {{"--as-window", "--width", "abc"}, ""},
    };
    for (const auto& c : cases) {
        // Starts empty for each row and stays so when nothing is thrown, which is what the rows
        // with an empty message compare against.
        std::string message;
        try {
            // Parser and run check share one try block, so a row fixes the message but not which
            // of the two raises it.
            CheckRunOptions(ParseCommandLine(c.arguments));
        } catch (const CommandLineError& error) {
            message = error.message;
        }
        EXPECT_EQ(message, c.message) << ::testing::PrintToString(c.arguments);
    }
}

// Every entry of the option table is taken by the parser in each of its forms, and appears in
// --help and in the bash completion, which are made from the same table.
TEST(CommandLineOptions, TheTableIsWhatTheParserHelpAndCompletionKnow) {
    // Turns the value placeholder shown in the help into a value the parser accepts. A new
    // placeholder whose values are checked needs its own line here, or the loop below fails for
    // that option.
    const auto sample_value = [](const std::string& form) -> std::string {
        // Has to lie within the range of each option that shows N; 3 fits quality (0 to 100) and
        // jobs (1 to 1024) alike.
        if (form == "N") return "3";
        if (form == "WxH") return "10x10";
        if (form == "K/N") return "1/2";
        if (form == "LIST") return "exif,icc";
        if (form == "SIZE") return "200K";
        if (form == "COLOUR") return "#1a2B3c";
        // One of the choices: the last, so that it differs from the default.
        if (form.find('|') != std::string::npos) return form.substr(form.rfind('|') + 1);
        return "x";
    };
    const std::string help = UsageText();
    // The words of the completion script, split at blanks, quotes and the bars of patterns.
    std::set<std::string> completion;
    {
        const std::string script = BashCompletionScript();
        std::string word;
        // The added blank ends the script's last word, which would otherwise never reach the set.
        for (const char c : script + " ") {
            if (c == ' ' || c == '"' || c == '\n' || c == '|' || c == ')') {
                // Two separators in a row leave an empty word between them; it is skipped.
                if (!word.empty()) completion.insert(word);
                word.clear();
            } else {
                word += c;
            }
        }
    }
    for (const OptionSpec& option : OptionTable()) {
        SCOPED_TRACE(option.name);
        std::vector<Arguments> spellings;
        switch (option.form) {
            case ValueForm::None:
                spellings = {{option.name}};
                // A switch must refuse a joined value rather than ignore it.
                EXPECT_THROW(ParseCommandLine({std::string(option.name) + "=1"}), CommandLineError);
                break;
            case ValueForm::Required: {
                const std::string value = sample_value(option.value_name);
                spellings = {{option.name, value}, {std::string(option.name) + "=" + value}};
                // With nothing after the name there is no value to take, so parsing must throw.
                EXPECT_THROW(ParseCommandLine({option.name}), CommandLineError);
                break;
            }
            // An optional value is tried only when joined by '='. As a separate argument it would
            // be read as a file name, which is why '--percent 50' is a usage error above.
            case ValueForm::Optional:
                spellings = {{option.name},
                             {std::string(option.name) + "=" + sample_value(option.value_name)}};
                break;
        }
        // The short name is parsed alone, so this step expects an option that has one to work
        // without a value.
        if (option.short_name != nullptr) spellings.push_back({option.short_name});
        for (const Arguments& arguments : spellings) {
            // Declared outside the macro, which runs its statement in a block of its own, so that
            // the result can still be examined afterwards.
            CommandLineOptions parsed;
            EXPECT_NO_THROW(parsed = ParseCommandLine(arguments));
            // Shows that the value went to the option: had the parser left it over, it would be
            // listed as a file.
            EXPECT_TRUE(parsed.files.empty());
        }
        EXPECT_NE(help.find(option.name), std::string::npos);
        // Looks up a whole word, so --percent-width in the script does not stand in for --percent.
        // The search in the help text above matches any part of it.
        EXPECT_TRUE(completion.count(option.name));
        if (option.completion == ValueCompletion::Choices) {
            const std::string choices = option.value_name;
            // Walks the choices between the bars. For 'a|bc', the first round takes 0 to 1, 'a';
            // the second finds no bar, so min() turns npos into the length 4 and takes 'bc'; start
            // then becomes 5 and the loop ends.
            for (size_t start = 0; start <= choices.size();) {
                const size_t end = std::min(choices.find('|', start), choices.size());
                EXPECT_TRUE(completion.count(choices.substr(start, end - start)));
                start = end + 1;
            }
        }
        if (option.short_name != nullptr) {
            // The help must show the two names side by side, short one first, as in '-x,
            // --example'.
            EXPECT_NE(help.find(std::string(option.short_name) + ", " + option.name),
                      std::string::npos);
        }
        if (option.default_text != nullptr) {
            EXPECT_NE(help.find(std::string("(default: ") + option.default_text + ")"),
                      std::string::npos);
        }
    }
    // --language reaches the messages the window shares, and --help says the rest stay English.
    EXPECT_NE(help.find("the tool's own stay English"), std::string::npos);
    // Every line of --help fits a terminal of 80 columns.
    size_t start = 0;
    // The difference of the two positions is the line's length without its newline, so a line of
    // exactly 80 still passes. The step to end + 1 skips the newline itself.
    for (size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
        EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
    }
}

}  // namespace
}  // namespace kestrova
