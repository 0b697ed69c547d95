#pragma once

namespace Qel {

// Redraw tick, a one-shot freeglut timer that re-arms itself: brings the
// camera's uniform block up to date, asks for a redisplay, resets the
// bindings, presents the previous frame and re-arms with the rest of the period.
void RedrawTimer(int value);

}  // namespace Qel
