/*
 * Tests the RenderState cache against a live OpenGL context. Each test drives a setter and checks
 * two things: the exact OpenGL calls it issued, recorded by GLCallLog and turned into text by
 * CallTexts to compare with strings built by Call, and the values the context reports back. A
 * request the cache already satisfies must issue nothing, so both the order and the count of calls
 * matter. The fixture creates the samplers in SetUp, and TearDown puts the context back to the
 * window's state through the same setters, so the cache and the context agree from one test to the
 * next.
 */
#include "engine/graphic/render_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphic/shader.h"
#include "engine/graphic/texture.h"
#include "tests/graphic/gl_call_text.h"
#include "tests/support/gl_call_log.h"
#include "tests/support/gl_query.h"

namespace Qel::RenderState {
namespace {

using Graphic::Material::Texture;
using Graphic::Material::TextureDesc;
using Test::Address;
using Test::Call;
using Test::CallTexts;
using Test::CallTextsWithoutNameArrays;
using Test::GLCallLog;

// Smallest GLSL 330 sources that link into a program; the tests need only a nonzero program name
// to bind.
constexpr char kVertexSource[] = "#version 330\nvoid main() { gl_Position = vec4(0.0); }\n";
constexpr char kFragmentSource[] = "#version 330\nout vec4 fs_out_Color;\nvoid main() { fs_out_Color = vec4(1.0); }\n";

using Test::GetInteger;

// A 1 x 1 (x 1) texture without contents, loaded quietly; left unbound.
std::unique_ptr<Texture> MakeTexture(int dimension) {
  // One level, so the texture has no mipmaps; dimension 2 or 3 gives the 2-D or 3-D texture that
  // later tests bind and unbind by target.
  TextureDesc desc;
  desc.levels = 1;
  desc.dimension = dimension;
  desc.format = 3;  // R, unsigned normalised, 8-bit
  auto texture = std::make_unique<Texture>();
  testing::internal::CaptureStdout();
  EXPECT_TRUE(texture->Load(desc, "Bindable"));
  // The captured text is dropped; the capture must end here because gtest allows only one stdout
  // capture at a time.
  testing::internal::GetCapturedStdout();
  return texture;
}

// Each test starts with fresh samplers and leaves the context in the state
// the window sets up, changed only through the cache so that it stays true.
class RenderStateTest : public testing::Test {
 protected:
  // InitTextureUnits creates the samplers that the previous TearDown deleted.
  void SetUp() override { InitTextureUnits(); }

