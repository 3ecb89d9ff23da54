#include "cli/CommandLineOptions.h"

#include <algorithm>

#include "core/IntegerConversion.h"
#include "core/KestrovaError.h"

namespace kestrova {

std::string UsageText() {
    return "Usage: kestrova-batch [OPTIONS] FILE...\n"
           "Resizes and re-encodes JPEG files into a target folder.\n"
           "\n"
           "  --target-folder TEXT   folder the converted files are written to\n"
           "  --width TEXT           new width in pixels\n"
           "  --height TEXT          new height in pixels\n"
           "  --percent              size in percent of each picture (otherwise pixels)\n"
           "  --percent-width TEXT   new width in percent\n"
           "  --percent-height TEXT  new height in percent\n"
           "  --proportional         keep the proportions: one size gives the other\n"
           "  --quality N            compression quality, 0 to 100\n"
           "  --progressive          progressive encoding (otherwise standard)\n"
           "  --list FILE            also convert the files named in FILE, one per line\n"
           "  --language CODE        language of the messages (default en)\n"
           "  --jobs N               files converted at once (default: one per core;\n"
           "                         the results are the same as with --jobs 1)\n"
           "  --help                 show this text\n"
           "  --version              show the version\n"
           "\n"
           "Exit status: 0 all converted, 1 a conversion failed, 2 usage error, 130 stopped.\n";
}

CommandLineOptions ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLineOptions options;
    bool only_files = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (only_files || argument.size() < 2 || argument.rfind("--", 0) != 0) {
            if (!only_files && argument.size() > 1 && argument[0] == '-') {
                throw CommandLineError{"unknown option " + argument};
            }
            options.files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            only_files = true;
            continue;
        }
        // "--name=value" or "--name value".
        std::string name = argument;
        std::optional<std::string> inline_value;
        const size_t equals = argument.find('=');
        if (equals != std::string::npos) {
            name = argument.substr(0, equals);
            inline_value = argument.substr(equals + 1);
        }
        auto value = [&]() -> std::string {
            if (inline_value) return *inline_value;
            if (i + 1 >= arguments.size()) throw CommandLineError{name + " needs a value"};
            return arguments[++i];
        };
        auto flag = [&]() {
            if (inline_value) throw CommandLineError{name + " takes no value"};
            return true;
        };

        if (name == "--target-folder") {
            options.target_folder = value();
        } else if (name == "--percent") {
            options.percent = flag();
        } else if (name == "--width") {
            options.width = value();
        } else if (name == "--height") {
            options.height = value();
        } else if (name == "--percent-width") {
            options.percent_width = value();
        } else if (name == "--percent-height") {
            options.percent_height = value();
        } else if (name == "--proportional") {
            options.proportional = flag();
        } else if (name == "--quality") {
            const std::string text = value();
            try {
                options.quality = std::clamp(TextToInteger(text), 0, 100);
            } catch (const KestrovaError&) {
                throw CommandLineError{"--quality needs a whole number, not '" + text + "'"};
            }
            options.change_quality = true;
        } else if (name == "--progressive") {
            options.progressive = flag();
        } else if (name == "--list") {
            options.list_file = value();
        } else if (name == "--jobs") {
            const std::string text = value();
            int jobs = 0;
            try {
                jobs = TextToInteger(text);
            } catch (const KestrovaError&) {
            }
            if (jobs < 1 || jobs > 1024) {
                throw CommandLineError{"--jobs needs a whole number from 1 to 1024, not '" + text +
                                       "'"};
            }
            options.jobs = jobs;
        } else if (name == "--language") {
            options.language = value();
        } else if (name == "--help") {
            options.show_help = flag();
        } else if (name == "--version") {
            options.show_version = flag();
        } else {
            throw CommandLineError{"unknown option " + name};
        }
    }
    return options;
}

}  // namespace kestrova
