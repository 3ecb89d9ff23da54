#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "conversion/TJPEGImage.h"

namespace kestrova {

// An entry of the file list as a run knows it: an identity that survives other entries being
// added or removed while the run lets events through.
using EntryId = uint64_t;

enum class EntryMark { None = -1, Converting = 0, Done = 1 };

// What a batch run needs from its surroundings: the window, or the command-line tool with its
// own idea of the controls. Everything is called on the run's own thread.
class BatchRunHost {
public:
    virtual ~BatchRunHost() = default;

    // The file list.
    virtual int EntryCount() = 0;
    virtual EntryId EntryAt(int position) = 0;
    // The entry's current position, or nothing when it has been removed.
    virtual std::optional<int> PositionOf(EntryId entry) = 0;
    virtual std::string PathOf(EntryId entry) = 0;
    virtual std::string CaptionOf(EntryId entry) = 0;
    virtual void SetMark(EntryId entry, EntryMark mark) = 0;
    virtual void ScrollTo(EntryId entry) = 0;

    // The target folder box, exactly as it stands.
    virtual std::string TargetFolderText() = 0;
    // A message of the language catalogue; empty when the key is missing.
    virtual std::string Message(const char* key) = 0;

    // Stop.
    virtual bool StopRequested() = 0;
    virtual void ClearStopRequest() = 0;

    // Start disabled, Stop enabled, busy pointer; and back.
    virtual void EnterRunningState() = 0;
    virtual void LeaveRunningState() = 0;
    // Makes `title` the application title and the window caption.
    virtual void SetTitle(const std::string& title) = 0;

    // Handles every event already waiting, then returns.
    virtual void LetPendingEventsRun() = 0;

    // The image object the run loads each file into and saves from, and the conversion of the
    // loaded file with the options as the controls hold them now.
    virtual TJPEGImage& Image() = 0;
    virtual void ProcessImage() = 0;

    // The run's error box: the message exactly, no full stop added.
    virtual void ShowRunError(const std::string& message) = 0;
};

}  // namespace kestrova
