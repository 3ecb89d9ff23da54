#pragma once

#include "cli/CommandLineOptions.h"
#include "cli/ExitStatus.h"

namespace kestrova {

// Whether the command line names one picture through a pipe: `-` alone, no list.
bool IsPipeConversion(const CommandLineOptions& options);

// One picture from standard input to standard output, with every conversion option (the format
// from --format): the input is held in a temporary file while it is converted, as a file
// would be read, and the output goes out only once it is whole. Errors go to standard error,
// and then nothing goes to standard output. Raises CommandLineError for what a pipe cannot do
// (an image set, the window's behaviour, a terminal as standard output).
ExitStatus ConvertPipe(const CommandLineOptions& options);

}  // namespace kestrova
