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
//   VAPORVALE_HELD_KEY=C:N        holds the key of character C for exactly
//                                 N frames from the second frame on, through
//                                 the program's own keyboard callbacks: '+'
//                                 moves the time of day by a fixed step per
//                                 frame, so the view ends at a known time,
//                                 where a key pressed through the X server
//                                 is held for a number of frames that
//                                 depends on the machine.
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

using KeyCallback = void (*)(unsigned char key, int x, int y);
using SetKeyCallback = void (*)(KeyCallback);
KeyCallback programKeyDown = nullptr;
KeyCallback programKeyUp = nullptr;
unsigned char heldKey = 0;  // 0: none
unsigned long long heldFrames = 0;

// "C:N" with a character C and a count N of at least 1.
void ReadHeldKey(const char* text) {
  if (text == nullptr || text[0] == '\0' || text[1] != ':') return;
  char* end = nullptr;
  const unsigned long long frames = std::strtoull(text + 2, &end, 10);
  if (end == text + 2 || *end != '\0' || frames == 0) return;
  heldKey = static_cast<unsigned char>(text[0]);
  heldFrames = frames;
}

// Presses the held key after the first swap and lets it go N swaps later.
void HoldKeyAfterSwap() {
  if (heldKey == 0) return;
  if (swaps == 1 && programKeyDown != nullptr) programKeyDown(heldKey, 0, 0);
  if (swaps == 1 + heldFrames && programKeyUp != nullptr) programKeyUp(heldKey, 0, 0);
}

// Runs before the program's own code: finds the executable's text from the
// auxiliary vector and opens the frame count file.
__attribute__((constructor)) void Start() {
  program = Qel::Test::FindProgramText();
  realSwapBuffers = reinterpret_cast<SwapBuffers>(dlsym(RTLD_NEXT, "glutSwapBuffers"));
  if (const char* path = std::getenv("VAPORVALE_FRAME_COUNT_FILE")) {
    frameCountFile = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  }
  ReadHeldKey(std::getenv("VAPORVALE_HELD_KEY"));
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

// The program's keyboard callbacks, kept for HoldKeyAfterSwap.
extern "C" void glutKeyboardFunc(KeyCallback callback) {
  static const auto realSet = reinterpret_cast<SetKeyCallback>(dlsym(RTLD_NEXT, "glutKeyboardFunc"));
  programKeyDown = callback;
  realSet(callback);
}

extern "C" void glutKeyboardUpFunc(KeyCallback callback) {
  static const auto realSet = reinterpret_cast<SetKeyCallback>(dlsym(RTLD_NEXT, "glutKeyboardUpFunc"));
  programKeyUp = callback;
  realSet(callback);
}

// Only the frame loop swaps, on the main thread.
extern "C" void glutSwapBuffers() {
  realSwapBuffers();
  ++swaps;
  HoldKeyAfterSwap();
  if (frameCountFile < 0) return;
  char text[24];
  const int length = std::snprintf(text, sizeof text, "%llu", swaps);
  if (length > 0) (void)!pwrite(frameCountFile, text, static_cast<std::size_t>(length), 0);
}
