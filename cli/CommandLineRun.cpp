#include "cli/CommandLineRun.h"

#include "batch/BatchRun.h"
#include "conversion/ImageConversion.h"
#include "core/PathNames.h"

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

void CommandLineRun::ProcessImage() {
    ConversionOptions options;
    options.size.mode = options_.percent ? SizeMode::Percent : SizeMode::Pixels;
    options.size.proportional = options_.proportional;
    options.size.width_text = options_.percent ? options_.percent_width : options_.width;
    options.size.height_text = options_.percent ? options_.percent_height : options_.height;
    options.change_quality = options_.change_quality;
    options.quality_position = options_.quality;
    options.encoding_index = options_.progressive ? 1 : 0;
    kestrova::ProcessImage(image_, source_, target_, resampler_, options, catalogue_);
}

int CommandLineRun::Run() {
    if (RunBatch(*this)) return kFailed;
    return stop_.load() ? kStopped : kConverted;
}

}  // namespace kestrova
