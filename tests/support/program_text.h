#pragma once
// The executable's own code, for the preloaded test libraries that act only
// on calls made from the program itself (the engine's libraries are linked
// into it statically), not from the C and C++ libraries, freeglut or Mesa.
// Found from the auxiliary vector, without allocating: usable in a preloaded
// library's constructor, before the program's code runs.
#include <elf.h>
#include <link.h>
#include <sys/auxv.h>

#include <cstdint>

namespace Qel::Test {

struct ProgramText {
  std::uintptr_t base = 0;   // load address of the executable
  std::uintptr_t begin = 0;  // its executable segments, [begin, end)
  std::uintptr_t end = 0;

  bool Contains(const void* address) const {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    return at >= begin && at < end;
  }
};

inline ProgramText FindProgramText() {
  const auto* headers = reinterpret_cast<const ElfW(Phdr)*>(getauxval(AT_PHDR));
  const auto count = static_cast<int>(getauxval(AT_PHNUM));
  ProgramText text;
  for (int i = 0; i < count; ++i) {
    if (headers[i].p_type == PT_PHDR) text.base = reinterpret_cast<std::uintptr_t>(headers) - headers[i].p_vaddr;
  }
  for (int i = 0; i < count; ++i) {
    if (headers[i].p_type != PT_LOAD || (headers[i].p_flags & PF_X) == 0) continue;
    const std::uintptr_t begin = text.base + headers[i].p_vaddr;
    if (text.begin == 0 || begin < text.begin) text.begin = begin;
    if (begin + headers[i].p_memsz > text.end) text.end = begin + headers[i].p_memsz;
  }
  return text;
}

}  // namespace Qel::Test
