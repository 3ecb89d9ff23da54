// The README's recipes and the examples of --help, run as written: a shell in a home folder
// holding phone photos, a photo tree and an archive, with kestrova-batch first on the PATH.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "cli/OptionTable.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestImages.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;
namespace fs = std::filesystem;

// The commands of the README's recipe section that start with kestrova-batch, continuation
// lines joined.
std::vector<std::string> ReadmeRecipes() {
    std::ifstream readme(KESTROVA_SOURCE_DIR "/README.md");
    std::stringstream text;
    text << readme.rdbuf();
    const std::string all = text.str();
    // The section runs to the next heading of exactly two hashes: "\n## " does not match "\n### ",
    // so subsections of the recipes stay in. If no such heading follows, end is npos and substr
    // takes the rest of the file.
    const size_t begin = all.find("### Recipes");
    const size_t end = all.find("\n## ", begin);
    std::istringstream section(all.substr(begin, end - begin));
    std::vector<std::string> commands;
    std::string line, command;
    while (std::getline(section, line)) {
        // Only lines indented by four spaces are commands; prose and blank lines are passed over
        // without ending a command already begun.
        if (line.rfind("    ", 0) != 0) continue;
        // The backslash and newline are kept, so bash does the joining: two lines "
        // kestrova-batch a \" and "    b" become one command of two lines.
        command += line.substr(4) + "\n";
        if (!line.empty() && line.back() == '\\') continue;
        // A command that starts with another program, such as one piping into kestrova-batch, is
        // dropped here.
        if (command.rfind("kestrova-batch ", 0) == 0) commands.push_back(command);
        command.clear();
    }
    return commands;
}

TEST(Recipes, TheReadmesAndHelpsCommandsWork) {
    const std::vector<std::string> recipes = ReadmeRecipes();
    // Too few recipes means the heading or the indentation changed and the search found little,
    // which would otherwise pass with hardly anything run.
    ASSERT_GE(recipes.size(), 4u);
    std::vector<std::string> commands = recipes;
    for (const std::string& example : HelpExamples()) commands.push_back(example);

    TemporaryFolder home;
    const auto copy = [&](const std::string& sample, const std::string& to) {
        fs::create_directories(fs::path(home.File(to)).parent_path());
        fs::copy_file(SamplePath(sample), home.File(to));
    };
    // The commands run one after another in this one home, so a later one sees what the earlier
    // ones wrote.
    for (const std::string folder : {"phone", "photos", "archive"}) {
        copy("exif_canon_s40_480x360.jpg", folder + "/IMG_1.jpg");
        copy("icc_big_progressive_444_425x250.jpg", folder + "/IMG_2.jpg");
        copy("gray_baseline_227x149.jpg", folder + "/trip/IMG_3.jpg");
    }
    fs::create_directories(home.File("bin"));
    // The commands call the program by its bare name, which the shell finds through this link, as
    // bin comes first on the PATH below.
    fs::create_symlink(KESTROVA_BATCH_EXECUTABLE, home.File("bin/kestrova-batch"));
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const ProcessResult result =
            RunProgram("/usr/bin/env",
                       {"HOME=" + home.Path(), "PATH=" + home.File("bin") + ":/usr/bin:/bin",
                        "/bin/bash", "-c", command},
                       home.Path());
        EXPECT_EQ(result.status, 0) << result.err;
        // A warning fails the test too, even where the status is 0.
        EXPECT_EQ(result.err, "");
    }
    // Nothing but the commands makes these folders, so renaming a target in the README or in the
    // help's examples means changing it here. The trip paths show that subfolders are kept.
    EXPECT_TRUE(fs::exists(home.File("out/web/IMG_1.jpg")));
    EXPECT_TRUE(fs::exists(home.File("web/IMG_2.jpg")));
    EXPECT_TRUE(fs::exists(home.File("photos-small/trip/IMG_3.jpg")));
    EXPECT_TRUE(fs::exists(home.File("archive-web/trip/IMG_3.jpg")));
    EXPECT_TRUE(fs::exists(home.File("small/trip/IMG_3.jpg")));
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// A file that cannot be opened gives an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The words of `text` from `after` up to the first line that does not end in a backslash.
std::set<std::string> WordsOfCommand(const std::string& text, const std::string& after) {
    std::set<std::string> words;
    // Reading starts after the first place `after` is found, so an earlier command with the same
    // words would be taken instead.
    std::istringstream rest(text.substr(text.find(after) + after.size()));
    std::string line;
    while (std::getline(rest, line)) {
        // The closing backslash is cut off so that it does not count as a word: "cmake \" gives
        // only "cmake".
        const bool continued = !line.empty() && line.back() == '\\';
        std::istringstream split(continued ? line.substr(0, line.size() - 1) : line);
        for (std::string word; split >> word;) words.insert(word);
        if (!continued) break;
    }
    return words;
}

