/*
 * Makes the scans' file names and copies an AFM image's heights into a HeightMap, which stays
 * empty when reading fails or a side is not positive.
 */
#include "bench/quality/RealScans.h"

#include <cstdio>

#include "ostrel/images/ImageAFM.h"

std::string realScanName(int k)
{
    char name[32];
    // Padded to two digits: k = 3 gives scan-03.000.
    std::snprintf(name, sizeof name, "scan-%02d.000", k);
    return name;
}

cleaning::HeightMap readScanHeights(const std::string& path)
{
    ostrel::ImageAFM image(path.c_str());
    if (image.status() != afm::ReadStatus::Ok || image.getWidth() <= 0 || image.getHeight() <= 0)
        return {};
    cleaning::HeightMap source(image.getWidth(), image.getHeight());
    for (int i = 0; i < source.height; ++i)
        for (int j = 0; j < source.width; ++j)
            source.at(i, j) = image.getRow(i)[j];
    return source;
}
