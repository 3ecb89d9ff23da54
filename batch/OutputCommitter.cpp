#include "batch/OutputCommitter.h"

#include <utility>
#include <vector>

namespace kestrova {

OutputCommitter::OutputCommitter(Ending ending)
    : ending_(ending), thread_([this] { CommitGroups(); }) {}

OutputCommitter::~OutputCommitter() {
    try {
        Finish();
    } catch (...) {  // told already, or the run is failing for another reason
    }
}

void OutputCommitter::Add(Outcome outcome) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.size() < kMostWaiting; });
    waiting_.push_back(std::move(outcome));
    // The committer waits for a first outcome, then for a group to fill: waking it for every
    // outcome in between would cost a switch of threads each.
    if (waiting_.size() == 1 || waiting_.size() >= kGroupSize) changed_.notify_all();
}

void OutputCommitter::TellCommitted() {
    // One caller at a time, so that outcomes taken by two workers are still told in order.
    std::lock_guard telling(telling_);
    std::deque<Committed> ready;
    {
        std::lock_guard lock(mutex_);
        ready.swap(committed_);
    }
    for (Committed& committed : ready) {
        try {
            committed.tell(committed.error);
        } catch (...) {
            if (!failure_) failure_ = std::current_exception();
        }
    }
}

void OutputCommitter::Finish() {
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    TellCommitted();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void OutputCommitter::CommitGroups() {
    for (;;) {
        std::deque<Outcome> group;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !waiting_.empty() || finishing_; });
            if (waiting_.empty()) return;
            // A moment more for a larger group: a flush costs about as much for one small file
            // as for dozens, and one for every few files takes the processor from the workers.
            changed_.wait_for(lock, kGatheringTime,
                              [this] { return waiting_.size() >= kGroupSize || finishing_; });
            group.swap(waiting_);
            changed_.notify_all();
        }
        const bool in_order = ending_ == Ending::AtFirstFailure;
        if (in_order && ended_) continue;  // the group's temporaries go with it
        std::vector<PendingOutput*> outputs;
        for (Outcome& outcome : group) {
            for (PendingOutput& output : outcome.outputs) outputs.push_back(&output);
        }
        const std::vector<std::string> errors = CommitOutputs(outputs, in_order);
        size_t next_error = 0;
        for (Outcome& outcome : group) {
            std::string error;
            for (size_t k = 0; k < outcome.outputs.size(); ++k, ++next_error) {
                if (error.empty()) error = errors[next_error];
            }
            if (in_order) {
                if (ended_) continue;  // after the failure, as if never reached
                ended_ = !error.empty();
                std::lock_guard lock(mutex_);
                committed_.push_back({std::move(outcome.tell), error});
                continue;
            }
            try {
                outcome.tell(error);
            } catch (...) {
                if (!failure_) failure_ = std::current_exception();
            }
        }
    }
}

}  // namespace kestrova
