#pragma once
// Measurements on window captures for the end-to-end tests: differences
// between two pictures, colour statistics and edge density of a region,
// downscaling, and binary PPM files for the reference pictures.

#include <string>

#include "tools/x11_control/x11_driver.h"

namespace Qel::Test {

using X11::Image;

// The pixels [left, right) x [top, bottom) of an image.
struct Region {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

Region WholeImage(const Image& image);
// The full-width band of rows from `fromFraction` to `toFraction` of the height.
Region RowBand(const Image& image, double fromFraction, double toFraction);

struct ColourStatistics {
  double mean[3] = {0.0, 0.0, 0.0};  // red, green, blue; 0 to 255
  double luminanceDeviation = 0.0;   // standard deviation of the luminance
  double darkFraction = 0.0;         // pixels with every channel below 16
};
ColourStatistics MeasureColour(const Image& image, const Region& region);

// The mean over the region of the absolute channel differences; 0 to 255.
// Both images must have the same size.
double MeanDifference(const Image& a, const Image& b, const Region& region);

// The fraction of the region's pixels whose largest channel difference
// exceeds `threshold`.
double FractionDifferent(const Image& a, const Image& b, const Region& region, int threshold);

// The fraction of the region's pixels whose luminance differs from that of
// the pixel to the right or below by more than `threshold`: high for thin
// lines, low for smooth shading.
double EdgeDensity(const Image& image, const Region& region, int threshold);

// Averages blocks of factor x factor pixels; the size is divided by `factor`
// (rounded down).
Image Downscale(const Image& image, int factor);

// Binary PPM (P6, maxval 255).
bool WritePpm(const Image& image, const std::string& path);
bool ReadPpm(const std::string& path, Image& image);

}  // namespace Qel::Test
