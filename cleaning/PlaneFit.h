#pragma once

#include <functional>

#include "cleaning/HeightMap.h"

namespace cleaning {

// A best-fit plane z = a + b * (j - cx) + c * (i - cy), with cx, cy the
// centre of the map, fitted by least squares.
struct Plane {
    double a = 0.0, b = 0.0, c = 0.0;
};

// The least-squares plane through every sample; a zero plane for a map that
// is not valid.
Plane fitPlane(const HeightMap& map);

// fitPlane of a - b (maps of one size; a zero plane otherwise), number for
// number, without the difference kept as a map.
Plane fitPlaneOfDifference(const HeightMap& a, const HeightMap& b);

// fitPlane of a width x height map whose row i is rows(i) (asked for in
// order, each read before the next is asked for), without the map kept.
Plane fitPlaneOfRows(int width, int height, const std::function<const double*(int)>& rows);

// The least-squares plane through the samples whose mask entry is zero (mask
// of the map's size); through every sample when the mask is empty or leaves
// too few samples.
Plane fitPlane(const HeightMap& map, const std::vector<unsigned char>& mask);

// Subtracts the plane from every sample.
void subtractPlane(HeightMap& map, const Plane& plane);

// Fits and subtracts the plane; returns it.
Plane removePlane(HeightMap& map);

}  // namespace cleaning
