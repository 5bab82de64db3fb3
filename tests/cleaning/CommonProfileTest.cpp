#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "cleaning/destripe/CommonProfile.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// A wave of `cycles` over the rows that the mirrored transform holds in one bin.
std::vector<double> wave(int rows, double cycles, double amplitude)
{
    std::vector<double> p(rows);
    for (int i = 0; i < rows; ++i)
        p[i] = amplitude * std::cos(2 * PI * cycles * (i + 0.5) / rows);
    return p;
}

double projection(const std::vector<double>& p, const std::vector<double>& onto)
{
    double pq = 0, qq = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        pq += p[i] * onto[i];
        qq += onto[i] * onto[i];
    }
    return pq / qq;
}

}  // namespace

// Both halves carry the rows' artefact (a wave at 4.5 cycles, in the band
// from 4 cycles up, between that band's centre and the one below); a weak
// wave of the surface at 3.5 cycles has opposite signs in them, so the band
// below is judged not shared. The artefact's bin keeps its own evidence: it is
// taken whole, not pulled halfway to the weak band's zero share (0.80 when
// the bands' shares were interpolated).
TEST(CommonProfile, AStrongSharedBinKeepsItsShareBesideABandTheHalvesDisagreeOn)
{
    const int rows = 256;
    const std::vector<double> artefact = wave(rows, 4.5, 10);
    const struct {
        double surface;   // amplitude of the wave the halves disagree on
        double artefact;  // share of the artefact taken, at least
    } cases[] = {{0.5, 0.95}, {2, 0.95}};
    for (const auto& c : cases) {
        const std::vector<double> surface = wave(rows, 3.5, c.surface);
        std::vector<double> a(rows), b(rows);
        for (int i = 0; i < rows; ++i) {
            a[i] = artefact[i] + surface[i];
            b[i] = artefact[i] - surface[i];
        }
        // The full profile holds the surface's wave as well, as one half does.
        const std::vector<double> common = cleaning::commonPart(a, a, b, 0, 3, 1.0);
        EXPECT_GE(projection(common, artefact), c.artefact) << "surface " << c.surface;
        EXPECT_LE(projection(common, artefact), 1.0 + 1e-9) << "surface " << c.surface;
    }
}

// Halves with nothing in common (the same wave with opposite signs) leave
// nothing to take, and halves that agree exactly give the profile back.
TEST(CommonProfile, TakesNothingTheHalvesDisagreeOnAndAllTheyShare)
{
    const int rows = 200;
    const std::vector<double> p = wave(rows, 9, 3);
    std::vector<double> minus(rows);
    for (int i = 0; i < rows; ++i)
        minus[i] = -p[i];
    const std::vector<double> none = cleaning::commonPart(p, p, minus, 0, 3, 1.0);
    const std::vector<double> all = cleaning::commonPart(p, p, p, 0, 3, 1.0);
    for (int i = 0; i < rows; ++i) {
        EXPECT_NEAR(none[i], 0.0, 1e-9) << i;
        EXPECT_NEAR(all[i], p[i], 1e-9) << i;
    }
}
