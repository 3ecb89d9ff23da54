#include "cli/CommandLineOptions.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/OptionTable.h"
#include "cli/OptionValues.h"
#include "core/BlankText.h"
#include "writers/OutputFormat.h"

namespace kestrova {

namespace {

// Photo defaults (upright, keeping going, the sharp filter), unless the window's behaviour is
// asked for; the options given still apply.
// One size given alone keeps the proportions from it; both given without --proportional make
// exactly that size.
void SettleDefaults(CommandLineOptions& options) {
    const CommandLineOptions::Given& given = options.given;
    if (!given.auto_rotate) options.conversion.auto_rotate = !options.as_window;
    if (!given.keep_going) options.keep_going = !options.as_window;
    options.conversion.round_sizes = !options.as_window;
    if (!given.filter) {
        options.conversion.filter =
            options.as_window ? ResampleFilter::Area : ResampleFilter::Lanczos3;
    }
    // Formats with transparency keep it, unless a background is asked for.
    const bool alpha_format =
        std::any_of(options.format_list.begin(), options.format_list.end(),
                    [](OutputFormat format) { return FactsOf(format).keeps_alpha; });
    options.conversion.keep_alpha = alpha_format && !given.background;
    options.image_set = options.width_list.size() > 1 || options.percent_width_list.size() > 1 ||
                        options.fit_list.size() > 1 || options.format_list.size() > 1 ||
                        !options.name_template.empty() || !options.html_file.empty();
    if (options.as_window || given.proportional) return;
    const bool one_pixel_side = given.width != given.height;
    const bool one_percent_side = given.percent_width != given.percent_height;
    if (options.percent ? one_percent_side : one_pixel_side) options.proportional = true;
}

// How an option sets the new size: the pixel boxes, the percentage boxes, a box to fit in, the
// long edge; 0 for an option that does not.
int SizeKindOf(std::string_view name) {
    if (name == "--width" || name == "--height") return 1;
    if (name == "--percent-width" || name == "--percent-height") return 2;
    if (name == "--fit") return 3;
    if (name == "--long-edge") return 4;
    return 0;
}

// Two options that set the new size in different ways would leave one of them unheard.
void RefuseSizeOptionsInConflict(const std::vector<std::string>& size_options) {
    for (const std::string& other : size_options) {
        if (SizeKindOf(other) != SizeKindOf(size_options.front())) {
            throw CommandLineError{size_options.front() + " and " + other +
                                   " cannot be given together: each sets the new size"};
        }
    }
}

// How many letters to change, add or take away to make one word the other.
size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The option a mistyped name was most likely meant to be: within two letters, or none.
std::string NearestOption(std::string_view name) {
    std::string nearest;
    size_t best = 3;
    for (const OptionSpec& option : OptionTable()) {
        const size_t distance = EditDistance(name, option.name);
        if (distance < best) best = distance, nearest = option.name;
    }
    return nearest;
}

}  // namespace

CommandLineOptions ParseCommandLine(const std::vector<std::string>& arguments,
                                    CommandLineOptions start) {
    CommandLineOptions options = std::move(start);
    bool only_files = false;
    std::vector<std::string> size_options;  // as given, in order
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (only_files || argument.size() < 2 || argument[0] != '-') {
            // "--percent 50" meant a size: a bare number that names no file is refused before
            // any file is converted.
            if (!only_files && i > 0 && arguments[i - 1] == "--percent" && !argument.empty() &&
                argument.find_first_not_of("0123456789") == std::string::npos &&
                ::access(argument.c_str(), F_OK) != 0) {
                throw CommandLineError{"'" + argument + "' after --percent names no file: give " +
                                       "--percent=" + argument + " for " + argument +
                                       " percent both ways, or --percent-width " + argument};
            }
            options.files.push_back(argument);  // "-" too: a file of that name
            continue;
        }
        if (argument == "--") {
            only_files = true;
            continue;
        }
        // "--name=value" or "--name value"; short forms take no value.
        std::string name = argument;
        std::optional<std::string> inline_value;
        const size_t equals = argument.find('=');
        if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            inline_value = argument.substr(equals + 1);
        }
        const OptionSpec* option = FindOption(name);
        if (option == nullptr) {
            // A file whose name starts with '-' is named after "--".
            const bool file_like = name.find_first_of("./") != std::string::npos;
            const std::string near = NearestOption(name);
            throw CommandLineError{"unknown option " + name +
                                   (file_like      ? "; name a file that starts with '-' after --"
                                    : near.empty() ? ""
                                                   : "; did you mean " + near + "?")};
        }
        std::optional<std::string> value;
        switch (option->form) {
            case ValueForm::None:
                if (inline_value) throw CommandLineError{name + " takes no value"};
                break;
            case ValueForm::Required:
                if (inline_value) {
                    value = inline_value;
                } else if (i + 1 < arguments.size()) {
                    value = arguments[++i];
                } else {
                    throw CommandLineError{name + " needs a value"};
                }
                break;
            case ValueForm::Optional: value = inline_value; break;
        }
        option->apply(options, value);
        if (SizeKindOf(option->name) != 0) size_options.push_back(option->name);
    }
    if (!size_options.empty()) RefuseSizeOptionsInConflict(size_options);
    // Percentages alone say what is meant: the size in percent, without --percent as well. The
    // window's behaviour keeps its mode switch.
    if (!options.as_window && !size_options.empty() && SizeKindOf(size_options.front()) == 2) {
        options.percent = true;
    }
    SettleDefaults(options);
    return options;
}

