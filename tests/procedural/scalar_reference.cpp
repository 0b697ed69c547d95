/*
 * Rebuilds the terrain mesh and the cloud volume with plain scalar float arithmetic, so that
 * faster builders can be compared with them bit for bit. Both builds share one lattice hash, the
 * quintic fade and wrapped lattice placement. The terrain sums nine octaves of ReferenceSample2D,
 * each damped by the slope gathered so far, and then gets area-weighted normals. The cloud volume
 * maps a normalised weighted mean of five ReferenceCloudSample3D octaves to bytes. The order of
 * every float operation matters, because regrouping changes the last bits the tests compare.
 */
#include "tests/procedural/scalar_reference.h"

#include <cmath>

namespace Qel::Test {
namespace {

// The masked 31-bit result is scaled in double precision and rounded to float only once, so 0
// gives 0.0, 0x7FFFFFFF gives 1.0, and every value lies in [0, 1].
float HashValue(std::uint32_t n) {
  n = n ^ (n << 13);
  const std::uint32_t m = n * (n * n * 15731u + 789221u) - 771171059u;
  return static_cast<float>((m & 0x7FFFFFFFu) * 4.656612875245797e-10);
}

float Hash2D(std::int32_t x, std::int32_t y) {
  // The added 1987 is the terrain noise's stored seed. Unsigned arithmetic makes negative
  // coordinates and overflow wrap modulo 2^32.
  return HashValue(static_cast<std::uint32_t>(x) * 57u + static_cast<std::uint32_t>(y) * 101u + 1987u);
}

float Hash3D(std::int32_t x, std::int32_t y, std::int32_t z) {
  // 23504 * 1987 is 46702448, the cloud noise's stored seed.
  return HashValue(static_cast<std::uint32_t>(x) * 57u + static_cast<std::uint32_t>(y) * 101u +
                   static_cast<std::uint32_t>(z) * 307u + 23504u * 1987u);
}

float Fade(float t) { return ((6.0f * t - 15.0f) * t + 10.0f) * (t * t * t); }
// ((t - 2) * t + 1) is (t - 1)^2, so this is 30 t^2 (t - 1)^2, which is zero at t = 0 and t = 1.
float FadeSlope(float t) { return (((t - 2.0f) * t + 1.0f) * (t * t)) * 30.0f; }
// The grouping fixes the rounding, and other forms of linear interpolation can differ in the last
// bit.
float Lerp(float p, float q, float w) { return (q - p) * w + p; }

// Floor of coordinate * s, its fraction and the two wrapped lattice cells.
void Place(float coordinate, float s, std::int32_t period, std::int32_t cells[2], float& fraction) {
  const float w = coordinate * s;
  std::int32_t i = static_cast<std::int32_t>(w);
  // The cast truncates toward zero, so a negative non-integer steps down once to reach the floor:
  // -2.5 gives -2 and then -3. Whole negatives such as -3.0, and -0.0, keep their cell.
  if (w < 0.0f && w != static_cast<float>(i)) i = i - 1;
  fraction = w - static_cast<float>(i);
  // Adding the period in unsigned arithmetic before the modulo brings cells just below zero into
  // range: with period 8, cell -3 gives 5, and cell -1 gives 7, whose neighbour wraps to 0.
  cells[0] =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(i) + static_cast<std::uint32_t>(period)) % period;
  cells[1] = (cells[0] + 1) % period;
}

float CloudFractalSum(float x, float y, float z) {
  float frequency = static_cast<float>(std::pow(2.0, 3.0));
  float amplitude = 1.0f;
  float sum = 0.0f;
  // Five octaves (7 - 2) start at frequency 2^3 = 8, each with 0.6 times the previous amplitude
  // and twice the frequency.
  for (int octave = 0; octave < 7 - 2; ++octave) {
    sum = sum + ReferenceCloudSample3D(x, y, z, frequency) * amplitude;
    amplitude = amplitude * 0.6f;
    frequency = frequency * 2.0f;
  }
  // After the loop, amplitude is 0.6^5, so (1 - 0.6) / (1 - 0.6^5) is one over the summed weights.
  // The result is the weighted mean mapped from [0, 1] to [-1, 1], with the product taken before
  // the division.
  return ((1.0f - 0.6f) * (sum * 2.0f)) / (1.0f - amplitude) - 1.0f;
}

ReferenceTerrain BuildTerrainReference() {
  ReferenceTerrain terrain;
  // resize zero-fills the vector, so every normal stays zero until ReferenceNormals runs.
  terrain.vertices.resize(std::size_t{1100} * 1100 * 6);
  const float k = 1.0f / 1100.0f;
  for (int r = 0; r < 1100; ++r) {
    for (int c = 0; c < 1100; ++c) {
      float dx = 0, dy = 0, height = 0, amplitude = 1.0f, frequency = 50.0f / 9.0f;
      for (int o = 0; o < 9; ++o) {
        float d[2];
        const float n = ReferenceSample2D(static_cast<float>(c) * k, static_cast<float>(r) * k, frequency, d);
        dx = dx + d[0];
        dy = dy + d[1];
        // Each octave's value is divided by the squared length of the summed derivatives plus 0.2.
        // At the origin every slope is zero, so each octave is divided by 0.2.
        height = (n * amplitude) / ((dx * dx + dy * dy) + 0.2f) + height;
        amplitude = amplitude * 0.55f;
        frequency = frequency * 2.0f;
      }
      float* v = &terrain.vertices[(std::size_t{1100} * r + c) * 6];
      // The grid is centred on the origin over 600 units: column 0 gives -300, and column 1099
      // gives 549 * 600 / 1100 ≈ 299.4545.
      v[0] = (static_cast<float>(c - 550) * k) * 600.0f;
      v[1] = height * 5.0f;
      v[2] = (static_cast<float>(r - 550) * k) * 600.0f;
      // Every cell except the last row and column adds triangles (a, b, a+1) and (a+1, b, b+1),
      // where b is the vertex below a. The last cell, r = c = 1098, gives a = 1208898 and b =
      // 1209998.
      if (r < 1099 && c < 1099) {
        const std::uint32_t a = r * 1100 + c, b = (r + 1) * 1100 + c;
        terrain.indices.insert(terrain.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
      }
    }
  }
  ReferenceNormals(terrain.vertices, terrain.indices);
  return terrain;
}

std::vector<unsigned char> BuildCloudVolumeReference() {
  std::vector<unsigned char> texels;
  texels.reserve(std::size_t{128} * 128 * 64);
  for (int z = 0; z < 64; ++z) {
    for (int y = 0; y < 128; ++y) {
      for (int x = 0; x < 128; ++x) {
        // x varies fastest, then y, then z. z is doubled, so the 64 layers cover the unit range in
        // steps of 2/128, while x and y step by 1/128.
        const float r =
            CloudFractalSum(static_cast<float>(x) * 0.0078125f, static_cast<float>(y) * 0.0078125f,
                            static_cast<float>(z * 2) * 0.0078125f);
        // (r + 1) * 127 maps [-1, 1] to [0, 254], and the int cast truncates. At the origin, r ≈
        // -0.4233 gives 73.
        texels.push_back(static_cast<unsigned char>(static_cast<int>((r + 1.0f) * 127.0f)));
      }
    }
  }
  return texels;
}

}  // namespace

float ReferenceSample2D(float x, float y, float frequency, float derivatives[2]) {
  // The period is 100000 lattice cells per unit of frequency, truncated; at frequency 50/9 that is
  // 555555.
  const std::int32_t period = static_cast<std::int32_t>(100000.0f * frequency);
  std::int32_t cx[2], cy[2];
  float fx, fy;
  Place(x, frequency, period, cx, fx);
  Place(y, frequency, period, cy, fy);
  const float a = Hash2D(cx[0], cy[0]), b = Hash2D(cx[1], cy[0]);
  const float c = Hash2D(cx[0], cy[1]), d = Hash2D(cx[1], cy[1]);
  const float ux = Fade(fx), uy = Fade(fy);
  // These are product-rule derivatives of the bilinear blend with respect to x * frequency and y *
  // frequency. Both are zero on a lattice point, because FadeSlope(0) is 0.
  derivatives[0] = FadeSlope(fx) * ((b - a) + uy * ((d - c) - (b - a)));
  derivatives[1] = FadeSlope(fy) * ((c - a) + ux * ((d - b) - (c - a)));
  return Lerp(Lerp(a, b, ux), Lerp(c, d, ux), uy);
}

float ReferenceCloudSample3D(float x, float y, float z, float frequency) {
  // Here the period equals the frequency, so each octave repeats over the unit cube.
  const std::int32_t period = static_cast<std::int32_t>(1.0f * frequency);
  std::int32_t cx[2], cy[2], cz[2];
  float fx, fy, fz;
  Place(x, frequency, period, cx, fx);
  Place(y, frequency, period, cy, fy);
  Place(z, frequency, period, cz, fz);
  const float ux = Fade(fx), uy = Fade(fy), uz = Fade(fz);
  // The blend runs along x, then y, then z, and that order fixes the rounding.
  const float x00 = Lerp(Hash3D(cx[0], cy[0], cz[0]), Hash3D(cx[1], cy[0], cz[0]), ux);
  const float x10 = Lerp(Hash3D(cx[0], cy[1], cz[0]), Hash3D(cx[1], cy[1], cz[0]), ux);
  const float x01 = Lerp(Hash3D(cx[0], cy[0], cz[1]), Hash3D(cx[1], cy[0], cz[1]), ux);
  const float x11 = Lerp(Hash3D(cx[0], cy[1], cz[1]), Hash3D(cx[1], cy[1], cz[1]), ux);
  return Lerp(Lerp(x00, x10, uy), Lerp(x01, x11, uy), uz);
}

void ReferenceNormals(std::vector<float>& vertices, const std::vector<std::uint32_t>& indices) {
  // The normals are cleared first because the pass adds into them.
  for (std::size_t i = 0; i < vertices.size(); i += 6)
    vertices[i + 3] = vertices[i + 4] = vertices[i + 5] = 0.0f;
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    const float* p0 = &vertices[indices[t] * std::size_t{6}];
    const float* p1 = &vertices[indices[t + 1] * std::size_t{6}];
    const float* p2 = &vertices[indices[t + 2] * std::size_t{6}];
    const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    // The cross product is left unnormalised; its length is twice the triangle's area, which
    // weights the sum by area.
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                        e1[0] * e2[1] - e1[1] * e2[0]};
    for (std::size_t corner = 0; corner < 3; ++corner) {
      // Each corner takes the sums in triangle order, which fixes the float result.
      float* sum = &vertices[indices[t + corner] * std::size_t{6} + 3];
      for (int i = 0; i < 3; ++i) sum[i] = sum[i] + n[i];
    }
  }
  for (std::size_t i = 0; i < vertices.size(); i += 6) {
    float* n = &vertices[i + 3];
    const float squares = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    // The square root and the reciprocal are taken in double and rounded to float once.
    const float scale = static_cast<float>(1.0 / std::sqrt(static_cast<double>(squares)));
    for (int j = 0; j < 3; ++j) n[j] = n[j] * scale;
  }
}

const ReferenceTerrain& TerrainReference() {
  // This is a function-local static: the first call builds all 1.21 million vertices, and later
  // calls return the same object.
  static const ReferenceTerrain terrain = BuildTerrainReference();
  return terrain;
}

const std::vector<unsigned char>& CloudVolumeReference() {
  static const std::vector<unsigned char> texels = BuildCloudVolumeReference();
  return texels;
}

}  // namespace Qel::Test
