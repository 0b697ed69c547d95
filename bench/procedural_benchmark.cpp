// Start-up speed of the procedural content: the vectorised, multi-threaded
// generation on every instruction-set path this processor runs, beside the
// straightforward scalar evaluation measured in the same run; the terrain and
// cloud builds with their OpenGL uploads; and the real program's time from
// process start to its first presented frame, with its peak resident memory.
//
// Usage: procedural_benchmark [Google Benchmark flags]
// The upload and start-up cases need an X display (DISPLAY); without one they
// are skipped. tools/benchmark-startup.sh builds this and runs it in Xvfb when
// there is no display. After the runs a summary table is printed with each
// case's best repetition.

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "demo/procedural/cloud_noise_texture.h"
#include "demo/procedural/cloud_noise_volume.h"
#include "demo/procedural/simd_path.h"
#include "demo/procedural/terrain.h"
#include "demo/procedural/terrain_mesh.h"
#include "demo/procedural/value_noise.h"
#include "engine/core/log.h"
#include "engine/graphic/mesh.h"
#include "engine/graphic/texture.h"
#include "tests/support/child_process.h"
#include "tests/support/gl_test_context.h"
#include "tools/x11_control/x11_driver.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace Qel;

constexpr int kFloatsPerVertex = 6;
constexpr std::size_t kVertexFloats = std::size_t{kTerrainVertexCount} * kFloatsPerVertex;
constexpr int kBatchLanes = 8192;  // points per Sample2D / Sample3D batch
// The summary takes each case's best repetition.
constexpr int kRepetitions = 3;

// ------------------------------------------------ the scalar reference
// The generation as it was before vectorising: one vertex, one index, one
// texel after the other on one thread, through the scalar noise functions.

void ScalarHeights(float* vertices, std::uint32_t* indices) {
  std::uint32_t* index = indices;
  for (int r = 0; r < kTerrainGridSize; ++r) {
    for (int c = 0; c < kTerrainGridSize; ++c) {
      const float vertex[kFloatsPerVertex] = {
          TerrainWorldCoordinate(c),
          TerrainHeight(TerrainNoiseCoordinate(c), TerrainNoiseCoordinate(r)),
          TerrainWorldCoordinate(r),
          0.0f,
          0.0f,
          0.0f};
      std::memcpy(vertices + kFloatsPerVertex * (std::size_t{kTerrainGridSize} * r + c), vertex,
                  sizeof vertex);
      if (r < kTerrainGridSize - 1 && c < kTerrainGridSize - 1) {
        const auto a = static_cast<std::uint32_t>(r * kTerrainGridSize + c);
        const auto b = static_cast<std::uint32_t>((r + 1) * kTerrainGridSize + c);
        for (std::uint32_t value : {a, b, a + 1, a + 1, b, b + 1}) *index++ = value;
      }
    }
  }
}

void ScalarNormals(float* vertices, const std::uint32_t* indices) {
  ComputeNormals(reinterpret_cast<unsigned char*>(vertices), kTerrainVertexCount, kFloatsPerVertex * 4, 0, 12,
                 indices, kTerrainIndexCount);
}

void ScalarVolume(unsigned char* texels) {
  const ValueNoise noise(kCloudNoiseSeedArgument, kCloudNoisePeriod);
  unsigned char* texel = texels;
  for (int z = 0; z < kCloudVolumeDepth; ++z) {
    const float w = static_cast<float>(z * 2) * kCloudTexelScale;
    for (int y = 0; y < kCloudVolumeHeight; ++y) {
      const float v = static_cast<float>(y) * kCloudTexelScale;
      for (int x = 0; x < kCloudVolumeWidth; ++x) {
        const float sum = noise.FractalSum(kCloudOctaves, static_cast<float>(x) * kCloudTexelScale, v, w,
                                           kCloudPersistence);
        *texel++ = static_cast<unsigned char>(static_cast<int>((sum + 1.0f) * 127.0f));
      }
    }
  }
}

// ------------------------------------------------ helpers

// -1 stands for the scalar reference, otherwise a SimdPath.
constexpr int kScalar = -1;

bool Choose(int mode) {
  if (mode == kScalar) return true;
  const auto path = static_cast<SimdPath>(mode);
  if (!CpuSupports(path)) return false;
  UseSimdPath(path);
  return true;
}

const char* ModeName(int mode) {
  return mode == kScalar ? "scalar" : SimdPathName(static_cast<SimdPath>(mode));
}

