#pragma once

#include <string>
#include <unordered_map>

namespace kestrova {

// Keys that are equal when two paths of a run name one file, cheap enough for lists of hundreds
// of thousands: the device and inode of the path's folder, looked up once per folder as
// written, and the file's name. Only an input that is itself a link is resolved in full, so a
// link to another file's output still waits for it. An output is never followed: a write
// replaces a link at its name.
class SameFileKeys {
public:
    std::string OfInput(const std::string& path);
    std::string OfOutput(const std::string& path);

private:
    std::string Key(const std::string& path);
    std::string FolderIdentity(const std::string& folder);

    std::unordered_map<std::string, std::string> folders_;  // folder as written -> identity
};

}  // namespace kestrova
