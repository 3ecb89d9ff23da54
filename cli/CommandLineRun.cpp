/*
 * Turns the parsed options into conversion options, then hosts one batch: Run hands the object to
 * RunBatch, which reports back through the callbacks defined here. Each outcome raises its own
 * counter and the shared done count before it reaches the report or the progress bar. Image sets
 * are gathered along the way, so the markup can be written once the batch is over. Run closes the
 * report, writes the markup, prints the counts and derives the exit status, in that order.
 * Counters and gathered sets have no lock, so callbacks must not run at the same time.
 */
#include "cli/CommandLineRun.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "batch/BatchRun.h"
#include "batch/ParallelBatchRun.h"
#include "cli/PictureMarkup.h"
#include "cli/ToolMessages.h"
#include "core/AtomicFileWriter.h"
#include "core/PathNames.h"

namespace kestrova {

ConversionOptions ConversionOptionsOf(const CommandLineOptions& given) {
    ConversionOptions options = given.conversion;
    options.size =
        SizeOptionsOf(given.percent ? SizeMode::Percent : SizeMode::Pixels, given.proportional,
                      {given.width, given.height, given.percent_width, given.percent_height});
    // The window reads JPEG files only, writes an empty file for a target without pixels, and
    // says only its own words.
    options.other_formats = !given.as_window;
    options.empty_output_fails = !given.as_window;
    options.explain_errors = !given.as_window;
    options.report_damage = !given.as_window;
    if (given.image_set) {
        options.set_formats = given.format_list;
        // A set asked for by sizes, --name or --html alone has no format list; the single output
        // format keeps this one from being empty.
        if (options.set_formats.empty()) options.set_formats = {options.output_format};
        if (!given.name_template.empty()) options.set_name_template = given.name_template;
        // Fit boxes win over width lists: each becomes one set size that shares the same size
        // options and differs only in its box.
        if (!given.fit_list.empty()) {
            for (const ConversionOptions::Box& box : given.fit_list) {
                options.set_sizes.push_back({options.size, box});
            }
        } else {
            const std::vector<std::string>& widths =
                given.percent ? given.percent_width_list : given.width_list;
            for (const std::string& width : widths) {
                // Each width starts from a fresh copy of the four texts and replaces just the one
                // the mode reads. With --width 400,800 this gives two sizes, 400 and 800, both
                // with the height text as given.
                SizeBoxTexts boxes{given.width, given.height, given.percent_width,
                                   given.percent_height};
                (given.percent ? boxes.percent_width : boxes.width) = width;
                options.set_sizes.push_back(
                    {SizeOptionsOf(given.percent ? SizeMode::Percent : SizeMode::Pixels,
                                   given.proportional, boxes),
                     std::nullopt});
            }
            // Reached when no width was listed, such as several formats with --height alone: the
            // set then has one size, taken from the single-size options.
            if (options.set_sizes.empty()) options.set_sizes.push_back({options.size, options.fit});
        }
    }
    return options;
}

// The conversion options are built from the member, not the parameter, which has been moved from
// by then. This relies on options_ being declared before conversion_options_. The stop flag,
// progress bar and report are not owned and must outlive this object.
CommandLineRun::CommandLineRun(CommandLineOptions options, std::vector<CommandLineEntry> entries,
                               LanguageCatalogue catalogue, const std::atomic<bool>& stop,
                               ProgressBar* progress, RunReport* report)
    : options_(std::move(options)),
      conversion_options_(ConversionOptionsOf(options_)),
      entries_(std::move(entries)),
      catalogue_(std::move(catalogue)),
      stop_(stop),
      progress_(progress),
      report_(report) {}

void CommandLineRun::Say(const std::string& text, const std::optional<std::string>& path) {
    if (progress_ != nullptr) progress_->ClearLine();
    PrintToolMessage(text, path);
}

// Called after each report line and again after closing, so a lasting failure is met many times;
// the flag keeps it to one message.
void CommandLineRun::NoteReportFailure() {
    if (report_ == nullptr || !report_->Failure() || report_failure_printed_) return;
    report_failure_printed_ = true;
    Say(*report_->Failure());
}

void CommandLineRun::MarkChanged(EntryId entry, EntryMark mark) {
    // The bar shows done_ as it stands, so callers raise the count before marking an entry.
    if (progress_ != nullptr && mark != EntryMark::None) {
        progress_->Show(done_, EntryCount(), FileNamePart(entries_[entry].input));
    }
}

void CommandLineRun::RunEnded() {
    if (progress_ != nullptr) progress_->Finish();
}

void CommandLineRun::FileConverted(EntryId entry, const std::string& output,
                                   const FileConversionResult& result, double milliseconds) {
    ++converted_;
    ++done_;
    for (const std::string& warning : result.warnings) {
        Say("warning: " + warning, entries_[entry].input);
    }
    // Keyed by entry, so the markup follows list order even when workers finish out of order.
    // Single outputs leave nothing here.
    if (!result.set_outputs.empty()) sets_[entry] = result.set_outputs;
    if (report_ != nullptr) {
        report_->Converted(entries_[entry].input, ReportedOutput(output, &result), result,
                           milliseconds);
        NoteReportFailure();
    }
}

void CommandLineRun::FileSkipped(EntryId entry, const std::string& output) {
    Skipped(entry, output, nullptr);
}

void CommandLineRun::SetSkipped(EntryId entry, const std::string& output,
                                const FileConversionResult& standing) {
    // Skipped sets are kept too, or a rerun that skips finished files would write a page without
    // them.
    sets_[entry] = standing.set_outputs;
    Skipped(entry, output, &standing);
}

void CommandLineRun::Skipped(EntryId entry, const std::string& output,
                             const FileConversionResult* standing) {
    ++skipped_;
    ++done_;
    if (report_ != nullptr) {
        report_->Skipped(entries_[entry].input, ReportedOutput(output, standing), standing);
        NoteReportFailure();
    }
    MarkChanged(entry, EntryMark::Done);
}

std::string CommandLineRun::ReportedOutput(const std::string& output,
                                           const FileConversionResult* result) {
    // An image set writes no file of the single output's name: its first output stands for it.
    if (result != nullptr && !result->set_outputs.empty()) return result->set_outputs.front().path;
    return output;
}

// Having nothing to write counts as success; false makes Run return a failed status though
// converted files stay.
bool CommandLineRun::WriteMarkup() {
    // Markup of no set would only lose what an earlier run wrote there.
    if (options_.html_file.empty() || sets_.empty()) return true;
    // Links lead from wherever the page is written to the outputs.
    const std::string base = MarkupBase(options_.html_file, options_.target_folder);
    std::string markup;
    for (const auto& [entry, outputs] : sets_) markup += PictureElement(outputs, base);
    try {
        WriteFileAtomically(options_.html_file,
                            reinterpret_cast<const unsigned char*>(markup.data()), markup.size());
    } catch (const std::exception& error) {
        Say(error.what());
        return false;
    }
    return true;
}

std::string CommandLineRun::WithHint(EntryId entry, const std::string& message) const {
    if (options_.recursive || options_.as_window) return message;
    struct stat info {};
    // A path that cannot be examined keeps its plain message. A link to a folder gets the hint as
    // well, since stat follows links.
    if (::stat(entries_[entry].input.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return message;
    return message + " (a folder: give --recursive to convert the pictures in it)";
}

void CommandLineRun::FileFailed(EntryId entry, const std::string& output,
                                const std::string& failure) {
    Failed(entry, output, failure, nullptr);
}

void CommandLineRun::SetFailed(EntryId entry, const std::string& output, const std::string& failure,
                               const FileConversionResult& standing) {
    // Its outputs that stand are still a set to show.
    sets_[entry] = standing.set_outputs;
    Failed(entry, output, failure, &standing);
}

void CommandLineRun::Failed(EntryId entry, const std::string& output, const std::string& failure,
                            const FileConversionResult* standing) {
    // Hinted once here, so the report and standard error carry the same text.
    const std::string message = WithHint(entry, failure);
    ++failed_;
    ++done_;  // the bar counts every file dealt with, so it ends at 100 % when files fail
    if (report_ != nullptr) {
        report_->Failed(entries_[entry].input, ReportedOutput(output, standing), message, standing);
        NoteReportFailure();
    }
    // Without --keep-going only the failure that ends the run is printed, by RunFailed.
    if (options_.keep_going) {
        Say(message, entries_[entry].input);
        MarkChanged(entry, EntryMark::Done);
    }
}

void CommandLineRun::RunFailed(const std::string& message, std::optional<EntryId> entry) {
    if (entry) {
        // The hint is added again because the text made in Failed goes only to the report and the
        // printed line, not back to the batch.
        Say(WithHint(*entry, message), entries_[*entry].input);
    } else if (options_.as_window) {
        // The window's own words, as its message box shows them.
        if (progress_ != nullptr) progress_->ClearLine();
        std::fprintf(stderr, "%s\n", message.c_str());
    } else {
        Say(message);
    }
}

ExitStatus CommandLineRun::Run() {
    const int jobs = WorkerCount(options_.jobs, entries_.size());
    std::vector<ConversionWorkspace> workspaces(static_cast<size_t>(jobs));
    const bool ended_by_failure = RunBatch(*this, workspaces).has_value();
    if (report_ != nullptr) {
        // Closed before the failure is read below, so trouble that shows only at closing still
        // counts towards the exit status.
        report_->Close();
        NoteReportFailure();
    }
    const bool markup_written = WriteMarkup();
    // Converted files stay, but a report that misses lines is a failed run.
    const bool report_failed =
        (report_ != nullptr && report_->Failure().has_value()) || !markup_written;
    const std::string counts = std::to_string(converted_) + " converted, " +
                               std::to_string(failed_) + " failed, " + std::to_string(skipped_) +
                               " skipped";
    if (stop_.load()) {
        // Stopped by Ctrl-C: what was done and what was not, whatever else was asked.
        Say("stopped: " + counts + ", " + std::to_string(EntryCount() - done_) + " not done");
    } else if (options_.keep_going && (failed_ > 0 || progress_ != nullptr)) {
        // The summary when files failed, or for the person watching; a script's quiet run
        // stays so.
        PrintToolMessage(counts);
    }
    // Order decides here: a failure that ended the run, or a lost report or markup, outranks a
    // stop, and a stop outranks single failed files. One failure under --keep-going followed by
    // Ctrl-C therefore gives Stopped. Skipped files alone still give Converted.
    if (ended_by_failure || report_failed) return ExitStatus::Failed;
    if (stop_.load()) return ExitStatus::Stopped;
    return failed_ > 0 ? ExitStatus::Failed : ExitStatus::Converted;
}

}  // namespace kestrova
