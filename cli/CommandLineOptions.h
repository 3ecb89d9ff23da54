#pragma once

#include <optional>
#include <string>
#include <vector>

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
    std::string language = "en";
    int jobs = 0;  // files converted at once; 0: one per core
    bool show_help = false;
    bool show_version = false;
};

// Parses the arguments after the program name. Raises CommandLineError with a short message
// for a usage error.
CommandLineOptions ParseCommandLine(const std::vector<std::string>& arguments);

struct CommandLineError {
    std::string message;
};

std::string UsageText();

}  // namespace kestrova
