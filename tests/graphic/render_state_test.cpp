/*
 * Checks that ManagedUnitCount is one below the given limit, capped at 31, and zero for a limit of
 * zero.
 */
#include "engine/graphic/render_state.h"

#include <gtest/gtest.h>

namespace Qel::RenderState {
namespace {

TEST(ManagedUnitCountTest, IsOneBelowTheLimitAndAtMost31) {
  EXPECT_EQ(ManagedUnitCount(16), 15u);
  EXPECT_EQ(ManagedUnitCount(32), 31u);
  EXPECT_EQ(ManagedUnitCount(33), 31u);
  EXPECT_EQ(ManagedUnitCount(80), 31u);
  EXPECT_EQ(ManagedUnitCount(0), 0u);
}

}  // namespace
}  // namespace Qel::RenderState
