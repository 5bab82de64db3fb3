// "Auto" in Vanmoro's logic, over and over: open into the left signal, copy to
// the right one, transform, keep the band below the noise edge, transform back.
#include <cstring>
#include <memory>

#include "vanmoro/signal/Treatments.h"
#include "SoakSupport.h"

using namespace vanmoro;

namespace {

bool loadAndClean(const std::string& scan, Signal1D& left, Signal1D& right)
{
    left.load(scan.c_str());
    if (left.loadStatus() != afm::ReadStatus::Ok)
        return false;
    FilterOptions options;
    options.tolerance = 0.05f;
    bruitSimple(left, right, options);
    return right.getCount() == left.getCount() && right.getCount() > 0;
}

TEST_F(HostileSoak, VanmoroLoadCleanRepeatedly)
{
    Signal1D left, right;
    ASSERT_TRUE(loadAndClean(scan, left, right));
    const std::size_t bytes = right.getCount() * sizeof(ComplexF);
    std::unique_ptr<ComplexF[]> first(new ComplexF[right.getCount()]);
    std::memcpy(first.get(), right.data(), bytes);
    EXPECT_NE(std::memcmp(first.get(), left.data(), bytes), 0) << "the heights were cleaned";
    for (int round = 1; round < soakIterations; ++round) {
        // The same pair loaded again over what it holds, and a fresh pair: both must release everything.
        Signal1D freshLeft, freshRight;
        ASSERT_TRUE(loadAndClean(scan, freshLeft, freshRight));
        ASSERT_TRUE(loadAndClean(scan, left, right));
        ASSERT_EQ(std::memcmp(right.data(), first.get(), bytes), 0) << "round " << round;
    }
}

}  // namespace
