#pragma once

#include <optional>
#include <span>
#include <string>

#include "batch/BatchRunHost.h"
#include "conversion/ConversionWorkspace.h"

namespace kestrova {

// (position + 1) * 100 / count, in integer division.
int ProgressValue(int position, int count);

// The two checks before a run: a non-empty list and a target folder that is not blank. Raise
// the catalogue's "SNoFiles" or "STargetDirRequired".
void CheckRunCanStart(BatchRunHost& host);

// Start: converts every entry listed when the run starts into the target folder, with one
// worker per workspace; marks, progress title, Stop, and the error report as the run defines
// them.
//
// The run fixes its entries and their output paths when it starts, removes the temporaries
// that dead processes left in the target folder, and follows the entries by identity: an
// entry removed while the run lets events through is skipped when the run reaches it (never
// addressed, never converted), and every entry still listed is converted. For each entry it
// checks Stop, marks it, lets events run, asks for the options, converts the file, marks it
// done, shows the progress value (the entry's position at that moment and the number of
// entries listed then) and lets events run again.
//
// With several workers, files start in list order and chains of files through one path run in
// list order (see ParallelBatchRun); a failure or Stop starts no further file, and the failure
// reported is that of the first failing file in list order. With one worker the run is
// sequential on the calling thread, as the window needs it.
//
// An error of the checks or of the run is reported with RunFailed and ends the run; the
// message is also returned. Returns nothing when the run ended normally or by Stop.
std::optional<std::string> RunBatch(BatchRunHost& host, std::span<ConversionWorkspace> workspaces);

}  // namespace kestrova