// A reader who follows the README's Install section gets every package the build needs: the
// list the scripts install from.
TEST(Readme, InstallNamesEveryPackageTheBuildNeeds) {
    const std::string readme = ReadText(KESTROVA_SOURCE_DIR "/README.md");
    const std::string install = readme.substr(readme.find("## Install"));
    const std::string scripts = ReadText(KESTROVA_SOURCE_DIR "/scripts/common.sh");
    std::set<std::string> built;
    // 25 is the length of "KESTROVA_BUILD_PACKAGES=(". The list ends at the first closing bracket
    // after it and is split at white space, so a shell comment inside it would be read as
    // packages.
    std::istringstream list(
        scripts.substr(scripts.find("KESTROVA_BUILD_PACKAGES=(") + 25,
                       scripts.find(')', scripts.find("KESTROVA_BUILD_PACKAGES=(")) -
                           scripts.find("KESTROVA_BUILD_PACKAGES=(") - 25));
    for (std::string word; list >> word;) built.insert(word);
    ASSERT_GE(built.size(), 10u);
    // Sets are compared, so order and repeats do not matter, but a package too many in the README
    // fails as well as one missing.
    EXPECT_EQ(WordsOfCommand(install, "sudo apt-get install "), built);
}

// The README's option table names every option kestrova-batch takes.
TEST(Readme, OptionTableNamesEveryOption) {
    const std::string readme = ReadText(KESTROVA_SOURCE_DIR "/README.md");
    std::string table;
    std::istringstream lines(readme);
    for (std::string line; std::getline(lines, line);) {
        // Only the row's first cell is kept; an option merely mentioned in another's description
        // does not count as listed.
        if (line.rfind("| `-", 0) == 0) table += line.substr(0, line.find(" | ")) + "\n";
    }
    for (const OptionSpec& option : OptionTable()) {
        for (const char* name : {option.name, option.short_name}) {
            // An option without a short name has a null one.
            if (name == nullptr) continue;
            const std::string spelled = std::string("`") + name;
            // The character after the name must end it, be it a backtick, a space before a value
            // or a bracket; otherwise `--percent-width` would pass for --percent.
            EXPECT_TRUE(table.find(spelled + "`") != std::string::npos ||
                        table.find(spelled + " ") != std::string::npos ||
                        table.find(spelled + "[") != std::string::npos)
                << name << " is missing from the README's option table";
        }
    }
}

// The README's --format row and --help give the output formats as their table does: the names,
// the extensions, and the default qualities of the lossy ones.
TEST(Readme, FormatWordsFollowTheOutputFormatTable) {
    const std::string readme = ReadText(KESTROVA_SOURCE_DIR "/README.md");
    std::string row = readme.substr(readme.find("| `--format "));
    row = row.substr(0, row.find('\n'));
    std::string help = UsageText();
    std::replace(help.begin(), help.end(), '\n', ' ');
    // Each pass removes one space of a pair, so three spaces take two passes. A phrase the help
    // wraps and indents over two lines is then found as one.
    for (std::string::size_type at; (at = help.find("  ")) != std::string::npos;) {
        help.erase(at, 1);
    }
    std::string names, extensions, defaults;
    for (const OutputFormatFacts& facts : OutputFormats()) {
        // The bar is escaped because it would end the cell of a Markdown table: formats a and b
        // give "a\|b". The texts are built in the table's order, which the README and the help
        // must share.
        names += (names.empty() ? "" : "\\|") + std::string(facts.name);
        extensions += (extensions.empty() ? "." : " .") + std::string(facts.extension);
        // Formats that are always lossless are left out of the defaults only; their name and
        // extension are already added.
        if (facts.always_lossless) continue;
        defaults += (defaults.empty() ? "" : ", ") + std::string(facts.title) + " " +
                    std::to_string(facts.default_quality);
    }
    EXPECT_NE(row.find("`--format " + names + "`"), std::string::npos) << row;
    EXPECT_NE(row.find("`" + extensions + "`"), std::string::npos) << row;
    EXPECT_NE(help.find("(" + extensions + ")"), std::string::npos) << help;
    EXPECT_NE(row.find("(default: " + defaults + ")"), std::string::npos) << row;
    EXPECT_NE(help.find("(default: " + defaults + ")"), std::string::npos) << help;
}

// The README's Layout names every folder of the repository.
TEST(Readme, LayoutNamesEveryFolder) {
    const std::string readme = ReadText(KESTROVA_SOURCE_DIR "/README.md");
    const std::string layout = readme.substr(readme.find("## Layout"));
    // Only the top level is walked, and only one way: a folder the Layout names but the repository
    // lacks is not noticed.
    for (const auto& entry : fs::directory_iterator(KESTROVA_SOURCE_DIR)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory() || name[0] == '.' || name == "build") continue;
        // The newline and four spaces tie the name to the start of a line, so a folder of that
        // name nested deeper in the Layout does not match.
        EXPECT_NE(layout.find("\n    " + name + "/"), std::string::npos)
            << name << "/ is missing from the README's Layout";
    }
}

}  // namespace
}  // namespace kestrova
