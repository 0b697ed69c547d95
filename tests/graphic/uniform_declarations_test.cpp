/*
 * Pins the exact text of the shared GLSL declarations: its length and the separate length
 * constant, the one leading newline, the single tab inside SMaterial, the three blocks in the
 * order Lightening, Transformation, Object, and its ending. Any edit to the string has to be
 * mirrored here and in the C++ block images.
 */
#include "engine/graphic/uniform_declarations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace Qel {
namespace {

TEST(UniformDeclarationsTest, IsOneLineAfterANewlineWithTheOnlyTabInSMaterial) {
  const std::string_view text(kUniformDeclarations);
  // The string and kUniformDeclarationsLength are checked separately, so they must change
  // together.
  EXPECT_EQ(text.size(), 684u);
  EXPECT_EQ(kUniformDeclarationsLength, 684);
  EXPECT_EQ(text.front(), '\n');
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), 1);
  EXPECT_NE(text.find("struct SMaterial {\tvec4 vColor;};"), std::string_view::npos);
}

TEST(UniformDeclarationsTest, DeclaresTheThreeBlocksInBindingOrder) {
  const std::string_view text(kUniformDeclarations);
  const auto lightening = text.find("layout(std140) uniform Lightening {int iNumLights;SLight L[64];};");
  const auto transformation = text.find("layout(std140) uniform Transformation {mat4 mView;");
  const auto object = text.find("layout(std140) uniform Object {mat4 mWorld;");
  ASSERT_NE(lightening, std::string_view::npos);
  ASSERT_NE(transformation, std::string_view::npos);
  ASSERT_NE(object, std::string_view::npos);
  // The order matches the manager's block positions 0, 1 and 2, which are also their binding
  // points.
  EXPECT_LT(lightening, transformation);
  EXPECT_LT(transformation, object);
  EXPECT_NE(text.find("vec3 vCameraDir;float fNearClipPlane;vec3 vCameraUp;float fFarClipPlane;};"),
            std::string_view::npos);
  // The Object block must be the last thing in the text.
  const std::string_view ending = "mat3x2 mTextureTransform;SMaterial Material;};";
  ASSERT_GE(text.size(), ending.size());
  EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
}

}  // namespace
}  // namespace Qel
