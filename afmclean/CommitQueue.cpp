/*
 * Passes written scans from the threads that call push to threads that run commit, through a
 * bounded queue. One mutex guards the queue and the finishing flag, and one condition variable
 * wakes both sides. finish has to come after the last push, since it joins the threads that empty
 * the queue.
 */
#include "afmclean/CommitQueue.h"

#include <algorithm>

namespace afmclean {

CommitQueue::CommitQueue(unsigned threadCount, std::size_t capacity_, Commit commit_)
    : capacity(std::max<std::size_t>(1, capacity_)), commit(std::move(commit_))
{
    for (unsigned k = 0; k < std::max(1u, threadCount); ++k)
        threads.emplace_back([this] { serve(); });
}

CommitQueue::~CommitQueue()
{
    finish();
}

void CommitQueue::push(WrittenScan scan)
{
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [this] { return waiting.size() < capacity; });
    waiting.push_back(std::move(scan));
    changed.notify_all();
}

void CommitQueue::finish()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        finishing = true;
    }
    changed.notify_all();
    for (std::thread& thread : threads)
        if (thread.joinable())
            thread.join();
}

void CommitQueue::serve()
{
    for (;;) {
        WrittenScan scan;
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [this] { return !waiting.empty() || finishing; });
            // Finishing ends a thread only once the queue is empty, so scans already pushed are
            // still committed.
            if (waiting.empty())
                return;
            scan = std::move(waiting.front());
            waiting.pop_front();
        }
        changed.notify_all();
        // The lock is released by now, so commits can overlap on several threads.
        commit(scan);
    }
}

}  // namespace afmclean