// Fresh blocks per iteration, like the stores BuildTerrain allocates: the
// first write into each page is part of the cost.
struct Stores {
  float* vertices = static_cast<float*>(std::malloc(kVertexFloats * sizeof(float)));
  std::uint32_t* indices =
      static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) * kTerrainIndexCount));
  unsigned char* texels = static_cast<unsigned char*>(std::malloc(kCloudVolumeBytes));
  ~Stores() {
    std::free(vertices);
    std::free(indices);
    std::free(texels);
  }
};

void Heights(int mode, Stores& stores) {
  if (mode == kScalar) {
    ScalarHeights(stores.vertices, stores.indices);
  } else {
    FillTerrain(stores.vertices, stores.indices);
  }
}

void Normals(int mode, Stores& stores) {
  if (mode == kScalar) {
    ScalarNormals(stores.vertices, stores.indices);
  } else {
    ComputeGridNormals(stores.vertices, kFloatsPerVertex, 0, 3, kTerrainGridSize, kTerrainGridSize);
  }
}

void Volume(int mode, Stores& stores) {
  if (mode == kScalar) {
    ScalarVolume(stores.texels);
  } else {
    FillCloudNoiseVolume(stores.texels);
  }
}

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

std::vector<float> UnitPoints(std::uint32_t seed) {
  std::vector<float> points(kBatchLanes);
  for (float& point : points) {
    seed = seed * 1664525u + 1013904223u;
    point = static_cast<float>(seed >> 8) * (1.0f / 16777216.0f);
  }
  return points;
}

// ------------------------------------------------ CPU generation cases

