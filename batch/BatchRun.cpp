#include "batch/BatchRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "batch/ConversionMessages.h"
#include "batch/OutputCommitter.h"
#include "batch/ParallelBatchRun.h"
#include "batch/SameFileKeys.h"
#include "conversion/ImageSetConversion.h"
#include "core/AtomicFileWriter.h"
#include "core/BlankText.h"
#include "core/FileAccess.h"
#include "core/KestrovaError.h"
#include "core/OutputFolder.h"
#include "core/PathNames.h"
#include "core/ProductName.h"
#include "core/ReadableText.h"
#include "localisation/LanguageFile.h"
#include "localisation/ProgressFormat.h"

namespace kestrova {

int ProgressValue(int position, int count) {
    if (count <= 0) return 0;
    return static_cast<int>((static_cast<int64_t>(position) + 1) * 100 / count);
}

namespace {

// Tells the host that the run started, and that it ended however the run ends.
class RunningState {
public:
    explicit RunningState(BatchRunHost& host) : host_(host) { host_.RunStarted(); }
    ~RunningState() {
        host_.RunEnded();
        host_.TitleChanged(kProductName);
    }
    RunningState(const RunningState&) = delete;
    RunningState& operator=(const RunningState&) = delete;

private:
    BatchRunHost& host_;
};

// One run over the entries listed when it starts.
class EntryRun {
public:
    EntryRun(BatchRunHost& host, std::span<ConversionWorkspace> workspaces)
        : host_(host),
          workspaces_(workspaces),
          keep_going_(host.KeepGoing()),
          skip_existing_(host.SkipExisting()) {
        const int count = host.EntryCount();
        const std::string target_folder = host.TargetFolderText();
        for (int p = 0; p < count; ++p) {
            const EntryId entry = host.EntryAt(p);
            entries_.push_back(entry);
            const std::string name = host.OutputNameOf(entry);
            if (name.find(kPathJoiner) != std::string::npos) {
                host_output_names_have_folders_ = true;
            }
            OutputLocation output{target_folder, name};
            files_.push_back({host.PathOf(entry), output.Path()});
            outputs_.push_back(std::move(output));
            host.MarkChanged(entry, EntryMark::None);
        }
        if (!entries_.empty()) host.EntryReached(entries_.front());
        RemoveStaleTemporaries(target_folder);
        tidied_.insert("");
        // Outputs get their names in groups where the host allows it, each file told of once
        // its outputs have them; a run that stops at the first failure names them in list
        // order, none after a failure, and tells of them on its own thread. Otherwise (the
        // window's run) each file is saved and told of before the next starts. A file another
        // waits for gets its name before it counts as done.
        if (keep_going_ || host.CommitsInGroups()) {
            committer_.emplace(keep_going_ ? OutputCommitter::Ending::KeepGoing
                                           : OutputCommitter::Ending::AtFirstFailure);
            dependencies_ = ParallelBatchRun::Dependencies(files_);
            waited_for_.assign(files_.size(), false);
            for (const std::vector<size_t>& waits : dependencies_) {
                for (const size_t earlier : waits) waited_for_[earlier] = true;
            }
        }
    }

