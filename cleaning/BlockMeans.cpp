#include "cleaning/BlockMeans.h"

#include <algorithm>

#include "cleaning/PlaneFit.h"

namespace cleaning {

namespace {

// The means of the whole blocks, row i of the samples given by rows(i), less
// the plane. Each block's sum takes its samples row by row and along each
// row, as a loop over the block would; the blocks side by side are summed
// together, a sample of each in turn, so that no sum waits for another.
template <class Rows>
std::vector<double> blockMeansLess(int width, int height, Rows&& rows, const Plane& plane, int block)
{
    const double cx = 0.5 * (width - 1), cy = 0.5 * (height - 1);
    const int across = width / block;
    std::vector<double> means, sums(across), along(static_cast<std::size_t>(across) * block);
    for (int j = 0; j < across * block; ++j)
        along[j] = plane.b * (j - cx);
    for (int i0 = 0; i0 + block <= height; i0 += block) {
        std::fill(sums.begin(), sums.end(), 0.0);
        for (int i = i0; i < i0 + block; ++i) {
            const double* z = rows(i);
            const double base = plane.a + plane.c * (i - cy);
            int b = 0;
            for (; b + 4 <= across; b += 4) {
                const double *z0 = z + b * block, *z1 = z0 + block, *z2 = z1 + block, *z3 = z2 + block;
                const double *p0 = along.data() + b * block, *p1 = p0 + block, *p2 = p1 + block, *p3 = p2 + block;
                double s0 = sums[b], s1 = sums[b + 1], s2 = sums[b + 2], s3 = sums[b + 3];
                for (int k = 0; k < block; ++k) {
                    s0 += z0[k] - (base + p0[k]);
                    s1 += z1[k] - (base + p1[k]);
                    s2 += z2[k] - (base + p2[k]);
                    s3 += z3[k] - (base + p3[k]);
                }
                sums[b] = s0;
                sums[b + 1] = s1;
                sums[b + 2] = s2;
                sums[b + 3] = s3;
            }
            for (; b < across; ++b) {
                double sum = sums[b];
                for (int j = b * block; j < (b + 1) * block; ++j)
                    sum += z[j] - (base + along[j]);
                sums[b] = sum;
            }
        }
        for (double sum : sums)
            means.push_back(sum / (static_cast<double>(block) * block));
    }
    levelMeans(means);
    return means;
}

}  // namespace

void levelMeans(std::vector<double>& means)
{
    double mean = 0;
    for (double m : means)
        mean += m;
    if (!means.empty())
        mean /= static_cast<double>(means.size());
    for (double& m : means)
        m -= mean;
}

std::vector<double> levelledBlockMeans(const HeightMap& map, int block)
{
    if (!map.valid() || block < 1)
        return {};
    return blockMeansLess(map.width, map.height, [&map](int i) { return map.row(i); }, fitPlane(map), block);
}

}  // namespace cleaning
