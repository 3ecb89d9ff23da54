#pragma once

#include <string>

#include "core/FileDescriptor.h"

namespace kestrova {

// Where an output is written: the folder the user named, and a name below it that may hold
// folders of its own ("2024/june/a.jpg" in a folder tree that mirrors the sources).
//
// The named folder is taken as it is, a link included: the user chose it. Below it nothing is
// reached through a link: each folder of the name is opened without following links, so a link
// that somebody planted in a shared target folder can never send a write elsewhere.
struct OutputLocation {
    std::string folder;
    std::string name;

    // A path taken apart at its last separator: its folder (".") and its file name.
    static OutputLocation OfPath(const std::string& path);
    // The folder text, one separator, the name: how messages and reports name the output.
    std::string Path() const;
};

// Opens the folder that is to hold `where`'s file: the named folder, then each folder of the
// name without following links. With `make`, missing folders below the named one are made
// (never the named folder itself). Fails with the system's error number in `error`: ELOOP for a
// link where a folder of the name should be, EINVAL for a ".." in the name.
FileDescriptor OpenOutputFolder(const OutputLocation& where, bool make, int& error);

// The last part of the name: the file's own name in its folder.
std::string LeafName(const OutputLocation& where);

// The folder part of the name ("" for a name without folders).
std::string FolderPartOfName(const OutputLocation& where);

// Whether a finished output stands at `where`: a regular file that is not empty. A link there
// is not an output of ours (a run replaces it), and an empty file is what a cut-off write may
// leave, so neither counts.
bool HasFinishedOutput(const OutputLocation& where);

}  // namespace kestrova
