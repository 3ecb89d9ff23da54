#pragma once

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "conversion/EncoderSettings.h"

namespace kestrova {

// What the command line says, standing for the window's controls. Texts are kept exactly as
// given, as the boxes would hold them, so conversion errors read the same.
struct CommandLineOptions {
    std::vector<std::string> files;
    std::string list_file;  // empty: none
    std::string target_folder;
    bool percent = false;
    std::string width, height, percent_width, percent_height;
    bool proportional = false;
    bool change_quality = false;
    int quality = 20;  // the slider's design position
    bool progressive = false;
    ChromaSampling sampling = ChromaSampling::S420;
    std::string language = "en";
    int jobs = 0;  // files converted at once; 0: one per core
    bool show_help = false;
    bool show_version = false;

    // For collections of files; none of them changes what a run without them does.
    bool keep_going = false;      // a failing file does not end the run
    bool recursive = false;       // folders are walked for JPEG files
    std::string suffix;           // put before the output name's extension
    bool skip_existing = false;   // a file whose output exists is skipped
    bool keep_dates = false;      // outputs take their source's modification time
    bool null_separated = false;  // the list holds NUL-separated names, not lines
    std::string report_file;      // JSON Lines per file; "-" standard output; empty: none
    bool use_settings = false;    // start from the window's stored settings
    int shard = 1;                // convert only share `shard` of `shards`
    int shards = 1;

    // For today's photos; none of them changes a run without them.
    int fit_width = 0;  // with fit_height: fit inside this box (0: the size boxes apply)
    int fit_height = 0;
    bool shrink_only = false;    // never enlarge
    bool auto_rotate = false;    // write pictures upright by their EXIF orientation
    unsigned keep_metadata = 0;  // MetadataKind bits of the source to keep
};

// Parses the arguments after the program name onto `start` (the design state, or the stored
// settings). Raises CommandLineError with a short message for a usage error.
CommandLineOptions ParseCommandLine(const std::vector<std::string>& arguments,
                                    CommandLineOptions start = {});

// A usage error: what is wrong with the command line, in a short message.
struct CommandLineError : std::exception {
    explicit CommandLineError(std::string text) : message(std::move(text)) {}
    const char* what() const noexcept override { return message.c_str(); }
    std::string message;
};

}  // namespace kestrova
