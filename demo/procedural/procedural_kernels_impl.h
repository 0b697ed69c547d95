// The bodies of the procedural kernels, written once for vectors of kLanes
// lanes with GCC's vector extensions. Each procedural_kernels_<set>.cpp is
// compiled for one instruction set, defines kLanes in Qel's anonymous
// namespace and then includes this file. Everything here has internal
// linkage, and the only functions it shares with other translation units are
// always inlined (lattice.h, terrain_recipe.h): no code built for one
// instruction set can be linked into another path.
//
// One lane is one sample (a vertex, a texel, a point). Each lane performs
// exactly the scalar sequence of single-precision operations — the build never
// contracts a multiply and an add — so every result is bit-identical to the
// scalar functions. What is the same in every lane (a row's y axis, an
// octave's amplitude) is computed once and broadcast, which changes no bit.
// Float addition and multiplication are not associative: wherever a sum or a
// product is grouped in a particular way below, it is the scalar grouping,
// and regrouping it would change bits.
//
// Sections, in order (each starts with a "// [SECTION] <name>" line):
//   Lanes            vector types; loads and stores of whole and partial vectors
//   Lattice samples  the lattice placement, hash and interpolation, lane by lane
//   Sample kernels   Sample2D and Sample3D over arrays of points
//   Lattice rows     lattice values hashed once per grid row and reused
//   Terrain          the terrain grid's vertices and indices
//   Grid normals     ComputeNormals for the terrain grid, without indices
//   Cloud volume     the texels of the cloud noise volume
//   Kernel table     the functions this instruction set provides
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "demo/procedural/cloud_noise_volume.h"
#include "demo/procedural/lattice.h"
#include "demo/procedural/procedural_kernels.h"
#include "demo/procedural/terrain_recipe.h"
#include "demo/procedural/value_noise.h"
#include "engine/core/log.h"