  // Restores depth writes and the depth test to on, blending to off, the blend factors to ONE and
  // ZERO, and filled polygons. Samplers are unbound on every unit before DeleteSamplers removes
  // them. ResetBindings leaves the last unit it touched active, so SetActiveUnit(0) must come
  // after it.
  void TearDown() override {
    SetDepthMask(true);
    SetBlending(false);
    SetDepthTest(true);
    SetBlendFunc(GL_ONE, GL_ZERO);
    SetWireframe(false);
    for (unsigned unit = 0; unit < kMaxTextureUnits; ++unit) BindSampler(unit, NoSampler);
    ResetBindings();
    SetActiveUnit(0);
    DeleteSamplers();
  }
};

// Each cached field is compared with the context's own query, so a cache that drifts from OpenGL
// fails here.
TEST_F(RenderStateTest, CacheAgreesWithTheContext) {
  const Cache& cache = Current();
  GLboolean depthMask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  EXPECT_EQ(cache.depthMask, depthMask == GL_TRUE);
  EXPECT_EQ(cache.blending, glIsEnabled(GL_BLEND) == GL_TRUE);
  EXPECT_EQ(cache.depthTest, glIsEnabled(GL_DEPTH_TEST) == GL_TRUE);
  EXPECT_EQ(static_cast<GLint>(cache.blendSource), GetInteger(GL_BLEND_SRC_RGB));
  EXPECT_EQ(static_cast<GLint>(cache.blendDestination), GetInteger(GL_BLEND_DST_RGB));
  GLint polygonMode[2] = {0, 0};  // front and back: the query writes two values
  glGetIntegerv(GL_POLYGON_MODE, polygonMode);
  EXPECT_EQ(cache.wireframe ? GL_LINE : GL_FILL, polygonMode[0]);
  EXPECT_EQ(cache.shader, nullptr);
  EXPECT_EQ(GetInteger(GL_CURRENT_PROGRAM), 0);
  // GL_ACTIVE_TEXTURE reports an enum, GL_TEXTURE0 plus the index, while the cache keeps the bare
  // index.
  EXPECT_EQ(static_cast<GLint>(GL_TEXTURE0 + cache.activeUnit), GetInteger(GL_ACTIVE_TEXTURE));
  EXPECT_EQ(static_cast<GLint>(cache.uniformBuffer), GetInteger(GL_UNIFORM_BUFFER_BINDING));
  // The window enables depth testing itself, so the cache starts with it on.
  EXPECT_TRUE(cache.depthTest);
}

// One row per boolean setter, with the single call that entering the non-default value must issue
// and the one that leaving it must issue.
struct FlagCase {
  const char* label;
  void (*set)(bool);
  bool changed;  // the value that differs from the window's state
  std::string changeCall;
  std::string restoreCall;
};

TEST_F(RenderStateTest, FlagSettersCallOpenGLOnlyOnAChange) {
  const FlagCase cases[] = {
      {"blending", SetBlending, true, Call("glEnable", GL_BLEND), Call("glDisable", GL_BLEND)},
      {"depth test", SetDepthTest, false, Call("glDisable", GL_DEPTH_TEST), Call("glEnable", GL_DEPTH_TEST)},
      {"depth mask", SetDepthMask, false, Call("glDepthMask", GL_FALSE), Call("glDepthMask", GL_TRUE)},
      {"wireframe", SetWireframe, true, Call("glPolygonMode", GL_FRONT_AND_BACK, GL_LINE),
       Call("glPolygonMode", GL_FRONT_AND_BACK, GL_FILL)},
  };
  // Per case: setting the current value (!changed) calls nothing, two sets of the new value call
  // once, and two sets back call once more. Each case ends at the window's value, so the next case
  // and TearDown start from it.
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.label);
    GLCallLog log;
    c.set(!c.changed);
    EXPECT_TRUE(log.Calls().empty()) << "setting the current value calls nothing";
    c.set(c.changed);
    c.set(c.changed);
    EXPECT_EQ(CallTexts(log.Calls()), std::vector<std::string>{c.changeCall});
    log.Clear();
    c.set(!c.changed);
    c.set(!c.changed);
    EXPECT_EQ(CallTexts(log.Calls()), std::vector<std::string>{c.restoreCall});
  }
}

