#pragma once

#include <optional>
#include <string>

#include "batch/BatchRunHost.h"

namespace kestrova {

inline constexpr const char* kProductName = "Kestrova";

// (position + 1) * 100 / count, in integer division.
int ProgressValue(int position, int count);

// The two checks before a run: a non-empty list and a target folder that is not blank. Raise
// the catalogue's "SNoFiles" or "STargetDirRequired".
void CheckRunCanStart(BatchRunHost& host);

// Start: converts every entry listed when the run starts, in list order, into the target
// folder; marks, progress title, Stop, and the error box as the run defines them.
//
// The run fixes its entries when it starts and follows them by identity: an entry removed while
// the run lets events through is skipped when the run reaches it (never addressed, never
// converted), and every entry still listed is converted. The progress value uses the entry's
// position at the moment it is done and the number of entries listed then.
//
// Errors of the two checks and of the run are shown with the host's run error box and end the
// run; the message is also returned so a caller can report it. Returns nothing when the run
// ended normally or by Stop.
std::optional<std::string> RunBatch(BatchRunHost& host);

}  // namespace kestrova
