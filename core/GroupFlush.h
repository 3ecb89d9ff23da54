#pragma once

#include <vector>

namespace kestrova {

// Flushes the data of several open files to the disk at once, for as few waits on the disk as
// the system allows: on ext4, XFS and Btrfs, one syncfs for all the files of one file system
// (it writes every file's data and commits the journal once, and waits for both); elsewhere,
// or when that fails, each file's writeback started first and then each one flushed with
// fdatasync. Returns for each file 0 or the errno of its failure.
std::vector<int> FlushFiles(const std::vector<int>& files);

}  // namespace kestrova
