#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "batch/BatchRunHost.h"
#include "cli/CommandLineOptions.h"
#include "cli/ExitStatus.h"
#include "cli/FileList.h"
#include "cli/ProgressBar.h"
#include "cli/RunReport.h"
#include "localisation/LanguageCatalogue.h"

namespace kestrova {

// The conversion's options as given, with the size boxes settled and what the window does
// differently from the photo defaults.
ConversionOptions ConversionOptionsOf(const CommandLineOptions& given);

// One batch run from the command line: the options stand for the window's controls, and the
// window's run loop converts the entries, on `--jobs` workers. Errors go to standard error as
// "kestrova-batch: PATH: MESSAGE".
class CommandLineRun : public BatchRunHost {
public:
    // `stop` is set from outside (Ctrl-C) and acts as Stop. `progress` and `report` may be
    // null.
    CommandLineRun(CommandLineOptions options, std::vector<CommandLineEntry> entries,
                   LanguageCatalogue catalogue, const std::atomic<bool>& stop,
                   ProgressBar* progress, RunReport* report);

    // Runs the batch, reports errors and, with --keep-going, the summary line.
    ExitStatus Run();

    int EntryCount() override { return static_cast<int>(entries_.size()); }
    EntryId EntryAt(int position) override { return static_cast<EntryId>(position); }
    std::optional<int> PositionOf(EntryId entry) override { return static_cast<int>(entry); }
    std::string PathOf(EntryId entry) override { return entries_[entry].input; }
    std::string OutputNameOf(EntryId entry) override { return entries_[entry].output_name; }
    std::string TargetFolderText() override { return options_.target_folder; }
    ConversionOptions OptionsForNextFile() override { return conversion_options_; }
    std::string Message(const char* key) override { return catalogue_.Value(key); }
    bool StopRequested() override { return stop_.load(); }
    bool KeepGoing() override { return options_.keep_going; }
    bool SkipExisting() override { return options_.skip_existing; }
    bool CommitsInGroups() override { return !options_.as_window; }
    bool MayReplaceInputs() override { return options_.in_place; }

    void MarkChanged(EntryId entry, EntryMark mark) override;
    void RunEnded() override;
    void FileConverted(EntryId entry, const std::string& output, const FileConversionResult& result,
                       double milliseconds) override;
    void FileSkipped(EntryId entry, const std::string& output) override;
    void SetSkipped(EntryId entry, const std::string& output,
                    const FileConversionResult& standing) override;
    void FileFailed(EntryId entry, const std::string& output, const std::string& message) override;
    void SetFailed(EntryId entry, const std::string& output, const std::string& message,
                   const FileConversionResult& standing) override;
    void RunFailed(const std::string& message, std::optional<EntryId> entry) override;

private:
    // `message` about an entry, with the way to what was meant where the entry is a folder
    // named without --recursive.
    std::string WithHint(EntryId entry, const std::string& message) const;
    // A message on standard error, clear of the progress bar.
    void Say(const std::string& text, const std::optional<std::string>& path = {});
    // The output a report line names: an image set's first output, a single output's path.
    static std::string ReportedOutput(const std::string& output,
                                      const FileConversionResult* result);
    // A file that failed; `standing` lists a failed image set's outputs that stand.
    void Failed(EntryId entry, const std::string& output, const std::string& failure,
                const FileConversionResult* standing);
    // A file skipped because its outputs stand; `standing` lists an image set's.
    void Skipped(EntryId entry, const std::string& output, const FileConversionResult* standing);
    // Prints the report's failure the first time it shows.
    void NoteReportFailure();
    // Writes the --html file: the <picture> element of each set, in list order. Returns false
    // (having said why) when it cannot be written.
    bool WriteMarkup();

    CommandLineOptions options_;
    ConversionOptions conversion_options_;
    std::vector<CommandLineEntry> entries_;
    LanguageCatalogue catalogue_;
    const std::atomic<bool>& stop_;
    ProgressBar* progress_;
    RunReport* report_;
    int done_ = 0;  // converted, failed or skipped, for the progress bar
    int converted_ = 0;
    int failed_ = 0;
    int skipped_ = 0;
    bool report_failure_printed_ = false;
    std::map<EntryId, std::vector<FileConversionResult::SetOutput>> sets_;  // for --html
};

}  // namespace kestrova
