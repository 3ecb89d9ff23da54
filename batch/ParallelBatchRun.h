#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

// One file of a run: where it is read from and where its result is written.
struct FileJob {
    std::string input;
    std::string output;
};

// The failure that ends a run: the file's place in the list and its message.
struct JobFailure {
    size_t index;
    std::string message;
};

// How many workers a run of `files` files uses when `requested` are asked for (0: one per
// core): never more than there are files, since each worker's buffers grow to the largest
// picture it meets, and at least one.
int WorkerCount(int requested, size_t files);

// Converts the files of a run on several threads at once, with the results the sequential run
// gives:
// - files are started in list order;
// - a file whose output is another file's input or output, or whose input is another file's
//   output, waits until every such file before it in the list is done, so chains of files
//   through one path run in list order;
// - when a file fails, no further file is started; files already being converted finish, and
//   the failure reported is that of the first failing file in list order;
// - `stop` set from outside starts no further file.
// `convert(worker, index)` does file `index` with the worker's own objects (worker in
// 0..threads-1) and raises on failure.
// With one thread everything runs on the calling thread.
class ParallelBatchRun {
public:
    using Convert = std::function<void(int worker, size_t index)>;

    // `dependencies`, when given, are what Dependencies(jobs) gives, worked out once by a caller
    // that needs them too; otherwise they are worked out here when more than one thread runs.
    static std::optional<JobFailure> Run(const std::vector<FileJob>& jobs, int threads,
                                         const std::atomic<bool>& stop, const Convert& convert,
                                         const std::vector<std::vector<size_t>>& dependencies = {});

    // For each job, the earlier jobs it must wait for.
    static std::vector<std::vector<size_t>> Dependencies(const std::vector<FileJob>& jobs);
};

}  // namespace kestrova
