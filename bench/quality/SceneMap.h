#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "cleaning/HeightMap.h"

// A scene's 16-bit heights (row after row) as the height map the cleaners take.
inline cleaning::HeightMap sceneMap(const std::vector<std::int16_t>& samples, int width, int height)
{
    cleaning::HeightMap map(width, height);
    std::copy(samples.begin(), samples.end(), map.samples.begin());
    return map;
}
