#include "afm/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <emmintrin.h>

namespace afm {
namespace {

// Spins before a blocking wait: a phase's last pieces usually end within
// microseconds, a wake-up from sleep costs about as much again.
constexpr int kSpins = 4000;

class Worker;

struct Job {
    unsigned phaseCount = 0;
    WorkerPool::Phase phases[WorkerPool::kMaxPhases] = {};
    std::atomic<std::size_t> next[WorkerPool::kMaxPhases];
    std::atomic<std::size_t> done[WorkerPool::kMaxPhases];
    WorkerPool::Body body = nullptr;
    void* context = nullptr;
    std::mutex mutex;
    std::condition_variable finished;
    // The threads lent to the job: the caller wakes the first, each woken
    // one the next two, so that waking them costs the caller one system
    // call however many there are.
    std::vector<Worker*> helpers;

    Job(const WorkerPool::Phase* list, unsigned count, WorkerPool::Body body, void* context)
        : phaseCount(count), body(body), context(context)
    {
        for (unsigned p = 0; p < count; ++p) {
            phases[p] = list[p];
            next[p].store(0, std::memory_order_relaxed);
            done[p].store(0, std::memory_order_relaxed);
        }
    }

    bool complete(unsigned p) const { return done[p].load(std::memory_order_acquire) >= phases[p].items; }

    void waitFor(unsigned p)
    {
        for (int i = 0; i < kSpins; ++i) {
            if (complete(p))
                return;
            _mm_pause();
        }
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [&] { return complete(p); });
    }

    // Takes pieces of every phase in turn until none is left. The body is
    // called only for a piece taken, so only while the caller still waits
    // for it: a thread arriving after the end touches nothing but this job.
    void take(bool caller)
    {
        for (unsigned p = 0; p < phaseCount; ++p) {
            if (p > 0)
                waitFor(p - 1);
            const std::size_t items = phases[p].items, grain = std::max<std::size_t>(phases[p].grain, 1);
            for (;;) {
                const std::size_t begin = next[p].fetch_add(grain, std::memory_order_relaxed);
                if (begin >= items)
                    break;
                const std::size_t end = std::min(begin + grain, items);
                body(context, p, begin, end);
                if (done[p].fetch_add(end - begin, std::memory_order_acq_rel) + (end - begin) == items) {
                    std::lock_guard<std::mutex> lock(mutex);
                    finished.notify_all();
                }
            }
        }
        if (caller && phaseCount > 0)
            waitFor(phaseCount - 1);
    }
};

class Pool;

class Worker {
public:
    explicit Worker(Pool& pool) : pool(pool), thread([this] { loop(); }) {}

    // Hands j over; the thread starts on it once woken.
    void assign(const std::shared_ptr<Job>& j)
    {
        std::lock_guard<std::mutex> lock(mutex);
        job = j;
    }
    void wake() { awake.notify_one(); }

private:
    void loop();

    Pool& pool;
    std::mutex mutex;
    std::condition_variable awake;
    std::shared_ptr<Job> job;
    std::thread thread;
};

class Pool {
public:
    // Room for every thread up front: a thread coming back late from a run
    // that has already returned must not allocate (the idle list growing
    // would take memory while the caller has long gone on with other work).
    Pool()
    {
        workers.reserve(maxWorkers());
        idle.reserve(maxWorkers());
    }

    // Up to wanted free threads given job (recorded in its helpers); the
    // first of them woken.
    void lend(unsigned wanted, const std::shared_ptr<Job>& job)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            while (job->helpers.size() < wanted && (!idle.empty() || workers.size() < maxWorkers())) {
                if (idle.empty()) {
                    workers.push_back(std::make_unique<Worker>(*this));
                    job->helpers.push_back(workers.back().get());
                } else {
                    job->helpers.push_back(idle.back());
                    idle.pop_back();
                }
            }
        }
        for (Worker* w : job->helpers)
            w->assign(job);
        if (!job->helpers.empty())
            job->helpers[0]->wake();
    }

    void returned(Worker* w)
    {
        std::lock_guard<std::mutex> lock(mutex);
        idle.push_back(w);
    }

private:
    static std::size_t maxWorkers()
    {
        static const std::size_t most = std::max(1u, std::thread::hardware_concurrency()) - 1;
        return most;
    }

    std::mutex mutex;
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<Worker*> idle;
};

void Worker::loop()
{
    for (;;) {
        std::shared_ptr<Job> mine;
        {
            std::unique_lock<std::mutex> lock(mutex);
            awake.wait(lock, [&] { return job != nullptr; });
            mine = std::move(job);
            job.reset();
        }
        // Helper i wakes helpers 2i+1 and 2i+2.
        const std::size_t self = static_cast<std::size_t>(
            std::find(mine->helpers.begin(), mine->helpers.end(), this) - mine->helpers.begin());
        for (std::size_t next = 2 * self + 1; next <= 2 * self + 2 && next < mine->helpers.size(); ++next)
            mine->helpers[next]->wake();
        mine->take(false);
        mine.reset();
        pool.returned(this);
    }
}

// Never destroyed: its threads sleep until the process ends.
Pool& pool()
{
    static Pool* const shared = new Pool;
    return *shared;
}

}  // namespace

void WorkerPool::run(unsigned threads, const Phase* phases, unsigned phaseCount, Body body, void* context)
{
    if (threads <= 1) {
        for (unsigned p = 0; p < phaseCount; ++p) {
            if (phases[p].items > 0)
                body(context, p, 0, phases[p].items);
        }
        return;
    }
    const auto job = std::make_shared<Job>(phases, phaseCount, body, context);
    pool().lend(threads - 1, job);
    job->take(true);
}

}  // namespace afm
