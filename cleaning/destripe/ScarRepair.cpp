#include "cleaning/destripe/ScarRepair.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "cleaning/RobustStats.h"
#include "cleaning/destripe/Pack.h"

namespace cleaning {

namespace {

// Which directions hold some `run` samples in a row of d (w of them) that
// depart that way past bar: bit 0 up (d > bar), bit 1 down (-d > bar).
unsigned runsPast(const double* d, int w, double bar, int run)
{
    Pack bars;
    for (std::size_t k = 0; k < PACK; ++k)
        bars[k] = bar;
    unsigned found = 0;
    int j = 0;
    for (; j + static_cast<int>(PACK) + run - 1 <= w && found != 3; j += PACK) {
        Pack here;
        loadPack(here, d + j);
        PackBits up = here > bars, down = -here > bars;
        for (int k = 1; k < run; ++k) {
            loadPack(here, d + j + k);
            up &= here > bars;
            down &= -here > bars;
        }
        PackBits any = (up & 1) | (down & 2);
        long long bits = 0;
        for (std::size_t k = 0; k < PACK; ++k)
            bits |= any[k];
        found |= static_cast<unsigned>(bits);
    }
    int ups = 0, downs = 0;
    for (int k = j; k < w && found != 3; ++k) {
        ups = d[k] > bar ? ups + 1 : 0;
        downs = -d[k] > bar ? downs + 1 : 0;
        found |= (ups >= run ? 1u : 0u) | (downs >= run ? 2u : 0u);
    }
    return found;
}

}  // namespace

// A scar is a run along row i where the row departs, in one direction, from
// the cubic through rows i-2, i-1, i+1 and i+2, by far more than the noise and
// by more than those rows change among themselves (the top of a grain is
// curved, a scar is not), and by more than the rows beside it depart the other
// way (a clean row next to a scar departs from the cubic through that scar).
// The row's own offset against its neighbours is taken out first, so that a
// shifted row is no scar; a repair never moves a sample past the cubic.
void repairScars(HeightMap& map, const ScarOptions& options, RemovalReport& report)
{
    const int w = map.width, h = map.height;
    if (h < 5 || w < options.minRun)
        return;
    // Departures of rows 2 .. h-3, row i at (i - 2) * w; each row's own level
    // (its median departure) taken off. Every one is written before it is
    // read: the room is not cleared first.
    const std::size_t departureCount = static_cast<std::size_t>(h - 4) * w;
    const std::unique_ptr<double[]> departure(new double[departureCount]);
    std::vector<double> rowLevel(h, 0.0);
    // Row i's departures from the cubic through its neighbours; check gains
    // 0 for each finite one (and is no number once one is not: its sum is 0
    // in any order).
    auto departures = [&](int i, Pack& check) {
        const double *a2 = map.row(i - 2), *a1 = map.row(i - 1), *z = map.row(i), *b1 = map.row(i + 1),
                     *b2 = map.row(i + 2);
        double* d = departure.get() + static_cast<std::size_t>(i - 2) * w;
        Pack zero;
        for (std::size_t k = 0; k < PACK; ++k)
            zero[k] = 0.0;
        int j = 0;
        for (; j + static_cast<int>(PACK) <= w; j += PACK) {
            Pack up2, up1, here, down1, down2;
            loadPack(up2, a2 + j);
            loadPack(up1, a1 + j);
            loadPack(here, z + j);
            loadPack(down1, b1 + j);
            loadPack(down2, b2 + j);
            const Pack e = here - (4.0 * (up1 + down1) - (up2 + down2)) / 6.0;
            check += e * zero;
            storePack(d + j, e);
        }
        for (; j < w; ++j) {
            d[j] = z[j] - (4.0 * (a1[j] + b1[j]) - (a2[j] + b2[j])) / 6.0;
            check[0] += d[j] * 0.0;
        }
        return d;
    };
    // Every sample of the map enters some departure: where they are all
    // finite, so is everything worked out from the map below.
    Pack check;
    for (std::size_t k = 0; k < PACK; ++k)
        check[k] = 0.0;
    for (int i = 2; i < h - 2; ++i) {
        double* d = departures(i, check);
        rowLevel[i] = medianOf(d, w);
        for (int j = 0; j < w; ++j)
            d[j] -= rowLevel[i];
    }
    bool finite = true;
    for (std::size_t k = 0; k < PACK; ++k)
        finite = finite && check[k] == 0.0;
    // The deviation of the levelled departures, which are left in place
    // (where some are no numbers, the deviation of a copy, which it reorders).
    double sigma;
    if (finite) {
        sigma = robustSigmaAbout(departure.get(), departureCount, medianOf(departure.get(), departureCount));
    } else {
        std::vector<double> copy(departure.get(), departure.get() + departureCount);
        sigma = robustSigmaInPlace(copy);
    }
    const double threshold = options.threshold * std::max(sigma, options.noiseFloor);
    // Every test fades in over a band below its bar instead of switching at
    // it, so that a run that barely passes is barely repaired and a tiny
    // change of the scan moves the repair a tiny amount: a sample's share of
    // the repair is the best, over the windows of minRun samples that hold
    // it, of the weakest sample of the window.
    const double fade = options.fade;
    auto ramp = [fade](double ratio) { return std::clamp((ratio - (1 - fade)) / fade, 0.0, 1.0); };
    // Below half the threshold ramp's start a sample has no strength (the
    // ramp gives 0 there), and no division need say so.
    const bool rampShaped = fade > 0 && fade < 1;
    const double roughBar = rampShaped ? 0.5 * (1 - fade) * threshold : -HUGE_VAL;
    auto rowDepartures = [&](int i) { return departure.get() + static_cast<std::size_t>(i - 2) * w; };
    // How far a sample stands apart from the rows on either side (none for
    // the outer rows): a row beside a scar departs from the cubic through it
    // the other way, by two thirds of the scar, and a row between a scarred
    // neighbour and a clean one departs less than the scar does.
    auto apartRamp = [&](int i, double sign, int j) {
        const double* d = rowDepartures(i);
        const double* previous = i > 2 ? d - w : nullptr;
        const double* next = i < h - 3 ? d + w : nullptr;
        const double e = sign * d[j];
        const double other = std::max({previous ? -sign * previous[j] : 0.0, next ? -sign * next[j] : 0.0, 0.0});
        return e <= 0 ? 0.0 : other > 0 ? ramp(e / (options.apartShare * other)) : 1.0;
    };
    // A sample has strength only where its departure in that direction passes
    // the threshold's ramp and its neighbours' (the rows beside it), which
    // the departures alone tell; a row and direction without minRun such
    // samples in a row holds no scar and is passed by. Only the rows left
    // need the surface's own change (bend) around them, which takes medians.
    // First a quick look, a pack at a time: the threshold's ramp is above 0
    // only where a departure passes its start, 1 - fade times the threshold,
    // so a row with no minRun departures past (a hair below) that in a row
    // holds no run. Most rows are passed by here.
    const bool quickLook = rampShaped && finite && threshold > 0 && threshold < HUGE_VAL && options.minRun >= 1;
    const double rampStart = (1 - fade) * threshold * (1 - 1e-9);
    auto mayHoldScar = [&](int i, double sign, unsigned looked) {
        if (!rampShaped || !finite)
            return true;  // the ramp's shape is not the one relied on here
        const double* d = rowDepartures(i);
        if ((looked & (sign > 0 ? 1 : 2)) == 0)
            return false;
        int run = 0;
        for (int j = 0; j < w; ++j) {
            const double e = sign * d[j];
            run = e > roughBar && ramp(e / threshold) > 0 && apartRamp(i, sign, j) > 0 ? run + 1 : 0;
            if (run >= options.minRun)
                return true;
        }
        return false;
    };
    // Row i's differences to row k, less their median (the rows' offsets),
    // from the scan as it is before any repair.
    auto levelledDifference = [&](int i, int k, double* out) {
        const double *a = map.row(i), *b = map.row(k);
        for (int j = 0; j < w; ++j)
            out[j] = a[j] - b[j];
        const double level = medianOf(out, w);
        for (int j = 0; j < w; ++j)
            out[j] -= level;
    };
    // The change down the columns on either side of row i: rows i-1 against
    // i-2 above, and rows i+1 against i+2 below, which is the step from row
    // i+1 to row i+2 turned round. Only their sizes count, and a difference
    // turned round (its median too) has the same size to the last bit, so
    // each step between neighbouring rows is worked out once: the step
    // ending at row t is asked for by rows t - 2 and t + 1, between which no
    // row asks for t + 4, so four of them are kept, each with its row.
    constexpr int KEPT_STEPS = 4;
    std::vector<double> stepRoom(static_cast<std::size_t>(KEPT_STEPS) * w);
    int stepRow[KEPT_STEPS] = {-1, -1, -1, -1};
    auto stepTo = [&](int t) -> const double* {
        double* s = stepRoom.data() + static_cast<std::size_t>(t % KEPT_STEPS) * w;
        if (stepRow[t % KEPT_STEPS] != t) {
            levelledDifference(t, t - 1, s);
            stepRow[t % KEPT_STEPS] = t;
        }
        return s;
    };
    // The bends of rows i .. i+2 are read from rows i-2 .. i+4 of the scan
    // as it was: row i is repaired once the bend of row i+2 is worked out.
    constexpr int KEPT_BENDS = 4;
    std::vector<double> bendRoom(static_cast<std::size_t>(KEPT_BENDS) * w), across(w);
    std::vector<unsigned char> signs(h, 0);  // bit 0: may hold a raised scar, bit 1: a sunken one
    auto bendOf = [&](int i) { return bendRoom.data() + static_cast<std::size_t>(i % KEPT_BENDS) * w; };
    auto findBend = [&](int i) {
        const unsigned looked = quickLook ? runsPast(rowDepartures(i), w, rampStart, options.minRun) : 3;
        signs[i] = (mayHoldScar(i, 1.0, looked) ? 1 : 0) | (mayHoldScar(i, -1.0, looked) ? 2 : 0);
        if (signs[i] == 0)
            return;
        const double *above = stepTo(i - 1), *below = stepTo(i + 2);
        levelledDifference(i + 1, i - 1, across.data());
        double* v = bendOf(i);
        // How much the surface itself changes there: along the column on
        // either side, and across the row (a step between rows i-1 and i+1).
        for (int j = 0; j < w; ++j)
            v[j] = std::max(0.5 * (std::fabs(above[j]) + std::fabs(below[j])), std::fabs(across[j]));
    };
    std::vector<double> strength(w), share(w), reach(w), cap(w);
    std::vector<int> listed(w);
    auto repairRow = [&](int i) {
        if (signs[i] == 0)
            return;
        const double* d = rowDepartures(i);
        const double* v = bendOf(i);
        double* z = map.row(i);
        for (double sign : {1.0, -1.0}) {
            if ((signs[i] & (sign > 0 ? 1 : 2)) == 0)
                continue;
            const double edge = threshold * options.edgeShare;
            auto strengthAt = [&](int j) {
                const double e = sign * d[j];
                const double bar = options.bendRatio * v[j];
                // (Most samples lie below the bar: that test first.)
                return e <= roughBar || e <= 0
                           ? 0.0
                           : std::min({bar > 0 ? ramp(e / bar) : 1.0, ramp(e / threshold), apartRamp(i, sign, j)});
            };
            std::fill(share.begin(), share.end(), 0.0);
            int first = w, last = -1;  // the first and last samples of a run
            // A window whose samples all have strength shares the weakest's.
            auto takeWindow = [&](int j) {
                double weakest = 1;
                for (int k = j; k < j + options.minRun && weakest > 0; ++k)
                    weakest = std::min(weakest, strength[k]);
                if (weakest <= 0)
                    return;
                first = std::min(first, j);
                last = j + options.minRun - 1;
                for (int k = j; k < j + options.minRun; ++k)
                    share[k] = std::max(share[k], weakest);
            };
            if (finite) {
                // Only samples past the bar (and above 0) may have strength:
                // those are listed, and only windows of them looked at.
                int count = 0;
                for (int j = 0; j < w; ++j) {
                    const double e = sign * d[j];
                    listed[count] = j;
                    count += (e > roughBar) & (e > 0);
                }
                int runFrom = -1;  // where the run of samples with strength that holds this one starts
                for (int n = 0; n < count; ++n) {
                    const int j = listed[n];
                    strength[j] = strengthAt(j);
                    if (!(strength[j] > 0)) {
                        runFrom = -1;
                        continue;
                    }
                    if (runFrom < 0 || listed[n - 1] != j - 1)
                        runFrom = j;
                    if (j - runFrom + 1 >= options.minRun)
                        takeWindow(j - options.minRun + 1);
                }
            } else {
                for (int j = 0; j < w; ++j)
                    strength[j] = strengthAt(j);
                for (int j = 0; j + options.minRun <= w; ++j)
                    takeWindow(j);
            }
            if (last < 0)
                continue;
            // The runs' ragged ends: neighbours that still lean the same way,
            // each taking the share of the run's end, faded by its own lean,
            // and by no more than the least lean between it and the run (an
            // end that leans more again is a feature's flank the run ends on).
            // Each pass takes nothing up before it meets the first run, so
            // it starts there, and nothing once it is past the last one and
            // its reach has faded (where the heights are numbers): only
            // where some pass reaches does its cap count.
            std::fill(reach.begin(), reach.end(), 0.0);
            std::fill(cap.begin(), cap.end(), 0.0);
            int reachFrom = w, reachTo = -1;
            for (int pass = 0; pass < 2; ++pass) {
                double s = 0, c = 0;
                const int start = finite ? (pass == 0 ? first : w - 1 - last) : 0;
                for (int n = start; n < w; ++n) {
                    const int j = pass == 0 ? n : w - 1 - n;
                    const double e = std::max(sign * d[j], 0.0);
                    // A lean is at least 0: it matters only beside a run.
                    s = std::max(share[j], s > 0 ? std::min(s, ramp(sign * d[j] / edge)) : s);
                    c = std::max(share[j] * e, std::min(c, e));
                    reach[j] = std::max(reach[j], s);
                    cap[j] = std::max(cap[j], c);
                    if (s > 0) {
                        reachFrom = std::min(reachFrom, j);
                        reachTo = std::max(reachTo, j);
                    } else if (finite && (pass == 0 ? j > last : j < first)) {
                        break;  // past the last run it meets, nothing more is reached
                    }
                }
            }
            if (!finite) {
                reachFrom = 0;
                reachTo = w - 1;
            }
            for (int j = reachFrom; j <= reachTo; ++j) {
                if (reach[j] <= 0)
                    continue;
                if (j == 0 || reach[j - 1] <= 0)
                    ++report.scarsRepaired;
                ++report.scarSamples;
                const double change =
                    share[j] * d[j] + (reach[j] - share[j]) * sign * std::min(std::max(sign * d[j], 0.0), cap[j]);
                // The run is judged against the row's level, but a repair
                // takes a sample at most onto the cubic of its neighbours,
                // never past it nor away from it: where a run fills much of
                // a rough row, the median departure is the run's own level,
                // and the rest of the row, level with its neighbours, would
                // otherwise be raised to it (the row as a whole moved against
                // the rows beside it).
                const double fromNeighbours = d[j] + rowLevel[i];
                z[j] -= std::clamp(change, std::min(fromNeighbours, 0.0), std::max(fromNeighbours, 0.0));
            }
        }
    };
    for (int i = 2; i < h - 2; ++i) {
        findBend(i);
        if (i - 2 >= 2)
            repairRow(i - 2);
    }
    for (int i = std::max(2, h - 4); i < h - 2; ++i)
        repairRow(i);
}

}  // namespace cleaning
