#pragma once

#include "cli/CommandLineOptions.h"

namespace kestrova {

// The options as the window would start with them: its stored settings (the settings file,
// read with the window's rules) over its design state. Raises the settings file's read errors.
CommandLineOptions StoredStart();

}  // namespace kestrova
