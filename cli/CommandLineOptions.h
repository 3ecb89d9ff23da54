#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "conversion/ResampleWeights.h"
#include "jpeg/EncoderSettings.h"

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
    ResampleFilter filter = ResampleFilter::Area;
    bool optimize_coding = false;  // Huffman tables made for each picture
    uint64_t size_limit = 0;       // bytes an output may have at most; 0: no limit
    bool fast = false;             // decode at a reduced scale where the target allows
    // What transparent parts of PNG, WebP, HEIF and TIFF pictures are composited onto.
    std::array<uint8_t, 3> background = {255, 255, 255};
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
    bool recursive = false;       // folders are walked for JPEG files
    std::string suffix;           // put before the output name's extension
    bool skip_existing = false;   // a file whose output exists is skipped
    bool keep_dates = false;      // outputs take their source's modification time
    bool null_separated = false;  // the list holds NUL-separated names, not lines
    std::string report_file;      // JSON Lines per file; "-" standard output; empty: none
    bool use_settings = false;    // start from the window's stored settings
    int shard = 1;                // convert only share `shard` of `shards`
    int shards = 1;

    // For today's photos.
    int fit_width = 0;  // with fit_height: fit inside this box (0: the size boxes apply)
    int fit_height = 0;
    bool shrink_only = false;    // never enlarge
    bool auto_rotate = true;     // write pictures upright by their EXIF orientation
    unsigned keep_metadata = 0;  // MetadataKind bits of the source to keep
    bool strict = false;         // a file the decoder warned about fails

    // What this command line gave itself, as opposed to the defaults or stored settings.
    struct Given {
        bool auto_rotate = false, keep_going = false, proportional = false;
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
