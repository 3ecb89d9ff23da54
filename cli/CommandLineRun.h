#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "batch/BatchRunHost.h"
#include "cli/CommandLineOptions.h"
#include "cli/ProgressBar.h"
#include "conversion/AreaResample.h"
#include "conversion/Bitmap.h"
#include "conversion/ImageConversion.h"
#include "localisation/LanguageCatalogue.h"

namespace kestrova {

// Exit statuses of kestrova-batch.
enum ExitStatus { kConverted = 0, kFailed = 1, kUsageError = 2, kStopped = 130 };

// One batch run from the command line: the options stand for the window's controls, starting
// from the window's design state. The same run loop as the window's converts the files.
class CommandLineRun : public BatchRunHost {
public:
    // `stop` is set from outside (Ctrl-C) and acts as Stop. `progress` may be null.
    CommandLineRun(CommandLineOptions options, LanguageCatalogue catalogue,
                   const std::atomic<bool>& stop, ProgressBar* progress);

    // Runs the batch, on `--jobs` threads (one per core when not given); returns the exit
    // status. With one job it is the window's own run loop. The error text, when there is one, is written
    // by the caller from LastError().
    int Run();
    const std::string& LastError() const { return last_error_; }

    int EntryCount() override { return static_cast<int>(options_.files.size()); }
    EntryId EntryAt(int position) override { return static_cast<EntryId>(position); }
    std::optional<int> PositionOf(EntryId entry) override { return static_cast<int>(entry); }
    std::string PathOf(EntryId entry) override { return options_.files[entry]; }
    std::string CaptionOf(EntryId entry) override;
    void SetMark(EntryId entry, EntryMark mark) override;
    void ScrollTo(EntryId) override {}
    std::string TargetFolderText() override { return options_.target_folder; }
    std::string Message(const char* key) override { return catalogue_.Value(key); }
    bool StopRequested() override { return stop_.load(); }
    void ClearStopRequest() override {}
    void EnterRunningState() override {}
    void LeaveRunningState() override;
    void SetTitle(const std::string&) override {}
    void LetPendingEventsRun() override {}
    TJPEGImage& Image() override { return image_; }
    void ProcessImage() override;
    void ShowRunError(const std::string& message) override { last_error_ = message; }

private:
    int RunInParallel(int jobs);
    ConversionOptions Options() const;

    CommandLineOptions options_;
    LanguageCatalogue catalogue_;
    const std::atomic<bool>& stop_;
    ProgressBar* progress_;
    int done_ = 0;
    TJPEGImage image_;
    Bitmap source_;
    Bitmap target_;
    AreaResampler resampler_;
    std::string last_error_;
};

}  // namespace kestrova
