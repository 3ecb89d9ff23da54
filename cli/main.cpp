// kestrova-batch: one batch run from a terminal or a script.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLineOptions.h"
#include "cli/CommandLineRun.h"
#include "cli/OptionTable.h"
#include "cli/PipeConversion.h"
#include "cli/RunOwnFiles.h"
#include "cli/SetOutputNames.h"
#include "cli/StoredStart.h"
#include "cli/ToolMessages.h"
#include "core/AllocatorTuning.h"
#include "core/KestrovaError.h"
#include "core/OutputFolder.h"
#include "core/PathNames.h"
#include "localisation/LanguageFile.h"

namespace {

using namespace kestrova;

std::atomic<bool> g_stop_requested{false};

extern "C" void RequestStop(int) { g_stop_requested.store(true); }

int UsageError(const std::string& message) {
    PrintUsageError(message);
    return ToInt(ExitStatus::UsageError);
}

int Failure(const KestrovaError& error) {
    PrintToolMessage(error.what());
    return ToInt(ExitStatus::Failed);
}

// The language codes with a file beside the program, sorted.
std::vector<std::string> LanguageCodes(const std::string& program_folder) {
    std::vector<std::string> codes;
    if (DIR* folder = ::opendir(program_folder.c_str())) {
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lng") == 0) {
                codes.push_back(name.substr(0, name.size() - 4));
            }
        }
        ::closedir(folder);
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}

// The options of the command line, over the stored settings when it asks for them; nothing,
// with the status to exit with in `status`, when they cannot be had.
std::optional<CommandLineOptions> ReadOptions(const std::vector<std::string>& arguments,
                                              int& status) {
    try {
        CommandLineOptions options = ParseCommandLine(arguments);
        if (options.use_settings) options = ParseCommandLine(arguments, StoredStart());
        return options;
    } catch (const CommandLineError& error) {
        status = UsageError(error.message);
    } catch (const KestrovaError& error) {
        status = Failure(error);  // a settings file that cannot be read
    }
    return std::nullopt;
}

// The usage error for a language without a file beside the program, if it is one.
std::optional<int> CheckLanguage(const std::string& language, const std::string& program_folder) {
    const std::vector<std::string> codes = LanguageCodes(program_folder);
    if (std::find(codes.begin(), codes.end(), language) != codes.end()) return std::nullopt;
    std::string known;
    for (const std::string& code : codes) known += (known.empty() ? "" : ", ") + code;
    return UsageError("no language '" + language +
                      "'; the languages beside the program are: " + known);
}

// The files named on the command line, then those of the list. Raises the list's open error.
std::vector<std::string> NamesOf(const CommandLineOptions& options) {
    std::vector<std::string> names = options.files;
    if (!options.list_file.empty()) {
        for (std::string& name : ReadListNames(options.list_file, options.null_separated)) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

// Ctrl-C acts as Stop: the files being converted are finished, no further one is started.
void StopOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char* argv[]) {
    KeepLargeBlocksForReuse();
    int status = 0;
    std::optional<CommandLineOptions> options =
        ReadOptions(std::vector<std::string>(argv + 1, argv + argc), status);
    if (!options) return status;
    if (options->show_help) {
        std::fputs(UsageText().c_str(), stdout);
        return ToInt(ExitStatus::Success);
    }
    if (options->show_version) {
        std::printf("kestrova-batch %s\n", KESTROVA_VERSION);
        return ToInt(ExitStatus::Success);
    }
    const std::string program_folder = ExecutableDirectory();
    if (const std::optional<int> refused = CheckLanguage(options->language, program_folder)) {
        return *refused;
    }

    if (IsPipeConversion(*options)) {
        try {
            return ToInt(ConvertPipe(*options));
        } catch (const CommandLineError& error) {
            return UsageError(error.message);
        }
    }

    LanguageCatalogue catalogue;
    std::vector<CommandLineEntry> entries;
    try {
        LoadLanguageFile(LanguageFilePath(program_folder, options->language), catalogue);
        const std::vector<std::string> names = NamesOf(*options);
        if (names.empty()) {
            return UsageError("no files to convert: name them, or give a list with --list");
        }
        CheckRunOptions(*options);
        entries = ExpandFileList(names, *options);
        // Another machine's share may hold every file: nothing to do here is no error.
        if (entries.empty() && options->shards > 1) return ToInt(ExitStatus::Converted);
        if (entries.empty() && !options->as_window) {
            return UsageError(
                "no files to convert: the folders named hold no pictures kestrova-batch reads");
        }
        std::optional<SetOutputNames> set_names;
        if (!options->as_window) {
            if (options->number_clashes) NumberClashingOutputs(entries);
            // An image set's names are checked as the template makes them from each source;
            // each output is checked against the run's inputs again as it is written.
            std::optional<OutputClash> clash;
            if (options->image_set) {
                set_names = PlanSetOutputNames(entries, *options, clash);
            } else {
                clash = FirstOutputClash(entries);
            }
            if (clash) {
                const bool numbers_names =
                    !options->image_set || options->name_template.empty() ||
                    options->name_template.find("{name}") != std::string::npos;
                return UsageError(
                    clash->first + " and " + clash->second + " would both be written to " +
                    OutputLocation{options->target_folder, clash->output_name}.Path() + "; " +
                    (numbers_names ? ClashAdvice(*clash)
                                   : "give --name a field that tells them apart, such as {name}"));
            }
            if (!options->in_place && !options->image_set) {
                if (const std::optional<ReplacedInput> replaced =
                        FirstReplacedInput(entries, options->target_folder)) {
                    return UsageError(replaced->output + " would replace " + replaced->input +
                                      ", which this run reads; name another --target-folder, "
                                      "or give --in-place to replace it");
                }
            }
        }
        if (const std::optional<std::string> problem =
                RunOwnFileProblem(*options, entries, set_names ? &*set_names : nullptr)) {
            return UsageError(*problem);
        }
        // Made once the run is sure to start; a folder that was missing held nothing for the
        // walk to keep out of.
        if (!options->as_window) MakeTargetFolder(options->target_folder);
    } catch (const CommandLineError& error) {
        return UsageError(error.message);
    } catch (const KestrovaError& error) {
        return Failure(error);
    }
    std::unique_ptr<RunReport> report;
    try {
        if (!options->report_file.empty()) {
            report = std::make_unique<RunReport>(options->report_file);
        }
    } catch (const KestrovaError& error) {
        return Failure(error);
    }

    StopOnInterrupt();
    ProgressBar bar(stderr);
    // A report on the terminal would be torn apart by the bar's redrawing.
    const bool report_on_terminal = options->report_file == "-" && ::isatty(STDOUT_FILENO);
    const bool show_bar = ::isatty(STDERR_FILENO) && !report_on_terminal;
    CommandLineRun run(std::move(*options), std::move(entries), std::move(catalogue),
                       g_stop_requested, show_bar ? &bar : nullptr, report.get());
    return ToInt(run.Run());
}
