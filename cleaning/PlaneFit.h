#pragma once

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

// The least-squares plane through the samples whose mask entry is zero (mask
// of the map's size); through every sample when the mask is empty or leaves
// too few samples.
Plane fitPlane(const HeightMap& map, const std::vector<unsigned char>& mask);

// Subtracts the plane from every sample.
void subtractPlane(HeightMap& map, const Plane& plane);

// Fits and subtracts the plane; returns it.
Plane removePlane(HeightMap& map);

}  // namespace cleaning
