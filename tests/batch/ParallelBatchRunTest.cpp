#include "batch/ParallelBatchRun.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <latch>
#include <mutex>
#include <set>
#include <thread>

#include "core/KestrovaError.h"

namespace kestrova {
namespace {

using Dependencies = std::vector<std::vector<size_t>>;

TEST(ParallelBatchRun, FilesSharingAPathWaitForTheEarlierOnes) {
    const std::vector<FileJob> jobs = {
        {"/in/a.jpg", "/out/a.jpg"},        // 0
        {"/in/b.jpg", "/out/b.jpg"},        // 1: independent
        {"/other/a.jpg", "/out/a.jpg"},     // 2: same output as 0
        {"/out/b.jpg", "/out/c.jpg"},       // 3: reads what 1 writes
        {"/in/d.jpg", "/in/b.jpg"},         // 4: writes what 1 reads
        {"/in/./x/../a.jpg", "/in/e.jpg"},  // 5: another spelling of 0's input; reading only
        {"/in/f.jpg", "d//a.jpg"},          // 6: written into the target folder "d/"
        {"./d/a.jpg", "/in/g.jpg"},         // 7: reads what 6 writes, spelled otherwise
        {"/in/h.jpg", "/out//x/../b.jpg"},  // 8: writes what 1 writes and 3 reads
    };
    EXPECT_EQ(ParallelBatchRun::Dependencies(jobs),
              Dependencies({{}, {}, {0}, {1}, {1}, {}, {}, {6}, {3, 1}}));
}

// Paths are compared by their folders' identity and their names; an input that is a link is
// followed, so it waits for the file that writes what it links to.
TEST(ParallelBatchRun, ALinkToAnotherFilesOutputWaitsForIt) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "kestrova-links-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern + "/";
    fs::create_directories(folder + "out");
    fs::create_directory_symlink(folder + "out", folder + "mirror");
    std::ofstream(folder + "out/y.jpg") << "y";
    fs::create_symlink(folder + "out/y.jpg", folder + "x.jpg");
    const std::vector<FileJob> jobs = {
        {folder + "a.jpg", folder + "out/y.jpg"},     // 0
        {folder + "x.jpg", folder + "out/z.jpg"},     // 1: reads 0's output by a link
        {folder + "mirror/y.jpg", folder + "b.jpg"},  // 2: by a linked folder
    };
    EXPECT_EQ(ParallelBatchRun::Dependencies(jobs), Dependencies({{}, {0}, {0}}));
    fs::remove_all(pattern);
}

// Each file waits for the last writer of its paths and the readers since, not for every earlier
// user: a list naming one file thousands of times keeps a table as long as the list.
TEST(ParallelBatchRun, ARepeatedNameKeepsTheTableLinear) {
    const std::vector<FileJob> same(10000, FileJob{"/in/a.jpg", "/out/a.jpg"});
    const Dependencies chain = ParallelBatchRun::Dependencies(same);
    for (size_t i = 1; i < chain.size(); ++i) ASSERT_EQ(chain[i], std::vector<size_t>{i - 1});

    // Many readers of one path, then a writer of it, then a reader again.
    std::vector<FileJob> readers(1000, FileJob{"/shared.jpg", "/out/x.jpg"});
    for (size_t i = 0; i < readers.size(); ++i) readers[i].output = "/out/" + std::to_string(i);
    readers.push_back({"/in/b.jpg", "/shared.jpg"});
    readers.push_back({"/shared.jpg", "/out/last.jpg"});
    const Dependencies table = ParallelBatchRun::Dependencies(readers);
    EXPECT_EQ(table[1000].size(), 1000u);  // the writer waits for every reader before it
    EXPECT_EQ(table[1001], std::vector<size_t>{1000});
}

TEST(ParallelBatchRun, ReportsTheFirstFailureInListOrderAndStartsNothingAfterIt) {
    // Files after 9 write what 9 writes, so the scheduler holds each until 9 is done: when it
    // fails, nothing after it may start, whatever the timing.
    std::vector<FileJob> jobs;
    for (int i = 0; i < 200; ++i) {
        jobs.push_back({"/in/" + std::to_string(i), "/out/" + std::to_string(std::min(i, 9))});
    }
    std::mutex mutex;
    std::set<size_t> started;
    size_t done_count = 0;
    std::latch nine_failed(1);
    const std::atomic<bool> stop{false};
    const auto failure = ParallelBatchRun::Run(jobs, 4, stop, [&](int, size_t index) {
        {
            std::lock_guard lock(mutex);
            started.insert(index);
        }
        // File 9 fails first, file 7 after it: 7 is the one reported.
        if (index == 9) {
            nine_failed.count_down();
            throw KestrovaError("nine");
        }
        if (index == 7) {
            nine_failed.wait();
            throw KestrovaError("seven");
        }
        std::lock_guard lock(mutex);
        ++done_count;
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->index, 7u);
    EXPECT_EQ(failure->message, "seven");
    EXPECT_EQ(started, (std::set<size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(done_count, 8u);
}

// A file waiting for one that fails (it writes the same output) is never started, so its
// output never appears.
TEST(ParallelBatchRun, AFileWaitingForAFailedOneNeverStarts) {
    const std::vector<FileJob> jobs = {
        {"/in/a.jpg", "/out/x.jpg"},  // 0: fails once 1 is done and 2 has been taken
        {"/in/b.jpg", "/out/b.jpg"},  // 1
        {"/in/c.jpg", "/out/x.jpg"},  // 2: waits for 0
    };
    std::mutex mutex;
    std::condition_variable one_done;
    bool first_done = false;
    std::set<size_t> started;
    const std::atomic<bool> stop{false};
    const auto failure = ParallelBatchRun::Run(jobs, 2, stop, [&](int, size_t index) {
        const FileJob& job = jobs[index];
        std::unique_lock lock(mutex);
        started.insert(job.input == "/in/a.jpg" ? 0 : job.input == "/in/b.jpg" ? 1 : 2);
        if (job.input == "/in/b.jpg") {
            first_done = true;
            one_done.notify_all();
        } else if (job.input == "/in/a.jpg") {
            one_done.wait(lock, [&] { return first_done; });
            // Give the other worker the moment to take file 2 and wait for this one. Nothing
            // tells from here that it does; whichever way the timing falls, file 2 must not
            // start, so the pause makes the path under test likely without deciding the result.
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            throw KestrovaError("bad");
        }
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->index, 0u);
    EXPECT_EQ(started, std::set<size_t>({0, 1}));
}

TEST(ParallelBatchRun, ChainsThroughOnePathRunInListOrder) {
    // Every file writes the same output: they must not overlap, and must finish in order.
    std::vector<FileJob> jobs(12, FileJob{"/in/a.jpg", "/out/a.jpg"});
    std::mutex mutex;
    std::vector<size_t> order;
    int running = 0, most_running = 0;
    const std::atomic<bool> stop{false};
    const auto failure = ParallelBatchRun::Run(jobs, 3, stop, [&](int, size_t index) {
        {
            std::lock_guard lock(mutex);
            most_running = std::max(most_running, ++running);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::lock_guard lock(mutex);
        --running;
        order.push_back(index);
    });
    EXPECT_FALSE(failure);
    EXPECT_EQ(most_running, 1);
    std::vector<size_t> expected(12);
    for (size_t i = 0; i < 12; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
}

TEST(ParallelBatchRun, StopStartsNoFurtherFile) {
    std::vector<FileJob> jobs;
    for (int i = 0; i < 50; ++i)
        jobs.push_back({"/in/" + std::to_string(i), "/out/" + std::to_string(i)});
    std::atomic<bool> stop{false};
    std::atomic<int> converted{0};
    const auto failure = ParallelBatchRun::Run(jobs, 2, stop, [&](int, size_t) {
        if (++converted == 5) stop = true;
    });
    EXPECT_FALSE(failure);
    EXPECT_LE(converted.load(), 6);
}

}  // namespace
}  // namespace kestrova
