#include "cleaning/PlaneFit.h"

#include <algorithm>

#include "cleaning/destripe/Pack.h"

namespace cleaning {

namespace {

// Solves [n sx sy; sx sxx sxy; sy sxy syy] [a b c] = [sz sxz syz] by Cramer's rule.
struct Sums {
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, sz = 0, sxz = 0, syz = 0;
};

bool solve(const Sums& s, Plane* plane)
{
    const double n = s.n, sx = s.sx, sy = s.sy, sxx = s.sxx, syy = s.syy, sxy = s.sxy, sz = s.sz, sxz = s.sxz,
                 syz = s.syz;
    if (n < 3)
        return false;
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

// The sums sample by sample, in the order of the samples.
template <class Rows>
Sums sumsInOrder(int width, int height, Rows&& rows, const unsigned char* mask)
{
    const double cx = 0.5 * (width - 1), cy = 0.5 * (height - 1);
    Sums s;
    for (int i = 0; i < height; ++i) {
        const double y = i - cy;
        const double* z = rows(i);
        const unsigned char* m = mask ? mask + static_cast<std::size_t>(i) * width : nullptr;
        for (int j = 0; j < width; ++j) {
            if (m && m[j])
                continue;
            const double x = j - cx;
            s.n += 1;
            s.sx += x;
            s.sy += y;
            s.sxx += x * x;
            s.syy += y * y;
            s.sxy += x * y;
            s.sz += z[j];
            s.sxz += x * z[j];
            s.syz += y * z[j];
        }
    }
    return s;
}

// The same sums, the coordinates' row by row. The centred coordinates are
// multiples of a half, their squares and products of a quarter; while the
// largest sum holds fewer than 2^52 quarters, every partial sum of them is
// exact, so that any order of adding them gives the exact sum, the sum in
// the order of the samples included. The heights' sums keep that order.
template <class Rows>
Sums sumsByRow(int width, int height, Rows&& rows, const unsigned char* mask)
{
    const double cx = 0.5 * (width - 1), cy = 0.5 * (height - 1);
    double rowSx = 0, rowSxx = 0;
    for (int j = 0; j < width; ++j) {
        const double x = j - cx;
        rowSx += x;
        rowSxx += x * x;
    }
    Sums s;
    for (int i = 0; i < height; ++i) {
        const double y = i - cy;
        const double* z = rows(i);
        const unsigned char* m = mask ? mask + static_cast<std::size_t>(i) * width : nullptr;
        double n = width, sx = rowSx, sxx = rowSxx;
        double sz = s.sz, sxz = s.sxz, syz = s.syz;
        if (m) {
            n = sx = sxx = 0;
            for (int j = 0; j < width; ++j) {
                if (m[j])
                    continue;
                const double x = j - cx;
                n += 1;
                sx += x;
                sxx += x * x;
                sz += z[j];
                sxz += x * z[j];
                syz += y * z[j];
            }
        } else {
            for (int j = 0; j < width; ++j) {
                const double x = j - cx;
                sz += z[j];
                sxz += x * z[j];
                syz += y * z[j];
            }
        }
        s.sz = sz;
        s.sxz = sxz;
        s.syz = syz;
        s.n += n;
        s.sx += sx;
        s.sy += n * y;
        s.sxx += sxx;
        s.syy += n * y * y;
        s.sxy += sx * y;
    }
    return s;
}

// Least squares over the samples with mask 0 (all when mask is null), row i
// of the samples given by rows(i). The centred coordinates make the normal
// equations nearly diagonal; they are solved in full all the same.
template <class Rows>
bool fitMasked(int width, int height, Rows&& rows, const unsigned char* mask, Plane* plane)
{
    const double reach = 0.5 * std::max(width, height);
    const bool exact = 4.0 * width * height * reach * reach < 0x1p52;
    return solve(exact ? sumsByRow(width, height, rows, mask) : sumsInOrder(width, height, rows, mask), plane);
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
    const int w = map.width;
    const double cx = 0.5 * (w - 1), cy = 0.5 * (map.height - 1);
    std::vector<double> along(w);
    for (int j = 0; j < w; ++j)
        along[j] = plane.b * (j - cx);
    for (int i = 0; i < map.height; ++i)
        lessLevelAndAlong(map.row(i), along.data(), static_cast<std::size_t>(w), plane.a + plane.c * (i - cy),
                          map.row(i));
}

Plane removePlane(HeightMap& map)
{
    const Plane plane = fitPlane(map);
    subtractPlane(map, plane);
    return plane;
}

}  // namespace cleaning
