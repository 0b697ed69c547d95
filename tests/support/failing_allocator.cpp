// A preloaded library (LD_PRELOAD) that makes one of the program's own
// allocations fail, for tools/allocation-failures.sh.
//
// It stands in for malloc, calloc, realloc and every operator new. An
// allocation counts when it is called directly from the program's own code
// (the executable's text; the engine's libraries are linked into it
// statically); allocations made by the C and C++ libraries, Mesa, freeglut
// and GLEW do not count and are never failed. Counted allocations are
// numbered from 1 in the order they are made.
//
//   VAPORVALE_FAIL_ALLOCATION=N  the N-th counted allocation fails: malloc,
//                                calloc, realloc and nothrow new return null,
//                                the other operator new throw std::bad_alloc.
//                                0 or unset: nothing fails.
//                                Allocations are of two kinds: "result" ones
//                                (malloc, calloc, realloc, nothrow new) tell
//                                their caller of a failure by a null result,
//                                "throws" ones (operator new) by std::bad_alloc.
//   VAPORVALE_ALLOCATION_LOG=F   appends one line per counted allocation to F:
//                                "allocation N BYTES OFFSET KIND" (OFFSET:
//                                the call's return address in the
//                                executable, in hex, for addr2line),
//                                "failed ..." for the failed one; and one line per upload of at
//                                least 1 MiB through glBufferData or
//                                glTexImage3D: "upload KIND BYTES HASH".
//
// The upload lines let the harness check that a run with a failed
// allocation sends either exactly the bytes of a run without one, or nothing.
#include <GL/gl.h>
#include <GL/glx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tests/support/program_text.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

Qel::Test::ProgramText program;
long failingAllocation = 0;
int logFile = -1;
std::atomic<long> counted{0};

// Runs before the program's own code: finds the executable's text and reads
// the settings from the environment (neither allocates).
__attribute__((constructor)) void Start() {
  program = Qel::Test::FindProgramText();
  if (const char* n = std::getenv("VAPORVALE_FAIL_ALLOCATION")) failingAllocation = std::strtol(n, nullptr, 10);
  if (const char* path = std::getenv("VAPORVALE_ALLOCATION_LOG")) {
    logFile = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
}

void WriteLogLine(const char* format, const char* kind, unsigned long long a, unsigned long long b,
                  unsigned long long c, const char* more = "") {
  if (logFile < 0) return;
  char line[128];
  const int length = std::snprintf(line, sizeof line, format, kind, a, b, c, more);
  if (length > 0) (void)!write(logFile, line, static_cast<std::size_t>(length));
}

// True when this allocation, called from `caller`, is the one to fail.
enum class Kind { kResult, kThrows };

bool ShouldFail(void* caller, std::size_t size, Kind kind = Kind::kResult) {
  if (!program.Contains(caller)) return false;
  const auto at = reinterpret_cast<std::uintptr_t>(caller);
  const long number = ++counted;
  const bool fail = number == failingAllocation;
  WriteLogLine("%s %llu %llu %llx %s\n", fail ? "failed" : "allocation", static_cast<unsigned long long>(number),
               size, at - program.base, kind == Kind::kResult ? "result" : "throws");
  return fail;
}

#define CALLER __builtin_extract_return_addr(__builtin_return_address(0))

void* NewOrThrow(void* caller, std::size_t size) {
  if (ShouldFail(caller, size, Kind::kThrows)) throw std::bad_alloc();
  void* block = __libc_malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* AlignedNewOrThrow(void* caller, std::size_t size, std::align_val_t alignment) {
  if (ShouldFail(caller, size, Kind::kThrows)) throw std::bad_alloc();
  void* block = __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// FNV-1a over the uploaded bytes.
unsigned long long Hash(const void* data, std::size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(data);
  unsigned long long hash = 14695981039346656037ull;
  for (std::size_t i = 0; i < bytes; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
  return hash;
}

constexpr std::size_t kLargeUpload = std::size_t{1} << 20;

PFNGLBUFFERDATAPROC realBufferData = nullptr;
PFNGLTEXIMAGE3DPROC realTexImage3D = nullptr;

void APIENTRY RecordBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
  const auto bytes = static_cast<std::size_t>(size);
  if (data != nullptr && bytes >= kLargeUpload) {
    WriteLogLine("upload %s %llu %llx\n", "buffer", bytes, Hash(data, bytes), 0);
  }
  realBufferData(target, size, data, usage);
}

// Only single-byte texels are hashed; the program's one large 3D texture is
// GL_RED bytes.
void APIENTRY RecordTexImage3D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                               GLsizei depth, GLint border, GLenum format, GLenum type, const void* pixels) {
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                            static_cast<std::size_t>(depth);
  if (pixels != nullptr && format == GL_RED && type == GL_UNSIGNED_BYTE && bytes >= kLargeUpload) {
    WriteLogLine("upload %s %llu %llx\n", "texture3d", bytes, Hash(pixels, bytes), 0);
  }
  realTexImage3D(target, level, internalFormat, width, height, depth, border, format, type, pixels);
}

using GetProcAddress = void (*(*)(const GLubyte*))();

void (*Lookup(const char* symbol, const GLubyte* name))() {
  static auto real = reinterpret_cast<GetProcAddress>(dlsym(RTLD_NEXT, symbol));
  auto function = real(name);
  const char* text = reinterpret_cast<const char*>(name);
  if (function != nullptr && std::strcmp(text, "glBufferData") == 0) {
    realBufferData = reinterpret_cast<PFNGLBUFFERDATAPROC>(function);
    return reinterpret_cast<void (*)()>(RecordBufferData);
  }
  if (function != nullptr && std::strcmp(text, "glTexImage3D") == 0) {
    realTexImage3D = reinterpret_cast<PFNGLTEXIMAGE3DPROC>(function);
    return reinterpret_cast<void (*)()>(RecordTexImage3D);
  }
  return function;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  if (ShouldFail(CALLER, size)) return nullptr;
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  if (ShouldFail(CALLER, count * size)) return nullptr;
  return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) {
  if (ShouldFail(CALLER, size)) return nullptr;
  return __libc_realloc(block, size);
}

// GLEW looks up every entry point beyond OpenGL 1.1 through this.
void (*glXGetProcAddressARB(const GLubyte* name))() { return Lookup("glXGetProcAddressARB", name); }

}  // extern "C"

void* operator new(std::size_t size) { return NewOrThrow(CALLER, size); }
void* operator new[](std::size_t size) { return NewOrThrow(CALLER, size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return AlignedNewOrThrow(CALLER, size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AlignedNewOrThrow(CALLER, size, alignment);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return ShouldFail(CALLER, size) ? nullptr : __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return ShouldFail(CALLER, size) ? nullptr : __libc_malloc(size == 0 ? 1 : size);
}
