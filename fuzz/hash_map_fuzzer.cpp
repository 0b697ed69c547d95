// The hash map against its plain model (tests/core/hash_map_model.h), driven
// by a fuzzed sequence of operations on one map with a fuzzed slot count and
// flags.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/hash_map.h"
#include "fuzz/fuzz_check.h"
#include "tests/core/hash_map_model.h"

namespace {

using Qel::ADT::HashMap;
using Qel::Test::HashMapModel;

// Caps the operations per input at 400; the loop also stops earlier once the input is used up.
constexpr int kMaxOperations = 400;

// Draws up to eight bytes and cuts them at the first NUL, so the name is a C string and may be
// empty: the bytes a, b, NUL, c give "ab".
std::string ConsumeName(FuzzedDataProvider& input) {
  std::string name = input.ConsumeRandomLengthString(8);
  name.resize(std::strlen(name.c_str()));
  return name;
}

// Small key ranges collide and share slots; now and then any key.
std::uint32_t ConsumeLow(FuzzedDataProvider& input) {
  return input.ConsumeBool() ? input.ConsumeIntegralInRange<std::uint32_t>(0, 40) : input.ConsumeIntegral<std::uint32_t>();
}

// The second key part is 0, 1 or 2 on half the draws, so keys with equal first parts often differ
// only here.
std::uint32_t ConsumeHigh(FuzzedDataProvider& input) {
  return input.ConsumeBool() ? input.ConsumeIntegralInRange<std::uint32_t>(0, 2) : input.ConsumeIntegral<std::uint32_t>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // Any slot count from 0 to 300, and flags that are a value from 0 to kGrowthMask with
  // kStringKeys added on half the inputs.
  const auto bucketCount = input.ConsumeIntegralInRange<std::uint32_t>(0, 300);
  const std::uint32_t flags = input.ConsumeIntegralInRange<std::uint32_t>(0, HashMap::kGrowthMask) |
                              (input.ConsumeBool() ? std::uint32_t{HashMap::kStringKeys} : 0u);
  HashMapModel model(bucketCount, flags);

  // Tokens count up from 1, so a non-null value is never handed out twice; one draw in eight gives
  // null instead.
  std::uintptr_t nextValue = 1;
  for (int operation = 0; operation < kMaxOperations && input.remaining_bytes() > 0; ++operation) {
    // Values are tokens, never dereferenced; some entries hold none.
    void* value = input.ConsumeIntegralInRange(0, 7) == 0 ? nullptr : reinterpret_cast<void*>(nextValue++);
    // Cases 0 and 1 both insert, so plain inserts come twice as often as any other operation; 9
    // falls to the iteration check.
    switch (input.ConsumeIntegralInRange(0, 9)) {
      case 0:
      case 1:
        model.Insert(value, ConsumeLow(input), ConsumeHigh(input));
        break;
      case 2:
        model.InsertString(value, ConsumeName(input));
        break;
      case 3:
        // The index is drawn from the whole 16-bit range, not bounded by the number of entries.
        model.ReleaseEntry(input.ConsumeIntegral<std::uint16_t>());
        break;
      case 4:
        model.ReleaseKey(ConsumeLow(input), ConsumeHigh(input));
        break;
      case 5:
        model.Find(ConsumeLow(input), ConsumeHigh(input));
        break;
      case 6:
        model.FindString(ConsumeName(input));
        break;
      case 7:
        model.Rehash(input.ConsumeIntegralInRange<std::uint32_t>(0, 64));
        break;
      case 8:
        // Only one draw in sixteen clears, so over a run the map mostly keeps growing.
        if (input.ConsumeIntegralInRange(0, 15) == 0) model.Clear();
        break;
      default:
        model.CheckIteration();
        break;
    }
    // Checking after every operation aborts at the first one that leaves a Failure text.
    FUZZ_CHECK(model.Failure().empty(), "%s", model.Failure().c_str());
  }
  model.CheckIteration();
  model.Destroy();
  FUZZ_CHECK(model.Failure().empty(), "%s", model.Failure().c_str());
  return 0;
}
