// afmclean over generated scans, in one process, rounds alternating:
//  - scaling: whole runs over 64 scans of 512 x 512 with Ostrel's Auto at
//    -j N for every N from 1 to the cores this process may use, and beside
//    each, in the same round, the ceiling: the chain alone on N threads on
//    scans of 64 x 64, which stay in each core's cache (what the machine
//    gives N threads of work that does not wait on the memory), and the
//    chain alone on the 512 x 512 scans already read, with the cores lent as
//    afmclean lends them (what the machine's memory lets the cleaning keep).
//    "run / ceiling" is the share of a perfect N-fold speed-up the runs reach
//    over the share the work in the cache reaches;
//  - session: whole runs over 64 scans of 512 x 512 and 4 of 2048 x 2048
//    (half of them with a second channel) at -j 1, 2, 4, ... and every core,
//    beside the chain alone on the scans already read;
//  - copies: copies of 64 MB a thread, which only the memory holds;
//  - outside: at 512 x 512, the share of a -j 1 run's time spent outside the
//    cleaning chain itself (reading, hashing, previews, writing), in wall and
//    in CPU time.
// Medians of the rounds. The machine is shared: compare the ratios, which
// come from rounds taken side by side, rather than the absolute times.
//
//   afmclean_bench [ROUNDS] [FOLDER] [--only=scaling,session,copies,outside]
//                  [--jobs=1,2,...] [--method=--auto]
// (7 rounds; a scratch folder in /tmp; every part; -j 1 to every core for
// the scaling; Ostrel's Auto, whose chain the ceilings run.) The session
// folder FOLDER/session/512 can be handed to two builds of the program for a
// comparison of binaries (bench/afmclean/against_binary.sh).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sched.h>
#include <sstream>
#include <string>
#include <thread>
#include <time.h>
#include <utility>
#include <vector>

#include "afm/ThreadLimit.h"
#include "afmclean/Batch.h"
#include "afmclean/CoreBudget.h"
#include "afmclean/ProcessSetup.h"
#include "ostrel/images/ImageAFM.h"
#include "ostrel/images/Trace.h"
#include "ostrel/signal/Cleaning.h"
#include "ostrel/signal/Signal1D.h"
#include "ostrel/signal/TransformThreads.h"
#include "tools/SynthScan.h"

namespace fs = std::filesystem;

