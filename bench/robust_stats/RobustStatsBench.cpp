// Medians and robust deviations (cleaning/RobustStats) against the plain
// selection by std::nth_element, on rows of the kinds destripe's stages take
// them of: whole-count heights, differences of neighbouring rows (a handful
// of distinct values), smooth real-valued rows, rows in order. Alternating
// rounds in one process (ours, the reference, ours, ...), medians; every
// round takes the statistic of many rows, each prepared untimed, and checks
// that both sides agree bit for bit (but for the sign of a zero: where the
// middle values are zeros of both signs, which compare equal, a selection
// may return either).
//
// robust_stats_bench [--rounds=R] [--rows=K]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "bench/SideBySide.h"
#include "cleaning/RobustStats.h"

namespace {

using Rows = std::vector<std::vector<double>>;

// The values of a kind of row, drawn the same way on every run of this build.
struct Noise {
    std::mt19937_64 engine;
    std::normal_distribution<double> gauss;
    double normal() { return gauss(engine); }
};

struct Kind {
    const char* name;
    std::function<double(std::size_t, Noise&)> value;
};

const Kind kinds[] = {
    {"whole counts", [](std::size_t, Noise& r) { return std::round(40.0 * r.normal()); }},
    {"real-valued noise", [](std::size_t, Noise& r) { return 3.0 * r.normal(); }},
    {"row differences", [](std::size_t, Noise& r) { return std::round(3.0 * r.normal()) - std::round(3.0 * r.normal()); }},
    {"real-valued trend", [](std::size_t k, Noise& r) { return 0.01 * static_cast<double>(k) + r.normal(); }},
    {"ascending", [](std::size_t k, Noise&) { return static_cast<double>(k); }},
};

// The reference: today's selection of the middle ranks.
double plainMedian(std::vector<double>& v)
{
    const std::size_t n = v.size();
    auto middle = v.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(v.begin(), middle, v.end());
    if (n % 2 == 1)
        return *middle;
    return 0.5 * (*std::max_element(v.begin(), middle) + *middle);
}

double plainSigma(std::vector<double>& v)
{
    const double centre = plainMedian(v);
    for (double& x : v)
        x = std::fabs(x - centre);
    return 1.4826 * plainMedian(v);
}

using Statistic = double (*)(std::vector<double>&);

// One side's round: the statistic of every row of a fresh copy, timed.
sidebyside::Round roundOf(const Rows& rows, Statistic statistic, std::vector<double>& results)
{
    return [&rows, statistic, &results]() {
        Rows work = rows;
        results.assign(rows.size(), 0.0);
        return sidebyside::seconds([&] {
            for (std::size_t i = 0; i < work.size(); ++i)
                results[i] = statistic(work[i]);
        });
    };
}

void compare(const char* what, std::size_t n, const Kind& kind, int rounds, std::size_t rowCount, Statistic ours,
             Statistic theirs)
{
    Noise noise{std::mt19937_64(n * 7919 + 17), {}};
    Rows rows(std::max<std::size_t>(1, rowCount * 4096 / n / 4 + 1), std::vector<double>(n));
    for (auto& row : rows)
        for (std::size_t k = 0; k < n; ++k)
            row[k] = kind.value(k, noise);
    std::vector<double> a, b;
    const sidebyside::Comparison c = sidebyside::alternate(rounds, roundOf(rows, ours, a), roundOf(rows, theirs, b));
    bool same = true;
    for (std::size_t i = 0; i < a.size(); ++i)
        same = same && (a[i] == 0 ? b[i] == 0 : std::memcmp(&a[i], &b[i], sizeof(double)) == 0);
    if (!same) {
        std::fprintf(stderr, "%s of %zu %s values differ from the reference\n", what, n, kind.name);
        std::exit(1);
    }
    const double perCall = 1e6 / static_cast<double>(rows.size());
    std::printf("| %s | %zu | %s | %.2f | %.2f | %.2fx |\n", what, n, kind.name, c.ours * perCall, c.theirs * perCall,
                1.0 / c.ratio);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 15;
    std::size_t rowCount = 256;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(7, std::atoi(argv[i] + 9));
        else if (std::strncmp(argv[i], "--rows=", 7) == 0)
            rowCount = static_cast<std::size_t>(std::max(1, std::atoi(argv[i] + 7)));
    }
    sidebyside::printLoad("before");
    std::printf("| statistic | n | values | ours us | nth_element us | speed-up |\n|---|---|---|---|---|---|\n");
    for (std::size_t n : {255u, 512u, 1023u, 2048u, 4096u, 16384u, 262144u})
        for (const Kind& kind : kinds) {
            compare("median", n, kind, rounds, rowCount, cleaning::medianInPlace, plainMedian);
            compare("robust sigma", n, kind, rounds, rowCount, cleaning::robustSigmaInPlace, plainSigma);
        }
    sidebyside::printLoad("after");
    return 0;
}