// Starts from ONE and ZERO, the factors TearDown restores, so the first call matches the cache and
// issues nothing. Changing only the destination, then only the source, each issues one glBlendFunc
// with both factors, so the cache compares the whole pair.
TEST_F(RenderStateTest, BlendFuncCallsOnceWhenEitherFactorChanges) {
  GLCallLog log;
  SetBlendFunc(GL_ONE, GL_ZERO);
  EXPECT_TRUE(log.Calls().empty());

  SetBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  SetBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(CallTexts(log.Calls()), (std::vector<std::string>{
                                        Call("glBlendFunc", GL_ONE, GL_ONE_MINUS_SRC_ALPHA),
                                        Call("glBlendFunc", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA),
                                    }));
  // The context holds the last pair, not a mix of the two calls.
  EXPECT_EQ(GetInteger(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
  EXPECT_EQ(GetInteger(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
}

// The cache compares shader pointers: repeating the same shader or nullptr is skipped, and nullptr
// becomes glUseProgram(0).
TEST_F(RenderStateTest, UseShaderCallsOnlyForAnotherShader) {
  std::unique_ptr<Shader> shader(CreateShader(kVertexSource, kFragmentSource));
  ASSERT_NE(shader, nullptr);
  ASSERT_NE(shader->ProgramId(), 0u);
  {
    GLCallLog log;
    UseShader(shader.get());
    UseShader(shader.get());
    EXPECT_EQ(GetInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(shader->ProgramId()));
    UseShader(nullptr);
    UseShader(nullptr);
    EXPECT_EQ(CallTexts(log.Calls()), (std::vector<std::string>{
                                          Call("glUseProgram", static_cast<double>(shader->ProgramId())),
                                          Call("glUseProgram", 0),
                                      }));
    EXPECT_EQ(GetInteger(GL_CURRENT_PROGRAM), 0);
  }
}

// Binding units 0 and then 1 leaves unit 1 active before the logged part starts.
TEST_F(RenderStateTest, BindTextureSwitchesTheActiveUnitOnlyToBind) {
  std::unique_ptr<Texture> first = MakeTexture(2);
  std::unique_ptr<Texture> second = MakeTexture(2);
  BindTexture(0, first.get());
  BindTexture(1, second.get());
  {
    GLCallLog log;
    BindTexture(0, first.get());  // cached on unit 0 while unit 1 is active
    EXPECT_TRUE(log.Calls().empty()) << testing::PrintToString(log.Names());
  }
  // Done outside any log, so whatever call it makes stays out of the next expected list.
  SetActiveUnit(0);
  {
    GLCallLog log;
    // Unit 2 is not active, so the cache first switches to it and then binds; it does not switch
    // back to unit 0 afterwards, as the checks below show.
    BindTexture(2, second.get());
    EXPECT_EQ(CallTexts(log.Calls()), (std::vector<std::string>{
                                          Call("glActiveTexture", GL_TEXTURE2),
                                          Call("glBindTexture", GL_TEXTURE_2D, static_cast<double>(second->TextureId())),
                                      }));
  }
  EXPECT_EQ(Current().activeUnit, 2u);
  EXPECT_EQ(GetInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
  EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(second->TextureId()));
  EXPECT_EQ(Current().texture[2], second->TextureId());
}

// Unit 3 is already active after the first bind, so only glBindTexture appears. A null texture
// binds name 0 on GL_TEXTURE_2D, and the second null bind is skipped because the cache already
// holds 0.
TEST_F(RenderStateTest, NoTextureBindsNameZero) {
  std::unique_ptr<Texture> texture = MakeTexture(2);
  BindTexture(3, texture.get());
  GLCallLog log;
  BindTexture(3, nullptr);
  BindTexture(3, nullptr);
  EXPECT_EQ(CallTexts(log.Calls()), std::vector<std::string>{Call("glBindTexture", GL_TEXTURE_2D, 0)});
  EXPECT_EQ(Current().texture[3], 0u);
  // This query reads the active unit, which is 3.
  EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), 0);
}

// The target comes from the caller, here GL_TEXTURE_3D for the 3-D texture; unit 1 is already
// active, so no glActiveTexture appears, and once the unit holds 0 the second unbind issues
// nothing.
TEST_F(RenderStateTest, UnbindTextureUsesTheGivenTargetAndSkipsEmptyUnits) {
  std::unique_ptr<Texture> volume = MakeTexture(3);
  BindTexture(1, volume.get());
  GLCallLog log;
  UnbindTexture(1, GL_TEXTURE_3D);
  UnbindTexture(1, GL_TEXTURE_3D);
  EXPECT_EQ(CallTexts(log.Calls()), std::vector<std::string>{Call("glBindTexture", GL_TEXTURE_3D, 0)});
  EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_3D), 0);
}

