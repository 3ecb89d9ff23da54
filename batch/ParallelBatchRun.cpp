#include "batch/ParallelBatchRun.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace kestrova {

namespace {

// One spelling per file: absolute, links resolved where the path exists, and doubled
// separators, "." and ".." folded everywhere, so two names of one file are seen as the same.
std::string PathKey(const std::string& path) {
    std::error_code error;
    std::filesystem::path key = std::filesystem::absolute(path, error);
    if (error) key = path;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(key, error);
    if (!error) key = resolved;
    return key.lexically_normal().string();
}

}  // namespace

std::vector<std::vector<size_t>> ParallelBatchRun::Dependencies(const std::vector<FileJob>& jobs) {
    std::unordered_map<std::string, std::vector<size_t>> readers;  // jobs reading a path
    std::unordered_map<std::string, std::vector<size_t>> writers;  // jobs writing a path
    std::vector<std::vector<size_t>> dependencies(jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
        const std::string in = PathKey(jobs[i].input);
        const std::string out = PathKey(jobs[i].output);
        std::vector<size_t>& wait_for = dependencies[i];
        // Writing waits for every earlier reader and writer of the path; reading waits for
        // every earlier writer of it.
        for (const auto* table : {&readers, &writers}) {
            const auto found = table->find(out);
            if (found != table->end())
                wait_for.insert(wait_for.end(), found->second.begin(), found->second.end());
        }
        const auto written = writers.find(in);
        if (written != writers.end()) {
            wait_for.insert(wait_for.end(), written->second.begin(), written->second.end());
        }
        readers[in].push_back(i);
        writers[out].push_back(i);
    }
    return dependencies;
}

std::optional<JobFailure> ParallelBatchRun::Run(const std::vector<FileJob>& jobs, int threads,
                                                const std::atomic<bool>& stop,
                                                const Convert& convert, const Done& done) {
    const int count = std::max(1, std::min<int>(threads, static_cast<int>(jobs.size())));
    // One thread takes the files in list order, which keeps every dependency by itself.
    const std::vector<std::vector<size_t>> dependencies =
        count > 1 ? Dependencies(jobs) : std::vector<std::vector<size_t>>(jobs.size());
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
            if (error) {
                if (!failure || index < failure->index) failure = JobFailure{index, *error};
            } else {
                done(index);
            }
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
