#pragma once
// Records the OpenGL calls the engine makes while a GLCallLog is alive, so
// tests can assert that the state cache skips redundant calls. OpenGL 1.1
// entry points are intercepted with the linker's --wrap; the later ones by
// swapping GLEW's function pointers once the context exists.
#include <string>
#include <string_view>
#include <vector>

namespace Qel::Test {

struct GLCall {
  std::string name;
  std::vector<double> args;  // integers, enums and floats exactly; pointers as addresses
};

// Installs the GLEW pointer hooks; call once after glewInit.
void InstallGLCallHooks();

class GLCallLog {
 public:
  GLCallLog();  // starts recording (only one log at a time)
  ~GLCallLog();
  GLCallLog(const GLCallLog&) = delete;
  GLCallLog& operator=(const GLCallLog&) = delete;

  const std::vector<GLCall>& Calls() const;
  int Count(std::string_view name) const;
  // Calls with the given name, in order.
  std::vector<GLCall> Named(std::string_view name) const;
  // The names of all calls, in order (handy in failure messages).
  std::vector<std::string> Names() const;
  void Clear();
};

}  // namespace Qel::Test
