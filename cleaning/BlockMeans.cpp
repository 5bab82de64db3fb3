/*
 * Levels a copy of a height map, averages it over a grid of whole square blocks, row by row, and
 * centres those averages on zero.
 */
#include "cleaning/BlockMeans.h"

#include "cleaning/PlaneFit.h"

namespace cleaning {

std::vector<double> levelledBlockMeans(const HeightMap& map, int block)
{
    std::vector<double> means;
    if (!map.valid() || block < 1)
        return means;
    HeightMap flat = map;
    removePlane(flat);
    // Partial blocks are dropped: at width 100 and block 32, j0 takes 0, 32 and 64, and the last 4
    // columns are left out.
    for (int i0 = 0; i0 + block <= flat.height; i0 += block)
        for (int j0 = 0; j0 + block <= flat.width; j0 += block) {
            double sum = 0;
            for (int i = i0; i < i0 + block; ++i)
                for (int j = j0; j < j0 + block; ++j)
                    sum += flat.at(i, j);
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
