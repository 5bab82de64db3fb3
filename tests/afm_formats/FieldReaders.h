#pragma once

#include <string>
#include <vector>

// The readers of the field that the tests can run, as black boxes: the
// common open viewer (its converter to its own file format, and its
// thumbnailer) and NumPy. Each is looked for on the PATH (NumPy in the
// system's Python); a test skips when its reader is not installed.

// One image as the viewer read it: rows from the top edge down, values in
// the base unit it names (heights in metres).
struct ViewerImage {
    std::string title;
    int xres = 0, yres = 0;
    double xreal = 0, yreal = 0;
    std::string unitXY, unitZ;
    std::vector<double> data;
};

// Whether the viewer's programs are installed.
bool viewerAvailable();
// Every image of the file as the viewer reads it, in its order; empty when it cannot read the file.
std::vector<ViewerImage> readWithViewer(const std::string& path, const std::string& scratch);
// The viewer's thumbnail of the file (at most size pixels a side), as grey
// levels row after row; empty when it made none.
std::vector<double> viewerThumbnail(const std::string& path, int size, const std::string& scratch, int* width,
                                    int* height);

// An 8-bit PNG file as grey levels row after row; empty when it cannot be read.
std::vector<double> readPngGrey(const std::string& path, int* width, int* height);

// The system's Python with NumPy, or empty when there is none.
std::string numpyPython();
// Runs a command line through the shell; its exit status, and its standard output in *output.
int runCommand(const std::string& command, std::string* output = nullptr);

// How far the viewer's values lie from ours: the largest difference and the
// largest of the viewer's magnitudes. Ours are counts in the file's order,
// times perCount (to metres), rows turned as the instrument shows them.
struct Apart {
    double worst = 0;
    double largest = 0;
};
Apart apartFromShown(const std::vector<double>& viewer, const std::vector<double>& counts, int width, int height,
                     double perCount);

// Pearson's correlation of two series of the same length.
double correlation(const std::vector<double>& a, const std::vector<double>& b);
// The mean of each block x block square of a width x height picture.
std::vector<double> blockMeans(const std::vector<double>& pixels, int width, int height, int block);
