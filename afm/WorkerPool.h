#pragma once

#include <cstddef>
#include <initializer_list>

namespace afm {

// The threads of both programs' transforms: a pool of our own whose idle
// threads sleep (a blocking wait that gives the core back at once, where an
// OpenMP runtime that waits actively would keep it spinning and, whenever a
// core is shared with another process, cost the others its time slices).
//
// A run is a list of phases, each a number of items handed out in pieces of
// grain items to whoever asks first: the caller and up to threads-1 pool
// threads. Every item of a phase is done before any item of the next one
// starts. Nobody waits for a thread that has not started: the caller begins
// at once, a thread woken late finds the work taken and goes back to sleep,
// so a run is never held up by a thread the system has not scheduled, only by
// a piece one has started. With threads = 1, or when no pool thread is free
// (several callers at once), the caller does everything alone, in order.
class WorkerPool {
public:
    struct Phase {
        std::size_t items;
        std::size_t grain;
    };
    static constexpr unsigned kMaxPhases = 24;
    // body(context, phase, begin, end) does items [begin, end) of a phase.
    using Body = void (*)(void* context, unsigned phase, std::size_t begin, std::size_t end);

    // phaseCount <= kMaxPhases.
    static void run(unsigned threads, const Phase* phases, unsigned phaseCount, Body body, void* context);

    // The same with a callable f(phase, begin, end).
    template <class F>
    static void run(unsigned threads, const Phase* phases, unsigned phaseCount, F& f)
    {
        run(threads, phases, phaseCount,
            [](void* c, unsigned phase, std::size_t begin, std::size_t end) { (*static_cast<F*>(c))(phase, begin, end); },
            &f);
    }
};

}  // namespace afm