TEST_F(RenderStateTest, ResetBindingsClearsTexturesBuffersAndProgram) {
  std::unique_ptr<Shader> shader(CreateShader(kVertexSource, kFragmentSource));
  ASSERT_NE(shader, nullptr);
  std::unique_ptr<Texture> first = MakeTexture(2);
  std::unique_ptr<Texture> second = MakeTexture(2);
  GLuint uniformBuffer = 0;
  glGenBuffers(1, &uniformBuffer);
  BindTexture(0, first.get());
  BindTexture(3, second.get());
  UseShader(shader.get());
  BindUniformBuffer(uniformBuffer);
  SetBlending(true);
  BindSampler(1, BilinearRepeat);
  {
    GLCallLog log;
    // Only units 0 and 3, the ones holding a texture, are activated and unbound, in unit order.
    // The vertex array and the array and element buffers are unbound even though this test never
    // bound them. Then the uniform buffer and the program go to 0.
    ResetBindings();
    EXPECT_EQ(CallTexts(log.Calls()), (std::vector<std::string>{
                                          Call("glActiveTexture", GL_TEXTURE0),
                                          Call("glBindTexture", GL_TEXTURE_2D, 0),
                                          Call("glActiveTexture", GL_TEXTURE3),
                                          Call("glBindTexture", GL_TEXTURE_2D, 0),
                                          Call("glBindVertexArray", 0),
                                          Call("glBindBuffer", GL_ARRAY_BUFFER, 0),
                                          Call("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 0),
                                          Call("glBindBuffer", GL_UNIFORM_BUFFER, 0),
                                          Call("glUseProgram", 0),
                                      }));
  }
  const Cache& cache = Current();
  for (unsigned unit = 0; unit < cache.usableUnitCount; ++unit) EXPECT_EQ(cache.texture[unit], 0u) << unit;
  EXPECT_EQ(cache.shader, nullptr);
  EXPECT_EQ(cache.uniformBuffer, 0u);
  // Unit 3 stays active because it was the last unit the reset switched to.
  EXPECT_EQ(cache.activeUnit, 3u);
  EXPECT_TRUE(cache.blending) << "enable states are left alone";
  EXPECT_EQ(cache.sampler[1], static_cast<unsigned>(BilinearRepeat)) << "samplers are left alone";
  EXPECT_EQ(GetInteger(GL_UNIFORM_BUFFER_BINDING), 0);

  // The shader of the last frame is made current again.
  GLCallLog log;
  // The cache now holds nullptr, so making the same shader current issues glUseProgram again
  // instead of being skipped.
  UseShader(shader.get());
  EXPECT_EQ(CallTexts(log.Calls()),
            std::vector<std::string>{Call("glUseProgram", static_cast<double>(shader->ProgramId()))});
  // Unbinds the program before the shader is destroyed, then deletes the buffer this test
  // generated.
  UseShader(nullptr);
  glDeleteBuffers(1, &uniformBuffer);
}

TEST_F(RenderStateTest, BindUniformBufferCallsOnlyForAnotherBuffer) {
  GLuint buffers[2] = {};
  glGenBuffers(2, buffers);
  {
    GLCallLog log;
    // Repeating buffers[0] is skipped; switching to buffers[1] issues a second bind.
    BindUniformBuffer(buffers[0]);
    BindUniformBuffer(buffers[0]);
    BindUniformBuffer(buffers[1]);
    EXPECT_EQ(CallTexts(log.Calls()), (std::vector<std::string>{
                                          Call("glBindBuffer", GL_UNIFORM_BUFFER, static_cast<double>(buffers[0])),
                                          Call("glBindBuffer", GL_UNIFORM_BUFFER, static_cast<double>(buffers[1])),
                                      }));
  }
  EXPECT_EQ(GetInteger(GL_UNIFORM_BUFFER_BINDING), static_cast<GLint>(buffers[1]));
  // Puts the cached uniform buffer back to 0 before the next line deletes both names.
  ResetBindings();
  glDeleteBuffers(2, buffers);
}

TEST_F(RenderStateTest, InitTextureUnitsManagesAllButOneUnitUpTo31) {
  // usableUnitCount follows ManagedUnitCount applied to the context's combined image-unit limit.
  EXPECT_EQ(Current().usableUnitCount, ManagedUnitCount(GetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS)));
  EXPECT_GT(Current().usableUnitCount, 0u);
}

