#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "batch/BatchRunHost.h"
#include "cli/CommandLineOptions.h"
#include "cli/ExitStatus.h"
#include "cli/ProgressBar.h"
#include "localisation/LanguageCatalogue.h"

namespace kestrova {

// One batch run from the command line: the options stand for the window's controls, starting
// from the window's design state, and the window's run loop converts the files, on `--jobs`
// workers.
class CommandLineRun : public BatchRunHost {
public:
    // `stop` is set from outside (Ctrl-C) and acts as Stop. `progress` may be null.
    CommandLineRun(CommandLineOptions options, LanguageCatalogue catalogue,
                   const std::atomic<bool>& stop, ProgressBar* progress);

    // Runs the batch; the error text, when there is one, is written by the caller from
    // LastError().
    ExitStatus Run();
    const std::string& LastError() const { return last_error_; }

    int EntryCount() override { return static_cast<int>(options_.files.size()); }
    EntryId EntryAt(int position) override { return static_cast<EntryId>(position); }
    std::optional<int> PositionOf(EntryId entry) override { return static_cast<int>(entry); }
    std::string PathOf(EntryId entry) override { return options_.files[entry]; }
    std::string OutputNameOf(EntryId entry) override;
    std::string TargetFolderText() override { return options_.target_folder; }
    ConversionOptions OptionsForNextFile() override { return conversion_options_; }
    std::string Message(const char* key) override { return catalogue_.Value(key); }
    bool StopRequested() override { return stop_.load(); }

    void MarkChanged(EntryId entry, EntryMark mark) override;
    void RunEnded() override;
    void RunFailed(const std::string& message) override { last_error_ = message; }

private:
    CommandLineOptions options_;
    ConversionOptions conversion_options_;
    LanguageCatalogue catalogue_;
    const std::atomic<bool>& stop_;
    ProgressBar* progress_;
    int done_ = 0;
    std::string last_error_;
};

}  // namespace kestrova
