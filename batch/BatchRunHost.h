#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "conversion/ImageConversion.h"

namespace kestrova {

// An entry of the file list as a run knows it: an identity that survives other entries being
// added or removed while the run lets events through.
using EntryId = uint64_t;

enum class EntryMark { None = -1, Converting = 0, Done = 1 };

// What a batch run needs from its surroundings, the window or the command-line tool: answers to
// its questions, and notices of what it does. The run converts; the host never does.
//
// With one worker every call comes from the thread that started the run. With several, calls
// come from the workers' threads, one at a time: the run never calls the host concurrently.
class BatchRunHost {
public:
    virtual ~BatchRunHost() = default;

    // The file list.
    virtual int EntryCount() = 0;
    virtual EntryId EntryAt(int position) = 0;
    // The entry's current position, or nothing when it has been removed.
    virtual std::optional<int> PositionOf(EntryId entry) = 0;
    virtual std::string PathOf(EntryId entry) = 0;
    // The name the entry's output gets in the target folder; a relative path whose folders
    // are made as needed when it holds separators.
    virtual std::string OutputNameOf(EntryId entry) = 0;

    // The target folder text, exactly as given.
    virtual std::string TargetFolderText() = 0;
    // The options of the file about to be converted, as they stand at that moment.
    virtual ConversionOptions OptionsForNextFile() = 0;
    // A message of the language catalogue; empty when the key is missing.
    virtual std::string Message(const char* key) = 0;
    virtual bool StopRequested() = 0;
    // Whether a failing file is reported and the run goes on with the next (otherwise the
    // first failure ends the run), and whether a file whose output exists already is skipped.
    virtual bool KeepGoing() { return false; }
    virtual bool SkipExisting() { return false; }
    // Whether a run that ends at its first failure may give its outputs their names in groups
    // while it goes on, each file marked done once its output has its name (in list order,
    // none after a failure); otherwise each file is saved, marked and shown before the next
    // starts, as the window's run does it.
    virtual bool CommitsInGroups() { return false; }
    // Whether an output may replace a file the run reads. Outputs named from the picture (an
    // image set's) are checked as they are named; others before the run, by the host.
    virtual bool MayReplaceInputs() { return false; }

    // Notices. A run that passed its checks starts, and ends however it ends.
    virtual void RunStarted() {}
    virtual void RunEnded() {}
    virtual void MarkChanged(EntryId /*entry*/, EntryMark /*mark*/) {}
    // The run has come to this entry; a list would bring it into view.
    virtual void EntryReached(EntryId /*entry*/) {}
    // The application title: the progress after each file, the product name at the end.
    virtual void TitleChanged(const std::string& /*title*/) {}
    // The run pauses for the host to handle every event already waiting.
    virtual void LetPendingEventsRun() {}
    // How each file ended, with the path of its output (the target folder text, a separator,
    // the output name): converted (with what it read and wrote, and the time it took),
    // skipped, or failed with the message the user is to read.
    virtual void FileConverted(EntryId /*entry*/, const std::string& /*output*/,
                               const FileConversionResult& /*result*/, double /*milliseconds*/) {}
    virtual void FileSkipped(EntryId /*entry*/, const std::string& /*output*/) {}
    // An image set skipped because every output stands: `standing` lists them.
    virtual void SetSkipped(EntryId entry, const std::string& output,
                            const FileConversionResult& /*standing*/) {
        FileSkipped(entry, output);
    }
    virtual void FileFailed(EntryId /*entry*/, const std::string& /*output*/,
                            const std::string& /*message*/) {}
    // An image set failed after some of its outputs came to stand (written before the failure,
    // or by an earlier run): `standing` lists them.
    virtual void SetFailed(EntryId entry, const std::string& output, const std::string& message,
                           const FileConversionResult& /*standing*/) {
        FileFailed(entry, output, message);
    }
    // The error that ended the run, exactly as the user is to read it, and the entry whose
    // file failed (none for the checks before the run).
    virtual void RunFailed(const std::string& /*message*/, std::optional<EntryId> /*entry*/) {}
};

}  // namespace kestrova
