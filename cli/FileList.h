#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLineOptions.h"

namespace kestrova {

// One file of a run from the command line: where it is read, and the name its output gets
// below the target folder (a relative path for a file found in a folder).
struct CommandLineEntry {
    std::string input;
    std::string output_name;
};

// An output that would replace a file the run reads.
struct ReplacedInput {
    std::string input;
    std::string output;  // its path
};
// The first entry whose output in `target_folder` is a file the run reads (its own input or
// another's), links followed.
std::optional<ReplacedInput> FirstReplacedInput(const std::vector<CommandLineEntry>& entries,
                                                const std::string& target_folder);

// The names of a list file: its non-blank lines, or with `null_separated` its NUL-ended
// names taken whole. "-" reads standard input; a named pipe is read to its end like a file.
// Raises the open error of FileAccess.h.
std::vector<std::string> ReadListNames(const std::string& list_file, bool null_separated);

// The entries of a run from the names given (command line first, then the list):
// - with --recursive a folder is walked for pictures by their extensions (any letter case; the
//   picture dialog's JPEG extensions alone under --as-window) in name order, byte for byte, and
//   each keeps its path below that folder as its output name; links to folders are followed, but
//   never into a folder already on the way down. A folder that cannot be read is an entry
//   itself, which fails with the reason. Without --recursive a folder is an entry like any
//   file (and fails as one).
// - otherwise the output name is the file-name part of the name;
// - --suffix goes before the output name's extension;
// - --shard K/N keeps the entries at positions K-1, K-1+N, K-1+2N, ...
//   The target folder is never walked into, so its outputs are not read again.
std::vector<CommandLineEntry> ExpandFileList(const std::vector<std::string>& names,
                                             const CommandLineOptions& options);

// Two paths of one file (the same name, or another name of it, links followed).
bool NameOneFile(const std::string& a, const std::string& b);

// The first entry whose input is the file `path` names (by its name or another, links
// followed), or nothing.
std::optional<size_t> EntryReading(const std::string& path,
                                   const std::vector<CommandLineEntry>& entries);

// Two inputs whose outputs would have one name.
struct OutputClash {
    std::string first, second;  // the inputs, in list order
    std::string output_name;
};
// The first clash in list order. The same file named twice (by the same or another path) is
// no clash: it would be written twice with the same bytes.
std::optional<OutputClash> FirstOutputClash(const std::vector<CommandLineEntry>& entries);

// `name` with "-N" before its extension: IMG_1.jpg, 3 gives IMG_1-3.jpg.
std::string NumberedName(const std::string& name, int number);

// Gives each entry whose output name an earlier entry (of another file) has already the name
// with the lowest free number before its extension: IMG_1.jpg, IMG_1-2.jpg, IMG_1-3.jpg.
void NumberClashingOutputs(std::vector<CommandLineEntry>& entries);

// What to do about a clash: the advice that resolves it.
std::string ClashAdvice(const OutputClash& clash);

// Makes the target folder and its parents where they are missing. Raises KestrovaError.
void MakeTargetFolder(const std::string& folder);

}  // namespace kestrova