void CheckRunOptions(const CommandLineOptions& options) {
    const ConversionOptions& conversion = options.conversion;
    if (options.as_window && conversion.output_format != OutputFormat::Jpeg) {
        throw CommandLineError{"--format cannot be used with --as-window: the window writes JPEG"};
    }
    if (options.as_window && options.image_set) {
        throw CommandLineError{
            "image sets (lists of sizes or formats, --name, --html) cannot be used with "
            "--as-window: the window writes one file a picture"};
    }
    if (options.as_window) return;  // the window's own checks, at run time
    if (options.image_set) {
        const std::string& pattern = options.name_template;
        const auto has = [&](const char* field) {
            return pattern.empty() || pattern.find(field) != std::string::npos;
        };
        const size_t sizes = std::max({options.width_list.size(), options.percent_width_list.size(),
                                       options.fit_list.size()});
        if (sizes > 1 && !has("{width}") && !has("{height}")) {
            throw CommandLineError{"--name needs {width} or {height} for several sizes"};
        }
        if (options.format_list.size() > 1 && !has("{ext}")) {
            throw CommandLineError{"--name needs {ext} for several formats"};
        }
    }
    for (const OutputFormat format : options.format_list) {
        const OutputFormatFacts& facts = FactsOf(format);
        if (conversion.effort >= 0 && conversion.effort < facts.lowest_effort) {
            throw CommandLineError{"--effort " + std::to_string(conversion.effort) +
                                   " is not one " + std::string(facts.title) + " has: give " +
                                   std::to_string(facts.lowest_effort) + " to 9"};
        }
        if (conversion.size_limit > 0 && KeepsEveryPixel(format, conversion.lossless)) {
            throw CommandLineError{
                "--max-size needs a lossy format: PNG and --lossless keep every pixel"};
        }
    }
    if (IsBlank(options.target_folder)) {
        throw CommandLineError{"no target folder: name one with --target-folder"};
    }
    if (options.conversion.fit) return;  // the box replaces the size options
    const bool percent = options.percent;
    const std::string& width = percent ? options.percent_width : options.width;
    const std::string& height = percent ? options.percent_height : options.height;
    const int largest = percent ? kLargestPercent : kLargestSide;
    if (IsBlank(width) && IsBlank(height)) {
        throw CommandLineError{
            percent ? "no new size: give --percent-width or --percent-height"
                    : "no new size: give --width or --height (or --percent with a percentage)"};
    }
    if (!options.proportional && (IsBlank(width) || IsBlank(height))) {
        throw CommandLineError{
            percent ? "without --proportional both --percent-width and --percent-height are needed"
                    : "without --proportional both --width and --height are needed"};
    }
    // With proportions the width decides and the height is not read, as in the window.
    const std::vector<std::string>& widths =
        percent ? options.percent_width_list : options.width_list;
    if (widths.size() > 1 && !options.proportional) {
        throw CommandLineError{"a list of widths keeps the proportions: give no height"};
    }
    for (const std::string& each : widths) {
        WholeNumber(percent ? "--percent-width" : "--width", each, 1, largest);
    }
    if (!IsBlank(width)) WholeNumber(percent ? "--percent-width" : "--width", width, 1, largest);
    if (IsBlank(width) || !options.proportional) {
        WholeNumber(percent ? "--percent-height" : "--height", height, 1, largest);
    }
}

}  // namespace kestrova
