#pragma once
// The update thread: calls the engine's tick function every 12 ms while one
// is set and ends as soon as none is. The engine starts it without one, so
// it ends at once. Its state is private to update_thread.cpp.

namespace Qel {

using TickFunction = void (*)();

// Stops a thread still running from an earlier start, stores `tick` (null
// for the engine) and starts the thread.
void StartUpdateThread(TickFunction tick);

// Clears the tick function and joins the thread, if one was started. Once it
// returns no tick runs or will run, so what the tick uses may be released.
void StopUpdateThread();

}  // namespace Qel
