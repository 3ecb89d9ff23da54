#include "cli/CommandLineRun.h"

#include "batch/BatchRun.h"
#include "batch/ParallelBatchRun.h"
#include "conversion/ImageConversion.h"
#include "core/AtomicFileWriter.h"
#include "core/KestrovaError.h"
#include "core/PathNames.h"
#include "localisation/LanguageFile.h"
#include "localisation/ProgressFormat.h"

#include <algorithm>
#include <thread>

namespace kestrova {

CommandLineRun::CommandLineRun(CommandLineOptions options, LanguageCatalogue catalogue,
                               const std::atomic<bool>& stop, ProgressBar* progress)
    : options_(std::move(options)), catalogue_(std::move(catalogue)), stop_(stop), progress_(progress) {}

std::string CommandLineRun::CaptionOf(EntryId entry) { return FileNamePart(options_.files[entry]); }

void CommandLineRun::SetMark(EntryId entry, EntryMark mark) {
    if (mark == EntryMark::Done) ++done_;
    if (progress_ != nullptr && mark != EntryMark::None) {
        progress_->Show(done_, EntryCount(), CaptionOf(entry));
    }
}

void CommandLineRun::LeaveRunningState() {
    if (progress_ != nullptr) progress_->Finish();
}

ConversionOptions CommandLineRun::Options() const {
    ConversionOptions options;
    options.size.mode = options_.percent ? SizeMode::Percent : SizeMode::Pixels;
    options.size.proportional = options_.proportional;
    options.size.width_text = options_.percent ? options_.percent_width : options_.width;
    options.size.height_text = options_.percent ? options_.percent_height : options_.height;
    options.change_quality = options_.change_quality;
    options.quality_position = options_.quality;
    options.encoding_index = options_.progressive ? 1 : 0;
    return options;
}

void CommandLineRun::ProcessImage() {
    kestrova::ProcessImage(image_, source_, target_, resampler_, Options(), catalogue_);
}

int CommandLineRun::Run() {
    int jobs = options_.jobs;
    if (jobs <= 0) jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (jobs > 1 && options_.files.size() > 1) return RunInParallel(jobs);
    if (RunBatch(*this)) return kFailed;
    return stop_.load() ? kStopped : kConverted;
}

namespace {

// The objects one thread converts its files with.
struct Workspace {
    TJPEGImage image;
    Bitmap source;
    Bitmap target;
    AreaResampler resampler;
};

}  // namespace

int CommandLineRun::RunInParallel(int jobs) {
    try {
        CheckRunCanStart(*this);
    } catch (const KestrovaError& error) {
        last_error_ = error.what();
        return kFailed;
    }
    RemoveStaleTemporaries(options_.target_folder);
    std::vector<FileJob> file_jobs;
    for (const std::string& file : options_.files) {
        file_jobs.push_back({file, JoinOutputPath(options_.target_folder, FileNamePart(file))});
    }
    std::vector<Workspace> workspaces(static_cast<size_t>(jobs));
    const ConversionOptions options = Options();
    const std::string pattern = catalogue_.Value(message_keys::kAppTitleProgress);

    const auto convert = [&](int worker, const FileJob& job) {
        Workspace& w = workspaces[static_cast<size_t>(worker)];
        w.image.LoadFromFile(job.input);
        kestrova::ProcessImage(w.image, w.source, w.target, w.resampler, options, catalogue_);
        w.image.SaveToFile(job.output);
        // The progress text is built after every file, as in the sequential run; a pattern
        // that does not take one integer fails the file just written.
        FormatProgress(pattern, 100);
    };
    const auto done = [&](size_t index) {
        ++done_;
        if (progress_ != nullptr) {
            progress_->Show(done_, EntryCount(), CaptionOf(static_cast<EntryId>(index)));
        }
    };
    const std::optional<JobFailure> failure =
        ParallelBatchRun::Run(file_jobs, jobs, stop_, convert, done);
    if (progress_ != nullptr) progress_->Finish();
    if (failure) {
        last_error_ = failure->message;
        return kFailed;
    }
    return stop_.load() ? kStopped : kConverted;
}

}  // namespace kestrova
