/*
 * Finds out before any harm is done whether the markup or report file would collide with a file of
 * the run. Each one is tested against the inputs first and the outputs second, then the two
 * against each other, and the first problem found is the one returned.
 */
#include "cli/RunOwnFiles.h"

#include "core/FileAccess.h"

namespace kestrova {

namespace {

// Borrows its path from the options, which must outlive it.
struct OwnFile {
    const char* option;
    const std::string* path;
    const char* purpose;
};

std::optional<std::string> ProblemOf(const OwnFile& file, const CommandLineOptions& options,
                                     const std::vector<CommandLineEntry>& entries,
                                     const SetOutputNames* set_names) {
    const std::string& path = *file.path;
    const std::string refused = std::string(file.option) + " " + path;
    const std::string advice = "; name another file for the " + std::string(file.purpose);
    if (const std::optional<size_t> reader = EntryReading(path, entries)) {
        return refused + " is " + entries[*reader].input + ", which this run reads" + advice;
    }
    const std::string resolved = ResolvedPath(path);
    // The closing slash keeps sibling folders apart: with the target /p/out, /p/out2/a.jpg does
    // not match, while /p/out/b/a.jpg leaves the name b/a.jpg.
    const std::string target = ResolvedPath(options.target_folder) + "/";
    if (resolved.compare(0, target.size(), target) != 0) return std::nullopt;
    const std::string name = resolved.substr(target.size());
    std::optional<size_t> maker;
    if (set_names != nullptr) {
        maker = set_names->EntryMaking(name);
    } else {
        // Single outputs are matched by the name their entry holds, and the first match is the one
        // reported.
        for (size_t i = 0; i < entries.size() && !maker; ++i) {
            if (entries[i].output_name == name) maker = i;
        }
    }
    if (!maker) return std::nullopt;
    return refused + " would be written by this run as the output of " + entries[*maker].input +
           advice;
}

}  // namespace

std::optional<std::string> RunOwnFileProblem(const CommandLineOptions& options,
                                             const std::vector<CommandLineEntry>& entries,
                                             const SetOutputNames* set_names) {
    std::vector<OwnFile> files;
    if (!options.html_file.empty()) files.push_back({"--html", &options.html_file, "markup"});
    // A report to "-" goes to standard output, so there is no file to collide with.
    if (!options.report_file.empty() && options.report_file != "-") {
        files.push_back({"--report", &options.report_file, "report"});
    }
    for (const OwnFile& file : files) {
        if (auto problem = ProblemOf(file, options, entries, set_names)) return problem;
    }
    // Two files in the list mean that both options name a real file.
    if (files.size() == 2 && ResolvedPath(options.html_file) == ResolvedPath(options.report_file)) {
        return "--html " + options.html_file + " and --report " + options.report_file +
               " name one file; name two files";
    }
    return std::nullopt;
}

}  // namespace kestrova
