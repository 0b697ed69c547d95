/*
 * Measures window captures stored as packed 8-bit RGB rows. The measuring functions walk a Region
 * pixel by pixel through PixelAt, divide by the region's pixel count and return zeros for an empty
 * region. Functions that compare two images expect them to be the same size; only an assert checks
 * this, and asserts are gone once NDEBUG is defined. Downscale averages blocks of pixels so that
 * comparisons ignore single pixels. WritePpm and ReadPpm store pictures on disk in the same byte
 * order as Image::rgb.
 */
#include "tests/e2e/image_analysis.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace Qel::Test {
namespace {

// Rows have no padding, so pixel (x, y) starts at byte (y * width + x) * 3. In a 4-pixel-wide
// image, (1, 2) starts at byte 27. Nothing checks bounds, so callers must keep x and y inside the
// image.
const uint8_t* PixelAt(const Image& image, int x, int y) {
  return &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
}

// These are the BT.601 luma weights. They sum to 1, so white (255, 255, 255) gives 255.
double Luminance(const uint8_t* pixel) {
  return 0.299 * pixel[0] + 0.587 * pixel[1] + 0.114 * pixel[2];
}

// The product is taken in double and is zero for an empty region. Callers test it before dividing.
double PixelCount(const Region& region) {
  return static_cast<double>(region.right - region.left) * (region.bottom - region.top);
}

// The uint8_t values are promoted to int before subtracting, so the difference cannot wrap. For
// example, (10, 200, 30) against (40, 190, 30) gives 30.
int LargestChannelDifference(const uint8_t* a, const uint8_t* b) {
  int largest = 0;
  for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(a[c] - b[c]));
  return largest;
}

// The void casts keep builds with NDEBUG defined, where the assert disappears, free of
// unused-parameter warnings.
void AssertComparable(const Image& a, const Image& b) {
  assert(a.width == b.width && a.height == b.height && "compared images must have one size");
  (void)a;
  (void)b;
}

}  // namespace

Region WholeImage(const Image& image) { return Region{0, 0, image.width, image.height}; }

Region RowBand(const Image& image, double fromFraction, double toFraction) {
  return Region{0, static_cast<int>(image.height * fromFraction), image.width,
                static_cast<int>(image.height * toFraction)};
}

ColourStatistics MeasureColour(const Image& image, const Region& region) {
  ColourStatistics statistics;
  double luminanceSum = 0.0;
  double luminanceSquares = 0.0;
  double dark = 0.0;
  for (int y = region.top; y < region.bottom; ++y) {
    for (int x = region.left; x < region.right; ++x) {
      const uint8_t* pixel = PixelAt(image, x, y);
      for (int c = 0; c < 3; ++c) statistics.mean[c] += pixel[c];
      const double luminance = Luminance(pixel);
      luminanceSum += luminance;
      luminanceSquares += luminance * luminance;
      // A pixel is counted as dark only when all three channels are below 16.
      if (pixel[0] < 16 && pixel[1] < 16 && pixel[2] < 16) dark += 1.0;
    }
  }
  const double count = PixelCount(region);
  // For an empty region this returns the zero-initialised statistics instead of dividing by zero.
  if (count <= 0.0) return statistics;
  for (double& mean : statistics.mean) mean /= count;
  const double meanLuminance = luminanceSum / count;
  // The variance is the mean of squares minus the square of the mean. Rounding can push it
  // slightly below zero for a uniform region, so it is clamped before sqrt.
  statistics.luminanceDeviation =
      std::sqrt(std::max(0.0, luminanceSquares / count - meanLuminance * meanLuminance));
  statistics.darkFraction = dark / count;
  return statistics;
}

double MeanDifference(const Image& a, const Image& b, const Region& region) {
  AssertComparable(a, b);
  double sum = 0.0;
  for (int y = region.top; y < region.bottom; ++y) {
    for (int x = region.left; x < region.right; ++x) {
      const uint8_t* pa = PixelAt(a, x, y);
      const uint8_t* pb = PixelAt(b, x, y);
      for (int c = 0; c < 3; ++c) sum += std::abs(pa[c] - pb[c]);
    }
  }
  const double count = PixelCount(region);
  // The result is per channel. A single pixel that differs by 30 in one channel and 0 in the
  // others gives 10.
  return count > 0.0 ? sum / (3.0 * count) : 0.0;
}

