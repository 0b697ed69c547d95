/*
 * Records OpenGL calls into one file-level list, but only while a GLCallLog has `recording` set.
 * The list of functions is included twice with different macros. The first include defines --wrap
 * forwarders for the OpenGL 1.1 functions. The second, inside InstallGLCallHooks, swaps GLEW's
 * pointers for GlewHook forwarders.
 */
#include "tests/support/gl_call_log.h"

#include <GL/glew.h>

#include <cassert>
#include <cstdint>
#include <tuple>
#include <type_traits>

namespace Qel::Test {
namespace {

std::vector<GLCall> calls;
bool recording = false;

template <typename T>
double ToArg(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return static_cast<double>(reinterpret_cast<std::uintptr_t>(value));
  } else {
    return static_cast<double>(value);
  }
}

template <typename... A>
void RecordCall(const char* name, A... args) {
  if (recording) calls.push_back(GLCall{name, {ToArg(args)...}});
}

template <typename... A>
void RecordArguments(const char* name, const std::tuple<A...>& args) {
  std::apply([name](A... unpacked) { RecordCall(name, unpacked...); }, args);
}

// Replaces one GLEW function pointer with a forwarder that records the call.
template <typename Fn>
struct GlewHook;

template <typename R, typename... A>
struct GlewHook<R(GLAPIENTRY*)(A...)> {
  using Fn = R(GLAPIENTRY*)(A...);

  // Each Slot gets its own static, so every hooked pointer keeps its own original.
  template <Fn* Slot>
  static Fn& Original() {
    static Fn original = nullptr;
    return original;
  }

  // Name is a template argument, so it needs a constant with linkage; the hook macro therefore
  // declares kName as static constexpr.
  template <Fn* Slot, const char* Name>
  static R GLAPIENTRY Forward(A... args) {
    RecordCall(Name, args...);
    return Original<Slot>()(args...);
  }

  template <Fn* Slot, const char* Name>
  static void Install() {
    // The original must be saved before the slot is overwritten, and this must run once per slot,
    // or the forwarder would be saved as its own original.
    Original<Slot>() = *Slot;
    *Slot = &Forward<Slot, Name>;
  }
};

}  // namespace

// The recording wrappers of the OpenGL 1.1 entry points (linked with --wrap).
#define QEL_WRAP_GL(R, function, params, arguments)        \
  extern "C" R __real_##function params;                    \
  extern "C" R __wrap_##function params {                   \
    RecordArguments(#function, std::make_tuple arguments);  \
    return __real_##function arguments;                     \
  }

// Empty here, so this include defines only the wrappers at namespace scope.
#define QEL_HOOK_GLEW(function)
#include "tests/support/gl_recorded_functions.inc"
#undef QEL_HOOK_GLEW
#undef QEL_WRAP_GL

void InstallGLCallHooks() {
#define QEL_WRAP_GL(R, function, params, arguments)
#define QEL_HOOK_GLEW(function)                                                \
  {                                                                            \
    static constexpr char kName[] = "gl" #function;                            \
    GlewHook<decltype(__glew##function)>::Install<&__glew##function, kName>(); \
  }
#include "tests/support/gl_recorded_functions.inc"
#undef QEL_WRAP_GL
#undef QEL_HOOK_GLEW
}

GLCallLog::GLCallLog() {
  assert(!recording && "only one GLCallLog may record at a time");
  // Clears calls left from earlier work, so the log holds only calls made while it lives.
  calls.clear();
  recording = true;
}

GLCallLog::~GLCallLog() {
  // The list is shared by every log, so it is emptied when this one ends.
  recording = false;
  calls.clear();
}

const std::vector<GLCall>& GLCallLog::Calls() const { return calls; }

int GLCallLog::Count(std::string_view name) const {
  int count = 0;
  for (const GLCall& call : calls) count += call.name == name ? 1 : 0;
  return count;
}

std::vector<GLCall> GLCallLog::Named(std::string_view name) const {
  std::vector<GLCall> named;
  for (const GLCall& call : calls) {
    if (call.name == name) named.push_back(call);
  }
  return named;
}

std::vector<std::string> GLCallLog::Names() const {
  std::vector<std::string> names;
  for (const GLCall& call : calls) names.push_back(call.name);
  return names;
}

void GLCallLog::Clear() { calls.clear(); }

}  // namespace Qel::Test
