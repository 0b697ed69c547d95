#pragma once
// The OpenGL error printer, kept apart from the other printers so that only
// code that talks to OpenGL links OpenGL and GLU.
//   LogGLError -> stderr "Error: <message>: <GLU error text>", only while an
//                 OpenGL error is pending (consumes exactly one code)
namespace Qel {

void LogGLError(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Qel