double FractionDifferent(const Image& a, const Image& b, const Region& region, int threshold) {
  AssertComparable(a, b);
  double different = 0.0;
  for (int y = region.top; y < region.bottom; ++y) {
    for (int x = region.left; x < region.right; ++x) {
      // The comparison is strict, so a pixel that differs by exactly threshold is not counted.
      if (LargestChannelDifference(PixelAt(a, x, y), PixelAt(b, x, y)) > threshold)
        different += 1.0;
    }
  }
  const double count = PixelCount(region);
  return count > 0.0 ? different / count : 0.0;
}

double EdgeDensity(const Image& image, const Region& region, int threshold) {
  double edges = 0.0;
  double count = 0.0;
  // The last row and column have no neighbour below or to the right, so they are skipped and the
  // count is (w-1)(h-1). A region one row or one column wide gives 0.
  for (int y = region.top; y + 1 < region.bottom; ++y) {
    for (int x = region.left; x + 1 < region.right; ++x) {
      const double here = Luminance(PixelAt(image, x, y));
      const double right = Luminance(PixelAt(image, x + 1, y));
      const double below = Luminance(PixelAt(image, x, y + 1));
      if (std::abs(here - right) > threshold || std::abs(here - below) > threshold) edges += 1.0;
      count += 1.0;
    }
  }
  return count > 0.0 ? edges / count : 0.0;
}

Image Downscale(const Image& image, int factor) {
  assert(factor > 0 && "the downscale factor must be positive");
  Image small;
  // Columns and rows left over by the division are dropped. A width of 1023 with factor 8 gives
  // 127 columns and ignores the last 7.
  small.width = image.width / factor;
  small.height = image.height / factor;
  small.rgb.resize(static_cast<size_t>(small.width) * small.height * 3);
  const int blockPixels = factor * factor;
  for (int y = 0; y < small.height; ++y) {
    for (int x = 0; x < small.width; ++x) {
      int sum[3] = {0, 0, 0};
      for (int dy = 0; dy < factor; ++dy) {
        for (int dx = 0; dx < factor; ++dx) {
          const uint8_t* pixel = PixelAt(image, x * factor + dx, y * factor + dy);
          for (int c = 0; c < 3; ++c) sum[c] += pixel[c];
        }
      }
      uint8_t* out = &small.rgb[(static_cast<size_t>(y) * small.width + x) * 3];
      for (int c = 0; c < 3; ++c) {
        // Half a block is added before dividing to round to nearest. With factor 8, a sum of 100
        // over 64 pixels gives (100 + 32) / 64 = 2.
        out[c] = static_cast<uint8_t>((sum[c] + blockPixels / 2) / blockPixels);
      }
    }
  }
  return small;
}

bool WritePpm(const Image& image, const std::string& path) {
  std::ofstream file(path, std::ios::binary);
  file << "P6\n" << image.width << ' ' << image.height << "\n255\n";
  file.write(reinterpret_cast<const char*>(image.rgb.data()),
             static_cast<std::streamsize>(image.rgb.size()));
  // The stream's failure state sticks, so this is false if opening the file or any write failed.
  return static_cast<bool>(file);
}

bool ReadPpm(const std::string& path, Image& image) {
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  file >> magic >> image.width >> image.height >> maxValue;
  // Only P6 files with maxval 255 and a positive size are accepted. A '#' comment in the header
  // makes the number extraction fail, so only headers like those WritePpm writes are read. After a
  // rejection, width and height may already hold the parsed values.
  if (!file || magic != "P6" || maxValue != 255 || image.width <= 0 || image.height <= 0) {
    return false;
  }
  file.get();  // the single whitespace character before the pixels
  image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
  file.read(reinterpret_cast<char*>(image.rgb.data()),
            static_cast<std::streamsize>(image.rgb.size()));
  // This is false when the file holds fewer than width * height * 3 pixel bytes.
  return static_cast<bool>(file);
}

}  // namespace Qel::Test
