#include "cleaning/PlaneFit.h"

#include "cleaning/DifferenceRows.h"

namespace cleaning {

namespace {

// Least squares over the samples with mask 0 (all when mask is null), row i
// of the samples given by rows(i). The centred coordinates make the normal
// equations nearly diagonal; they are solved in full all the same.
template <class Rows>
bool fitMasked(int width, int height, Rows&& rows, const unsigned char* mask, Plane* plane)
{
    const double cx = 0.5 * (width - 1), cy = 0.5 * (height - 1);
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, sz = 0, sxz = 0, syz = 0;
    for (int i = 0; i < height; ++i) {
        const double y = i - cy;
        const double* z = rows(i);
        const unsigned char* m = mask ? mask + static_cast<std::size_t>(i) * width : nullptr;
        for (int j = 0; j < width; ++j) {
            if (m && m[j])
                continue;
            const double x = j - cx;
            n += 1;
            sx += x;
            sy += y;
            sxx += x * x;
            syy += y * y;
            sxy += x * y;
            sz += z[j];
            sxz += x * z[j];
            syz += y * z[j];
        }
    }
    if (n < 3)
        return false;
    // Solve [n sx sy; sx sxx sxy; sy sxy syy] [a b c] = [sz sxz syz] by Cramer's rule.
    const double det = n * (sxx * syy - sxy * sxy) - sx * (sx * syy - sxy * sy) + sy * (sx * sxy - sxx * sy);
    if (det == 0.0) {
        // A single row or column: fit what can be fitted.
        plane->a = sz / n;
        plane->b = sxx > 0 ? (sxz - sx * plane->a) / sxx : 0.0;
        plane->c = syy > 0 ? (syz - sy * plane->a) / syy : 0.0;
        return true;
    }
    plane->a = (sz * (sxx * syy - sxy * sxy) - sx * (sxz * syy - sxy * syz) + sy * (sxz * sxy - sxx * syz)) / det;
    plane->b = (n * (sxz * syy - syz * sxy) - sz * (sx * syy - sxy * sy) + sy * (sx * syz - sxz * sy)) / det;
    plane->c = (n * (sxx * syz - sxy * sxz) - sx * (sx * syz - sxz * sy) + sz * (sx * sxy - sxx * sy)) / det;
    return true;
}

bool fitMasked(const HeightMap& map, const unsigned char* mask, Plane* plane)
{
    return fitMasked(map.width, map.height, [&map](int i) { return map.row(i); }, mask, plane);
}

}  // namespace

Plane fitPlane(const HeightMap& map)
{
    Plane plane;
    if (map.valid())
        fitMasked(map, nullptr, &plane);
    return plane;
}

Plane fitPlaneOfDifference(const HeightMap& a, const HeightMap& b)
{
    Plane plane;
    if (!a.valid() || b.width != a.width || b.height != a.height || !b.valid())
        return plane;
    fitMasked(a.width, a.height, DifferenceRows(a, b), nullptr, &plane);
    return plane;
}

Plane fitPlane(const HeightMap& map, const std::vector<unsigned char>& mask)
{
    Plane plane;
    if (!map.valid())
        return plane;
    if (mask.size() != map.samples.size() || !fitMasked(map, mask.data(), &plane))
        fitMasked(map, nullptr, &plane);
    return plane;
}

void subtractPlane(HeightMap& map, const Plane& plane)
{
    if (!map.valid())
        return;
    const double cx = 0.5 * (map.width - 1), cy = 0.5 * (map.height - 1);
    for (int i = 0; i < map.height; ++i) {
        double* z = map.row(i);
        const double base = plane.a + plane.c * (i - cy);
        for (int j = 0; j < map.width; ++j)
            z[j] -= base + plane.b * (j - cx);
    }
}

Plane removePlane(HeightMap& map)
{
    const Plane plane = fitPlane(map);
    subtractPlane(map, plane);
    return plane;
}

}  // namespace cleaning
