#include "cli/CommandLineRun.h"

#include <algorithm>
#include <thread>

#include "batch/BatchRun.h"
#include "core/PathNames.h"

namespace kestrova {

namespace {

ConversionOptions ConversionOptionsOf(const CommandLineOptions& given) {
    ConversionOptions options;
    options.size.mode = given.percent ? SizeMode::Percent : SizeMode::Pixels;
    options.size.proportional = given.proportional;
    options.size.width_text = given.percent ? given.percent_width : given.width;
    options.size.height_text = given.percent ? given.percent_height : given.height;
    if (given.change_quality) options.quality = static_cast<uint8_t>(given.quality);
    options.progressive = given.progressive;
    return options;
}

}  // namespace

CommandLineRun::CommandLineRun(CommandLineOptions options, LanguageCatalogue catalogue,
                               const std::atomic<bool>& stop, ProgressBar* progress)
    : options_(std::move(options)),
      conversion_options_(ConversionOptionsOf(options_)),
      catalogue_(std::move(catalogue)),
      stop_(stop),
      progress_(progress) {}

std::string CommandLineRun::OutputNameOf(EntryId entry) {
    return FileNamePart(options_.files[entry]);
}

void CommandLineRun::MarkChanged(EntryId entry, EntryMark mark) {
    if (mark == EntryMark::Done) ++done_;
    if (progress_ != nullptr && mark != EntryMark::None) {
        progress_->Show(done_, EntryCount(), OutputNameOf(entry));
    }
}

void CommandLineRun::RunEnded() {
    if (progress_ != nullptr) progress_->Finish();
}

ExitStatus CommandLineRun::Run() {
    int jobs = options_.jobs;
    if (jobs <= 0) jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // No more workers than files: each worker's buffers grow to the largest picture it meets.
    jobs = std::max(1, std::min<int>(jobs, EntryCount()));
    std::vector<ConversionWorkspace> workspaces(static_cast<size_t>(jobs));
    if (RunBatch(*this, workspaces)) return ExitStatus::Failed;
    return stop_.load() ? ExitStatus::Stopped : ExitStatus::Converted;
}

}  // namespace kestrova
