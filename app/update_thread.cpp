#include "app/update_thread.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "app/frame_timing.h"
#include "engine/core/log.h"
#include "engine/core/stopwatch.h"

namespace Qel {
namespace {

// Joins a thread that is still running when its owner lets go, so that the
// process never ends on a joinable std::thread.
struct JoinThread {
  void operator()(std::thread* thread) const {
    if (thread->joinable()) thread->join();
    delete thread;
  }
};

struct UpdateThreadState {
  // Read by the update thread on every pass and cleared by the main thread
  // while the thread may still run, hence atomic: a plain pointer would be
  // a data race.
  std::atomic<TickFunction> tickFunction{nullptr};
  std::unique_ptr<std::thread, JoinThread> updateThread;
};

UpdateThreadState state;

void UpdateThreadMain() {
  Stopwatch stopwatch;
  for (;;) {
    // Call exactly the function that was tested, even if it is cleared meanwhile.
    const TickFunction tick = state.tickFunction.load();
    if (tick == nullptr) return;
    stopwatch.Lap();
    tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(UpdatePauseMs(stopwatch.Lap())));
  }
}

}  // namespace

void StartUpdateThread(TickFunction tick) {
  StopUpdateThread();
  state.tickFunction.store(tick);
  // A thread that cannot be started (out of memory, or no thread left) is
  // reported and the program goes on without updates; the frames still run.
  try {
    state.updateThread.reset(new std::thread(UpdateThreadMain));
  } catch (const std::bad_alloc&) {
    state.tickFunction.store(nullptr);
    LogError("[StartUpdateThread] Out of Memory: the update thread could not be started.");
  } catch (const std::system_error& error) {
    state.tickFunction.store(nullptr);
    LogError("[StartUpdateThread] The update thread could not be started: %s", error.what());
  }
}

void StopUpdateThread() {
  state.tickFunction.store(nullptr);
  state.updateThread.reset();  // joins
}

}  // namespace Qel
