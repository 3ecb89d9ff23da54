/*
 * Turns the options of kestrova-batch and their values into fields of CommandLineOptions, by way
 * of one table of rows. A row holds an option's names, value form, help text, completion hint and
 * a function that stores the option. FindOption picks the row for a typed name, and its function
 * then checks the value, either itself or through one of the parsers above the table, raising
 * CommandLineError with the wording the user sees. Functions write straight into the shared
 * options, so options take effect in the order they are applied and a later one overwrites what an
 * earlier one set. OptionTable gives out the same rows, from which the bash completion is made, so
 * a new option needs a row here.
 */
#include "cli/OptionTable.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "cli/OptionValues.h"
#include "core/IntegerConversion.h"
#include "core/KestrovaError.h"
#include "core/NameTemplate.h"
#include "jpeg/JpegMarkers.h"
#include "writers/OutputFormat.h"

namespace kestrova {

namespace {

using Value = std::optional<std::string>;

// "K/N" with 1 <= K <= N.
// A whole number of 0 or more, or nothing.
std::optional<int> Count(const char* text) {
    // std::getenv returns null for a variable that is not set, so callers can pass its result
    // straight in.
    if (text == nullptr) return std::nullopt;
    try {
        // Text that TextToInteger refuses and a negative number both end as nothing, the same as
        // an unset variable, so ParseAutoShard then tries the next scheduler. Zero has to pass
        // because array indexes may start there; callers that need 1 or more check that
        // themselves.
        const int value = TextToInteger(text);
        if (value >= 0) return value;
    } catch (const KestrovaError&) {
    }
    return std::nullopt;
}

// --shard auto[/N]: this task's share of an array job from the variables its scheduler sets:
// Slurm's index (from its array's first) and count, Kubernetes' Indexed Job completion index
// (from 0, the count given), AWS Batch's array index (from 0, the count given or its array
// size).
void ParseAutoShard(const std::string& text, CommandLineOptions& options) {
    // The N of auto/N, kept apart from the scheduler's own count until the index is known.
    std::optional<int> given;
    if (text != "auto") {
        // ParseShard calls this only for "auto" or text that starts with "auto/", so there are at
        // least five characters to step over. "auto/8" leaves "8".
        given = Count(text.c_str() + 5);  // after "auto/"
        if (!given || *given < 1) {
            throw CommandLineError{"--shard auto/N needs a count N of 1 or more, not '" + text +
                                   "'"};
        }
    }
    // The index counts from 0 here, whatever the scheduler does; it becomes the K counted from 1
    // only when it is stored at the end.
    std::optional<int> index, count;
    std::string from;
    // The first scheduler whose index variable holds a usable number wins, and the later ones are
    // not looked at.
    if (const std::optional<int> slurm = Count(std::getenv("SLURM_ARRAY_TASK_ID"))) {
        // A Slurm array may start at any number, so its lowest index is taken off; without that
        // variable the array is taken to start at 0. With ID 7, MIN 5 and COUNT 4 the index is 2,
        // which is stored as share 3 of 4.
        const int first = Count(std::getenv("SLURM_ARRAY_TASK_MIN")).value_or(0);
        index = *slurm - first;
        count = Count(std::getenv("SLURM_ARRAY_TASK_COUNT"));
        from = "SLURM_ARRAY_TASK_ID";
    } else if (const std::optional<int> k8s = Count(std::getenv("JOB_COMPLETION_INDEX"))) {
        // No count is read in this branch, so a plain "auto" ends in the error below that asks for
        // auto/N.
        index = k8s;
        from = "JOB_COMPLETION_INDEX";
    } else if (const std::optional<int> aws = Count(std::getenv("AWS_BATCH_JOB_ARRAY_INDEX"))) {
        index = aws;
        count = Count(std::getenv("AWS_BATCH_JOB_ARRAY_SIZE"));
        from = "AWS_BATCH_JOB_ARRAY_INDEX";
    } else {
        throw CommandLineError{
            "--shard auto needs an array job's index: none of SLURM_ARRAY_TASK_ID, "
            "JOB_COMPLETION_INDEX or AWS_BATCH_JOB_ARRAY_INDEX is set"};
    }
    // A count given by hand wins over the scheduler's. This has to come before the check below,
    // which would otherwise refuse Kubernetes jobs even with auto/N.
    if (given) count = given;
    if (!count || *count < 1) {
        throw CommandLineError{"--shard auto: " + from +
                               " is set but not how many tasks there are: give --shard auto/N"};
    }
    // The index can be negative when Slurm's lowest index is above the task's own, and too high
    // when N is smaller than the array. Index 4 with auto/4 is refused as task 5 of 4: running it
    // would not match any of the four shares.
    if (*index < 0 || *index >= *count) {
        throw CommandLineError{"--shard auto: " + from + " gives task " +
                               std::to_string(*index + 1) + " of " + std::to_string(*count) +
                               ", which is out of range"};
    }
    // From 0 to 1-based: index 0 of 4 is stored as shard 1 of 4, the same form "1/4" gives.
    options.shard = *index + 1;
    options.shards = *count;
}

// Handles both forms of the value: "auto" and "auto/N" go to ParseAutoShard, anything else is read
// as K/N. Both paths leave 1 <= shard <= shards in the options, which ExpandFileList relies on
// when it keeps positions K-1, K-1+N and so on.
void ParseShard(const std::string& text, CommandLineOptions& options) {
    // Matching "auto/" with its slash keeps a word such as "automatic" out of ParseAutoShard; it
    // falls through to K/N and is refused there.
    if (text == "auto" || text.rfind("auto/", 0) == 0) return ParseAutoShard(text, options);
    // Text without a slash leaves both numbers at 0, so the range check below refuses it with the
    // same message as "0/4" or "5/4".
    const size_t slash = text.find('/');
    int shard = 0, shards = 0;
    try {
        if (slash != std::string::npos) {
            shard = TextToInteger(text.substr(0, slash));
            shards = TextToInteger(text.substr(slash + 1));
        }
    } catch (const KestrovaError&) {
        // A number that cannot be read is turned into a range failure, so the user gets one
        // message that quotes the whole value.
        shards = 0;
    }
    if (shards < 1 || shard < 1 || shard > shards) {
        throw CommandLineError{"--shard needs K/N with 1 <= K <= N, not '" + text + "'"};
    }
    options.shard = shard;
    options.shards = shards;
}

// A side from 1 to 65500, the largest a JPEG file can have.
int ParseSide(const std::string& text, const std::string& option) {
    // The option's name is passed along for the error message, since --fit and --long-edge share
    // this check.
    return WholeNumber(option, text, 1, kLargestSide);
}

// The names --keep-metadata accepts, with their bits. ParseMetadataKinds and MetadataKindNames
// both read this table, so a kind added here is parsed and listed alike; the error text in
// ParseMetadataKinds spells the names out and has to be extended by hand. A bit must not be 0,
// which stands for an unknown name there.
const std::pair<const char*, unsigned> kMetadataKinds[] = {{"exif", kMetadataExif},
                                                           {"icc", kMetadataIcc},
                                                           {"xmp", kMetadataXmp},
                                                           {"iptc", kMetadataIptc},
                                                           {"comment", kMetadataComment}};

// Joins the bits of the listed names into one mask: "exif,icc" gives kMetadataExif | kMetadataIcc.
// A name given twice changes nothing, and one unknown name refuses the whole list.
unsigned ParseMetadataKinds(const std::string& list) {
    unsigned kinds = 0;
    for (const std::string& name : ListItems(list)) {
        unsigned kind = 0;
        for (const auto& [known, bit] : kMetadataKinds) {
            if (name == known) kind = bit;
        }
        // No row of the table matched; the message quotes only the item at fault, not the whole
        // list.
        if (kind == 0) {
            throw CommandLineError{
                "--keep-metadata takes a list of exif, icc, xmp, iptc and "
                "comment, not '" +
                name + "'"};
        }
        kinds |= kind;
    }
    return kinds;
}

// Marks the quality as chosen as well as storing it, so that an explicit --quality 90 differs from
// the default of 90. WholeNumber runs first, so a refused value leaves both fields as they were.
void ParseQuality(const std::string& text, CommandLineOptions& o) {
    o.conversion.encoder.quality = WholeNumber("--quality", text, 0, 100);
    o.conversion.change_quality = true;
}

// Compares the text exactly, so "4:2:0" is refused. A new sampling must also be added to the
// choices in the --sampling row, which are written out by hand.
ChromaSampling ParseSampling(const std::string& text) {
    if (text == "444") return ChromaSampling::S444;
    if (text == "422") return ChromaSampling::S422;
    if (text == "420") return ChromaSampling::S420;
    throw CommandLineError{"--sampling takes 444, 422 or 420, not '" + text + "'"};
}

// Looks the name up in the filters' own table, and builds the error from that table too, so the
// message lists whatever filters exist.
ResampleFilter ParseFilter(const std::string& text) {
    if (const std::optional<ResampleFilter> filter = ResampleFilterNamed(text)) return *filter;
    std::string names = ResampleFilterNames(", ");
    // Turns the last separator into a word: "a, b, c" becomes "a, b or c". A list with a single
    // name has no separator and stays as it is.
    const size_t last = names.rfind(", ");
    if (last != std::string::npos) names.replace(last, 2, " or ");
    throw CommandLineError{"--filter takes " + names + ", not '" + text + "'"};
}

// Bytes, with K or M for 1024 or 1024 x 1024 of them: "200K", "1M", "150000".
uint64_t ParseByteSize(const std::string& text) {
    // K and M are binary, as KiB and MiB; kB and MB decimal.
    static const std::pair<std::string_view, uint64_t> kUnits[] = {
        {"KiB", 1024}, {"MiB", 1024 * 1024}, {"kB", 1000},
        {"KB", 1000},  {"MB", 1000 * 1000},  {"K", 1024},
        {"k", 1024},   {"M", 1024 * 1024},   {"m", 1024 * 1024}};
    // The number without its unit; `text` stays whole for the error message.
    std::string digits = text;
    uint64_t unit = 1;
    for (const auto& [suffix, bytes] : kUnits) {
        // The text must be longer than the suffix so that at least one character is left for the
        // number. A bare "K" therefore keeps its letter and reaches WholeNumber as it stands.
        if (digits.size() > suffix.size() &&
            digits.compare(digits.size() - suffix.size(), suffix.size(), suffix) == 0) {
            digits.resize(digits.size() - suffix.size());
            unit = bytes;
            // Only one suffix is taken off. "200K" leaves "200" with unit 1024 and gives 204800;
            // "1MB" leaves "1" and gives 1000000.
            break;
        }
    }
    // Up to 1 GiB: no JPEG file the program writes comes near it.
    const int most = static_cast<int>((uint64_t{1} << 30) / unit);
    try {
        // The limit shrinks with the unit, 1048576 for K and 1024 for MiB, so the product stays
        // within 1 GiB and cannot overflow.
        return unit * static_cast<uint64_t>(WholeNumber("--max-size", digits, 1, most));
    } catch (const CommandLineError&) {
        // WholeNumber's own error would speak of the stripped number and a limit that depends on
        // the unit. It is replaced by one that quotes the value as typed.
        throw CommandLineError{
            "--max-size needs a size in bytes from 1 to 1G, such as 150000, "
            "200K or 1M, not '" +
            text + "'"};
    }
}

// white, black or #RRGGBB.
std::array<uint8_t, 3> ParseColour(const std::string& text) {
    if (text == "white") return {255, 255, 255};
    if (text == "black") return {0, 0, 0};
    // The cast matters: std::isxdigit is undefined for negative values, which a byte above 127
    // gives where char is signed.
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    // The length is tested first, so text[0] and begin() + 1 are not reached for empty text.
    if (text.size() == 7 && text[0] == '#' && std::all_of(text.begin() + 1, text.end(), hex)) {
        std::array<uint8_t, 3> colour{};
        for (int i = 0; i < 3; ++i) {
            // Digit pairs start at positions 1, 3 and 5: "#FF8000" gives 255, 128, 0. The check
            // above leaves only hex digits here, so std::stoi cannot throw and two digits never
            // exceed 255.
            colour[i] = static_cast<uint8_t>(std::stoi(text.substr(1 + 2 * i, 2), nullptr, 16));
        }
        return colour;
    }
    throw CommandLineError{"--background takes white, black or #RRGGBB, not '" + text + "'"};
}

// Reads one or more WxH boxes separated as ListItems splits them. It fills the same fit_list and
// conversion.fit as --long-edge, so of the two options the one applied later decides.
void ParseFit(const std::string& text, CommandLineOptions& o) {
    // A repeated --fit replaces the earlier boxes rather than adding to them.
    o.fit_list.clear();
    for (const std::string& item : ListItems(text)) {
        const size_t x = item.find('x');
        if (x == std::string::npos) {
            throw CommandLineError{"--fit needs WxH, such as 1920x1080, not '" + item + "'"};
        }
        // Splits at the first x: "1920x1080" gives 1920 and 1080. Both sides go through ParseSide,
        // so neither may be left out or be 0.
        o.fit_list.push_back(
            {ParseSide(item.substr(0, x), "--fit"), ParseSide(item.substr(x + 1), "--fit")});
    }
    // The first box is the one the conversion settings carry; the whole list stays in fit_list for
    // an image set. front() needs at least one item, so this relies on ListItems not returning an
    // empty list.
    o.conversion.fit = o.fit_list.front();
}

// The table's short forms of the same options.
constexpr ValueForm kFlag = ValueForm::None;
constexpr ValueForm kValue = ValueForm::Required;
constexpr ValueCompletion kNothing = ValueCompletion::Nothing;

// clang-format off
// --format's and --filter's values as --help shows them and the completion offers them: the
// names of their tables.
const char* FormatChoices() {
    // The table stores bare pointers, so the text must outlive this call. A function's static is
    // made on the first call, which is while kOptions is being built, and lasts to the end of the
    // program.
    static const std::string choices = OutputFormatNames("|");
    return choices.c_str();
}

// --format's description, with the extensions and default qualities of the formats' table.
const char* FormatHelp() {
    // Built once, from the formats' own table, so a new format shows up in the help with no change
    // here.
    static const std::string help = [] {
        std::string extensions, defaults;
        for (const OutputFormatFacts& facts : OutputFormats()) {
            extensions += (extensions.empty() ? "." : " .") + std::string(facts.extension);
            // A format that is always lossless has no quality to report. Its extension was added
            // before this line, so it is still listed.
            if (facts.always_lossless) continue;
            defaults += (defaults.empty() ? "" : ", ") + std::string(facts.title) + " " +
                        std::to_string(facts.default_quality);
        }
        return WrappedWords("the format written, its extension the output's (" + extensions +
                             "); --quality is on each encoder's own scale (default: " + defaults +
                             "); --progressive, --sampling and --optimize are JPEG's alone; jpg "
                             "names JPEG too",
                         46);
    }();
    return help.c_str();
}

// Kept in a static for the same reason as FormatChoices: the --filter row holds only the pointer.
const char* FilterChoices() {
    static const std::string choices = ResampleFilterNames("|");
    return choices.c_str();
}

// The fields of a row are, in order: long name, short name or null, value form, the value's name
// or its choices, completion hint, help group, help text, default as shown or null, and the
// function that applies it. A function in a kValue row reads *v without a test, so it may only be
// called with a value; rows with ValueForm::Optional test v first. The shown default is text for
// the reader and sets nothing. The `given` flags record that an option was used, even when its
// value equals the default.
const std::vector<OptionSpec> kOptions = {
    {"--target-folder", nullptr, kValue, "TEXT", ValueCompletion::Folders, OptionGroup::Main,
     "folder the converted files are written to; made,\n"
     "with its parents, when missing", nullptr,
     [](CommandLineOptions& o, const Value& v) { o.target_folder = *v; }},
    {"--width", nullptr, kValue, "N", kNothing, OptionGroup::Main,
     "new width in pixels; alone, the height follows in\n"
     "proportion; a list (400,800,1600) makes an image set\n"
     "(see --name), as lists of --percent-width, --fit,\n"
     "--long-edge and --format do", nullptr,
     [](CommandLineOptions& o, const Value& v) {
         o.width_list = ListItems(*v);
         // A single width is kept exactly as typed; from a list the first item stands in for it,
         // so "400,800,1600" gives width "400" and a width_list of three.
         o.width = o.width_list.size() == 1 ? *v : o.width_list.front();
         o.given.width = true;
     }},
    {"--height", nullptr, kValue, "N", kNothing, OptionGroup::Main,
     "new height in pixels; alone, the width follows in\n"
     "proportion (both without --proportional: exactly\n"
     "that size)", nullptr,
     [](CommandLineOptions& o, const Value& v) { o.height = *v; o.given.height = true; }},
    {"--percent", nullptr, ValueForm::Optional, "N", kNothing, OptionGroup::Main,
     "size in percent of each picture (otherwise pixels);\n"
     "with =N, N percent both ways (--percent=50)", nullptr,
     [](CommandLineOptions& o, const Value& v) {
         // Switches the unit to percent even without a number, so that plain --percent only
         // changes how sizes are read.
         o.percent = true;
         if (!v) return;
         // --percent=50 acts like --percent-width 50 with --percent-height 50, so it fills the
         // same fields, list and flags. A --percent-width applied after it changes the width alone
         // and leaves the height at 50.
         o.percent_width = o.percent_height = *v;
         o.percent_width_list = {*v};
         o.given.percent_width = o.given.percent_height = true;
     }},
    {"--percent-width", nullptr, kValue, "N", kNothing, OptionGroup::Main,
     "new width in percent", nullptr,
     [](CommandLineOptions& o, const Value& v) {
         o.percent_width_list = ListItems(*v);
         // Follows the same rule as --width: the typed text for one item, the first item for a
         // list.
         o.percent_width = o.percent_width_list.size() == 1 ? *v : o.percent_width_list.front();
         o.given.percent_width = true;
     }},
    {"--percent-height", nullptr, kValue, "N", kNothing, OptionGroup::Main,
     "new height in percent", nullptr,
     [](CommandLineOptions& o, const Value& v) {
         o.percent_height = *v;
         o.given.percent_height = true;
     }},
    {"--proportional", nullptr, kFlag, nullptr, kNothing, OptionGroup::Main,
     "keep the proportions: one size gives the other", nullptr,
     [](CommandLineOptions& o, const Value&) {
         o.proportional = true;
         o.given.proportional = true;
     }},
    {"--quality", nullptr, kValue, "N", kNothing, OptionGroup::Main,
     "compression quality, 0 to 100", "90",
     [](CommandLineOptions& o, const Value& v) { ParseQuality(*v, o); }},
    {"--progressive", nullptr, kFlag, nullptr, kNothing, OptionGroup::Main,
     "progressive encoding (otherwise standard)", nullptr,
     [](CommandLineOptions& o, const Value&) { o.conversion.encoder.progressive = true; }},
    {"--sampling", nullptr, kValue, "444|422|420", ValueCompletion::Choices, OptionGroup::Main,
     "chroma sampling: colour in full (444), half across\n"
     "(422) or half across and down (420)", "420",
     [](CommandLineOptions& o, const Value& v) { o.conversion.encoder.sampling = ParseSampling(*v); }},
    {"--filter", nullptr, kValue, FilterChoices(), ValueCompletion::Choices, OptionGroup::Main,
     "how new pixels are made: Lanczos (sharp, without\n"
     "moire), or the mean of the area each covers (the\n"
     "window's, and --as-window's default)", "lanczos3",
     [](CommandLineOptions& o, const Value& v) {
         // Parsed before the flag is set, so an unknown filter name does not count as given.
         o.conversion.filter = ParseFilter(*v);
         o.given.filter = true;
     }},
    {"--fast", nullptr, kFlag, nullptr, kNothing, OptionGroup::Main,
     "faster reductions to less than half size: decode\n"
     "at a reduced scale first (twice the new size or\n"
     "more), then resample; the result differs a little\n"
     "from the exact one, the size does not", nullptr,
     [](CommandLineOptions& o, const Value&) { o.conversion.shrink_on_load = true; }},
    {"--optimize", nullptr, kFlag, nullptr, kNothing, OptionGroup::Main,
     "Huffman tables made for each picture: the same\n"
     "pixels in a few percent fewer bytes", nullptr,
     [](CommandLineOptions& o, const Value&) { o.conversion.encoder.optimize_coding = true; }},
    {"--max-size", nullptr, kValue, "SIZE", kNothing, OptionGroup::Main,
     "at most SIZE bytes a file (K or KiB: 1024, kB: 1000;\n"
     "M or MiB, MB likewise), at the highest quality that\n"
     "fits, up to --quality when given; a file that does\n"
     "not fit at quality 1 fails (--max-size 200K)", nullptr,
     [](CommandLineOptions& o, const Value& v) { o.conversion.size_limit = ParseByteSize(*v); }},
    {"--format", nullptr, kValue, FormatChoices(), ValueCompletion::Choices,
     OptionGroup::Main, FormatHelp(), "jpeg",
     [](CommandLineOptions& o, const Value& v) {
         // A repeated --format starts the list afresh instead of adding to it.
         o.format_list.clear();
         for (const std::string& item : ListItems(*v)) {
             const std::optional<OutputFormat> format = OutputFormatNamed(item);
             if (!format) {
                 // Built from the formats' table and joined with "or" before the last name, as
                 // ParseFilter does.
                 std::string names = OutputFormatNames(", ");
                 const size_t last = names.rfind(", ");
                 if (last != std::string::npos) names.replace(last, 2, " or ");
                 throw CommandLineError{"--format takes " + names + ", not '" + item + "'"};
             }
             // A format named twice is kept once, at its first place, so an image set does not
             // make it twice. Comparing the values rather than the text also catches two names of
             // one format: "jpg,jpeg" leaves a single entry.
             if (std::find(o.format_list.begin(), o.format_list.end(), *format) ==
                 o.format_list.end()) {
                 o.format_list.push_back(*format);
             }
         }
         // The first format named becomes the one in the conversion settings, so the order of the
         // list matters.
         o.conversion.output_format = o.format_list.front();
     }},
    {"--lossless", nullptr, kFlag, nullptr, kNothing, OptionGroup::Main,
     "WebP, AVIF and JPEG XL coded without loss (PNG always\n"
     "is)", nullptr,
     [](CommandLineOptions& o, const Value&) { o.conversion.lossless = true; }},
    {"--effort", nullptr, kValue, "N", kNothing, OptionGroup::Main,
     "0 (fastest) to 9 (smallest files): WebP's method,\n"
     "AVIF's speed, PNG's compression level, JPEG XL's\n"
     "effort (1 to 9) (default: WebP method 4, AVIF speed\n"
     "7, PNG level 6, JPEG XL effort 7)", nullptr,
     [](CommandLineOptions& o, const Value& v) {
         o.conversion.effort = WholeNumber("--effort", *v, 0, 9);
     }},
    {"--list", nullptr, kValue, "FILE", ValueCompletion::Files, OptionGroup::Main,
     "also convert the files named in FILE, one per line;\n"
     "- reads the list from standard input", nullptr,
     [](CommandLineOptions& o, const Value& v) { o.list_file = *v; }},
    {"--null", "-0", kFlag, nullptr, kNothing, OptionGroup::Main,
     "the list holds names ended by NUL bytes, not lines\n"
     "(find ... -print0 | kestrova-batch --null --list - ...)", nullptr,
     [](CommandLineOptions& o, const Value&) { o.null_separated = true; }},
    {"--language", nullptr, kValue, "CODE", ValueCompletion::Languages, OptionGroup::Main,
     "language of the messages the window shares (size\n"
     "and folder checks); the tool's own stay English", "en",
     [](CommandLineOptions& o, const Value& v) { o.language = *v; }},
    {"--jobs", nullptr, kValue, "N", kNothing, OptionGroup::Main,
     "files converted at once (the results are the same\n"
     "as with --jobs 1)", "one per core",
     [](CommandLineOptions& o, const Value& v) {
         o.jobs = WholeNumber("--jobs", *v, 1, 1024);
     }},

    {"--fit", nullptr, kValue, "WxH", kNothing, OptionGroup::Photos,
     "fit inside W x H with the proportions kept, in place\n"
     "of the size options (--fit 1920x1080)", nullptr,
     [](CommandLineOptions& o, const Value& v) { ParseFit(*v, o); }},
    {"--long-edge", nullptr, kValue, "N", kNothing, OptionGroup::Photos,
     "the longer side N, the other in proportion: --fit NxN\n"
     "(--long-edge 1600 for portrait and landscape alike)", nullptr,
     [](CommandLineOptions& o, const Value& v) {
         // Shares fit_list with --fit, so whatever boxes an earlier option left are dropped.
         o.fit_list.clear();
         for (const std::string& item : ListItems(*v)) {
             const int side = ParseSide(item, "--long-edge");
             // A square box limits the longer side whichever way the picture lies: in 1600 x 1600
             // a 3000 x 2000 picture is held by its width and a 2000 x 3000 one by its height.
             o.fit_list.push_back({side, side});
         }
         o.conversion.fit = o.fit_list.front();
     }},
    {"--shrink-only", nullptr, kFlag, nullptr, kNothing, OptionGroup::Photos,
     "never make a picture larger: one that would grow is\n"
     "re-encoded at its own size (--long-edge 1600\n"
     "--shrink-only leaves a 1200 x 900 photo at that size)", nullptr,
     [](CommandLineOptions& o, const Value&) { o.conversion.shrink_only = true; }},
    {"--auto-rotate", nullptr, kFlag, nullptr, kNothing, OptionGroup::Photos,
     "write pictures upright as their EXIF orientation says;\n"
     "the size options apply to the upright picture\n"
     "(--auto-rotate --width 800: a portrait phone photo\n"
     "comes out upright, 800 wide)", "on",
     [](CommandLineOptions& o, const Value&) {
         o.conversion.auto_rotate = true;
         // Set although on is the default, so that asking for it can be told from saying nothing;
         // --as-window otherwise goes by the stored orientation.
         o.given.auto_rotate = true;
     }},
    {"--no-auto-rotate", nullptr, kFlag, nullptr, kNothing, OptionGroup::Photos,
     "write pictures as they are stored, whatever their\n"
     "EXIF orientation says", nullptr,
     [](CommandLineOptions& o, const Value&) {
         o.conversion.auto_rotate = false;
         // The flag means that the user chose, not that rotation is on, so both options set it to
         // true.
         o.given.auto_rotate = true;
     }},
    {"--background", nullptr, kValue, "COLOUR", kNothing, OptionGroup::Photos,
     "what transparent parts of pictures are put on:\n"
     "white, black or #RRGGBB (WebP, AVIF, JPEG XL and\n"
     "PNG keep transparency unless this is given)", "white",
     [](CommandLineOptions& o, const Value& v) {
         o.conversion.background = ParseColour(*v);
         // Needed apart from the colour: an explicit "white" equals the default, yet it is what
         // makes formats with transparency lose it.
         o.given.background = true;
     }},
    {"--page", nullptr, kValue, "N", kNothing, OptionGroup::Photos,
     "the page of a TIFF file of several pages to convert;\n"
     "a file without that page fails", "1",
     [](CommandLineOptions& o, const Value& v) {
         o.conversion.page = WholeNumber("--page", *v, 1, 65535);
     }},
    {"--max-pixels", nullptr, kValue, "N|none", kNothing, OptionGroup::Photos,
     "the most pixels of a picture decoded whole (WebP,\n"
     "HEIF, AVIF, JPEG XL, TIFF of many samples) or of an\n"
     "output made whole (every format but JPEG); larger\n"
     "ones fail; none: no limit", "268435456 (16384 x 16384)",
     [](CommandLineOptions& o, const Value& v) {
         // 0 stands for no limit in the settings; the word "none" is tested first, so it does not
         // reach PixelCount.
         o.conversion.max_pixels = *v == "none" ? 0 : PixelCount("--max-pixels", *v);
     }},
    {"--keep-metadata", nullptr, ValueForm::Optional, "LIST", ValueCompletion::MetadataKinds,
     OptionGroup::Photos,
     "keep these blocks of the source, byte for byte: exif,\n"
     "icc, xmp, iptc, comment (default: all). A picture\n"
     "turned upright gets EXIF orientation 1 and loses the\n"
     "EXIF thumbnail, still turned; the EXIF pixel size\n"
     "becomes the output's (--keep-metadata=exif,icc)", nullptr,
     [](CommandLineOptions& o, const Value& v) {
         // Without a list all kinds are kept. With one, the mask replaces an earlier
         // --keep-metadata rather than adding to it.
         o.conversion.keep_metadata = v ? ParseMetadataKinds(*v) : kMetadataAll;
     }},

    {"--keep-going", nullptr, kFlag, nullptr, kNothing, OptionGroup::Collections,
     "report a file that fails and go on with the next;\n"
     "a summary line at the end; the exit status is 1\n"
     "when any file failed", "on",
     [](CommandLineOptions& o, const Value&) {
         o.keep_going = true;
         // As with the rotation options, the flag records that a choice was made, and
         // --stop-on-error sets it too. Under --as-window the first failure ends the run unless
         // one of the two was given.
         o.given.keep_going = true;
     }},
    {"--stop-on-error", nullptr, kFlag, nullptr, kNothing, OptionGroup::Collections,
     "end the run at the first file that fails", nullptr,
     [](CommandLineOptions& o, const Value&) {
         o.keep_going = false;
         o.given.keep_going = true;
     }},
    {"--strict", nullptr, kFlag, nullptr, kNothing, OptionGroup::Collections,
     "a damaged file the decoder could still read (missing\n"
     "or corrupt data) fails instead of a warning", nullptr,
     [](CommandLineOptions& o, const Value&) { o.conversion.strict = true; }},
    {"--as-window", nullptr, kFlag, nullptr, kNothing, OptionGroup::Collections,
     "do what the window does with these settings: the\n"
     "stored orientation, the first failure ends the run,\n"
     "the target folder must exist, its own messages;\n"
     "options given here still apply", nullptr,
     [](CommandLineOptions& o, const Value&) { o.as_window = true; }},
    {"--recursive", nullptr, kFlag, nullptr, kNothing, OptionGroup::Collections,
     "convert the pictures in the folders named (by their\n"
     "extensions), keeping their places below the target\n"
     "folder", nullptr,
     [](CommandLineOptions& o, const Value&) { o.recursive = true; }},
    {"--suffix", nullptr, kValue, "TEXT", kNothing, OptionGroup::Collections,
     "add TEXT to each output name before its extension\n"
     "(--suffix _small: IMG_1.jpg -> IMG_1_small.jpg)", nullptr,
     [](CommandLineOptions& o, const Value& v) {
         // The suffix becomes part of a file name, where a slash would turn it into a path to
         // another folder.
         if (v->find('/') != std::string::npos) {
             throw CommandLineError{"--suffix cannot hold a '/'"};
         }
         o.suffix = *v;
     }},
    {"--skip-existing", nullptr, kFlag, nullptr, kNothing, OptionGroup::Collections,
     "skip a file whose output exists already, so an\n"
     "interrupted run can be run again to finish it", nullptr,
     [](CommandLineOptions& o, const Value&) { o.skip_existing = true; }},
    {"--on-clash", nullptr, kValue, "refuse|number", ValueCompletion::Choices,
     OptionGroup::Collections,
     "two files that would be written to one name: refuse\n"
     "the run, or number the later output (IMG_1-2.jpg)", "refuse",
     [](CommandLineOptions& o, const Value& v) {
         // Both accepted words are tested here, so the line that stores the choice can treat
         // anything but "number" as refuse.
         if (*v != "refuse" && *v != "number") {
             throw CommandLineError{"--on-clash takes refuse or number, not '" + *v + "'"};
         }
         o.number_clashes = *v == "number";
     }},
    {"--in-place", nullptr, kFlag, nullptr, kNothing, OptionGroup::Collections,
     "let outputs replace files this run reads (the\n"
     "originals, when the target folder is their own)", nullptr,
     [](CommandLineOptions& o, const Value&) { o.in_place = true; }},
    {"--keep-dates", nullptr, kFlag, nullptr, kNothing, OptionGroup::Collections,
     "outputs take their source's modification time", nullptr,
     [](CommandLineOptions& o, const Value&) { o.conversion.keep_modification_time = true; }},
    {"--name", nullptr, kValue, "TEMPLATE", kNothing, OptionGroup::Collections,
     "the names of an image set's outputs below the target\n"
     "folder, from {name} (the source's, without its\n"
     "extension), {dir} (its folder below the one walked),\n"
     "{width}, {height} and {ext} of what was made; sizes\n"
     "larger than a source give one output at its size", "{dir}{name}-{width}.{ext}",
     [](CommandLineOptions& o, const Value& v) {
         // Checks the template while the command line is read, so a mistake in it is reported
         // before any file is converted. An empty answer means no problem was found; otherwise it
         // completes the message.
         const std::string problem = NameTemplateProblem(*v);
         if (!problem.empty()) throw CommandLineError{"--name '" + *v + "': " + problem};
         o.name_template = *v;
     }},
    {"--html", nullptr, kValue, "FILE", ValueCompletion::Files, OptionGroup::Collections,
     "write a <picture> element for each source of an image\n"
     "set to FILE: a <source> a format, widths as w\n"
     "descriptors, the paths below the target folder", nullptr,
     [](CommandLineOptions& o, const Value& v) {
         // An empty value, as from --html "", is refused here and does not get stored as the file
         // name.
         if (v->empty()) throw CommandLineError{"--html needs a file name"};
         o.html_file = *v;
     }},
    {"--report", nullptr, kValue, "FILE", ValueCompletion::Files, OptionGroup::Collections,
     "one JSON object per line for each file as it ends,\n"
     "added to what FILE holds (- for standard output)", nullptr,
     [](CommandLineOptions& o, const Value& v) {
         if (v->empty()) throw CommandLineError{"--report needs a file name"};
         o.report_file = *v;
     }},
    {"--settings", nullptr, kFlag, nullptr, kNothing, OptionGroup::Collections,
     "start from the settings the window stored; the\n"
     "options given here override them", nullptr,
     [](CommandLineOptions& o, const Value&) { o.use_settings = true; }},
    {"--shard", nullptr, kValue, "K/N", kNothing, OptionGroup::Collections,
     "convert only the K-th of N shares of the file list,\n"
     "so N runs (on N machines) convert every file once;\n"
     "auto or auto/N: the share an array job's task is, from\n"
     "SLURM_ARRAY_TASK_ID and _COUNT, JOB_COMPLETION_INDEX\n"
     "(Kubernetes, N given) or AWS_BATCH_JOB_ARRAY_INDEX\n"
     "and _SIZE", nullptr,
     [](CommandLineOptions& o, const Value& v) { ParseShard(*v, o); }},

    {"--help", "-h", kFlag, nullptr, kNothing, OptionGroup::Information,
     "show this text", nullptr,
     [](CommandLineOptions& o, const Value&) { o.show_help = true; }},
    {"--version", "-V", kFlag, nullptr, kNothing, OptionGroup::Information,
     "show the version", nullptr,
     [](CommandLineOptions& o, const Value&) { o.show_version = true; }},
};
// clang-format on

}  // namespace

// Hands out the table itself, not a copy. It is filled during static initialisation, so other
// files' static initialisers should not count on it being ready.
const std::vector<OptionSpec>& OptionTable() { return kOptions; }

// Finds a row by its long or short name, dashes included, or returns null when there is none. The
// name must match in full, so a caller takes "=50" off "--percent=50" first. The pointer refers
// into the constant table and stays valid while the program runs.
const OptionSpec* FindOption(std::string_view name) {
    for (const OptionSpec& option : kOptions) {
        // The null test has to come first: most rows have no short name, and comparing a
        // string_view with a null pointer is undefined.
        if (name == option.name || (option.short_name != nullptr && name == option.short_name)) {
            return &option;
        }
    }
    return nullptr;
}

// The names alone, in the order of kMetadataKinds. The list is built on the first call and shared
// by later ones, so the reference stays valid.
const std::vector<std::string>& MetadataKindNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const auto& [name, bit] : kMetadataKinds) list.emplace_back(name);
        return list;
    }();
    return names;
}

}  // namespace kestrova