void Sample2DLanes(benchmark::State& state, int mode) {
  if (!Choose(mode)) return state.SkipWithError("not supported by this processor");
  const std::vector<float> x = UnitPoints(1), y = UnitPoints(2);
  std::vector<float> values(kBatchLanes), slopesX(kBatchLanes), slopesY(kBatchLanes);
  const float frequency = kTerrainStartFrequency * 16.0f;  // a middle terrain octave
  for (auto _ : state) {
    if (mode == kScalar) {
      for (int i = 0; i < kBatchLanes; ++i) {
        float derivatives[2];
        values[i] = Sample2D(x[i], y[i], frequency, derivatives);
        slopesX[i] = derivatives[0];
        slopesY[i] = derivatives[1];
      }
    } else {
      Sample2DBatch(x.data(), y.data(), kBatchLanes, frequency, values.data(), slopesX.data(),
                    slopesY.data());
    }
    benchmark::DoNotOptimize(values.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBatchLanes);
}

void Sample3DLanes(benchmark::State& state, int mode) {
  if (!Choose(mode)) return state.SkipWithError("not supported by this processor");
  const ValueNoise noise(kCloudNoiseSeedArgument, kCloudNoisePeriod);
  const std::vector<float> x = UnitPoints(3), y = UnitPoints(4), z = UnitPoints(5);
  std::vector<float> values(kBatchLanes);
  const float frequency = 32.0f;  // the middle cloud octave
  for (auto _ : state) {
    if (mode == kScalar) {
      for (int i = 0; i < kBatchLanes; ++i) values[i] = noise.Sample3D(x[i], y[i], z[i], frequency);
    } else {
      noise.Sample3DBatch(x.data(), y.data(), z.data(), kBatchLanes, frequency, values.data());
    }
    benchmark::DoNotOptimize(values.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBatchLanes);
}

void HeightsCase(benchmark::State& state, int mode) {
  if (!Choose(mode)) return state.SkipWithError("not supported by this processor");
  for (auto _ : state) {
    Stores stores;
    const auto start = Clock::now();
    Heights(mode, stores);
    state.SetIterationTime(Seconds(start));
  }
}

void NormalsCase(benchmark::State& state, int mode) {
  if (!Choose(mode)) return state.SkipWithError("not supported by this processor");
  Stores stores;
  FillTerrain(stores.vertices, stores.indices);
  for (auto _ : state) {
    const auto start = Clock::now();
    Normals(mode, stores);
    state.SetIterationTime(Seconds(start));
  }
}

void VolumeCase(benchmark::State& state, int mode) {
  if (!Choose(mode)) return state.SkipWithError("not supported by this processor");
  for (auto _ : state) {
    Stores stores;
    const auto start = Clock::now();
    Volume(mode, stores);
    state.SetIterationTime(Seconds(start));
  }
}

// Heights, normals and volume one after the other, as start-up runs them.
void TotalCase(benchmark::State& state, int mode) {
  if (!Choose(mode)) return state.SkipWithError("not supported by this processor");
  for (auto _ : state) {
    Stores stores;
    const auto start = Clock::now();
    Heights(mode, stores);
    Normals(mode, stores);
    Volume(mode, stores);
    state.SetIterationTime(Seconds(start));
  }
}

// ------------------------------------------------ with OpenGL uploads

// Sends standard output to /dev/null while it lives (the builds log).
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved;
};

// BuildTerrain and BuildCloudNoiseVolume done the scalar way: the same
// buffers, descriptor and uploads around the scalar generation.
std::unique_ptr<Mesh> ScalarBuildTerrain() {
  auto mesh = std::make_unique<Mesh>(std::make_unique<VertexBuffer>(kTerrainVertexCount, "pn"),
                                     std::make_unique<IndexBuffer>(kTerrainIndexCount, kTerrainVertexCount + 1));
  ScalarHeights(reinterpret_cast<float*>(mesh->vertices->data), mesh->indices->data);
  mesh->vertices->SetFilledCount(kTerrainVertexCount);
  mesh->indices->SetFilledCount(kTerrainIndexCount);
  ComputeNormals(*mesh);
  mesh->UploadAndRelease();
  return mesh;
}

std::unique_ptr<Graphic::Material::Texture> ScalarBuildCloudNoiseVolume() {
  Graphic::Material::TextureDesc desc;
  desc.data[0] = CheckedAlloc(kCloudVolumeBytes);
  desc.levels = 1;
  ScalarVolume(static_cast<unsigned char*>(desc.data[0]));
  desc.generateMipmaps = true;
  desc.componentSize = 0;
  desc.format = 3;
  desc.dimension = 3;
  desc.width = kCloudVolumeWidth;
  desc.height = kCloudVolumeHeight;
  desc.depth = kCloudVolumeDepth;
  auto texture = std::make_unique<Graphic::Material::Texture>();
  texture->Load(desc, "Cloud Noise");
  return texture;
}

// From the start of BuildTerrain to the upload of the volume.
void WithUploadsCase(benchmark::State& state, int mode) {
  if (!Test::OpenGLTestContext()) return state.SkipWithError("no OpenGL context (no DISPLAY)");
  if (!Choose(mode)) return state.SkipWithError("not supported by this processor");
  for (auto _ : state) {
    QuietStdout quiet;
    const auto start = Clock::now();
    std::unique_ptr<Mesh> terrain = mode == kScalar ? ScalarBuildTerrain() : BuildTerrain();
    std::unique_ptr<Graphic::Material::Texture> volume =
        mode == kScalar ? ScalarBuildCloudNoiseVolume() : BuildCloudNoiseVolume();
    glFinish();
    state.SetIterationTime(Seconds(start));
  }
}

// ------------------------------------------------ the real program

// The window shows a picture once some pixel is clearly not black.
bool ShowsAPicture(const X11::Image& image) {
  for (std::size_t i = 0; i < image.rgb.size(); i += 3 * 97) {
    if (image.rgb[i] > 24 || image.rgb[i + 1] > 24 || image.rgb[i + 2] > 24) return true;
  }
  return false;
}

long PeakResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

std::size_t Occurrences(const std::string& text, const std::string& word) {
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

// Starts build/vaporvale and waits for its first presented frame. To leave
// the two cores to the program, it first waits (sleeping) until start-up has
// logged its last line, the third render buffer, and only then captures the
// window every few milliseconds.
void StartupToFirstFrame(benchmark::State& state) {
  X11::XSession x;
  if (!x.IsOpen()) return state.SkipWithError("no X display (DISPLAY)");
  long peakKiB = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    Test::ChildProcess program(VAPORVALE_BINARY, {}, VAPORVALE_SOURCE_DIR);
    const auto deadline = start + std::chrono::seconds(60);
    while (Occurrences(program.Output(Test::ChildProcess::Stream::StdOut), "raw texture: Render Buffer") <
               3 &&
           program.IsRunning() && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    X11::WindowId window = 0;
    double seconds = -1.0;
    while (program.IsRunning() && Clock::now() < deadline) {
      if (window == 0) window = x.FindWindowByTitle("Vaporvale", 0, program.Pid());
      if (window != 0 && ShowsAPicture(x.CaptureWindow(window))) {
        seconds = Seconds(start);
        peakKiB = std::max(peakKiB, PeakResidentKiB(program.Pid()));
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (window != 0) x.SendCloseRequest(window);
    program.WaitForExit(20000);
    if (seconds < 0.0) return state.SkipWithError("the program showed no frame");
    state.SetIterationTime(seconds);
  }
  state.counters["peak_RSS_MiB"] = static_cast<double>(peakKiB) / 1024.0;
}

// ------------------------------------------------ registration and summary

// One row of the summary: a stage of the start-up generation, measured on
// every path.
struct Stage {
  const char* name;
  const char* label;  // the row's title in the summary
  void (*function)(benchmark::State&, int);
  bool perLane;  // report nanoseconds per lane instead of milliseconds
};

const Stage kStages[] = {
    {"Sample2D", "Sample2D, ns per lane (1 thread)", Sample2DLanes, true},
    {"Sample3D", "Sample3D, ns per lane (1 thread)", Sample3DLanes, true},
    {"Heights", "Heights + indices, ms", HeightsCase, false},
    {"Normals", "Normals, ms", NormalsCase, false},
    {"Volume", "Cloud volume, ms", VolumeCase, false},
    {"Total", "Heights + normals + volume, ms", TotalCase, false},
    {"WithUploads", "BuildTerrain + BuildCloudNoiseVolume with uploads, ms", WithUploadsCase, false},
};

constexpr int kModes[] = {kScalar, static_cast<int>(SimdPath::kBaseline), static_cast<int>(SimdPath::kAvx2),
                          static_cast<int>(SimdPath::kAvx512)};

// Keeps the console output and collects each run's time for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      // The best repetition: other processes on the machine only ever add time.
      const auto known = runSeconds.find(run.run_name.function_name);
      if (known == runSeconds.end() || seconds < known->second)
        runSeconds[run.run_name.function_name] = seconds;
      for (const auto& counter : run.counters) runCounters[counter.first] = counter.second.value;
    }
  }

  void PrintSummary() const {
    const SimdPath active = BestSimdPath();
    std::printf("\n| Stage | scalar | SSE2 | AVX2 | AVX-512 | speed-up (%s) |\n|---|---|---|---|---|---|\n",
                SimdPathName(active));
    for (const Stage& stage : kStages) {
      const double scale = stage.perLane ? 1e9 / kBatchLanes : 1e3;
      std::printf("| %s |", stage.label);
      for (int mode : kModes) {
        const double value = Time(stage, mode);
        if (value > 0.0) {
          std::printf(" %.*f |", stage.perLane ? 2 : 1, value * scale);
        } else {
          std::printf(" – |");
        }
      }
      const double scalar = Time(stage, kScalar);
      const double best = Time(stage, static_cast<int>(active));
      if (scalar > 0.0 && best > 0.0) {
        std::printf(" %.1f× |\n", scalar / best);
      } else {
        std::printf(" – |\n");
      }
    }
    const auto startup = runSeconds.find("StartupToFirstFrame");
    if (startup != runSeconds.end()) {
      std::printf(
          "\nProcess start to first presented frame: %.0f ms; peak resident memory during "
          "start-up: %.0f MiB\n",
          startup->second * 1e3, runCounters.count("peak_RSS_MiB") ? runCounters.at("peak_RSS_MiB") : 0.0);
    }
  }

 private:
  double Time(const Stage& stage, int mode) const {
    const auto found = runSeconds.find(std::string(stage.name) + "/" + ModeName(mode));
    return found == runSeconds.end() ? 0.0 : found->second;
  }

  std::map<std::string, double> runSeconds;
  std::map<std::string, double> runCounters;
};

}  // namespace

int main(int argc, char** argv) {
  // Every large block is a fresh mapping, as the program's one-off stores are:
  // otherwise the allocator keeps freed stores mapped and later iterations
  // skip the first-touch cost that start-up pays.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  for (const Stage& stage : kStages) {
    for (int mode : kModes) {
      auto* registered = benchmark::RegisterBenchmark((std::string(stage.name) + "/" + ModeName(mode)).c_str(),
                                                      stage.function, mode);
      registered->Repetitions(kRepetitions);
      if (stage.perLane) {
        registered->Unit(benchmark::kMicrosecond);
      } else {
        registered->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
      }
    }
  }
  benchmark::RegisterBenchmark("StartupToFirstFrame", StartupToFirstFrame)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(3);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}
