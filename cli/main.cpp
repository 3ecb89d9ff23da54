// kestrova-batch: one batch run from a terminal or a script.

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandLineOptions.h"
#include "cli/CommandLineRun.h"
#include "core/AllocatorTuning.h"
#include "core/BlankText.h"
#include "core/KestrovaError.h"
#include "core/PathNames.h"
#include "core/TextLines.h"
#include "localisation/LanguageFile.h"

namespace {

std::atomic<bool> g_stop_requested{false};

extern "C" void RequestStop(int) { g_stop_requested.store(true); }

void PrintError(const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }

}  // namespace

int main(int argc, char* argv[]) {
    using namespace kestrova;
    KeepLargeBlocksForReuse();
    CommandLineOptions options;
    try {
        options = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const CommandLineError& error) {
        std::fprintf(stderr, "kestrova-batch: %s\nTry 'kestrova-batch --help'.\n",
                     error.message.c_str());
        return ToInt(ExitStatus::UsageError);
    }
    if (options.show_help) {
        std::fputs(UsageText().c_str(), stdout);
        return ToInt(ExitStatus::Converted);
    }
    if (options.show_version) {
        std::printf("kestrova-batch %s\n", KESTROVA_VERSION);
        return ToInt(ExitStatus::Converted);
    }

    LanguageCatalogue catalogue;
    try {
        LoadLanguageFile(LanguageFilePath(ExecutableDirectory(), options.language), catalogue);
        if (!options.list_file.empty()) {
            for (const std::string& line : ReadTextFileLines(options.list_file)) {
                if (!IsBlank(line)) options.files.push_back(line);
            }
        }
    } catch (const KestrovaError& error) {
        PrintError(error.what());
        return ToInt(ExitStatus::Failed);
    }

    // Ctrl-C acts as Stop: the file being converted is finished, no further one is started.
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);

    ProgressBar bar(stderr);
    CommandLineRun run(std::move(options), std::move(catalogue), g_stop_requested,
                       ::isatty(STDERR_FILENO) ? &bar : nullptr);
    const ExitStatus status = run.Run();
    if (status == ExitStatus::Failed) PrintError(run.LastError());
    return ToInt(status);
}
