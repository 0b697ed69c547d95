#include "demo/procedural/random_generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>

namespace Qel {

// Reaches the private fill step of Seed so the fill can be checked before the
// regeneration overwrites it.
class RandomGeneratorTest : public testing::Test {
 protected:
  static void Fill(std::uint32_t seed) { RandomGenerator::Fill(seed); }

  // The standard library's MT19937 regeneration applied to `words`: the words
  // are loaded with the read position at the end, one draw regenerates them,
  // and the engine's text form gives them back. This relies on libstdc++
  // writing the 624 words followed by the read position.
  static RandomGenerator::State StandardRegeneration(
      const RandomGenerator::State& words) {
    std::stringstream loaded;
    for (std::uint32_t word : words) loaded << word << ' ';
    loaded << RandomGenerator::kStateSize;
    std::mt19937 engine;
    loaded >> engine;
    engine();

    std::stringstream saved;
    saved << engine;
    RandomGenerator::State regenerated;
    for (std::uint32_t& word : regenerated) saved >> word;
    std::int32_t position = 0;
    saved >> position;
    EXPECT_EQ(position, 1);
    return regenerated;
  }
};

namespace {

constexpr std::uint32_t kSeeds[] = {0u, 3u, 12u, 0x5E1F0A77u, 0xFFFFFFFFu};

}  // namespace

TEST_F(RandomGeneratorTest, FillWithSeedZeroGivesMultiplesOf527And2135) {
  Fill(0u);
  for (std::uint32_t i = 0; i < RandomGenerator::kStateSize; ++i) {
    EXPECT_EQ(RandomGenerator::Words()[i], (i % 2 == 1 ? 527u : 2135u) * i)
        << "word " << i;
  }
}

struct FillCase {
  std::uint32_t seed;
  int word;
  std::uint32_t expected;
};

TEST_F(RandomGeneratorTest, FillWrapsModulo2To32) {
  const FillCase cases[] = {
      {12u, 0, 0u},
      {12u, 1, 539u},
      {12u, 2, 1782934u},
      {12u, 623, 12u + 527u * 623u},
      {0xFFFFFFFFu, 0, 0u},
      {0xFFFFFFFFu, 1, 526u},
      // 2 * (0xFFFFFFFF * 74111 + 2135) = 2 * (2135 - 74111) modulo 2^32.
      {0xFFFFFFFFu, 2, 4294823344u},
      {0x5E1F0A77u, 0, 0u},
  };
  for (const FillCase& c : cases) {
    Fill(c.seed);
    EXPECT_EQ(RandomGenerator::Words()[c.word], c.expected)
        << "seed " << c.seed << ", word " << c.word;
  }
}

TEST_F(RandomGeneratorTest,
       SeedIsTheFillFollowedByTheStandardMt19937Regeneration) {
  for (std::uint32_t seed : kSeeds) {
    Fill(seed);
    const RandomGenerator::State expected =
        StandardRegeneration(RandomGenerator::Words());
    // Seeding first with another value shows that nothing of the previous
    // state survives.
    RandomGenerator::Seed(seed ^ 0x12345678u);
    RandomGenerator::Seed(seed);
    EXPECT_EQ(RandomGenerator::Words(), expected) << "seed " << seed;
    EXPECT_EQ(RandomGenerator::Index(), RandomGenerator::kStateSize);
  }
}

}  // namespace Qel
