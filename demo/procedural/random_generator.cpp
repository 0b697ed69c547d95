#include "demo/procedural/random_generator.h"

namespace Qel {

RandomGenerator::State RandomGenerator::state{};
std::int32_t RandomGenerator::index = 0;

void RandomGenerator::Seed(std::uint32_t seed) {
  Fill(seed);
  Regenerate();
  index = kStateSize;
}

// Odd words grow by 527 from the seed, even words are multiples of a mix of
// the seed (so word 0 is always 0). All arithmetic wraps modulo 2^32.
void RandomGenerator::Fill(std::uint32_t seed) {
  const std::uint32_t evenStep = seed * 74111u + 2135u;
  for (std::uint32_t i = 0; i < kStateSize; ++i) {
    state[i] = (i % 2 == 1) ? seed + 527u * i : i * evenStep;
  }
}

// MT19937 regeneration, in place and in increasing order: from word 227 on,
// the word 397 ahead has already been replaced, and the last word combines
// with the new word 0.
void RandomGenerator::Regenerate() {
  constexpr int kMiddle = 397;
  constexpr std::uint32_t kUpperMask = 0x80000000u;
  constexpr std::uint32_t kLowerMask = 0x7FFFFFFFu;
  constexpr std::uint32_t kTwist[2] = {0u, 0x9908B0DFu};
  for (int k = 0; k < kStateSize; ++k) {
    const std::uint32_t y =
        (state[k] & kUpperMask) | (state[(k + 1) % kStateSize] & kLowerMask);
    state[k] = state[(k + kMiddle) % kStateSize] ^ (y >> 1) ^ kTwist[y & 1u];
  }
}

}  // namespace Qel
