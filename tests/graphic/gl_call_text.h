#pragma once
// Recorded OpenGL calls as text, e.g. "glEnable(3042)", so that a failed
// expectation shows the whole call sequence.
#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/gl_call_log.h"

namespace Qel::Test {

template <typename Args>
std::string FormatCall(std::string_view name, const Args& args) {
  std::ostringstream text;
  text.precision(17);  // addresses and enums print as exact integers
  text << name << '(';
  const char* separator = "";
  for (double arg : args) {
    text << separator << arg;
    separator = ", ";
  }
  text << ')';
  return text.str();
}

// The expected form of a call; arguments are numbers (use Address for pointers),
// given either one by one or as a braced list.
inline std::string Call(std::string_view name, std::initializer_list<double> args) { return FormatCall(name, args); }

template <typename... Args>
std::string Call(std::string_view name, Args... args) {
  return FormatCall(name, std::vector<double>{static_cast<double>(args)...});
}

// A pointer argument as the log records it.
inline double Address(const void* pointer) { return static_cast<double>(reinterpret_cast<std::uintptr_t>(pointer)); }

inline std::vector<std::string> CallTexts(const std::vector<GLCall>& calls) {
  std::vector<std::string> texts;
  for (const GLCall& call : calls) texts.push_back(FormatCall(call.name, call.args));
  return texts;
}

// As CallTexts, but glGen* and glDelete* calls keep only their count: the
// array they write or read the names through is the engine's own business.
inline std::vector<std::string> CallTextsWithoutNameArrays(std::vector<GLCall> calls) {
  for (GLCall& call : calls) {
    const bool passesNames = call.name.rfind("glGen", 0) == 0 || call.name.rfind("glDelete", 0) == 0;
    if (passesNames && call.args.size() == 2) call.args.resize(1);
  }
  return CallTexts(calls);
}

}  // namespace Qel::Test
