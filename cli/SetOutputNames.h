#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLineOptions.h"
#include "cli/FileList.h"

namespace kestrova {

// The names, below the target folder, of every output of each entry's image set, as --name
// makes them. A name holds the output's size, which only the source's header tells: the
// headers are read of the sources whose names another source's could meet (their fixed parts
// allow it), and the others keep the size as the text "{width}" and "{height}".
struct SetOutputNames {
    std::vector<std::vector<std::string>> of_entry;  // in the entries' order

    // Whether `name` is one of the names, a "{width}" or "{height}" standing for any number;
    // the entry that makes it, or nothing.
    std::optional<size_t> EntryMaking(const std::string& name) const;
};

// Plans the names of every entry's set. Two sources whose outputs would have one name (and are
// not one file) are a clash: with `options.number_clashes`, the later source's name takes the
// lowest number that frees all its outputs (IMG_1.jpg as IMG_1-2.jpg, so {name} becomes
// "IMG_1-2"), in `entries` too; otherwise, or where --name has no {name} to number, the first
// clash is returned.
SetOutputNames PlanSetOutputNames(std::vector<CommandLineEntry>& entries,
                                  const CommandLineOptions& options,
                                  std::optional<OutputClash>& clash);

// Whether `name` is what `pattern` makes, each "{width}" and "{height}" in it standing for a
// run of digits.
bool MatchesNamePattern(const std::string& pattern, const std::string& name);

}  // namespace kestrova
