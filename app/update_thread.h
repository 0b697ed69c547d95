#pragma once
// The update thread: calls the engine's tick function every 12 ms while one
// is set and ends as soon as none is. Nothing sets one, so it ends at once.
// Its state is private to update_thread.cpp.

namespace Qel {

// Start-up: clears the tick function, then starts the thread.
void StartUpdateThread();

// Shutdown: clears the tick function and joins the thread, if it was started.
void StopUpdateThread();

}  // namespace Qel
