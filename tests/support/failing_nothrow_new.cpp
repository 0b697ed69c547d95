/*
 * Replaces operator new(nothrow): when armed, it counts allocations of exactly failingSize and
 * returns null for the chosen one. Every other call goes to the throwing operator new, and an
 * exception there becomes null.
 */
#include "tests/support/failing_nothrow_new.h"

#include <new>

namespace {

std::size_t failingSize = 0;
int allocationsToPass = -1;  // matching allocations still to succeed; -1 when disarmed

}  // namespace

namespace Qel::Test {

void FailNothrowNew(std::size_t size, int occurrence) {
  failingSize = size;
  allocationsToPass = occurrence - 1;
}

bool CancelPendingNothrowNewFailure() {
  const bool pending = allocationsToPass >= 0;
  allocationsToPass = -1;
  return pending;
}

}  // namespace Qel::Test

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // With FailNothrowNew(64, 2) the count is 1: the first 64-byte allocation lowers it to 0, the
  // second finds 0, returns null and leaves -1, which disarms it.
  if (allocationsToPass >= 0 && size == failingSize && allocationsToPass-- == 0) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}