namespace {

using Sources = std::vector<std::unique_ptr<ostrel::Signal1D>>;

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU time of the whole process, every thread.
double cpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Wall and CPU seconds of f().
template <typename F>
std::pair<double, double> timed(F f)
{
    const double wall = now(), cpu = cpuNow();
    f();
    return {now() - wall, cpuNow() - cpu};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The cores this process may run on (taskset, a batch system's cpuset), as
// afmclean counts them for its default -j.
unsigned usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

void printLoad(const char* when)
{
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        char line[128] = {0};
        if (std::fgets(line, sizeof line, f) != nullptr)
            std::printf("load average %s: %s", when, line);
        std::fclose(f);
    }
}

void writeSession(const std::string& folder, const std::string& name, int count, int size, std::uint32_t seed)
{
    fs::create_directories(folder);
    for (int k = 0; k < count; ++k) {
        SynthScanOptions options;
        options.width = size;
        options.height = size;
        options.seed = seed + k;
        options.channels = 1 + k % 2;
        writeSynthScan(folder + "/" + name + "-" + std::to_string(k) + ".000", options);
    }
}

// One whole run of the program, in this process; its wall time in seconds.
double runOnce(const std::vector<std::string>& inputs, const std::string& out, unsigned jobs,
               const std::string& method)
{
    fs::remove_all(out);
    std::vector<std::string> words{"afmclean"};
    words.insert(words.end(), inputs.begin(), inputs.end());
    for (const char* w : {"-o", out.c_str(), "-q", "-j"})
        words.push_back(w);
    words.push_back(std::to_string(jobs));
    if (!method.empty())
        words.push_back(method);
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    std::istringstream in;
    std::ostringstream out_, err;
    const double start = now();
    const int status = afmclean::runBatch(static_cast<int>(argv.size()), argv.data(), in, out_, err, false);
    const double seconds = now() - start;
    if (status != 0) {
        std::fprintf(stderr, "afmclean ended with status %d: %s\n", status, err.str().c_str());
        std::exit(1);
    }
    return seconds;
}

// The chain (Ostrel's Auto, tolerance 12 % as afmclean's --auto) over scans
// already read, on one core.
double chainOnly(const Sources& sources)
{
    ostrel::setTransformThreadLimit(1);
    const double start = now();
    for (const auto& source : sources) {
        ostrel::NoiseBand band;
        delete ostrel::cleanAuto(*source, static_cast<unsigned>(source->getWidth()), 12.0, band);
    }
    const double seconds = now() - start;
    ostrel::setTransformThreadLimit(0);
    return seconds;
}

// The chain alone over the same scans with threads cores, each scan lent
// its share as afmclean lends it (largest first): the most a batch could
// give on this machine, whose memory the scans in progress share.
double chainOnThreads(const Sources& sources, unsigned threads)
{
    afmclean::CoreBudget budget(threads, afm::defaultTransformThreads());
    std::vector<std::uint64_t> sizes;
    for (const auto& source : sources)
        sizes.push_back(source->getCount());
    const std::vector<unsigned> shares = budget.shares(sizes);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t k = next++; k < sources.size(); k = next++) {
            const unsigned cores = budget.take(shares[k]);
            ostrel::setTransformThreadLimit(cores);
            ostrel::NoiseBand band;
            delete ostrel::cleanAuto(*sources[k], static_cast<unsigned>(sources[k]->getWidth()), 12.0, band);
            budget.give(cores);
        }
    };
    const double start = now();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back(work);
    for (std::thread& thread : pool)
        thread.join();
    return now() - start;
}

// threads threads at once, each on its own data; seconds of the slowest.
double onThreads(unsigned threads, const std::function<void(unsigned)>& work)
{
    const double start = now();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back(work, t);
    for (std::thread& thread : pool)
        thread.join();
    return now() - start;
}

// The same chain on scans of 64 x 64, which stay in each core's cache:
// count chains a thread.
double cachedChains(unsigned threads, int count)
{
    ostrel::Signal1D tiny(64 * 64);
    for (unsigned i = 0; i < tiny.getCount(); ++i)
        tiny[i] = ostrel::Complex(static_cast<double>((i * 7919u) % 1000u), 0.0);
    return onThreads(threads, [&](unsigned) {
        ostrel::setTransformThreadLimit(1);
        for (int k = 0; k < count; ++k) {
            ostrel::NoiseBand band;
            delete ostrel::cleanAuto(tiny, 64, 12.0, band);
        }
    });
}

double memoryCopies(unsigned threads, std::vector<std::vector<char>>& buffers)
{
    return onThreads(threads, [&](unsigned t) {
        std::vector<char>& from = buffers[2 * t];
        std::vector<char>& to = buffers[2 * t + 1];
        for (int k = 0; k < 8; ++k)
            std::memcpy(to.data(), from.data(), from.size());
    });
}

std::vector<unsigned> parseList(const std::string& text)
{
    std::vector<unsigned> values;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        if (std::atoi(item.c_str()) > 0)
            values.push_back(static_cast<unsigned>(std::atoi(item.c_str())));
    return values;
}

struct Settings {
    int rounds = 7;
    std::string root = (fs::temp_directory_path() / "afmclean-bench").string();
    std::string only;  // comma-separated parts, empty for all
    std::vector<unsigned> jobs;
    std::string method = "--auto";

    bool wants(const char* part) const
    {
        return only.empty() || ("," + only + ",").find("," + std::string(part) + ",") != std::string::npos;
    }
};

Settings parseSettings(int argc, char** argv)
{
    Settings s;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--only=", 0) == 0)
            s.only = a.substr(7);
        else if (a.rfind("--jobs=", 0) == 0)
            s.jobs = parseList(a.substr(7));
        else if (a.rfind("--method=", 0) == 0)
            s.method = a.substr(9);
        else if (positional++ == 0)
            s.rounds = std::max(1, std::atoi(a.c_str()));
        else
            s.root = a;
    }
    return s;
}

