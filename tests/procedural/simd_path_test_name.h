#pragma once
// Names the cases of a test run once per SIMD path ("AVX-512" → "AVX512").
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "demo/procedural/simd_path.h"

namespace Qel::Test {

inline std::string SimdPathTestName(const testing::TestParamInfo<SimdPath>& info) {
  std::string name;
  for (const char* c = SimdPathName(info.param); *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  }
  return name;
}

}  // namespace Qel::Test
