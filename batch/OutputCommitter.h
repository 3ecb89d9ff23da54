#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/AtomicFileWriter.h"

namespace kestrova {

// Gives a run's outputs their names in groups, on a thread of its own, while the workers go on
// converting: every output waiting when a group starts shares its flush (AtomicFileWriter.h),
// where one flush a file would hold each worker up on the disk. Each file's outcome is told in
// the order the files were added, once its output (if it has one) has its name.
class OutputCommitter {
public:
    // How the run ends. KeepGoing: every outcome told on the committer's thread as soon as its
    // outputs have their names. AtFirstFailure: outputs get their names in the order added and
    // none after the first that fails, whose outcome is the last told; outcomes are told on
    // the thread that calls TellCommitted or Finish (the window's, whose controls only it may
    // touch).
    enum class Ending { KeepGoing, AtFirstFailure };

    struct Outcome {
        std::vector<PendingOutput> outputs;  // none: nothing to commit, only to tell
        // Called on the committer's thread with "" or the message of the first of its
        // outputs' commits that failed.
        std::function<void(const std::string& commit_error)> tell;
    };

    explicit OutputCommitter(Ending ending = Ending::KeepGoing);
    ~OutputCommitter();
    OutputCommitter(const OutputCommitter&) = delete;
    OutputCommitter& operator=(const OutputCommitter&) = delete;

    // Waits while many outputs are waiting already, so that open files stay few.
    void Add(Outcome outcome);
    // AtFirstFailure: tells the outcomes committed so far, on this thread.
    void TellCommitted();
    // Commits and tells everything added, then returns; raises what a `tell` raised.
    void Finish();

private:
    void CommitGroups();
    struct Committed {
        std::function<void(const std::string& commit_error)> tell;
        std::string error;
    };

    static constexpr size_t kMostWaiting = 64;
    static constexpr size_t kGroupSize = 32;  // enough to share a flush well
    static constexpr std::chrono::milliseconds kGatheringTime{3};
    std::mutex mutex_;
    std::mutex telling_;  // held while TellCommitted tells
    std::condition_variable changed_;
    const Ending ending_;
    std::deque<Outcome> waiting_;
    std::deque<Committed> committed_;  // AtFirstFailure: to be told by the caller
    bool ended_ = false;  // AtFirstFailure: a commit failed, and nothing after it is committed
    bool finishing_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace kestrova
