// A preloaded library (LD_PRELOAD) that stops the program's clock, for the
// end-to-end tests that compare pictures: with the clock standing still the
// wind does not move the clouds, so a view that is reached without moving
// gives the same picture on every run, however fast the machine is.
//
// The program reads its clock through std::chrono::steady_clock::now (the
// stopwatch: frame timing, the wind, build times; the camera's wall clock).
// Calls made from the program's own code (the executable's text; the
// engine's libraries are linked into it statically) all get one fixed time.
// Every other caller gets the real clock: freeglut, which keeps its timers
// on a clock of its own, Mesa and the C and C++ libraries. The frame loop then
// measures no time spent and re-arms its timer with the whole frame period,
// so the frames go on at their usual pace.
//
//   VAPORVALE_FRAME_COUNT_FILE=F  after each buffer swap, writes the number
//                                 of swaps so far to F (decimal, from the
//                                 file's start): with nothing moving, the
//                                 pictures cannot show when a frame was
//                                 presented.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tests/support/program_text.h"

namespace {

using Clock = std::chrono::steady_clock;

// What the program reads: any fixed time does, as the program uses only
// differences of its readings.
constexpr Clock::time_point kStillTime{std::chrono::seconds(1000)};

Qel::Test::ProgramText program;
int frameCountFile = -1;
unsigned long long swaps = 0;

using SwapBuffers = void (*)();
SwapBuffers realSwapBuffers = nullptr;

// Runs before the program's own code: finds the executable's text from the
// auxiliary vector and opens the frame count file.
__attribute__((constructor)) void Start() {
  program = Qel::Test::FindProgramText();
  realSwapBuffers = reinterpret_cast<SwapBuffers>(dlsym(RTLD_NEXT, "glutSwapBuffers"));
  if (const char* path = std::getenv("VAPORVALE_FRAME_COUNT_FILE")) {
    frameCountFile = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  }
}

}  // namespace

// Looked up on first use: other libraries' constructors may read the clock
// before this library's constructor has run.
std::chrono::steady_clock::time_point std::chrono::steady_clock::now() noexcept {
  using Now = time_point (*)();
  static const auto realNow = reinterpret_cast<Now>(dlsym(RTLD_NEXT, "_ZNSt6chrono3_V212steady_clock3nowEv"));
  if (program.Contains(__builtin_extract_return_addr(__builtin_return_address(0)))) return kStillTime;
  return realNow();
}

// Only the frame loop swaps, on the main thread.
extern "C" void glutSwapBuffers() {
  realSwapBuffers();
  ++swaps;
  if (frameCountFile < 0) return;
  char text[24];
  const int length = std::snprintf(text, sizeof text, "%llu", swaps);
  if (length > 0) (void)!pwrite(frameCountFile, text, static_cast<std::size_t>(length), 0);
}
