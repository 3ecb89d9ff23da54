#include "core/GroupFlush.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#if defined(__linux__)
#include <sys/vfs.h>
#endif

namespace kestrova {

namespace {

#if defined(__linux__)
// File systems whose syncfs writes and waits for the data of every file and commits the
// metadata; on others (network and user-space ones) only fdatasync asks the server or the
// daemon to keep a file.
bool SyncfsKeepsEveryFile(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) return false;
    constexpr long kExt4 = 0xEF53, kXfs = 0x58465342, kBtrfs = 0x9123683E;
    return info.f_type == kExt4 || info.f_type == kXfs || info.f_type == kBtrfs;
}
#endif

}  // namespace

std::vector<int> FlushFiles(const std::vector<int>& files) {
    std::vector<int> errors(files.size(), 0);
    std::vector<bool> flushed(files.size(), false);
#if defined(__linux__)
    if (files.size() > 1) {
        std::map<dev_t, std::vector<size_t>> by_device;
        for (size_t i = 0; i < files.size(); ++i) {
            struct stat info {};
            if (::fstat(files[i], &info) == 0) by_device[info.st_dev].push_back(i);
        }
        for (const auto& [device, members] : by_device) {
            if (members.size() < 2 || !SyncfsKeepsEveryFile(files[members.front()])) continue;
            if (::syncfs(files[members.front()]) != 0) continue;  // each on its own, below
            for (const size_t i : members) flushed[i] = true;
        }
    }
    // The data of the rest on its way to the disk before any is waited for, so that the first
    // flush's journal commit covers the others' blocks too.
    for (size_t i = 0; i < files.size(); ++i) {
        if (!flushed[i]) ::sync_file_range(files[i], 0, 0, SYNC_FILE_RANGE_WRITE);
    }
#endif
    for (size_t i = 0; i < files.size(); ++i) {
        if (!flushed[i] && ::fdatasync(files[i]) != 0) errors[i] = errno;
    }
    return errors;
}

}  // namespace kestrova
