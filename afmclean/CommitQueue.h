#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "afmclean/PendingOutput.h"
#include "afmclean/ScanRecord.h"

namespace afmclean {

// A scan whose outputs are written but not yet committed.
struct WrittenScan {
    std::size_t index = 0;  // its place in the run's list of scans
    ScanRecord record;
    std::vector<PendingOutput> files;
};

// Commits written scans on threads of its own: making a file durable mostly
// waits on the disk, and a worker that hands its scan over goes on cleaning
// the next one meanwhile. At most capacity scans wait; a worker that would
// add one more waits until one is taken.
class CommitQueue {
public:
    using Commit = std::function<void(WrittenScan&)>;

    CommitQueue(unsigned threads, std::size_t capacity, Commit commit);
    ~CommitQueue();
    CommitQueue(const CommitQueue&) = delete;
    CommitQueue& operator=(const CommitQueue&) = delete;

    void push(WrittenScan scan);
    // Commits every scan pushed, then stops the threads.
    void finish();

private:
    void serve();

    const std::size_t capacity;
    const Commit commit;
    std::deque<WrittenScan> waiting;
    bool finishing = false;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::thread> threads;
};

}  // namespace afmclean
