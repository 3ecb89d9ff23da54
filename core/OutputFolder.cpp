/*
 * Finds and opens the folder an output goes into, and tells whether an output already stands
 * there. OpenOutputFolder opens the user's folder by path, then goes down the name's folders one
 * at a time, each opened relative to the descriptor of the one before. HasFinishedOutput takes the
 * same way without making folders, then looks at the file itself.
 */
#include "core/OutputFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/PathNames.h"

namespace kestrova {

OutputLocation OutputLocation::OfPath(const std::string& path) {
    const size_t start = NameStart(path);
    // "a.jpg" gives "." and "a.jpg"; "/a.jpg" gives "/" and "a.jpg"; "out/a.jpg" gives "out" and
    // "a.jpg".
    if (start == 0) return {".", path};
    if (start == 1) return {path.substr(0, 1), path.substr(1)};  // the root folder
    return {path.substr(0, start - 1), path.substr(start)};
}

std::string OutputLocation::Path() const { return JoinOutputPath(folder, name); }

std::string LeafName(const OutputLocation& where) { return FileNamePart(where.name); }

std::string FolderPartOfName(const OutputLocation& where) {
    const size_t start = NameStart(where.name);
    return start == 0 ? std::string() : where.name.substr(0, start - 1);
}

namespace {

// Opens `name` in `parent` as a folder, never through a link; makes it first when asked.
FileDescriptor OpenFolderBelow(int parent, const std::string& name, bool make, int& error) {
    // O_NOFOLLOW guards only the last part of a path, so `name` must be a single part without
    // separators.
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parent, name.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT && make) {
        // EEXIST is no failure: somebody else may have made the folder since the first open. The
        // second open decides whether it really is a folder.
        if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
            error = errno;
            return FileDescriptor();
        }
        fd = ::openat(parent, name.c_str(), kFlags);
    }
    if (fd >= 0) return FileDescriptor(fd);
    // Saved before fstatat below can overwrite errno.
    error = errno;
    // Linux says "Not a directory" for a link opened this way; say what it is.
    struct stat info {};
    if (error == ENOTDIR && ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode)) {
        error = ELOOP;
    }
    return FileDescriptor();
}

}  // namespace

FileDescriptor OpenOutputFolder(const OutputLocation& where, bool make, int& error) {
    const std::string top = where.folder.empty() ? "." : where.folder;
    FileDescriptor folder(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen()) {
        error = errno;
        return folder;
    }
    const std::string below = FolderPartOfName(where);
    size_t start = 0;
    while (start < below.size()) {
        size_t end = below.find_first_of(kPathSeparators, start);
        if (end == std::string::npos) end = below.size();
        const std::string part = below.substr(start, end - start);
        start = end + 1;
        // Doubled separators and "." name no new folder: "a//./b" opens "a", then "b".
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            error = EINVAL;  // would leave the target folder
            return FileDescriptor();
        }
        // Working from the open parent, not from a path, keeps a folder that is swapped for a link
        // afterwards from redirecting the steps below it.
        folder = OpenFolderBelow(folder.get(), part, make, error);
        if (!folder.IsOpen()) return folder;
    }
    return folder;
}

bool HasFinishedOutput(const OutputLocation& where) {
    int error = 0;
    const FileDescriptor folder = OpenOutputFolder(where, false, error);
    if (!folder.IsOpen()) return false;
    struct stat info {};
    return ::fstatat(folder.get(), LeafName(where).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(info.st_mode) && info.st_size > 0;
}

}  // namespace kestrova
