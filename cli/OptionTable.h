#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLineOptions.h"

namespace kestrova {

// Every option of kestrova-batch, declared once. The parser, --help, the bash completion and,
// through --help, the manual page are all made from this table, so adding an option means its
// entry here, the code that does it, its test and its README line.

// Where --help lists an option.
enum class OptionGroup { Main, Photos, Collections, Information };

// How an option takes a value: none (--percent), always (--width 10 or --width=10), or only
// when written with '=' (--keep-metadata or --keep-metadata=exif).
enum class ValueForm { None, Required, Optional };

// What the shell offers for an option's value.
// Choices: the words of the value's name between '|' ("444|422|420").
enum class ValueCompletion { Nothing, Files, Folders, Languages, MetadataKinds, Choices };

struct OptionSpec {
    const char* name;        // "--width"
    const char* short_name;  // "-h", or nullptr
    ValueForm form;
    const char* value_name;  // how --help shows the value: "TEXT", "N", "WxH" (nullptr: none)
    ValueCompletion completion;
    OptionGroup group;
    const char* help;          // the lines of its --help text, '\n' between them
    const char* default_text;  // what applies without it, for --help (nullptr: nothing to say)
    // Sets what the option stands for. `value` is the value given; none for a flag or an
    // optional value left out. Raises CommandLineError for a value it cannot take.
    void (*apply)(CommandLineOptions& options, const std::optional<std::string>& value);
};

// The options in the order --help lists them within their groups.
const std::vector<OptionSpec>& OptionTable();

// The option of a long or short name, or nullptr.
const OptionSpec* FindOption(std::string_view name);

// The values the metadata option takes, as they are written.
const std::vector<std::string>& MetadataKindNames();

// The example commands --help ends with, each run by a test in a folder holding photos/.
const std::vector<std::string>& HelpExamples();

// --help, made from the table and the examples.
std::string UsageText();

// A bash completion script for kestrova-batch, made from the table.
std::string BashCompletionScript();

}  // namespace kestrova
