#include "batch/ParallelBatchRun.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "batch/SameFileKeys.h"

namespace kestrova {

int WorkerCount(int requested, size_t files) {
    int count = requested;
    if (count <= 0) count = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return static_cast<int>(std::max<size_t>(1, std::min<size_t>(count, files)));
}

std::vector<std::vector<size_t>> ParallelBatchRun::Dependencies(const std::vector<FileJob>& jobs) {
    // One chain per path: its last writer, and the readers since. A writer waits for both, a
    // reader for the last writer; everything earlier was already waited for by them, so each
    // job waits for few others and the table stays as long as the list however often a name
    // repeats.
    struct PathUse {
        std::optional<size_t> last_writer;
        std::vector<size_t> readers_since;
    };
    std::unordered_map<std::string, PathUse> uses;
    uses.reserve(2 * jobs.size());
    SameFileKeys keys;
    std::vector<std::vector<size_t>> dependencies(jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
        PathUse& read = uses[keys.OfInput(jobs[i].input)];
        PathUse& written = uses[keys.OfOutput(jobs[i].output)];  // references stay valid on insert
        std::vector<size_t>& wait_for = dependencies[i];
        wait_for.insert(wait_for.end(), written.readers_since.begin(), written.readers_since.end());
        if (written.last_writer) wait_for.push_back(*written.last_writer);
        if (read.last_writer && &read != &written) wait_for.push_back(*read.last_writer);
        read.readers_since.push_back(i);
        written.last_writer = i;
        written.readers_since.clear();
        written.readers_since.shrink_to_fit();
    }
    return dependencies;
}

std::optional<JobFailure> ParallelBatchRun::Run(
    const std::vector<FileJob>& jobs, int threads, const std::atomic<bool>& stop,
    const Convert& convert, const std::vector<std::vector<size_t>>& given_dependencies) {
    const int count = WorkerCount(threads, jobs.size());
    // One thread takes the files in list order, which keeps every dependency by itself.
    std::vector<std::vector<size_t>> own_dependencies;
    if (given_dependencies.size() != jobs.size()) {
        own_dependencies =
            count > 1 ? Dependencies(jobs) : std::vector<std::vector<size_t>>(jobs.size());
    }
    const std::vector<std::vector<size_t>>& dependencies =
        given_dependencies.size() == jobs.size() ? given_dependencies : own_dependencies;
    std::mutex mutex;
    std::condition_variable finished_one;
    std::vector<bool> finished(jobs.size(), false);
    size_t next = 0;
    std::optional<JobFailure> failure;

    auto worker = [&](int worker_index) {
        std::unique_lock lock(mutex);
        for (;;) {
            if (failure || stop.load() || next >= jobs.size()) return;
            const size_t index = next++;
            finished_one.wait(lock, [&] {
                for (const size_t earlier : dependencies[index]) {
                    if (!finished[earlier]) return false;
                }
                return true;
            });
            if (failure || stop.load()) {
                finished[index] = true;
                finished_one.notify_all();
                return;
            }
            lock.unlock();
            std::optional<std::string> error;
            try {
                convert(worker_index, index);
            } catch (const std::exception& raised) {
                error = raised.what();
            }
            lock.lock();
            if (error && (!failure || index < failure->index)) failure = JobFailure{index, *error};
            finished[index] = true;
            finished_one.notify_all();
        }
    };

    std::vector<std::thread> pool;
    for (int t = 1; t < count; ++t) pool.emplace_back(worker, t);
    worker(0);
    for (std::thread& thread : pool) thread.join();
    return failure;
}

}  // namespace kestrova
