#pragma once

namespace Qel {

// Writes the active camera into the Transformation block's CPU image: view,
// projection, their product and its inverse, and the camera vectors and clip
// planes. The caller has checked that a camera is active; the redraw tick
// commits the blocks right after.
void UpdateTransformation();

}  // namespace Qel
