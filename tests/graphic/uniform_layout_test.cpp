#include "engine/graphic/uniform_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace Qel::UniformLayout {
namespace {

// The block size after each member, as AddBlock computes it.
std::vector<int> RunningSizes(const std::vector<int>& memberSizes) {
  std::vector<int> sizes;
  int size = 0;
  for (int memberSize : memberSizes) {
    size = AppendMember(size, memberSize);
    sizes.push_back(size);
  }
  return sizes;
}

struct PackingCase {
  const char* block;
  std::vector<int> members;
  std::vector<int> runningSizes;
};

class PackingTest : public testing::TestWithParam<PackingCase> {};

TEST_P(PackingTest, MembersNeverStraddleARow) {
  EXPECT_EQ(RunningSizes(GetParam().members), GetParam().runningSizes);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, PackingTest,
    testing::Values(
        // The second vec3 moves to the next row; the floats fill row ends.
        PackingCase{"Transformation",
                    {64, 64, 64, 64, 12, 12, 4, 12, 4},
                    {64, 128, 192, 256, 268, 284, 288, 300, 304}},
        // A 24-byte member at a row start stays there; the 12-byte one moves to 288.
        PackingCase{"Object", {64, 64, 64, 64, 24, 12}, {64, 128, 192, 256, 280, 300}},
        // A member that exactly fills the rest of a row stays in it.
        PackingCase{"ExactFit", {4, 12, 8, 8}, {4, 16, 24, 32}},
        // Members larger than a row start on a fresh row only if one was begun.
        PackingCase{"Wide", {32, 4, 20}, {32, 36, 68}}),
    [](const testing::TestParamInfo<PackingCase>& paramInfo) { return paramInfo.param.block; });

TEST(PackingTest, LighteningPlacesEveryLightOnItsOwnRows) {
  std::vector<int> members = {4};
  members.insert(members.end(), 64, 96);
  const std::vector<int> sizes = RunningSizes(members);
  ASSERT_EQ(sizes.size(), 65u);
  EXPECT_EQ(sizes[0], 4);
  EXPECT_EQ(sizes[1], 112);  // L[0] starts at 16
  EXPECT_EQ(sizes[2], 208);
  EXPECT_EQ(sizes.back(), 6160);
}

TEST(UsableBlockCountTest, IsTheSmallestStageLimitCappedAt256) {
  EXPECT_EQ(UsableBlockCount(14, 14, 14), 14);
  EXPECT_EQ(UsableBlockCount(300, 300, 300), 256);
  EXPECT_EQ(UsableBlockCount(16, 12, 14), 12);
  EXPECT_EQ(UsableBlockCount(24, 20, 24), 20);
}

}  // namespace
}  // namespace Qel::UniformLayout
