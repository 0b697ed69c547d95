#include "engine/window/engine_context.h"

namespace Qel::Engine {

Callback cleanupCallback = nullptr;
FreeCamera* activeCamera = nullptr;
Callback tickFunction = nullptr;
std::thread* updateThread = nullptr;

}  // namespace Qel::Engine
