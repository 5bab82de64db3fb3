#include "cleaning/BlockMeans.h"

#include "cleaning/PlaneFit.h"

namespace cleaning {

std::vector<double> levelledBlockMeans(const HeightMap& map, int block)
{
    std::vector<double> means;
    if (!map.valid() || block < 1)
        return means;
    // Each sample less the plane as subtractPlane takes it off, summed as it
    // goes: the numbers of a levelled copy, without the copy.
    const Plane plane = fitPlane(map);
    const double cx = 0.5 * (map.width - 1), cy = 0.5 * (map.height - 1);
    for (int i0 = 0; i0 + block <= map.height; i0 += block)
        for (int j0 = 0; j0 + block <= map.width; j0 += block) {
            double sum = 0;
            for (int i = i0; i < i0 + block; ++i) {
                const double base = plane.a + plane.c * (i - cy);
                for (int j = j0; j < j0 + block; ++j)
                    sum += map.at(i, j) - (base + plane.b * (j - cx));
            }
            means.push_back(sum / (static_cast<double>(block) * block));
        }
    double mean = 0;
    for (double m : means)
        mean += m;
    if (!means.empty())
        mean /= static_cast<double>(means.size());
    for (double& m : means)
        m -= mean;
    return means;
}

}  // namespace cleaning