TEST_F(RenderStateTest, InitTextureUnitsMakesAllSamplersThenSetsWrapsAndFilters) {
  // Deletes the fixture's samplers so that InitTextureUnits creates them all again inside the log.
  DeleteSamplers();
  GLCallLog log;
  InitTextureUnits();
  GLuint samplers[kSamplerCount];
  // The new names are read from the cache's slots because the gen calls are compared without their
  // name arrays.
  for (unsigned k = 0; k < kSamplerCount; ++k) samplers[k] = Current().samplers[k].Id();

  // Creation comes first: one glGenSamplers of a single name per slot.
  std::vector<std::string> expected(kSamplerCount, Call("glGenSamplers", 1));
  const GLenum wraps[3] = {GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE};
  // Wrap modes are set grouped by mode, with k % 3 picking it: slots 0, 3, 6 get GL_REPEAT, then
  // 1, 4, 7 mirrored repeat, then 2, 5, 8 clamp to edge, each on S, T and R.
  for (unsigned k : {0, 3, 6, 1, 4, 7, 2, 5, 8}) {
    for (GLenum axis : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) {
      expected.push_back(Call("glSamplerParameteri", static_cast<double>(samplers[k]), axis, wraps[k % 3]));
    }
  }
  const GLenum filters[3][2] = {
      {GL_NEAREST, GL_NEAREST}, {GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR}, {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR}};
  // Filters follow in slot order, min before mag, with k / 3 picking the row: slots 0 to 2 are
  // nearest, 3 to 5 bilinear, and 6 to 8 trilinear.
  for (unsigned k = 0; k < kSamplerCount; ++k) {
    expected.push_back(
        Call("glSamplerParameteri", static_cast<double>(samplers[k]), GL_TEXTURE_MIN_FILTER, filters[k / 3][0]));
    expected.push_back(
        Call("glSamplerParameteri", static_cast<double>(samplers[k]), GL_TEXTURE_MAG_FILTER, filters[k / 3][1]));
  }
  EXPECT_EQ(CallTextsWithoutNameArrays(log.Calls()), expected);
}

// Expected filters and wrap mode of one numbered sampler state.
struct SamplerCase {
  SamplerState number;
  GLint minFilter;
  GLint magFilter;
  GLint wrap;
};

TEST_F(RenderStateTest, SamplersHoldTheirFilterAndWrapModes) {
  const SamplerCase cases[] = {
      {PointRepeat, GL_NEAREST, GL_NEAREST, GL_REPEAT},
      {PointMirror, GL_NEAREST, GL_NEAREST, GL_MIRRORED_REPEAT},
      {PointClamp, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE},
      {BilinearRepeat, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT},
      {BilinearMirror, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_MIRRORED_REPEAT},
      {BilinearClamp, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_CLAMP_TO_EDGE},
      {TrilinearRepeat, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT},
      {TrilinearMirror, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_MIRRORED_REPEAT},
      {TrilinearClamp, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE},
  };
  for (const SamplerCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "sampler number " << c.number);
    // Sampler numbers start at 1 and sit in slot number minus 1; for example, PointClamp, used on
    // unit 3 below, is in slot 2.
    const GLuint sampler = Current().samplers[c.number - 1].Id();
    ASSERT_TRUE(glIsSampler(sampler));
    const auto parameter = [sampler](GLenum name) {
      GLint value = 0;
      glGetSamplerParameteriv(sampler, name, &value);
      return value;
    };
    EXPECT_EQ(parameter(GL_TEXTURE_MIN_FILTER), c.minFilter);
    EXPECT_EQ(parameter(GL_TEXTURE_MAG_FILTER), c.magFilter);
    EXPECT_EQ(parameter(GL_TEXTURE_WRAP_S), c.wrap);
    EXPECT_EQ(parameter(GL_TEXTURE_WRAP_T), c.wrap);
    EXPECT_EQ(parameter(GL_TEXTURE_WRAP_R), c.wrap);
  }
}

// glBindSampler takes the unit index directly, so the cache issues no glActiveTexture and unit 0
// stays active.
TEST_F(RenderStateTest, BindSamplerBindsTheNumberedSamplerWithoutSwitchingUnits) {
  {
    GLCallLog log;
    BindSampler(3, PointClamp);
    BindSampler(3, PointClamp);
    EXPECT_EQ(CallTexts(log.Calls()),
              std::vector<std::string>{Call("glBindSampler", 3, static_cast<double>(Current().samplers[2].Id()))});
  }
  EXPECT_EQ(Current().sampler[3], static_cast<unsigned>(PointClamp));
  EXPECT_EQ(Current().activeUnit, 0u);
  // GL_SAMPLER_BINDING reports the active unit's sampler, so unit 3 is made active before the
  // query.
  SetActiveUnit(3);
  EXPECT_EQ(GetInteger(GL_SAMPLER_BINDING), static_cast<GLint>(Current().samplers[2].Id()));

  GLCallLog log;
  // NoSampler binds name 0.
  BindSampler(3, NoSampler);
  EXPECT_EQ(CallTexts(log.Calls()), std::vector<std::string>{Call("glBindSampler", 3, 0)});
  EXPECT_EQ(GetInteger(GL_SAMPLER_BINDING), 0);
}

