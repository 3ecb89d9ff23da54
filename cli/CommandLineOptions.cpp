#include "cli/CommandLineOptions.h"

#include <algorithm>

#include "conversion/JpegMarkers.h"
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
           "  --list FILE            also convert the files named in FILE, one per line;\n"
           "                         - reads the list from standard input\n"
           "  -0, --null             the list holds names ended by NUL bytes, not lines\n"
           "                         (find ... -print0 | kestrova-batch --null --list - ...)\n"
           "  --language CODE        language of the messages (default en)\n"
           "  --jobs N               files converted at once (default: one per core;\n"
           "                         the results are the same as with --jobs 1)\n"
           "\n"
           "Photos:\n"
           "  --fit WxH              fit inside W x H with the proportions kept, in place\n"
           "                         of the size options (--fit 1920x1080)\n"
           "  --long-edge N          the longer side N, the other in proportion: --fit NxN\n"
           "                         (--long-edge 1600 for portrait and landscape alike)\n"
           "  --shrink-only          never make a picture larger: one that would grow is\n"
           "                         re-encoded at its own size (--long-edge 1600\n"
           "                         --shrink-only leaves a 1200 x 900 photo at that size)\n"
           "  --auto-rotate          write pictures upright as their EXIF orientation says;\n"
           "                         the size options apply to the upright picture\n"
           "                         (--auto-rotate --width 800: a portrait phone photo\n"
           "                         comes out upright, 800 wide)\n"
           "  --keep-metadata[=LIST] keep these blocks of the source, byte for byte: exif,\n"
           "                         icc, xmp, iptc, comment (default: all). With\n"
           "                         --auto-rotate the EXIF orientation becomes 1 and its\n"
           "                         pixel size the output's; the EXIF thumbnail is kept as\n"
           "                         it is (--keep-metadata=exif,icc)\n"
           "\n"
           "Collections:\n"
           "  --keep-going           report a file that fails and go on with the next;\n"
           "                         a summary line at the end\n"
           "  --recursive            convert the JPEG files in the folders named, keeping\n"
           "                         their places below the target folder\n"
           "  --suffix TEXT          add TEXT to each output name before its extension\n"
           "                         (--suffix _small: IMG_1.jpg -> IMG_1_small.jpg)\n"
           "  --skip-existing        skip a file whose output exists already, so an\n"
           "                         interrupted run can be run again to finish it\n"
           "  --keep-dates           outputs take their source's modification time\n"
           "  --report FILE          one JSON object per line for each file as it ends\n"
           "                         (- for standard output)\n"
           "  --settings             start from the settings the window stored; the\n"
           "                         options given here override them\n"
           "  --shard K/N            convert only the K-th of N shares of the file list, so N\n"
           "                         runs (on N machines) convert every file once\n"
           "\n"
           "  -h, --help             show this text\n"
           "  -V, --version          show the version\n"
           "\n"
           "Exit status: 0 all converted, 1 a conversion failed, 2 usage error, 130 stopped.\n";
}

namespace {

// "K/N" with 1 <= K <= N.
void ParseShard(const std::string& text, CommandLineOptions& options) {
    const size_t slash = text.find('/');
    int shard = 0, shards = 0;
    try {
        if (slash != std::string::npos) {
            shard = TextToInteger(text.substr(0, slash));
            shards = TextToInteger(text.substr(slash + 1));
        }
    } catch (const KestrovaError&) {
        shards = 0;
    }
    if (shards < 1 || shard < 1 || shard > shards) {
        throw CommandLineError{"--shard needs K/N with 1 <= K <= N, not '" + text + "'"};
    }
    options.shard = shard;
    options.shards = shards;
}

// A whole number within [low, high], or `usage` + ", not '<text>'" as the usage error.
int NumberIn(const std::string& text, int low, int high, const std::string& usage) {
    int number = low - 1;
    try {
        number = TextToInteger(text);
    } catch (const KestrovaError&) {
    }
    if (number < low || number > high) throw CommandLineError{usage + ", not '" + text + "'"};
    return number;
}

// A side from 1 to 65500, the largest a JPEG file can have.
int ParseSide(const std::string& text, const std::string& option) {
    return NumberIn(text, 1, 65500, option + " needs sides from 1 to 65500");
}

unsigned ParseMetadataKinds(const std::string& list) {
    static const std::pair<const char*, unsigned> kKinds[] = {{"exif", kMetadataExif},
                                                              {"icc", kMetadataIcc},
                                                              {"xmp", kMetadataXmp},
                                                              {"iptc", kMetadataIptc},
                                                              {"comment", kMetadataComment}};
    unsigned kinds = 0;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::string name = list.substr(start, end - start);
        unsigned kind = 0;
        for (const auto& [known, bit] : kKinds) {
            if (name == known) kind = bit;
        }
        if (kind == 0) {
            throw CommandLineError{
                "--keep-metadata takes a list of exif, icc, xmp, iptc and "
                "comment, not '" +
                name + "'"};
        }
        kinds |= kind;
        start = end + 1;
    }
    return kinds;
}

}  // namespace

CommandLineOptions ParseCommandLine(const std::vector<std::string>& arguments,
                                    CommandLineOptions start) {
    CommandLineOptions options = std::move(start);
    bool only_files = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        // The short forms.
        static const std::pair<const char*, const char*> kShort[] = {
            {"-h", "--help"}, {"-V", "--version"}, {"-0", "--null"}};
        std::string argument = arguments[i];
        for (const auto& [short_form, long_form] : kShort) {
            if (!only_files && argument == short_form) argument = long_form;
        }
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
            options.jobs = NumberIn(value(), 1, 1024, "--jobs needs a whole number from 1 to 1024");
        } else if (name == "--language") {
            options.language = value();
        } else if (name == "--null") {
            options.null_separated = flag();
        } else if (name == "--keep-going") {
            options.keep_going = flag();
        } else if (name == "--recursive") {
            options.recursive = flag();
        } else if (name == "--suffix") {
            options.suffix = value();
            if (options.suffix.find('/') != std::string::npos) {
                throw CommandLineError{"--suffix cannot hold a '/'"};
            }
        } else if (name == "--skip-existing") {
            options.skip_existing = flag();
        } else if (name == "--keep-dates") {
            options.keep_dates = flag();
        } else if (name == "--report") {
            options.report_file = value();
            if (options.report_file.empty()) throw CommandLineError{"--report needs a file name"};
        } else if (name == "--settings") {
            options.use_settings = flag();
        } else if (name == "--shard") {
            ParseShard(value(), options);
        } else if (name == "--fit") {
            const std::string text = value();
            const size_t x = text.find('x');
            if (x == std::string::npos) {
                throw CommandLineError{"--fit needs WxH, such as 1920x1080, not '" + text + "'"};
            }
            options.fit_width = ParseSide(text.substr(0, x), "--fit");
            options.fit_height = ParseSide(text.substr(x + 1), "--fit");
        } else if (name == "--long-edge") {
            options.fit_width = options.fit_height = ParseSide(value(), "--long-edge");
        } else if (name == "--shrink-only") {
            options.shrink_only = flag();
        } else if (name == "--auto-rotate") {
            options.auto_rotate = flag();
        } else if (name == "--keep-metadata") {
            options.keep_metadata = inline_value ? ParseMetadataKinds(*inline_value) : kMetadataAll;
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
