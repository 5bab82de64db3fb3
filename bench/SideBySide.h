#pragma once

// Speed ratios taken the way a shared, noisy machine allows: our code and the
// reference run in alternating rounds in one process (ours, theirs, ours,
// theirs, ...) on the same data, so that a change of load hits both alike,
// and the medians are reported.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace sidebyside {

using Clock = std::chrono::steady_clock;

// Seconds taken by f().
template <class F>
double seconds(F&& f)
{
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 != 0 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

struct Comparison {
    double ours;    // median seconds
    double theirs;  // median seconds
    double ratio;   // median of the rounds' ours / theirs
    double totals;  // the rounds' seconds added up, ours / theirs
};

// A round of one side: prepares its input untimed and returns the seconds
// of the timed part.
using Round = std::function<double()>;

// Busy for a random time of up to 4 ms (the system's tick, and about one
// time slice of a core shared with another process), so that the next
// round starts at a random point of the caller's time slice. On a loaded
// machine rounds taken back to back otherwise fall into step with the
// slices: one side keeps starting fresh ones, the other keeps being
// preempted, and the ratio tells which side came second rather than which
// is faster.
inline void scatterPhase()
{
    static unsigned state = 12345;
    state = state * 1103515245u + 12345u;
    const auto until = Clock::now() + std::chrono::microseconds((state >> 8) % 4000);
    while (Clock::now() < until) {
    }
}

// rounds alternating rounds after one untimed warm-up round of each side;
// with scatter, each round starts at a random point of a time slice
// (scatterPhase).
inline Comparison alternate(int rounds, const Round& ours, const Round& theirs, bool scatter = false)
{
    ours();
    theirs();
    std::vector<double> a, b, r;
    double sumA = 0.0, sumB = 0.0;
    for (int i = 0; i < rounds; ++i) {
        if (scatter)
            scatterPhase();
        a.push_back(ours());
        if (scatter)
            scatterPhase();
        b.push_back(theirs());
        r.push_back(a.back() / b.back());
        sumA += a.back();
        sumB += b.back();
    }
    return {median(a), median(b), median(r), sumA / sumB};
}

// The header and one row of a chain table: the chain (rounds made by chain
// for a number of threads) on one thread and on threads threads, each in
// alternating rounds with the same reference.
inline void chainHeader()
{
    std::printf("%-10s | %9s %9s %6s | %9s %6s\n", "image", "chain 1t", "2xEST", "ratio", "chain Tt", "ratio");
}

inline void chainRow(unsigned side, int rounds, unsigned threads, const std::function<Round(unsigned)>& chain,
                     const Round& reference)
{
    const Comparison single = alternate(rounds, chain(1), reference);
    const Comparison shared = alternate(rounds, chain(threads), reference);
    std::printf("%4u x %-4u| %9.3f %9.3f %6.2f | %9.3f %6.2f\n", side, side, single.ours * 1e3,
                single.theirs * 1e3, single.ratio, shared.ours * 1e3, shared.ratio);
    std::fflush(stdout);
}

// Options shared by the benchmark programs: --rounds=R (at least 7),
// --max-bits=K (largest transform 2^K), --threads=T (all cores by default).
struct Options {
    int rounds = 9;
    unsigned maxBits = 24;
    unsigned threads = 0;
    std::string only;  // "transform", "threads", "chain" or empty for all

    Options(int argc, char** argv, unsigned cores)
    {
        threads = cores;
        for (int i = 1; i < argc; ++i) {
            const char* a = argv[i];
            if (std::strncmp(a, "--rounds=", 9) == 0)
                rounds = std::max(7, std::atoi(a + 9));
            else if (std::strncmp(a, "--max-bits=", 11) == 0)
                maxBits = static_cast<unsigned>(std::atoi(a + 11));
            else if (std::strncmp(a, "--threads=", 10) == 0)
                threads = static_cast<unsigned>(std::max(1, std::atoi(a + 10)));
            else if (std::strncmp(a, "--only=", 7) == 0)
                only = a + 7;
        }
    }
    bool wants(const char* part) const { return only.empty() || only == part; }
};

// The load of the machine when the figures were taken, for the record.
inline void printLoad(const char* when)
{
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        char line[128] = {0};
        if (std::fgets(line, sizeof line, f) != nullptr)
            std::printf("load average %s: %s", when, line);
        std::fclose(f);
    }
}

// The main of a benchmark program: the side-by-side tables, or with
// --gbench (or any of Google Benchmark's own options) its registered cases.
inline int runMain(int argc, char** argv, void (*sideBySide)(int, char**))
{
    bool gbench = false;
    for (int i = 1; i < argc; ++i)
        gbench = gbench || std::strcmp(argv[i], "--gbench") == 0 || std::strncmp(argv[i], "--benchmark", 11) == 0;
    if (!gbench) {
        sideBySide(argc, argv);
        return 0;
    }
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i)
        if (std::strcmp(argv[i], "--gbench") != 0)
            args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace sidebyside