// Each case must print exactly one error line, issue no OpenGL call, and leave the active unit and
// every unit's texture and sampler as they were. Those are 0 and NoSampler, since this test binds
// nothing.
TEST_F(RenderStateTest, OutOfRangeUnitsAndSamplerNumbersAreReportedAndChangeNothing) {
  const std::unique_ptr<Texture> texture = MakeTexture(2);
  struct Case {
    const char* what;
    // Captureless lambdas convert to this function pointer, so the texture comes in as an
    // argument.
    void (*call)(const Texture*);
    const char* line;
  };
  // The messages show the unit range ends at 31 and sampler numbers at 9; the huge unit must be
  // printed as given, and sampler number 10 is one past the last.
  const Case cases[] = {
      {"active unit 32", [](const Texture*) { SetActiveUnit(kMaxTextureUnits); },
       "Error: [RenderState::SetActiveUnit] Texture unit 32 is out of range (0 to 31).\n"},
      {"texture on unit 32", [](const Texture* t) { BindTexture(kMaxTextureUnits, t); },
       "Error: [RenderState::BindTexture] Texture unit 32 is out of range (0 to 31).\n"},
      {"unbind unit 4000000000", [](const Texture*) { UnbindTexture(4000000000u, GL_TEXTURE_2D); },
       "Error: [RenderState::UnbindTexture] Texture unit 4000000000 is out of range (0 to 31).\n"},
      {"sampler on unit 40", [](const Texture*) { BindSampler(40, PointClamp); },
       "Error: [RenderState::BindSampler] Texture unit 40 is out of range (0 to 31).\n"},
      {"sampler number 10", [](const Texture*) { BindSampler(0, kSamplerCount + 1); },
       "Error: [RenderState::BindSampler] Sampler number 10 is out of range (0 to 9).\n"},
  };
  for (const Case& c : cases) {
    // Read before the call, because a rejected call must not move the active unit.
    const unsigned activeBefore = Current().activeUnit;
    GLCallLog log;
    testing::internal::CaptureStderr();
    c.call(texture.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.what;
    EXPECT_TRUE(log.Calls().empty()) << c.what << ": " << testing::PrintToString(log.Names());
    EXPECT_EQ(Current().activeUnit, activeBefore) << c.what;
    for (unsigned unit = 0; unit < kMaxTextureUnits; ++unit) {
      EXPECT_EQ(Current().texture[unit], 0u) << c.what << ", unit " << unit;
      EXPECT_EQ(Current().sampler[unit], static_cast<unsigned>(NoSampler)) << c.what << ", unit " << unit;
    }
  }
}

TEST_F(RenderStateTest, DeleteSamplersDeletesEachOnceInSlotOrder) {
  GLuint names[kSamplerCount];
  // Names are copied first because DeleteSamplers zeroes the slots.
  for (unsigned k = 0; k < kSamplerCount; ++k) names[k] = Current().samplers[k].Id();
  BindSampler(2, BilinearRepeat);
  {
    GLCallLog log;
    // One glDeleteSamplers per slot, each for a single name, in slot order.
    DeleteSamplers();
    EXPECT_EQ(CallTextsWithoutNameArrays(log.Calls()),
              std::vector<std::string>(kSamplerCount, Call("glDeleteSamplers", 1)));
    EXPECT_EQ(log.Count("glDeleteSamplers"), static_cast<int>(kSamplerCount));
  }
  for (GLuint name : names) EXPECT_FALSE(glIsSampler(name)) << name;
  for (const SamplerName& slot : Current().samplers) EXPECT_EQ(slot.Id(), 0u);
  EXPECT_EQ(Current().sampler[2], static_cast<unsigned>(NoSampler)) << "a deleted sampler is no longer bound";

  GLCallLog log;
  // Every slot holds 0 now, so a second delete has nothing to do and calls nothing.
  DeleteSamplers();
  EXPECT_TRUE(log.Calls().empty());
}

}  // namespace
}  // namespace Qel::RenderState
