/*
 * Defines the single engine context, zero-initialised at load.
 */
#include "engine/window/engine_context.h"

namespace Qel::Engine {

Context context;

}  // namespace Qel::Engine
