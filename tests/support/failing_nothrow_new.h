#pragma once
// Makes one nothrow allocation fail, as when memory runs out. The failing
// allocator lives in failing_nothrow_new.cpp, which a test binary lists among
// its own sources so that it replaces the library's operator new(nothrow).
#include <cstddef>

namespace Qel::Test {

// The `occurrence`-th (1 = the next) nothrow allocation of exactly `size`
// bytes from now returns null.
void FailNothrowNew(std::size_t size, int occurrence = 1);

// Disarms a failure that has not happened yet and tells whether there was
// one: true means the allocator is not ours (e.g. under valgrind).
bool CancelPendingNothrowNewFailure();

}  // namespace Qel::Test
