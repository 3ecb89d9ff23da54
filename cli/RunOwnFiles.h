#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLineOptions.h"
#include "cli/FileList.h"
#include "cli/SetOutputNames.h"

namespace kestrova {

// --html and --report write files of the run's own, which must not be files the run reads or
// writes, nor one another: an unquoted "--html *.jpg" would otherwise replace a photo with
// markup. Returns the usage error that names both, or nothing. `set_names` are the image sets'
// names (null for single outputs, named by the entries). Paths are compared as the system
// resolves them, links followed up to the file itself.
std::optional<std::string> RunOwnFileProblem(const CommandLineOptions& options,
                                             const std::vector<CommandLineEntry>& entries,
                                             const SetOutputNames* set_names);

}  // namespace kestrova