// Scans of a folder read once as the chain takes them.
void readSources(const std::string& folder, Sources& into)
{
    for (const auto& entry : fs::directory_iterator(folder)) {
        ostrel::ImageAFM image(entry.path().c_str());
        into.push_back(std::make_unique<ostrel::Signal1D>(image));
    }
}

void scalingTable(const Settings& s, const std::string& small, const std::string& out, const Sources& smallSources,
                  unsigned cores)
{
    std::vector<unsigned> jobs = s.jobs;
    if (jobs.empty())
        for (unsigned j = 1; j <= cores; ++j)
            jobs.push_back(j);
    if (jobs.front() != 1)
        jobs.insert(jobs.begin(), 1);
    // The cached chains take about as long on one thread as a -j 1 run.
    const int cachedCount = 3000;
    std::vector<std::vector<double>> run(jobs.size()), chain(jobs.size()), cached(jobs.size());
    printLoad("at the start of the scaling rounds");
    for (int r = 0; r < s.rounds; ++r) {
        for (std::size_t k = 0; k < jobs.size(); ++k) {
            run[k].push_back(runOnce({small}, out, jobs[k], s.method));
            cached[k].push_back(cachedChains(jobs[k], cachedCount));
            chain[k].push_back(chainOnThreads(smallSources, jobs[k]));
        }
        std::fprintf(stderr, "scaling: round %d of %d done\n", r + 1, s.rounds);
    }
    printLoad("at the end of the scaling rounds");
    std::printf("\nScaling: 64 scans of 512 x 512, afmclean %s -j N; medians of %d rounds\n", s.method.c_str(),
                s.rounds);
    std::printf("(run: rate / (N x rate at -j 1); ceiling: the same for the chain on 64 x 64 scans in the cache on"
                " N threads; chain 512: the chain alone on the scans read, cores lent as afmclean lends them)\n");
    std::printf("%4s %9s %9s %8s %9s %14s %10s\n", "-j", "seconds", "files/s", "run", "ceiling", "run/ceiling",
                "chain 512");
    const double base = median(run[0]), cachedBase = median(cached[0]), chainBase = median(chain[0]);
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        const double n = jobs[k];
        const double runShare = base / median(run[k]) / n;
        // The cached chains do the same work on every thread: N times the
        // work in the time taken.
        const double ceiling = cachedBase / median(cached[k]);
        const double chainShare = chainBase / median(chain[k]) / n;
        std::printf("%4u %9.3f %9.1f %8.2f %9.2f %14.2f %10.2f\n", jobs[k], median(run[k]), 64.0 / median(run[k]),
                    runShare, ceiling, runShare / ceiling, chainShare);
    }
    std::fflush(stdout);
}

void sessionTable(const Settings& s, const std::vector<std::string>& session, const std::string& out,
                  const Sources& sources, unsigned cores)
{
    std::vector<unsigned> jobs{1};
    for (unsigned j = 2; j < cores; j *= 2)
        jobs.push_back(j);
    if (cores > 1)
        jobs.push_back(cores);
    std::vector<std::vector<double>> runs(jobs.size()), chains(jobs.size());
    for (int r = 0; r < s.rounds; ++r) {
        for (std::size_t k = 0; k < jobs.size(); ++k) {
            runs[k].push_back(runOnce(session, out, jobs[k], s.method));
            chains[k].push_back(chainOnThreads(sources, jobs[k]));
        }
        std::fprintf(stderr, "session: round %d of %d done\n", r + 1, s.rounds);
    }
    std::printf("\nSession: 64 scans of 512 x 512 and 4 of 2048 x 2048, afmclean %s; medians of %d rounds\n",
                s.method.c_str(), s.rounds);
    std::printf("%4s %9s %9s %16s %18s %10s\n", "-j", "seconds", "files/s", "rate/(N x -j 1)", "chain alone: same",
                "run/chain");
    const double base = median(runs[0]), chainBase = median(chains[0]);
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        std::vector<double> ratios;
        for (int r = 0; r < s.rounds; ++r)
            ratios.push_back(chains[k][r] / runs[k][r]);
        std::printf("%4u %9.2f %9.1f %16.2f %18.2f %10.2f\n", jobs[k], median(runs[k]), 68.0 / median(runs[k]),
                    base / median(runs[k]) / jobs[k], chainBase / median(chains[k]) / jobs[k], median(ratios));
    }
    std::fflush(stdout);
}

