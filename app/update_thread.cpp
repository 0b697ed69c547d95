#include "app/update_thread.h"

#include <chrono>
#include <memory>
#include <thread>

#include "app/frame_timing.h"
#include "engine/core/stopwatch.h"

namespace Qel {
namespace {

using TickFunction = void (*)();

// Joins a thread that is still running when its owner lets go, so that the
// process never ends on a joinable std::thread.
struct JoinThread {
  void operator()(std::thread* thread) const {
    if (thread->joinable()) thread->join();
    delete thread;
  }
};

struct UpdateThreadState {
  // Read by the update thread without a lock; written by the main thread
  // only while the thread is not running.
  TickFunction tickFunction = nullptr;
  std::unique_ptr<std::thread, JoinThread> updateThread;
};

UpdateThreadState state;

void UpdateThreadMain() {
  Stopwatch stopwatch;
  for (;;) {
    // Call exactly the function that was tested, even if it is cleared meanwhile.
    const TickFunction tick = state.tickFunction;
    if (tick == nullptr) return;
    stopwatch.Lap();
    tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(UpdatePauseMs(stopwatch.Lap())));
  }
}

}  // namespace

void StartUpdateThread() {
  state.tickFunction = nullptr;
  state.updateThread.reset(new std::thread(UpdateThreadMain));
}

void StopUpdateThread() {
  state.tickFunction = nullptr;
  state.updateThread.reset();
}

}  // namespace Qel
