#include "batch/BatchRun.h"

#include <vector>

#include "core/AtomicFileWriter.h"
#include "core/BlankText.h"
#include "core/KestrovaError.h"
#include "core/PathNames.h"
#include "localisation/LanguageFile.h"
#include "localisation/ProgressFormat.h"

namespace kestrova {

int ProgressValue(int position, int count) {
    if (count <= 0) return 0;
    return static_cast<int>((static_cast<int64_t>(position) + 1) * 100 / count);
}

namespace {

// Restores the idle state however the loop ends.
class RunningState {
public:
    explicit RunningState(BatchRunHost& host) : host_(host) { host_.EnterRunningState(); }
    ~RunningState() {
        host_.LeaveRunningState();
        host_.SetTitle(kProductName);
    }
    RunningState(const RunningState&) = delete;
    RunningState& operator=(const RunningState&) = delete;

private:
    BatchRunHost& host_;
};

void ConvertEntries(BatchRunHost& host) {
    const int count = host.EntryCount();
    std::vector<EntryId> entries;
    entries.reserve(static_cast<size_t>(count));
    for (int p = 0; p < count; ++p) {
        entries.push_back(host.EntryAt(p));
        host.SetMark(entries.back(), EntryMark::None);
    }
    if (!entries.empty()) host.ScrollTo(entries.front());
    const std::string target_folder = host.TargetFolderText();
    RemoveStaleTemporaries(target_folder);

    for (const EntryId entry : entries) {
        if (host.StopRequested()) break;
        if (!host.PositionOf(entry)) continue;  // removed before the run got to it
        host.SetMark(entry, EntryMark::Converting);
        host.ScrollTo(entry);
        host.LetPendingEventsRun();
        if (!host.PositionOf(entry)) continue;  // removed just now

        TJPEGImage& image = host.Image();
        image.LoadFromFile(host.PathOf(entry));
        host.ProcessImage();
        image.SaveToFile(JoinOutputPath(target_folder, host.CaptionOf(entry)));
        host.SetMark(entry, EntryMark::Done);

        // Nothing ran since the entry was checked, so it is still listed.
        const int position = *host.PositionOf(entry);
        const std::string pattern = host.Message(message_keys::kAppTitleProgress);
        host.SetTitle(FormatProgress(pattern, ProgressValue(position, host.EntryCount())));
        host.LetPendingEventsRun();
    }
}

}  // namespace

void CheckRunCanStart(BatchRunHost& host) {
    if (host.EntryCount() == 0) throw KestrovaError(host.Message(message_keys::kNoFiles));
    if (IsBlank(host.TargetFolderText())) {
        throw KestrovaError(host.Message(message_keys::kTargetDirRequired));
    }
}

std::optional<std::string> RunBatch(BatchRunHost& host) {
    std::optional<std::string> failure;
    try {
        CheckRunCanStart(host);
        host.ClearStopRequest();
        RunningState running(host);
        ConvertEntries(host);
    } catch (const KestrovaError& error) {
        failure = error.what();
    }
    if (failure) host.ShowRunError(*failure);
    return failure;
}

}  // namespace kestrova