void copyTable(const Settings& s, unsigned cores)
{
    std::vector<unsigned> jobs{1};
    for (unsigned j = 2; j < cores; j *= 2)
        jobs.push_back(j);
    if (cores > 1)
        jobs.push_back(cores);
    std::vector<std::vector<double>> times(jobs.size());
    std::vector<std::vector<char>> buffers(2 * cores, std::vector<char>(64u << 20, 1));
    for (int r = 0; r < s.rounds; ++r)
        for (std::size_t k = 0; k < jobs.size(); ++k)
            times[k].push_back(memoryCopies(jobs[k], buffers));
    std::printf("\nCopies of 64 MB a thread (memory): rate per thread against one thread\n%7s %10s %12s\n",
                "threads", "per thread", "memory GB/s");
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        const double gigabytes = 2.0 * 8 * 64 * jobs[k] / 1024.0;  // read and written
        std::printf("%7u %10.2f %12.1f\n", jobs[k], median(times[0]) / median(times[k]),
                    gigabytes / median(times[k]));
    }
    std::fflush(stdout);
}

// A -j 1 run over the 512 x 512 scans and the chain alone on them, one
// after the other, in rounds of their own: in wall time, and in CPU time,
// which the machine's other work moves less.
void outsideTable(const Settings& s, const std::string& small, const std::string& out, const Sources& smallSources)
{
    std::vector<double> smallRun, smallChain, wallShares, cpuShares;
    for (int r = 0; r < s.rounds; ++r) {
        const auto run = timed([&] { runOnce({small}, out, 1, s.method); });
        const auto chain = timed([&] { chainOnly(smallSources); });
        smallRun.push_back(run.first);
        smallChain.push_back(chain.first);
        wallShares.push_back(1.0 - chain.first / run.first);
        cpuShares.push_back(1.0 - chain.second / run.second);
    }
    std::printf("\n512 x 512, -j 1 %s (%d rounds): run %.3f s, chain alone %.3f s for 64 scans; outside the chain "
                "%.1f %% of the wall time, %.1f %% of the CPU time\n",
                s.method.c_str(), s.rounds, median(smallRun), median(smallChain), 100.0 * median(wallShares),
                100.0 * median(cpuShares));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    // The allocator as the program sets it up.
    afmclean::keepFreedArrays();
    ostrel::setTraceTarget(ostrel::NO_TRACE);
    const Settings s = parseSettings(argc, argv);
    const std::string small = s.root + "/session/512", large = s.root + "/session/2048", out = s.root + "/out";
    const unsigned cores = usableCores();
    if (!fs::exists(small) || !fs::exists(large)) {
        std::printf("Writing the session into %s ...\n", s.root.c_str());
        writeSession(small, "s", 64, 512, 100);
        writeSession(large, "l", 4, 2048, 900);
    }
    std::printf("afmclean_bench: %u cores usable, %d rounds\n", cores, s.rounds);
    printLoad("at start");

    // The scans as the chain takes them, largest first.
    Sources smallSources;
    readSources(small, smallSources);
    if (s.wants("scaling"))
        scalingTable(s, small, out, smallSources, cores);
    if (s.wants("session")) {
        Sources sources;
        readSources(large, sources);
        for (const auto& source : smallSources)
            sources.push_back(std::make_unique<ostrel::Signal1D>(*source));
        sessionTable(s, {small, large}, out, sources, cores);
    }
    if (s.wants("copies"))
        copyTable(s, cores);
    if (s.wants("outside"))
        outsideTable(s, small, out, smallSources);
    fs::remove_all(out);
    printLoad("at end");
    return 0;
}
