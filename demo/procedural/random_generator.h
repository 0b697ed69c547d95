#pragma once
#include <array>
#include <cstdint>

namespace Qel {

// The process-wide Mersenne-Twister state. It is filled by its own seeding
// rule and then regenerated once with the standard MT19937 recurrence.
// Nothing draws numbers from it; the engine only seeds it during start-up.
class RandomGenerator {
 public:
  static constexpr int kStateSize = 624;
  using State = std::array<std::uint32_t, kStateSize>;

  // Replaces the whole state: fill from `seed`, regenerate once, and set the
  // position of the next word to the end of the state.
  static void Seed(std::uint32_t seed);

  static const State& Words() { return state; }
  static std::int32_t Index() { return index; }

 private:
  friend class RandomGeneratorTest;

  static void Fill(std::uint32_t seed);
  static void Regenerate();

  // Zero until the first seeding.
  static State state;
  static std::int32_t index;
};

}  // namespace Qel
