// --help and the bash completion, both made from the option table.

#include <algorithm>
#include <string>
#include <vector>

#include "cli/OptionTable.h"
#include "cli/OptionValues.h"
#include "readers/PictureFormats.h"

namespace kestrova {

namespace {

// Counted from zero and including the two spaces before the synopsis.
constexpr size_t kHelpColumn = 25;  // where the descriptions start
constexpr size_t kLineWidth = 80;

// "-0, --null", "--width TEXT", "--keep-metadata[=LIST]".
std::string Synopsis(const OptionSpec& option) {
    std::string text = option.short_name ? std::string(option.short_name) + ", " : "";
    text += option.name;
    if (option.form == ValueForm::Required) text += std::string(" ") + option.value_name;
    if (option.form == ValueForm::Optional) text += std::string("[=") + option.value_name + "]";
    return text;
}

// Puts the default after the help, pads the synopsis to the column, then indents the help's
// further lines. The default goes in first so that a line break it brings is indented too.
std::string OptionHelp(const OptionSpec& option) {
    std::string help = option.help;
    if (option.default_text != nullptr) {
        const std::string said = std::string("(default: ") + option.default_text + ")";
        // Only the help's last line shares its line with the default, so the width is counted from
        // after the last line break.
        const size_t line_start = help.rfind('\n') == std::string::npos ? 0 : help.rfind('\n') + 1;
        // With a last line of 40 characters, "(default: 90)" with its 13 gives 25 + 40 + 1 + 13 =
        // 79 and stays on it; with 42 the sum is 81 and the default takes a line of its own.
        const bool fits = kHelpColumn + (help.size() - line_start) + 1 + said.size() <= kLineWidth;
        help += (fits ? " " : "\n") + said;
    }
    std::string text = "  " + Synopsis(option);
    // "  -0, --null" has 12 characters and gets 13 spaces. A synopsis that reaches the column gets
    // a single space, so its first help line starts further right than the rest.
    text += text.size() < kHelpColumn ? std::string(kHelpColumn - text.size(), ' ') : " ";
    for (const char c : help) {
        text += c;
        if (c == '\n') text += std::string(kHelpColumn, ' ');
    }
    return text + "\n";
}

std::string Group(OptionGroup group) {
    std::string text;
    for (const OptionSpec& option : OptionTable()) {
        if (option.group == group) text += OptionHelp(option);
    }
    return text;
}

// The names as bash's compgen -W takes them, one per line, sorted: an optional value is also
// offered as "--name=".
std::string AllNames() {
    std::vector<std::string> names;
    for (const OptionSpec& option : OptionTable()) {
        names.emplace_back(option.name);
        if (option.form == ValueForm::Optional) names.push_back(std::string(option.name) + "=");
        if (option.short_name != nullptr) names.emplace_back(option.short_name);
    }
    std::sort(names.begin(), names.end());
    std::string words;
    // Line breaks part the words because the completion script sets IFS to a line break alone.
    for (const std::string& name : names) words += (words.empty() ? "" : "\n") + name;
    return words;
}

// "--a | --b" of the options that take a value completed as `completion`.
std::string Pattern(ValueCompletion completion, ValueForm form) {
    std::string pattern;
    for (const OptionSpec& option : OptionTable()) {
        // The form matters as much as the completion: a case arm on the previous word finds the
        // option there when its value is a word of its own, as a required one can be.
        if (option.completion != completion || option.form != form) continue;
        pattern += std::string(pattern.empty() ? "" : " | ") + option.name;
    }
    return pattern;
}

// A case arm for each option whose value is one of the words of its value name.
std::string ChoiceArms() {
    std::string arms;
    for (const OptionSpec& option : OptionTable()) {
        if (option.completion != ValueCompletion::Choices) continue;
        std::string words = option.value_name;
        // A value name such as "a|b" serves as the list of choices: its bars become line breaks,
        // giving compgen the words a and b.
        std::replace(words.begin(), words.end(), '|', '\n');
        arms += std::string("        ") + option.name +
                ")\n"
                "            COMPREPLY=($(compgen -W \"" +
                words +
                "\" -- \"$cur\"))\n"
                "            return\n"
                "            ;;\n";
    }
    return arms;
}

// The extensions of every format read, as the folder walk picks them, with `joiner` between.
std::string PictureExtensions(const std::string& joiner, bool with_capitals) {
    std::string list;
    for (const PictureFormat& format : PictureFormats()) {
        for (const std::string_view extension : format.extensions) {
            list += (list.empty() ? "" : joiner) + std::string(extension);
            if (!with_capitals) continue;
            std::string capitals(extension);
            // Shifts each byte from the small letters to the capitals, so extensions must be made
            // of a to z alone; a digit would become some other character.
            for (char& c : capitals) c = static_cast<char>(c - 'a' + 'A');
            list += joiner + capitals;
        }
    }
    return list;
}

// `words` in lines of at most 80 characters, each starting with two spaces.
// Words wrapped to the terminal's 80 columns, each line indented by `indent`.
std::string WrappedIndented(const std::string& words, size_t indent = 2) {
    return WrappedWords(words, 80, indent) + "\n";
}

}  // namespace

const std::vector<std::string>& HelpExamples() {
    // Built on the first call and kept until the program ends, so the reference stays good. An
    // example over two lines ends its first with a backslash, so it can be pasted into a shell
    // whole.
    static const std::vector<std::string> examples = {
        "kestrova-batch --width 800 --target-folder out/web photos/*.jpg",
        "kestrova-batch --long-edge 1600 --shrink-only --keep-metadata \\\n"
        "    --target-folder web photos/*.jpg",
        "kestrova-batch --recursive --percent --percent-width 50 \\\n"
        "    --target-folder small photos",
    };
    return examples;
}

namespace {

// The formats read, as the readers' table lists them: "JPEG, PNG, ... and JPEG XL".
std::string InputTitles() {
    std::vector<std::string> titles;
    for (const PictureFormat& format : PictureFormats()) titles.push_back(format.listed);
    return InWords(titles, "and");
}

// The formats written: "JPEG, WebP, AVIF, JPEG XL or PNG".
std::string OutputTitles() {
    std::vector<std::string> titles;
    for (const OutputFormatFacts& facts : OutputFormats()) titles.emplace_back(facts.title);
    return InWords(titles, "or");
}

}  // namespace

std::string UsageText() {
    std::string examples;
    for (const std::string& example : HelpExamples()) {
        examples += "  ";
        for (const char c : example)
            examples += c == '\n' ? std::string("\n  ") : std::string(1, c);
        examples += "\n";
    }
    return "Usage: kestrova-batch [OPTIONS] [--] FILE...\n" +
           WrappedIndented("Resizes and re-encodes pictures (" + InputTitles() +
                               ", told apart by their content) into " + OutputTitles() +
                               " files in a target folder; a lone - converts one picture from "
                               "standard input to standard output.",
                           0) +
           "\n" + Group(OptionGroup::Main) + "\nPhotos:\n" + Group(OptionGroup::Photos) +
           "\nCollections:\n" + Group(OptionGroup::Collections) +
           "  Folders are walked for pictures by their extensions, in any letter case:\n" +
           WrappedIndented(PictureExtensions(" ", false)) + "\n" + Group(OptionGroup::Information) +
           "\nExamples:\n" + examples +
           "\nExit status: 0 all converted, 1 a file failed, 2 usage error, 130 stopped.\n";
}

std::string BashCompletionScript() {
    std::string kinds;
    // Word lists one per line: the completion splits them at line ends only.
    for (const std::string& kind : MetadataKindNames()) kinds += (kinds.empty() ? "" : "\n") + kind;
    // Each of these four stands alone as the pattern of a case arm. An empty one would leave a
    // bare ")" and bash would refuse the script, so the table must hold an option of each kind.
    const std::string folders = Pattern(ValueCompletion::Folders, ValueForm::Required);
    const std::string files = Pattern(ValueCompletion::Files, ValueForm::Required);
    const std::string languages = Pattern(ValueCompletion::Languages, ValueForm::Required);
    // The arm for these returns with nothing to offer; otherwise pictures would be offered as the
    // value.
    const std::string others = Pattern(ValueCompletion::Nothing, ValueForm::Required);
    // Must come out as exactly one name, as the script compares it inside [[ ]] and puts "=*"
    // right behind it; two names joined by " | " would break both.
    const std::string kinds_option = Pattern(ValueCompletion::MetadataKinds, ValueForm::Optional);
    // The order of the tests matters: the word before the cursor is looked at first, so an
    // option's value is not completed as a picture. A list of kinds can arrive as a bare "=", as
    // the word after it, or within one word "--name=value". Of a list such as "a,b" only "b" is
    // completed, and -P puts "a," back before each offer, with the option and "=" too in the
    // one-word form. At the end "!" turns the -X filter round, so only names with a listed
    // extension stay; folders come from -d.
    return "# bash completion for kestrova-batch, made from its option table at build time\n"
           "\n"
           "_kestrova_batch_languages() {\n"
           "    # The language files beside the program's real path.\n"
           "    local program folder\n"
           "    program=$(command -v kestrova-batch) || return\n"
           "    folder=$(dirname \"$(readlink -f \"$program\")\")\n"
           "    local file\n"
           "    for file in \"$folder\"/*.lng; do\n"
           "        [ -e \"$file\" ] || continue\n"
           "        file=${file##*/}\n"
           "        printf '%s\\n' \"${file%.lng}\"\n"
           "    done\n"
           "}\n"
           "\n"
           "_kestrova_batch() {\n"
           "    local cur prev\n"
           "    cur=${COMP_WORDS[COMP_CWORD]}\n"
           "    prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
           "    # bash splits --name=value at the '=': take the value's option.\n"
           "    local after_equals=\n"
           "    if [[ $prev == = && $COMP_CWORD -ge 2 ]]; then\n"
           "        prev=${COMP_WORDS[COMP_CWORD - 2]}\n"
           "        after_equals=1\n"
           "    fi\n"
           "    # One name per line, so names with spaces stay whole.\n"
           "    local IFS=$'\\n'\n"
           "    # Right after '--keep-metadata=' bash gives the '=' as the word.\n"
           "    if [[ $cur == = && $prev == " +
           kinds_option +
           " ]]; then\n"
           "        COMPREPLY=($(compgen -W \"" +
           kinds +
           "\"))\n"
           "        return\n"
           "    fi\n"
           "    case $prev in\n"
           "        " +
           folders +
           ")\n"
           "            compopt -o filenames 2>/dev/null\n"
           "            COMPREPLY=($(compgen -d -- \"$cur\"))\n"
           "            return\n"
           "            ;;\n"
           "        " +
           files +
           ")\n"
           "            compopt -o filenames 2>/dev/null\n"
           "            COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "            return\n"
           "            ;;\n"
           "        " +
           languages +
           ")\n"
           "            COMPREPLY=($(compgen -W \"$(_kestrova_batch_languages)\" -- \"$cur\"))\n"
           "            return\n"
           "            ;;\n" +
           ChoiceArms() + "        " + others +
           ")\n"
           "            return\n"
           "            ;;\n"
           "    esac\n"
           "    if [[ -n $after_equals && $prev == " +
           kinds_option +
           " ]]; then\n"
           "        local item=${cur##*,}\n"
           "        COMPREPLY=($(compgen -P \"${cur%\"$item\"}\" -W \"" +
           kinds +
           "\" -- \"$item\"))\n"
           "        return\n"
           "    fi\n"
           "    case $cur in\n"
           "        " +
           kinds_option +
           "=*)\n"
           "            # A comma-separated list: complete its last item.\n"
           "            local done=${cur#*=} item\n"
           "            item=${done##*,}\n"
           "            done=${done%\"$item\"}\n"
           "            COMPREPLY=($(compgen -P \"${cur%%=*}=$done\" -W \"" +
           kinds +
           "\" -- \"$item\"))\n"
           "            return\n"
           "            ;;\n"
           "        -*)\n"
           "            COMPREPLY=($(compgen -W \"" +
           AllNames() +
           "\" -- \"$cur\"))\n"
           "            return\n"
           "            ;;\n"
           "    esac\n"
           "    # Pictures and the folders that hold them.\n"
           "    compopt -o filenames 2>/dev/null\n"
           "    COMPREPLY=($(compgen -d -- \"$cur\") $(compgen -f -X '!*.@(" +
           PictureExtensions("|", true) +
           ")' -- \"$cur\"))\n"
           "}\n"
           "complete -F _kestrova_batch kestrova-batch\n";
}

}  // namespace kestrova
