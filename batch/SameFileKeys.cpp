#include "batch/SameFileKeys.h"

#include <sys/stat.h>

#include "core/FileAccess.h"
#include "core/PathNames.h"

namespace kestrova {

std::string SameFileKeys::OfInput(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return Key(ResolvedPath(path));
    return Key(path);
}

std::string SameFileKeys::OfOutput(const std::string& path) { return Key(path); }

std::string SameFileKeys::Key(const std::string& path) {
    const size_t start = NameStart(path);
    const std::string folder = start == 0 ? "." : path.substr(0, start);
    const std::string name = path.substr(start);
    // Names that are folders themselves are compared whole.
    if (name.empty() || name == "." || name == "..") return "path:" + ResolvedPath(path);
    return FolderIdentity(folder) + name;
}

std::string SameFileKeys::FolderIdentity(const std::string& folder) {
    const auto known = folders_.find(folder);
    if (known != folders_.end()) return known->second;
    struct stat info {};
    // A folder that is not there yet (an output's, made at write time) by its resolved name.
    const std::string identity =
        ::stat(folder.c_str(), &info) == 0
            ? "inode:" + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + "/"
            : "path:" + ResolvedPath(folder) + "/";
    folders_.emplace(folder, identity);
    return identity;
}

}  // namespace kestrova