    // The failure that ended the run: the first failing file in list order, unless the host
    // keeps going.
    std::optional<JobFailure> ConvertAll() {
        const auto convert = [this](int worker, size_t index) { ConvertEntry(worker, index); };
        const std::optional<JobFailure> failure = ParallelBatchRun::Run(
            files_, static_cast<int>(workspaces_.size()), stop_, convert, dependencies_);
        // Told of every file (also when the run stops by an exception: the committer's
        // destructor tells of them, without its own failure).
        if (committer_) committer_->Finish();
        // A commit that failed ends the run as a failed conversion does: the first in list
        // order is the run's.
        if (commit_failure_ && (!failure || commit_failure_->index < failure->index)) {
            return commit_failure_;
        }
        return failure;
    }
    EntryId EntryAt(size_t index) const { return entries_[index]; }

private:
    void ConvertEntry(int worker, size_t index) {
        // What was committed meanwhile is told before the next file starts (a run that keeps
        // going tells it as it is committed).
        if (committer_ && !keep_going_) committer_->TellCommitted();
        const EntryId entry = entries_[index];
        ConversionOptions options;
        {
            std::lock_guard lock(host_mutex_);
            if (host_.StopRequested()) {
                stop_ = true;
                return;
            }
            if (!host_.PositionOf(entry)) return;  // removed before the run got to it
            host_.MarkChanged(entry, EntryMark::Converting);
            host_.EntryReached(entry);
            host_.LetPendingEventsRun();
            if (!host_.PositionOf(entry)) return;  // removed just now
            options = host_.OptionsForNextFile();
        }

        FileConversionResult result;
        FileConversionResult standing;  // of a set that fails
        const auto start = std::chrono::steady_clock::now();
        try {
            if (!options.set_sizes.empty()) {
                ConvertSet(worker, index, options, standing);
                return;
            }
            if (skip_existing_ && HasFinishedOutput(outputs_[index])) {
                // A name that is no file fails as it would without skipping.
                ReadableFile{files_[index].input};
                Tell({}, [this, entry, index](const std::string&) {
                    host_.FileSkipped(entry, files_[index].output);
                });
                return;
            }
            TidyOnce(outputs_[index]);
            options.defer_commit = committer_.has_value() && !waited_for_[index];
            result = ConvertFile(workspaces_[static_cast<size_t>(worker)], files_[index].input,
                                 outputs_[index], options);
        } catch (const std::exception& error) {
            const std::string message = FailureMessage(error);
            if (standing.set_outputs.empty()) {
                Tell({}, [this, entry, index, message](const std::string&) {
                    host_.FileFailed(entry, files_[index].output, message);
                });
            } else {
                const auto kept = std::make_shared<FileConversionResult>(std::move(standing));
                Tell({}, [this, entry, index, message, kept](const std::string&) {
                    host_.SetFailed(entry, files_[index].output, message, *kept);
                });
            }
            if (keep_going_) return;
            throw KestrovaError(message);
        }
        Done(entry, index, std::move(result), start);
    }

    // An image set: every output the options name, from one decode (ImageSetConversion.h).
    // The set is skipped when each of its outputs stands already; otherwise only those missing
    // are made.
    // A set that fails once planned leaves in `standing` the outputs that stand.
    void ConvertSet(int worker, size_t index, ConversionOptions options,
                    FileConversionResult& standing) {
        const auto start = std::chrono::steady_clock::now();
        ImageSetConversion set(workspaces_[static_cast<size_t>(worker)], files_[index].input,
                               outputs_[index], options);
        try {
            ConvertPlannedSet(set, index, options, start);
        } catch (...) {
            standing = set.StandingOutputs();
            throw;
        }
    }

    void ConvertPlannedSet(ImageSetConversion& set, size_t index, ConversionOptions& options,
                           std::chrono::steady_clock::time_point start) {
        const EntryId entry = entries_[index];
        std::vector<bool> make;
        for (const PlannedSetOutput& output : set.Outputs()) {
            CheckReplacesNoInput(output.location);
            make.push_back(!(skip_existing_ && HasFinishedOutput(output.location)));
        }
        if (std::find(make.begin(), make.end(), true) == make.end()) {
            const auto standing = std::make_shared<FileConversionResult>(set.Convert(make));
            Tell({}, [this, entry, index, standing](const std::string&) {
                host_.SetSkipped(entry, files_[index].output, *standing);
            });
            return;
        }
        for (const PlannedSetOutput& output : set.Outputs()) TidyOnce(output.location, true);
        options.defer_commit = committer_.has_value() && !waited_for_[index];
        Done(entry, index, set.Convert(make), start);
    }

    // Refuses an output named from the picture that would replace a file the run reads,
    // unless the host allows it.
    void CheckReplacesNoInput(const OutputLocation& output) {
        std::lock_guard lock(inputs_mutex_);
        if (!input_keys_) {
            if (host_.MayReplaceInputs()) return;
            input_keys_.emplace();
            SameFileKeys keys;
            for (const FileJob& file : files_) input_keys_->insert(keys.OfInput(file.input));
        }
        if (input_keys_->count(SameFileKeys().OfOutput(output.Path())) != 0) {
            throw KestrovaError(output.Path() +
                                " would replace a file this run reads (give --in-place to allow "
                                "it)");
        }
    }

    // The words a failure is told in.
    std::string FailureMessage(const std::exception& error) {
        // The reason may quote the file (a header word, a name): shown readable and short.
        std::string message = ReadableMessage(error.what());
        if (const auto* missing_size = dynamic_cast<const MissingSizeError*>(&error)) {
            std::lock_guard lock(host_mutex_);
            message = host_.Message(MessageKeyOf(missing_size->which));
        } else if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
            message = kOutOfSystemResources;  // memory ran out past the checks
        }
        return message;
    }