namespace Qel {
namespace {

// [SECTION] Lanes

typedef float FloatLanes __attribute__((vector_size(kLanes * sizeof(float))));
typedef double DoubleLanes __attribute__((vector_size(kLanes * sizeof(double))));
typedef std::int32_t IntLanes __attribute__((vector_size(kLanes * sizeof(std::int32_t))));
typedef std::uint32_t UintLanes __attribute__((vector_size(kLanes * sizeof(std::uint32_t))));
typedef unsigned char ByteLanes __attribute__((vector_size(kLanes)));

template <typename Lanes, typename Scalar>
Lanes Splat(Scalar value) {
  Lanes lanes;
  for (int k = 0; k < kLanes; ++k) lanes[k] = value;
  return lanes;
}

template <typename Lanes, typename Scalar>
Lanes Load(const Scalar* from) {
  Lanes lanes;
  std::memcpy(&lanes, from, sizeof lanes);
  return lanes;
}

template <typename Lanes, typename Scalar>
void Store(Scalar* to, const Lanes& lanes) {
  std::memcpy(to, &lanes, sizeof lanes);
}

// The first `count` lanes from memory, the others 0.
template <typename Lanes, typename Scalar>
Lanes LoadFirst(const Scalar* from, int count) {
  if (count == kLanes) return Load<Lanes>(from);
  Lanes lanes = {};
  for (int k = 0; k < count; ++k) lanes[k] = from[k];
  return lanes;
}

template <typename Lanes, typename Scalar>
void StoreFirst(Scalar* to, const Lanes& lanes, int count) {
  if (count == kLanes) return Store(to, lanes);
  for (int k = 0; k < count; ++k) to[k] = lanes[k];
}

bool AnyLane(IntLanes mask) {
  std::int32_t any = 0;
  for (int k = 0; k < kLanes; ++k) any |= mask[k];
  return any != 0;
}

// sqrt is correctly rounded in every lane, as in the scalar code.
DoubleLanes SquareRoot(DoubleLanes value) {
  DoubleLanes root;
  for (int k = 0; k < kLanes; ++k) root[k] = __builtin_sqrt(value[k]);
  return root;
}

// [SECTION] Lattice samples

// PlaceOnLattice lane by lane.
struct AxisLanes {
  UintLanes cell0;
  UintLanes cell1;
  FloatLanes fraction;
};

AxisLanes PlaceLanesOnLattice(FloatLanes coordinate, float frequency, std::int32_t latticePeriod) {
  const FloatLanes scaled = coordinate * frequency;
  UintLanes cell = (UintLanes) __builtin_convertvector(scaled, IntLanes);
  // A comparison gives -1 in the lanes where it holds: adding it steps the
  // truncated negative non-integers down to their floor.
  const IntLanes belowTruncation =
      (scaled < 0.0f) & (scaled != __builtin_convertvector((IntLanes)cell, FloatLanes));
  cell += (UintLanes)belowTruncation;
  const FloatLanes fraction = scaled - __builtin_convertvector((IntLanes)cell, FloatLanes);

  // (cell + P) rem P, truncating: one subtraction for the sums in [0, 2P),
  // the remainder itself for the others (an unsigned comparison counts the
  // negative sums among them).
  const std::uint32_t period = static_cast<std::uint32_t>(latticePeriod);
  const UintLanes shifted = cell + period;
  UintLanes cell0 = shifted - ((UintLanes)(shifted >= period) & period);
  const IntLanes outside = shifted >= 2u * period;
  if (AnyLane(outside)) {
    for (int k = 0; k < kLanes; ++k) {
      if (outside[k] != 0) {
        cell0[k] = static_cast<std::uint32_t>(static_cast<std::int32_t>(shifted[k]) % latticePeriod);
      }
    }
  }
  // (cell0 + 1) rem P for cell0 in (-P, P): only P itself wraps, to 0.
  UintLanes cell1 = cell0 + 1u;
  cell1 &= (UintLanes)(cell1 != period);
  return AxisLanes{cell0, cell1, fraction};
}

// LatticeValue lane by lane: the 31-bit hash scaled in double precision.
FloatLanes LatticeValues(UintLanes mixed) {
  const IntLanes hash = (IntLanes)MixLatticeHash(mixed);
  return __builtin_convertvector(__builtin_convertvector(hash, DoubleLanes) * kLatticeValueScale, FloatLanes);
}

// One axis of a sample as the hash sees it: the two cells times the axis's
// multiplier plus an offset (the seed, and in 3D the other uniform axis), and
// the fades of the fraction.
struct HashAxis {
  UintLanes term0;
  UintLanes term1;
  FloatLanes fade;
  FloatLanes fadeDerivative;
};

HashAxis MakeHashAxis(const AxisLanes& axis, std::uint32_t multiplier, std::uint32_t offset) {
  return HashAxis{axis.cell0 * multiplier + offset, axis.cell1 * multiplier + offset, Fade(axis.fraction),
                  FadeDerivative(axis.fraction)};
}

constexpr std::uint32_t kHashX = 57u;
constexpr std::uint32_t kHashY = 101u;
constexpr std::uint32_t kHashZ = 307u;

// Sample2D from its two axes; the hash of (x, y) is x * 57 + (y * 101 + seed)
// with wrap-around, the same sum in another grouping.
FloatLanes Sample2DFromAxes(const HashAxis& x, const HashAxis& y, FloatLanes& derivativeX,
                            FloatLanes& derivativeY) {
  const FloatLanes a = LatticeValues(x.term0 + y.term0);
  const FloatLanes b = LatticeValues(x.term1 + y.term0);
  const FloatLanes c = LatticeValues(x.term0 + y.term1);
  const FloatLanes d = LatticeValues(x.term1 + y.term1);
  return InterpolateCorners2D(a, b, c, d, x.fade, y.fade, x.fadeDerivative, y.fadeDerivative, derivativeX,
                              derivativeY);
}

// Sample3D from the x axis and the four uniform (y, z) hash terms:
// yz[j] = y cell * 101 + z cell * 307 + seed for the cells (0, 0), (1, 0),
// (0, 1), (1, 1).
FloatLanes Sample3DFromAxes(UintLanes x0, UintLanes x1, FloatLanes ux, const UintLanes yz[4], FloatLanes uy,
                            FloatLanes uz) {
  return InterpolateCorners3D(LatticeValues(x0 + yz[0]), LatticeValues(x1 + yz[0]), LatticeValues(x0 + yz[1]),
                              LatticeValues(x1 + yz[1]), LatticeValues(x0 + yz[2]), LatticeValues(x1 + yz[2]),
                              LatticeValues(x0 + yz[3]), LatticeValues(x1 + yz[3]), ux, uy, uz);
}

// [SECTION] Sample kernels

void Sample2DKernel(const float* x, const float* y, int count, float frequency, float* values,
                    float* derivativesX, float* derivativesY) {
  const std::int32_t latticePeriod = LatticePeriod(terrainNoise.period, frequency);
  for (int first = 0; first < count; first += kLanes) {
    const int lanes = count - first < kLanes ? count - first : kLanes;
    const HashAxis axisX = MakeHashAxis(
        PlaceLanesOnLattice(LoadFirst<FloatLanes>(x + first, lanes), frequency, latticePeriod), kHashX, 0u);
    const HashAxis axisY =
        MakeHashAxis(PlaceLanesOnLattice(LoadFirst<FloatLanes>(y + first, lanes), frequency, latticePeriod),
                     kHashY, terrainNoise.seed);
    FloatLanes derivativeX, derivativeY;
    const FloatLanes value = Sample2DFromAxes(axisX, axisY, derivativeX, derivativeY);
    StoreFirst(values + first, value, lanes);
    StoreFirst(derivativesX + first, derivativeX, lanes);
    StoreFirst(derivativesY + first, derivativeY, lanes);
  }
}

void Sample3DKernel(ValueNoise noise, const float* x, const float* y, const float* z, int count,
                    float frequency, float* values) {
  const std::int32_t latticePeriod = LatticePeriod(noise.period, frequency);
  for (int first = 0; first < count; first += kLanes) {
    const int lanes = count - first < kLanes ? count - first : kLanes;
    const AxisLanes ax =
        PlaceLanesOnLattice(LoadFirst<FloatLanes>(x + first, lanes), frequency, latticePeriod);
    const AxisLanes ay =
        PlaceLanesOnLattice(LoadFirst<FloatLanes>(y + first, lanes), frequency, latticePeriod);
    const AxisLanes az =
        PlaceLanesOnLattice(LoadFirst<FloatLanes>(z + first, lanes), frequency, latticePeriod);
    const UintLanes yz[4] = {ay.cell0 * kHashY + az.cell0 * kHashZ + noise.seed,
                             ay.cell1 * kHashY + az.cell0 * kHashZ + noise.seed,
                             ay.cell0 * kHashY + az.cell1 * kHashZ + noise.seed,
                             ay.cell1 * kHashY + az.cell1 * kHashZ + noise.seed};
    const FloatLanes value = Sample3DFromAxes(ax.cell0 * kHashX, ax.cell1 * kHashX, Fade(ax.fraction), yz,
                                              Fade(ay.fraction), Fade(az.fraction));
    StoreFirst(values + first, value, lanes);
  }
}

// [SECTION] Lattice rows
//
// On a grid every row of samples shares its y (and z) lattice cells and every
// column its x cell. So the lattice values are hashed once per lattice row —
// y fixed, or y and z — for all the x cells the grid touches, kept while the
// following grid rows need them, and each lane picks its four (eight) corner
// values from a window of 2 * kLanes cells that starts at the cell of its
// vector's first column. The picked values are the very values the hash gives.

constexpr int kMaxRowSlots = 4;

// Values along x of a few lattice rows: entry x of a row is the lattice value
// of cell (x rem P) in that row.
struct LatticeRowCache {
  const std::uint32_t* xTerms;       // (x rem P) * 57 for x in [0, length)
  float* values;                     // kMaxRowSlots rows of `length` values
  int length;                        // a multiple of kLanes
  std::uint32_t keys[kMaxRowSlots];  // each row's hash offset: y * 101 (+ z * 307) + seed
  bool filled[kMaxRowSlots];
};

// Points rows[j] at the values of the lattice row with hash offset keys[j],
// hashing only the rows not held yet.
void GetLatticeRows(LatticeRowCache& cache, const std::uint32_t* keys, int count, const float** rows) {
  bool needed[kMaxRowSlots] = {};
  bool found[kMaxRowSlots] = {};
  for (int j = 0; j < count; ++j) {
    for (int slot = 0; slot < kMaxRowSlots; ++slot) {
      if (cache.filled[slot] && cache.keys[slot] == keys[j]) {
        rows[j] = cache.values + static_cast<std::size_t>(cache.length) * slot;
        needed[slot] = found[j] = true;
        break;
      }
    }
  }
  for (int j = 0; j < count; ++j) {
    if (found[j]) continue;
    int slot = 0;
    while (needed[slot]) ++slot;
    float* values = cache.values + static_cast<std::size_t>(cache.length) * slot;
    const UintLanes key = Splat<UintLanes>(keys[j]);
    for (int x = 0; x < cache.length; x += kLanes) {
      Store(values + x, LatticeValues(Load<UintLanes>(cache.xTerms + x) + key));
    }
    cache.keys[slot] = keys[j];
    cache.filled[slot] = needed[slot] = true;
    rows[j] = values;
    // A later duplicate key finds this row.
    for (int later = j + 1; later < count; ++later) {
      if (!found[later] && keys[later] == keys[j]) {
        rows[later] = values;
        found[later] = true;
      }
    }
  }
}

// window[index] lane by lane, for indices below 2 * kLanes.
FloatLanes PickFromWindow(const float* window, IntLanes index) {
  if constexpr (kLanes >= 8) {
    return __builtin_shuffle(Load<FloatLanes>(window), Load<FloatLanes>(window + kLanes), index);
  } else {
    FloatLanes picked;
    for (int k = 0; k < kLanes; ++k) picked[k] = window[index[k]];
    return picked;
  }
}

constexpr int RoundUpToLanes(int count) { return (count + kLanes - 1) / kLanes * kLanes; }

// The x axis of a grid at one frequency: per column the cell relative to the
// first cell of its vector (its window), and per vector that first cell.
// The grids' coordinates put every cell in [0, P), where the cell equals its
// floor, so the window entry after a column's cell holds its next cell
// ((cell + 1) rem P). Returns the row length the windows need.
int PlaceColumns(int columns, float frequency, std::int32_t latticePeriod, float (*coordinate)(int),
                 std::int32_t* cellOffset, std::int32_t* firstCell, float* fade, float* fadeDerivative) {
  int length = 0;
  for (int first = 0; first < columns; first += kLanes) {
    FloatLanes u;
    for (int k = 0; k < kLanes; ++k) u[k] = coordinate(first + k);
    const AxisLanes axis = PlaceLanesOnLattice(u, frequency, latticePeriod);
    const std::int32_t base = static_cast<std::int32_t>(axis.cell0[0]);
    firstCell[first / kLanes] = base;
    Store(cellOffset + first, (IntLanes)axis.cell0 - base);
    Store(fade + first, Fade(axis.fraction));
    if (fadeDerivative != nullptr) Store(fadeDerivative + first, FadeDerivative(axis.fraction));
    if (base + 2 * kLanes > length) length = base + 2 * kLanes;
  }
  return RoundUpToLanes(length);
}

void FillXTerms(std::uint32_t* xTerms, int length, std::int32_t latticePeriod) {
  for (int x = 0; x < length; ++x) xTerms[x] = static_cast<std::uint32_t>(x % latticePeriod) * kHashX;
}

// [SECTION] Terrain

constexpr int kTerrainCellsPerRow = kTerrainGridSize - 1;
constexpr int kPaddedColumns = RoundUpToLanes(kTerrainGridSize);
constexpr float kFinestCellsPerColumn =
    kTerrainStartFrequency * static_cast<float>(1 << (kTerrainOctaves - 1)) * kTerrainGridScale;
// The cells of a vector of columns, and the next cell of its last column, fit
// its window of 2 * kLanes cells.
static_assert((kLanes - 1) * kFinestCellsPerColumn + 3.0f <= 2.0f * kLanes, "a window is too narrow");
constexpr int kTerrainRowLength =
    RoundUpToLanes(static_cast<int>(kFinestCellsPerColumn * kPaddedColumns) + 2 * kLanes + 1);

struct TerrainScratch {
  std::int32_t cellOffset[kTerrainOctaves][kPaddedColumns];
  std::int32_t firstCell[kTerrainOctaves][kPaddedColumns / kLanes];
  float fade[kTerrainOctaves][kPaddedColumns];
  float fadeDerivative[kTerrainOctaves][kPaddedColumns];
  float worldX[kPaddedColumns];
  std::uint32_t xTerms[kTerrainOctaves][kTerrainRowLength];
  float rowValues[kTerrainOctaves][kMaxRowSlots][kTerrainRowLength];
  LatticeRowCache rows[kTerrainOctaves];
  std::int32_t latticePeriod[kTerrainOctaves];
  float frequency[kTerrainOctaves];
};

float TerrainColumnCoordinate(int column) { return TerrainNoiseCoordinate(column); }

void PrepareTerrainScratch(TerrainScratch& scratch) {
  float frequency = kTerrainStartFrequency;
  for (int octave = 0; octave < kTerrainOctaves; ++octave) {
    const std::int32_t latticePeriod = LatticePeriod(terrainNoise.period, frequency);
    scratch.frequency[octave] = frequency;
    scratch.latticePeriod[octave] = latticePeriod;
    const int length = PlaceColumns(kPaddedColumns, frequency, latticePeriod, TerrainColumnCoordinate,
                                    scratch.cellOffset[octave], scratch.firstCell[octave],
                                    scratch.fade[octave], scratch.fadeDerivative[octave]);
    FillXTerms(scratch.xTerms[octave], length, latticePeriod);
    scratch.rows[octave] =
        LatticeRowCache{scratch.xTerms[octave], &scratch.rowValues[octave][0][0], length, {}, {}};
    frequency = frequency * 2.0f;
  }
  for (int column = 0; column < kPaddedColumns; ++column)
    scratch.worldX[column] = TerrainWorldCoordinate(column);
}

// The index pattern of kLanes consecutive cells: six vectors whose lanes hold,
// for index e of the run, cell e / 6 plus the corner offset of slot e % 6
// (a, b, a + 1, a + 1, b, b + 1 with b = a + 1100).
struct CellIndexPattern {
  std::uint32_t offsets[6 * kLanes];
};

constexpr CellIndexPattern MakeCellIndexPattern() {
  constexpr std::uint32_t kCorner[6] = {0u, kTerrainGridSize, 1u,
                                        1u, kTerrainGridSize, kTerrainGridSize + 1u};
  CellIndexPattern pattern = {};
  for (int e = 0; e < 6 * kLanes; ++e)
    pattern.offsets[e] = static_cast<std::uint32_t>(e / 6) + kCorner[e % 6];
  return pattern;
}

constexpr CellIndexPattern kCellIndexPattern = MakeCellIndexPattern();

// A non-temporal store of one vector to an address aligned to its size.
void StreamStore(std::uint32_t* to, UintLanes lanes) {
#if defined(__AVX512F__)
  static_assert(sizeof lanes == sizeof(__m512i), "one AVX-512 register per vector");
  _mm512_stream_si512(reinterpret_cast<__m512i*>(to), (__m512i)lanes);
#elif defined(__AVX__)
  static_assert(sizeof lanes == sizeof(__m256i), "one AVX register per vector");
  _mm256_stream_si256(reinterpret_cast<__m256i*>(to), (__m256i)lanes);
#else
  static_assert(sizeof lanes == sizeof(__m128i), "one SSE register per vector");
  _mm_stream_si128(reinterpret_cast<__m128i*>(to), (__m128i)lanes);
#endif
}

// Copies `count` indices with non-temporal stores wherever `to` is aligned:
// the index store is written once and read only by the upload, so its cache
// lines need not be fetched first.
void StreamIndices(std::uint32_t* to, const std::uint32_t* from, int count) {
  int i = 0;
  for (; i < count && reinterpret_cast<std::uintptr_t>(to + i) % sizeof(UintLanes) != 0; ++i) to[i] = from[i];
  for (; i + kLanes <= count; i += kLanes) {
    StreamStore(to + i, Load<UintLanes>(from + i));
  }
  for (; i < count; ++i) to[i] = from[i];
}

void WriteCellRowIndices(std::uint32_t* indices, int row) {
  std::uint32_t staged[6 * kTerrainCellsPerRow];
  const std::uint32_t rowStart = static_cast<std::uint32_t>(row) * kTerrainGridSize;
  int cell = 0;
  for (; cell + kLanes <= kTerrainCellsPerRow; cell += kLanes) {
    const UintLanes a = Splat<UintLanes>(rowStart + static_cast<std::uint32_t>(cell));
    for (int part = 0; part < 6; ++part) {
      Store(staged + 6 * cell + kLanes * part,
            a + Load<UintLanes>(&kCellIndexPattern.offsets[kLanes * part]));
    }
  }
  for (; cell < kTerrainCellsPerRow; ++cell) {
    const std::uint32_t a = rowStart + static_cast<std::uint32_t>(cell);
    const std::uint32_t b = a + kTerrainGridSize;
    std::uint32_t* cellOut = staged + 6 * cell;
    cellOut[0] = a;
    cellOut[1] = b;
    cellOut[2] = a + 1;
    cellOut[3] = a + 1;
    cellOut[4] = b;
    cellOut[5] = b + 1;
  }
  StreamIndices(indices + std::size_t{6} * kTerrainCellsPerRow * static_cast<std::size_t>(row), staged,
                6 * kTerrainCellsPerRow);
}

// Where each float of kLanes interleaved vertices (x, y, z, 0, 0, 0) comes
// from: vector `part` of the six holds, in lane k, component (e % 6) of
// vertex (e / 6) for e = part * kLanes + k.
struct VertexInterleaving {
  std::int32_t xOrY[6][kLanes];    // lane of x (0 ...) or of y (kLanes ...)
  std::int32_t isZ[6][kLanes];     // -1 where the float is z
  std::int32_t isZero[6][kLanes];  // -1 where it is a normal component
};

constexpr VertexInterleaving MakeVertexInterleaving() {
  VertexInterleaving interleaving = {};
  for (int e = 0; e < 6 * kLanes; ++e) {
    const int vertex = e / 6;
    const int component = e % 6;
    interleaving.xOrY[e / kLanes][e % kLanes] = component == 1 ? kLanes + vertex : vertex;
    interleaving.isZ[e / kLanes][e % kLanes] = component == 2 ? -1 : 0;
    interleaving.isZero[e / kLanes][e % kLanes] = component >= 3 ? -1 : 0;
  }
  return interleaving;
}

constexpr VertexInterleaving kVertexInterleaving = MakeVertexInterleaving();

// Writes `count` (at most kLanes) vertices with positions (x, y, z) and zero
// normals.
void WriteTerrainVertices(float* out, int count, FloatLanes x, FloatLanes y, float z) {
  if (count >= kLanes) {
    const FloatLanes zs = Splat<FloatLanes>(z);
    for (int part = 0; part < 6; ++part) {
      const FloatLanes xy = __builtin_shuffle(x, y, Load<IntLanes>(kVertexInterleaving.xOrY[part]));
      const FloatLanes withZ = Load<IntLanes>(kVertexInterleaving.isZ[part]) ? zs : xy;
      Store(out + kLanes * part, Load<IntLanes>(kVertexInterleaving.isZero[part]) ? FloatLanes{} : withZ);
    }
    return;
  }
  for (int k = 0; k < count; ++k, out += kTerrainFloatsPerVertex) {
    out[0] = x[k];
    out[1] = y[k];
    out[2] = z;
    out[3] = 0.0f;
    out[4] = 0.0f;
    out[5] = 0.0f;
  }
}

bool TerrainRowsKernel(float* vertices, std::uint32_t* indices, int firstRow, int endRow) {
  auto* scratch = static_cast<TerrainScratch*>(std::calloc(1, sizeof(TerrainScratch)));
  if (scratch == nullptr) {
    LogOutOfMemory(static_cast<long long>(sizeof(TerrainScratch)));
    return false;
  }
  PrepareTerrainScratch(*scratch);
  for (int row = firstRow; row < endRow; ++row) {
    // The row's y axis, the same in every lane, and its two lattice rows.
    const float* latticeRows[kTerrainOctaves][2];
    FloatLanes fadeY[kTerrainOctaves];
    FloatLanes fadeDerivativeY[kTerrainOctaves];
    for (int octave = 0; octave < kTerrainOctaves; ++octave) {
      const AxisLanes axis = PlaceLanesOnLattice(Splat<FloatLanes>(TerrainNoiseCoordinate(row)),
                                                 scratch->frequency[octave], scratch->latticePeriod[octave]);
      const std::uint32_t keys[2] = {axis.cell0[0] * kHashY + terrainNoise.seed,
                                     axis.cell1[0] * kHashY + terrainNoise.seed};
      GetLatticeRows(scratch->rows[octave], keys, 2, latticeRows[octave]);
      fadeY[octave] = Fade(axis.fraction);
      fadeDerivativeY[octave] = FadeDerivative(axis.fraction);
    }
    const float worldZ = TerrainWorldCoordinate(row);
    float* rowVertices =
        vertices + std::size_t{kTerrainFloatsPerVertex} * kTerrainGridSize * static_cast<std::size_t>(row);

    for (int first = 0; first < kTerrainGridSize; first += kLanes) {
      // TerrainHeight's loop: octave 0 first, each octave's slope added
      // before it is damped, the amplitude advanced after it, and the height
      // scaled once at the end. Any other order of the float additions would
      // give other heights.
      FloatLanes slopeX = {};
      FloatLanes slopeY = {};
      FloatLanes height = {};
      float amplitude = 1.0f;
      for (int octave = 0; octave < kTerrainOctaves; ++octave) {
        const std::int32_t base = scratch->firstCell[octave][first / kLanes];
        const float* below = latticeRows[octave][0] + base;  // row y0
        const float* above = latticeRows[octave][1] + base;  // row y1
        const IntLanes x0 = Load<IntLanes>(&scratch->cellOffset[octave][first]);
        const IntLanes x1 = x0 + 1;
        FloatLanes derivativeX, derivativeY;
        const FloatLanes noise = InterpolateCorners2D(
            PickFromWindow(below, x0), PickFromWindow(below, x1), PickFromWindow(above, x0),
            PickFromWindow(above, x1), Load<FloatLanes>(&scratch->fade[octave][first]), fadeY[octave],
            Load<FloatLanes>(&scratch->fadeDerivative[octave][first]), fadeDerivativeY[octave], derivativeX,
            derivativeY);
        slopeX = slopeX + derivativeX;
        slopeY = slopeY + derivativeY;
        height = AddDampedOctave(height, noise, amplitude, slopeX, slopeY);
        amplitude = amplitude * kTerrainAmplitudeFactor;
      }
      WriteTerrainVertices(rowVertices + kTerrainFloatsPerVertex * first, kTerrainGridSize - first,
                           Load<FloatLanes>(&scratch->worldX[first]), height * kTerrainHeightScale, worldZ);
    }
    if (row < kTerrainCellsPerRow) WriteCellRowIndices(indices, row);
  }
  // The streamed stores are complete before the threads are joined.
  _mm_sfence();
  std::free(scratch);
  return true;
}

// [SECTION] Grid normals
//
// Vertex (r, c) belongs to up to six triangles. ComputeNormals adds them in
// triangle order, cell by cell (row-major), the first triangle (a, b, a + 1)
// of a cell before its second (a + 1, b, b + 1):
//   cell (r-1, c-1) second, cell (r-1, c) first and second,
//   cell (r, c-1) first and second, cell (r, c) first.
// Starting from +0, a running sum never becomes -0, so adding +0 for a
// triangle that does not exist (at the border) leaves it unchanged: the face
// rows below carry zeros before the first and after the last cell, and an
// all-zero row stands for the cell rows above the first and below the last.

struct Vec3Lanes {
  FloatLanes x, y, z;
};

// Per-thread scratch: two rows of positions and two rows of face normals.
struct GridNormalScratch {
  int length;  // floats per array
  float* block;
  float* positions[2][3];  // slot (row & 1), component
  int loadedRow[2];
  float* faces[2][2][3];  // slot (cell row & 1), triangle, component
};

Vec3Lanes LoadVec3(float* const components[3], int at) {
  return Vec3Lanes{Load<FloatLanes>(components[0] + at), Load<FloatLanes>(components[1] + at),
                   Load<FloatLanes>(components[2] + at)};
}

void StoreVec3(float* const components[3], int at, const Vec3Lanes& v) {
  Store(components[0] + at, v.x);
  Store(components[1] + at, v.y);
  Store(components[2] + at, v.z);
}

Vec3Lanes Subtract(const Vec3Lanes& a, const Vec3Lanes& b) {
  return Vec3Lanes{a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3Lanes Add(const Vec3Lanes& a, const Vec3Lanes& b) { return Vec3Lanes{a.x + b.x, a.y + b.y, a.z + b.z}; }

// The same operations as Cross (engine/core/vector.h).
Vec3Lanes CrossLanes(const Vec3Lanes& a, const Vec3Lanes& b) {
  return Vec3Lanes{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The same operations as Normalize: the sum of squares in single precision,
// square root and reciprocal in double precision, three products.
Vec3Lanes NormalizeLanes(const Vec3Lanes& v) {
  const FloatLanes squaredLength = v.x * v.x + v.y * v.y + v.z * v.z;
  const FloatLanes scale = __builtin_convertvector(
      1.0 / SquareRoot(__builtin_convertvector(squaredLength, DoubleLanes)), FloatLanes);
  return Vec3Lanes{v.x * scale, v.y * scale, v.z * scale};
}

// The positions of grid row `row` in slot row & 1, column c at index c.
float* const* LoadPositionRow(const GridNormalJob& job, GridNormalScratch& scratch, int row) {
  const int slot = row & 1;
  if (scratch.loadedRow[slot] != row) {
    const float* vertex = job.vertices +
                          static_cast<std::size_t>(job.floatsPerVertex) *
                              static_cast<std::size_t>(job.columns) * static_cast<std::size_t>(row) +
                          job.positionOffset;
    float* const* out = scratch.positions[slot];
    for (int column = 0; column < job.columns; ++column, vertex += job.floatsPerVertex) {
      out[0][column] = vertex[0];
      out[1][column] = vertex[1];
      out[2][column] = vertex[2];
    }
    scratch.loadedRow[slot] = row;
  }
  return scratch.positions[slot];
}

// Face normals of cell row `cellRow` (zero when it is outside the grid) into
// slot cellRow & 1; the first triangle of cell c at index c + 1 of faces[.][0],
// the second in faces[.][1]; index 0 and indices from `columns` on are zero.
void ComputeFaceRow(const GridNormalJob& job, GridNormalScratch& scratch, int cellRow) {
  float* const(*faces)[3] = scratch.faces[cellRow & 1];
  const int cells = job.columns - 1;
  if (cellRow < 0 || cellRow >= job.rows - 1) {
    for (int triangle = 0; triangle < 2; ++triangle) {
      for (int component = 0; component < 3; ++component) {
        std::memset(faces[triangle][component], 0, sizeof(float) * static_cast<std::size_t>(scratch.length));
      }
    }
    return;
  }
  float* const* lower = LoadPositionRow(job, scratch, cellRow);
  float* const* upper = LoadPositionRow(job, scratch, cellRow + 1);
  for (int first = 0; first < cells; first += kLanes) {
    const Vec3Lanes a = LoadVec3(lower, first);       // (r, c)
    const Vec3Lanes a1 = LoadVec3(lower, first + 1);  // (r, c + 1)
    const Vec3Lanes b = LoadVec3(upper, first);       // (r + 1, c)
    const Vec3Lanes b1 = LoadVec3(upper, first + 1);  // (r + 1, c + 1)
    // Triangles (a, b, a + 1) and (a + 1, b, b + 1): Cross(p1 - p0, p2 - p0).
    StoreVec3(faces[0], first + 1, CrossLanes(Subtract(b, a), Subtract(a1, a)));
    StoreVec3(faces[1], first + 1, CrossLanes(Subtract(b, a1), Subtract(b1, a1)));
  }
  // The lanes past the last cell computed with neighbouring data: clear them.
  for (int triangle = 0; triangle < 2; ++triangle) {
    for (int component = 0; component < 3; ++component) {
      float* values = faces[triangle][component];
      for (int at = cells + 1; at < scratch.length; ++at) values[at] = 0.0f;
    }
  }
}

bool GridNormalRowsKernel(const GridNormalJob& job, int firstRow, int endRow) {
  if (firstRow >= endRow || job.columns < 1) return true;
  GridNormalScratch scratch;
  // Index column + 1 for every column plus a whole vector past the end.
  scratch.length = (job.columns + 1 + kLanes - 1) / kLanes * kLanes + kLanes;
  const std::size_t arrayBytes = sizeof(float) * static_cast<std::size_t>(scratch.length);
  scratch.block = static_cast<float*>(std::calloc(18, arrayBytes));
  if (scratch.block == nullptr) {
    LogOutOfMemory(static_cast<long long>(18 * arrayBytes));
    return false;
  }
  float* next = scratch.block;
  for (auto& slot : scratch.positions) {
    for (float*& component : slot) {
      component = next;
      next += scratch.length;
    }
  }
  for (auto& slot : scratch.faces) {
    for (auto& triangle : slot) {
      for (float*& component : triangle) {
        component = next;
        next += scratch.length;
      }
    }
  }
  scratch.loadedRow[0] = scratch.loadedRow[1] = -1;

  ComputeFaceRow(job, scratch, firstRow - 1);
  for (int row = firstRow; row < endRow; ++row) {
    ComputeFaceRow(job, scratch, row);
    float* const(*above)[3] = scratch.faces[(row - 1) & 1];  // cell row r - 1
    float* const(*below)[3] = scratch.faces[row & 1];        // cell row r
    float* rowVertices = job.vertices +
                         static_cast<std::size_t>(job.floatsPerVertex) *
                             static_cast<std::size_t>(job.columns) * static_cast<std::size_t>(row) +
                         job.normalOffset;
    for (int first = 0; first < job.columns; first += kLanes) {
      // Cell c - 1 sits at index c, cell c at index c + 1. The six triangles
      // are added one by one in the order ComputeNormals adds them (see the
      // top of this section), not summed pairwise: the float sums must agree.
      Vec3Lanes sum{FloatLanes{}, FloatLanes{}, FloatLanes{}};
      sum = Add(sum, LoadVec3(above[1], first));
      sum = Add(sum, LoadVec3(above[0], first + 1));
      sum = Add(sum, LoadVec3(above[1], first + 1));
      sum = Add(sum, LoadVec3(below[0], first));
      sum = Add(sum, LoadVec3(below[1], first));
      sum = Add(sum, LoadVec3(below[0], first + 1));
      const Vec3Lanes normal = NormalizeLanes(sum);
      const int lanes = job.columns - first < kLanes ? job.columns - first : kLanes;
      float* vertex =
          rowVertices + static_cast<std::size_t>(job.floatsPerVertex) * static_cast<std::size_t>(first);
      for (int k = 0; k < lanes; ++k, vertex += job.floatsPerVertex) {
        vertex[0] = normal.x[k];
        vertex[1] = normal.y[k];
        vertex[2] = normal.z[k];
      }
    }
  }
  std::free(scratch.block);
  return true;
}

// [SECTION] Cloud volume

constexpr int kCloudSamples = kCloudOctaves - 2;  // FractalSum's loop count
constexpr int kCloudFinestFrequency = 8 << (kCloudSamples - 1);
static_assert(kCloudVolumeWidth % kLanes == 0, "whole vectors per row");
static_assert(kLanes * kCloudFinestFrequency / kCloudVolumeWidth + 2 <= 2 * kLanes, "a window is too narrow");
constexpr int kCloudRowLength = RoundUpToLanes(kCloudFinestFrequency + 2 * kLanes);

struct CloudScratch {
  std::int32_t cellOffset[kCloudSamples][kCloudVolumeWidth];
  std::int32_t firstCell[kCloudSamples][kCloudVolumeWidth / kLanes];
  float fade[kCloudSamples][kCloudVolumeWidth];
  std::uint32_t xTerms[kCloudSamples][kCloudRowLength];
  float rowValues[kCloudSamples][kMaxRowSlots][kCloudRowLength];
  LatticeRowCache rows[kCloudSamples];
  std::int32_t latticePeriod[kCloudSamples];
  float frequency[kCloudSamples];
};

float CloudColumnCoordinate(int column) { return static_cast<float>(column) * kCloudTexelScale; }

bool CloudSlicesKernel(unsigned char* texels, int firstSlice, int endSlice) {
  constexpr ValueNoise noise(kCloudNoiseSeedArgument, kCloudNoisePeriod);
  auto* scratch = static_cast<CloudScratch*>(std::calloc(1, sizeof(CloudScratch)));
  if (scratch == nullptr) {
    LogOutOfMemory(static_cast<long long>(sizeof(CloudScratch)));
    return false;
  }
  float frequency = 8.0f;  // FractalSum's first frequency, 2^3
  for (int octave = 0; octave < kCloudSamples; ++octave) {
    const std::int32_t latticePeriod = LatticePeriod(noise.period, frequency);
    scratch->frequency[octave] = frequency;
    scratch->latticePeriod[octave] = latticePeriod;
    const int length =
        PlaceColumns(kCloudVolumeWidth, frequency, latticePeriod, CloudColumnCoordinate,
                     scratch->cellOffset[octave], scratch->firstCell[octave], scratch->fade[octave], nullptr);
    FillXTerms(scratch->xTerms[octave], length, latticePeriod);
    scratch->rows[octave] =
        LatticeRowCache{scratch->xTerms[octave], &scratch->rowValues[octave][0][0], length, {}, {}};
    frequency = frequency * 2.0f;
  }

  for (int slice = firstSlice; slice < endSlice; ++slice) {
    // z advances twice as fast so that the slices span the whole period; the
    // slice is doubled as an integer before it is scaled, as in the scalar code.
    const FloatLanes w = Splat<FloatLanes>(static_cast<float>(slice * 2) * kCloudTexelScale);
    for (int row = 0; row < kCloudVolumeHeight; ++row) {
      const FloatLanes v = Splat<FloatLanes>(static_cast<float>(row) * kCloudTexelScale);
      // The row's y and z axes, the same in every lane, and its four lattice
      // rows (y0, z0), (y1, z0), (y0, z1), (y1, z1).
      const float* latticeRows[kCloudSamples][4];
      FloatLanes fadeY[kCloudSamples];
      FloatLanes fadeZ[kCloudSamples];
      for (int octave = 0; octave < kCloudSamples; ++octave) {
        const AxisLanes ay =
            PlaceLanesOnLattice(v, scratch->frequency[octave], scratch->latticePeriod[octave]);
        const AxisLanes az =
            PlaceLanesOnLattice(w, scratch->frequency[octave], scratch->latticePeriod[octave]);
        const std::uint32_t keys[4] = {ay.cell0[0] * kHashY + az.cell0[0] * kHashZ + noise.seed,
                                       ay.cell1[0] * kHashY + az.cell0[0] * kHashZ + noise.seed,
                                       ay.cell0[0] * kHashY + az.cell1[0] * kHashZ + noise.seed,
                                       ay.cell1[0] * kHashY + az.cell1[0] * kHashZ + noise.seed};
        GetLatticeRows(scratch->rows[octave], keys, 4, latticeRows[octave]);
        fadeY[octave] = Fade(ay.fraction);
        fadeZ[octave] = Fade(az.fraction);
      }
      unsigned char* rowTexels =
          texels + static_cast<std::size_t>(kCloudVolumeWidth) *
                       (static_cast<std::size_t>(row) + std::size_t{kCloudVolumeHeight} * slice);
      for (int first = 0; first < kCloudVolumeWidth; first += kLanes) {
        // FractalSum's loop: the octaves in its order, each added to the
        // running sum and the amplitude advanced after it, then its
        // normalisation; the float sums match the scalar ones only this way.
        FloatLanes sum = {};
        float amplitude = 1.0f;
        for (int octave = 0; octave < kCloudSamples; ++octave) {
          const std::int32_t base = scratch->firstCell[octave][first / kLanes];
          const float* const* rows = latticeRows[octave];
          const IntLanes x0 = Load<IntLanes>(&scratch->cellOffset[octave][first]);
          const IntLanes x1 = x0 + 1;
          const FloatLanes sample = InterpolateCorners3D(
              PickFromWindow(rows[0] + base, x0), PickFromWindow(rows[0] + base, x1),
              PickFromWindow(rows[1] + base, x0), PickFromWindow(rows[1] + base, x1),
              PickFromWindow(rows[2] + base, x0), PickFromWindow(rows[2] + base, x1),
              PickFromWindow(rows[3] + base, x0), PickFromWindow(rows[3] + base, x1),
              Load<FloatLanes>(&scratch->fade[octave][first]), fadeY[octave], fadeZ[octave]);
          sum = AddOctave(sum, sample, amplitude);
          amplitude = amplitude * kCloudPersistence;
        }
        const FloatLanes mean = NormalizeFractalSum(sum, kCloudPersistence, amplitude);
        // Truncated toward zero, then its low byte, as the scalar casts do.
        const IntLanes level = __builtin_convertvector((mean + 1.0f) * 127.0f, IntLanes);
        Store(rowTexels + first, __builtin_convertvector(level, ByteLanes));
      }
    }
  }
  std::free(scratch);
  return true;
}

// [SECTION] Kernel table

constexpr ProceduralKernels MakeKernels() {
  return ProceduralKernels{Sample2DKernel, Sample3DKernel, TerrainRowsKernel, GridNormalRowsKernel,
                           CloudSlicesKernel};
}

}  // namespace
}  // namespace Qel
