// kestrova-batch: one batch run from a terminal or a script.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/CommandLineOptions.h"
#include "cli/CommandLineRun.h"
#include "cli/OptionTable.h"
#include "cli/StoredStart.h"
#include "core/AllocatorTuning.h"
#include "core/KestrovaError.h"
#include "core/PathNames.h"
#include "localisation/LanguageFile.h"

namespace {

using namespace kestrova;

std::atomic<bool> g_stop_requested{false};

extern "C" void RequestStop(int) { g_stop_requested.store(true); }

void PrintError(const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }

int UsageError(const std::string& message) {
    std::fprintf(stderr, "kestrova-batch: %s\nTry 'kestrova-batch --help'.\n", message.c_str());
    return ToInt(ExitStatus::UsageError);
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

}  // namespace

int main(int argc, char* argv[]) {
    KeepLargeBlocksForReuse();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    CommandLineOptions options;
    try {
        options = ParseCommandLine(arguments);
        // The stored settings first, then what the command line says over them.
        if (options.use_settings) options = ParseCommandLine(arguments, StoredStart());
    } catch (const CommandLineError& error) {
        return UsageError(error.message);
    } catch (const KestrovaError& error) {
        PrintError(error.what());  // a settings file that cannot be read
        return ToInt(ExitStatus::Failed);
    }
    if (options.show_help) {
        std::fputs(UsageText().c_str(), stdout);
        return ToInt(ExitStatus::Success);
    }
    if (options.show_version) {
        std::printf("kestrova-batch %s\n", KESTROVA_VERSION);
        return ToInt(ExitStatus::Success);
    }

    const std::string program_folder = ExecutableDirectory();
    const std::vector<std::string> codes = LanguageCodes(program_folder);
    if (std::find(codes.begin(), codes.end(), options.language) == codes.end()) {
        std::string known;
        for (const std::string& code : codes) known += (known.empty() ? "" : ", ") + code;
        return UsageError("no language '" + options.language + "'; the languages beside " +
                          "the program are: " + known);
    }

    LanguageCatalogue catalogue;
    std::vector<std::string> names = options.files;
    std::vector<CommandLineEntry> entries;
    std::unique_ptr<RunReport> report;
    try {
        LoadLanguageFile(LanguageFilePath(program_folder, options.language), catalogue);
        if (!options.list_file.empty()) {
            for (std::string& name : ReadListNames(options.list_file, options.null_separated)) {
                names.push_back(std::move(name));
            }
        }
        if (names.empty()) {
            return UsageError("no files to convert: name them, or give a list with --list");
        }
        entries = ExpandFileList(names, options);
        // Another machine's share may hold every file: nothing to do here is no error.
        if (entries.empty() && options.shards > 1) return ToInt(ExitStatus::Converted);
    } catch (const KestrovaError& error) {
        PrintError(error.what());
        return ToInt(ExitStatus::Failed);
    }
    try {
        if (!options.report_file.empty()) report = std::make_unique<RunReport>(options.report_file);
    } catch (const KestrovaError& error) {
        PrintError(std::string("kestrova-batch: ") + error.what());
        return ToInt(ExitStatus::Failed);
    }

    // Ctrl-C acts as Stop: the files being converted are finished, no further one is started.
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);

    ProgressBar bar(stderr);
    CommandLineRun run(std::move(options), std::move(entries), std::move(catalogue),
                       g_stop_requested, ::isatty(STDERR_FILENO) ? &bar : nullptr, report.get());
    return ToInt(run.Run());
}