    // Tells of a file converted once its outputs have their names.
    void Done(EntryId entry, size_t index, FileConversionResult result,
              std::chrono::steady_clock::time_point start) {
        const double milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        std::vector<PendingOutput> outputs = std::move(result.set_pending);
        result.set_pending.clear();
        if (result.pending) outputs.push_back(std::move(*result.pending));
        result.pending.reset();
        const auto converted = std::make_shared<FileConversionResult>(std::move(result));
        Tell(std::move(outputs),
             [this, entry, index, converted, milliseconds](const std::string& commit_error) {
                 if (!commit_error.empty()) {
                     host_.FileFailed(entry, files_[index].output, commit_error);
                     if (!keep_going_) {
                         commit_failure_ = JobFailure{index, commit_error};
                         stop_ = true;
                     }
                     return;
                 }
                 Converted(entry, index, *converted, milliseconds);
             });
    }

    // Tells the host of a file's outcome (under the host's lock): through the committer, after
    // its outputs get their names, when there is one; at once otherwise.
    void Tell(std::vector<PendingOutput> outputs,
              std::function<void(const std::string& commit_error)> tell) {
        if (committer_) {
            committer_->Add({std::move(outputs),
                             [this, tell = std::move(tell)](const std::string& commit_error) {
                                 std::lock_guard lock(host_mutex_);
                                 tell(commit_error);
                             }});
            return;
        }
        std::lock_guard lock(host_mutex_);
        tell("");
    }

    void Converted(EntryId entry, size_t index, const FileConversionResult& result,
                   double milliseconds) {
        host_.FileConverted(entry, files_[index].output, result, milliseconds);
        host_.MarkChanged(entry, EntryMark::Done);
        // Still listed unless the host let events run since the file was converted.
        if (const std::optional<int> position = host_.PositionOf(entry)) {
            const std::string pattern = host_.Message(message_keys::kAppTitleProgress);
            host_.TitleChanged(
                FormatProgress(pattern, ProgressValue(*position, host_.EntryCount())));
        }
        host_.LetPendingEventsRun();
    }

    // Removes what killed runs left in the folder that holds `output`, the first time the run
    // is about to write there.
    // With `named_from_picture`, for an output whose name the host did not give.
    void TidyOnce(const OutputLocation& output, bool named_from_picture = false) {
        // Only the target folder, tidied first.
        if (!host_output_names_have_folders_ && !named_from_picture) return;
        std::lock_guard lock(tidy_mutex_);
        if (tidied_.insert(FolderPartOfName(output)).second) RemoveStaleTemporaries(output);
    }

    BatchRunHost& host_;
    std::span<ConversionWorkspace> workspaces_;
    std::vector<EntryId> entries_;
    std::vector<FileJob> files_;
    std::vector<OutputLocation> outputs_;
    std::mutex tidy_mutex_;
    std::set<std::string> tidied_;  // folder parts of output names
    std::mutex host_mutex_;         // the host is called by one worker at a time
    std::mutex inputs_mutex_;
    std::optional<std::set<std::string>> input_keys_;  // SameFileKeys of the inputs, once needed
    std::atomic<bool> stop_{false};
    // With the committer: each file's earlier files it must wait for, and whether later ones
    // wait for it (its output then gets its name before it counts as done).
    std::vector<std::vector<size_t>> dependencies_;
    std::vector<bool> waited_for_;
    std::optional<OutputCommitter> committer_;
    std::optional<JobFailure> commit_failure_;  // the first, in a run that ends at it
    const bool keep_going_;
    const bool skip_existing_;
    bool host_output_names_have_folders_ = false;
};

}  // namespace

void CheckRunCanStart(BatchRunHost& host) {
    if (host.EntryCount() == 0) throw KestrovaError(host.Message(message_keys::kNoFiles));
    if (IsBlank(host.TargetFolderText())) {
        throw KestrovaError(host.Message(message_keys::kTargetDirRequired));
    }
}

std::optional<std::string> RunBatch(BatchRunHost& host, std::span<ConversionWorkspace> workspaces) {
    std::optional<std::string> failure;
    std::optional<EntryId> failed_entry;
    try {
        CheckRunCanStart(host);
        RunningState running(host);
        EntryRun run(host, workspaces);
        if (const std::optional<JobFailure> first = run.ConvertAll()) {
            failure = first->message;
            failed_entry = run.EntryAt(first->index);
        }
    } catch (const KestrovaError& error) {
        failure = error.what();
    }
    if (failure) host.RunFailed(*failure, failed_entry);
    return failure;
}

}  // namespace kestrova
