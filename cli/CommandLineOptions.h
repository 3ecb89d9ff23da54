#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "conversion/ImageConversion.h"

namespace kestrova {

// What a conversion starts from on the command line: the window's design state, with pictures
// written upright.
inline ConversionOptions StartingConversion() {
    ConversionOptions options;
    options.encoder.quality = 20;  // the slider's design position
    options.auto_rotate = true;
    return options;
}

// What the command line says, standing for the window's controls. Texts are kept exactly as
// given, as the boxes would hold them, so conversion errors read the same.
struct CommandLineOptions {
    std::vector<std::string> files;
    std::string list_file;  // empty: none
    std::string target_folder;
    bool percent = false;
    std::string width, height, percent_width, percent_height;
    bool proportional = false;
    // Everything else the conversion is told, in its own terms: the quality slider (at its
    // design position, 20, until one is given) and its tick, encoding, filter, limits, the
    // photo options and colours.
    ConversionOptions conversion = StartingConversion();
    std::string language = "en";
    int jobs = 0;  // files converted at once; 0: one per core
    bool show_help = false;
    bool show_version = false;

    // What the window would do with these settings, for scripts that rely on it: the stored
    // orientation, the first failure ends the run, the target folder must exist, the boxes'
    // texts are checked as the window checks them, and messages are the window's alone.
    bool as_window = false;

    // For collections of files.
    bool keep_going = true;       // a failing file does not end the run
    bool recursive = false;       // folders are walked for pictures
    std::string suffix;           // put before the output name's extension
    bool skip_existing = false;   // a file whose output exists is skipped
    bool in_place = false;        // outputs may replace files the run reads
    bool number_clashes = false;  // a later output of a name taken gets a number
    bool null_separated = false;  // the list holds NUL-separated names, not lines
    std::string report_file;      // JSON Lines per file; "-" standard output; empty: none
    bool use_settings = false;    // start from the window's stored settings
    int shard = 1;                // convert only share `shard` of `shards`
    int shards = 1;

    // Several outputs a source (an image set): each size option may list sizes ("400,800") and
    // --format formats; the first of each list also stands in the fields above, for the checks
    // of one size. `image_set` is settled from them, --name and --html.
    std::vector<std::string> width_list, percent_width_list;
    std::vector<ConversionOptions::Box> fit_list;
    std::vector<OutputFormat> format_list;
    std::string name_template;  // --name; empty: the set's default
    std::string html_file;      // --html; empty: none
    bool image_set = false;

    // What this command line gave itself, as opposed to the defaults or stored settings.
    struct Given {
        bool auto_rotate = false, keep_going = false, proportional = false, filter = false;
        bool background = false;
        bool width = false, height = false, percent_width = false, percent_height = false;
    } given;
};

// Parses the arguments after the program name onto `start` (the design state, or the stored
// settings), then settles what depends on more than one option: photo defaults unless
// --as-window, and one size given alone keeps the proportions from it. Raises
// CommandLineError with a short message for a usage error.
CommandLineOptions ParseCommandLine(const std::vector<std::string>& arguments,
                                    CommandLineOptions start = {});

// The usage errors of options that would start a run, before any file is touched: a target
// folder, and sizes that are whole numbers a picture can have (the box texts are left to the
// run's own checks under --as-window).
void CheckRunOptions(const CommandLineOptions& options);

// A usage error: what is wrong with the command line, in a short message.
struct CommandLineError : std::exception {
    explicit CommandLineError(std::string text) : message(std::move(text)) {}
    const char* what() const noexcept override { return message.c_str(); }
    std::string message;
};

}  // namespace kestrova
