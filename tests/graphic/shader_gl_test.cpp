/*
 * Tests Shader programs that CreateShader builds from a vertex and a fragment source. Each stage
 * is a SingleShader registered in the resource Registry under its source string, with a reference
 * count, so programs built from the same text share one compiled stage. Destroying a program
 * releases its stages, and a stage is deleted only when its last reference goes. The tests make
 * real GL calls, check results with glGet queries and count calls with GLCallLog, which records
 * the calls made while it exists. RenderState caches the current program, and a derived fixture
 * checks how UniformManager's blocks are bound at link time.
 */
#include "engine/graphic/shader.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphic/render_state.h"
#include "engine/graphic/resource.h"
#include "engine/graphic/shader_directives.h"
#include "engine/graphic/single_shader.h"
#include "engine/graphic/uniform_manager.h"
#include "tests/graphic/gl_call_text.h"
#include "tests/support/gl_call_log.h"

namespace Qel {
namespace {

using Graphic::Effect::SingleShader;
using ResourceManager::Registry;
using Test::Call;
using Test::CallTexts;
using Test::GLCallLog;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

const char kSharedVertex[] =
    "#version 330\n#name Shared VS\nlayout(location=0) in vec2 in_Position;"
    "void main(void){gl_Position = vec4(in_Position, 0.0, 1.0);}";
const char kRedFragment[] =
    "#version 330\n#name Red FS\nout vec4 fs_out_Color;void main(void){fs_out_Color = vec4(1.0, 0.0, 0.0, 1.0);}";
const char kGreenFragment[] =
    "#version 330\n#name Green FS\nout vec4 fs_out_Color;void main(void){fs_out_Color = vec4(0.0, 1.0, 0.0, 1.0);}";
const char kUniformsFragment[] =
    "#version 330\n#name Uniforms FS\nuniform vec4 uA;uniform vec4 uB;uniform float uC;out vec4 fs_out_Color;"
    "void main(void){fs_out_Color = uA + uB * uC;}";

const std::string kLoaded = "Info: [SingleShader::LoadShaderDirect] Successfully loaded shader: ";

// The deletion message shows only the first 30 characters of the registry key, which is the
// stage's source. For kRedFragment that is "#version 330\n#name Red FS\nout ", which is 13 + 13 +
// 4 characters.
std::string Deleted(const char* registryKey) {
  return "Info: [Resource::DeleteResource] Deleted resource '" + std::string(registryKey).substr(0, 30) + "'.\n";
}

// The value stays 0 if the query writes nothing.
GLint ProgramParameter(GLuint program, GLenum name) {
  GLint value = 0;
  glGetProgramiv(program, name, &value);
  return value;
}

// Directives registered as at start-up; every test gives back the stages it
// took from the registry and leaves no program current.
class ShaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterShaderDirectives();
    // This count lets TearDown prove that the test gave back every stage reference it took.
    registeredBefore = Registry().Count();
  }
  void TearDown() override {
    RenderState::ResetBindings();
    EXPECT_EQ(Registry().Count(), registeredBefore) << "a stage reference leaked";
    DirectiveTree().Clear();
  }

  // Creates a program, capturing the console.
  std::unique_ptr<Shader> Create(const char* vertex, const char* fragment) {
    CaptureStdout();
    CaptureStderr();
    // Success lines go to stdout; file, compile and link errors go to stderr.
    std::unique_ptr<Shader> shader = CreateShader(vertex, fragment);
    out = GetCapturedStdout();
    err = GetCapturedStderr();
    return shader;
  }

  // Destroys a program, capturing standard output.
  std::string Destroy(std::unique_ptr<Shader>& shader) {
    CaptureStdout();
    // Resetting the pointer runs the destructor, whose deletion messages are the returned text.
    shader.reset();
    return GetCapturedStdout();
  }

  std::uint32_t registeredBefore = 0;
  std::string out;
  std::string err;
};

TEST_F(ShaderTest, ProgramsShareAVertexStageCompiledOnce) {
  std::unique_ptr<Shader> red = Create(kSharedVertex, kRedFragment);
  EXPECT_EQ(out, kLoaded + "Shared VS\n" + kLoaded + "Red FS\n");
  EXPECT_EQ(err, "");
  ASSERT_NE(red, nullptr);
  EXPECT_NE(red->ProgramId(), 0u);
  EXPECT_EQ(ProgramParameter(red->ProgramId(), GL_LINK_STATUS), GL_TRUE);
  EXPECT_TRUE(red->IsUsable());
  EXPECT_EQ(red->geometryStage, nullptr);
  EXPECT_EQ(red->locations, nullptr);

  GLCallLog log;
  // The log opens after the first program exists, so it counts only this creation: one
  // glCreateShader, for the green fragment stage.
  std::unique_ptr<Shader> green = Create(kSharedVertex, kGreenFragment);
  EXPECT_EQ(out, kLoaded + "Green FS\n");
  EXPECT_EQ(log.Count("glCreateShader"), 1);
  ASSERT_NE(green, nullptr);
  SingleShader* vertex = red->vertexStage;
  EXPECT_EQ(green->vertexStage, vertex);
  // Both programs hold the one vertex stage, which the registry finds under its source text.
  EXPECT_EQ(vertex->refCount, 2);
  EXPECT_EQ(Registry().FindString(kSharedVertex), vertex->entry);
  EXPECT_EQ(vertex->keepAlive, 0);

  const GLuint vertexId = vertex->ShaderId();
  // Only the red fragment stage loses its last reference, so only it is deleted; the vertex stage
  // and its GL object stay.
  EXPECT_EQ(Destroy(red), Deleted(kRedFragment));
  EXPECT_EQ(vertex->refCount, 1);
  EXPECT_EQ(glIsShader(vertexId), GL_TRUE);

  // The vertex stage's last reference goes, and it is deleted before the green fragment stage.
  EXPECT_EQ(Destroy(green), Deleted(kSharedVertex) + Deleted(kGreenFragment));
  EXPECT_EQ(glIsShader(vertexId), GL_FALSE);
  EXPECT_EQ(Registry().FindString(kSharedVertex), nullptr);
}

TEST_F(ShaderTest, DestructionReleasesTheStagesAndDeletesTheProgram) {
  std::unique_ptr<Shader> shader = Create(kSharedVertex, kRedFragment);
  ASSERT_NE(shader, nullptr);
  const GLuint programId = shader->ProgramId();
  // The log starts after creation, so it covers destruction alone. That is one glUseProgram(0),
  // one glDeleteProgram with the program id, and a glDeleteShader for each stage, since this
  // program held their only references.
  GLCallLog log;
  Destroy(shader);
  const std::vector<std::string> programCalls = CallTexts(log.Named("glUseProgram"));
  EXPECT_EQ(programCalls, std::vector<std::string>{Call("glUseProgram", {0})});
  EXPECT_EQ(CallTexts(log.Named("glDeleteProgram")),
            std::vector<std::string>{Call("glDeleteProgram", {static_cast<double>(programId)})});
  EXPECT_EQ(log.Count("glDeleteShader"), 2);
}

TEST_F(ShaderTest, DestroyingTheCurrentProgramLeavesTheCacheWithoutOne) {
  std::unique_ptr<Shader> first = Create(kSharedVertex, kRedFragment);
  // The sources are the same as for the first program, so the two programs share both stages.
  std::unique_ptr<Shader> second = Create(kSharedVertex, kRedFragment);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  RenderState::UseShader(first.get());
  // Deleting the current program must clear the cached pointer and leave GL with program 0.
  Destroy(first);
  EXPECT_EQ(RenderState::Current().shader, nullptr) << "no cached pointer to a deleted program";
  GLint current = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0);

  // The next program is made current for real, not skipped as if it already were.
  GLCallLog log;
  // With nothing cached, switching programs must issue exactly one glUseProgram carrying the
  // second program's id.
  RenderState::UseShader(second.get());
  EXPECT_EQ(CallTexts(log.Calls()),
            std::vector<std::string>{Call("glUseProgram", static_cast<double>(second->ProgramId()))});
  Destroy(second);
}

// Linking fails but the program object survives. The error header is followed by the link log, and
// the message ends with three newlines. The program id stays non-zero with link status false, and
// IsUsable reports false.
TEST_F(ShaderTest, LinkFailureIsReportedAndTheProgramKept) {
  // Both stages compile; the fragment stage has no main function.
  const char noMain[] = "#version 330\n#name No Main FS\nout vec4 fs_out_Color;void helper(void){fs_out_Color = vec4(1.0);}";
  std::unique_ptr<Shader> shader = Create(kSharedVertex, noMain);
  ASSERT_NE(shader, nullptr);
  const std::string header = "Error: [Shader::Link] Failed to build shader program:\n";
  ASSERT_GT(err.size(), header.size() + 3);
  EXPECT_EQ(err.substr(0, header.size()), header);
  EXPECT_EQ(err.substr(err.size() - 3), "\n\n\n");
  EXPECT_NE(shader->ProgramId(), 0u);
  EXPECT_EQ(ProgramParameter(shader->ProgramId(), GL_LINK_STATUS), GL_FALSE);
  EXPECT_FALSE(shader->IsUsable()) << "drawing with it would raise OpenGL errors every frame";
  Destroy(shader);
}

TEST_F(ShaderTest, MissingStageGivesNullAndReleasesTheOtherStage) {
  const std::string missing = "/nonexistent/shader/missing.frag";
  // The fragment string is taken as a path that cannot be opened. Creation therefore gives null
  // after the vertex stage has already been compiled and registered, and that stage is then
  // released.
  std::unique_ptr<Shader> shader = Create(kSharedVertex, missing.c_str());
  EXPECT_EQ(shader, nullptr);
  EXPECT_EQ(err, "Error: [SingleShader::SingleShader] Could not open shader file: " + missing + "\n");
  // The vertex stage was compiled and registered, then given back.
  EXPECT_EQ(out, kLoaded + "Shared VS\n" + Deleted(kSharedVertex));

  // A stage shared with a living program only loses the failed program's reference.
  std::unique_ptr<Shader> living = Create(kSharedVertex, kRedFragment);
  ASSERT_NE(living, nullptr);
  // The vertex stage is already registered, so nothing is compiled or deleted and stdout stays
  // empty. The failed creation takes one reference and gives it back, leaving the count at 1.
  EXPECT_EQ(Create(kSharedVertex, missing.c_str()), nullptr);
  EXPECT_EQ(out, "");
  EXPECT_EQ(living->vertexStage->refCount, 1);
  Destroy(living);
}

TEST_F(ShaderTest, UniformLocationsAreKeptInSlotOrder) {
  std::unique_ptr<Shader> shader = Create(kSharedVertex, kUniformsFragment);
  ASSERT_NE(shader, nullptr);
  const GLuint program = shader->ProgramId();

  CaptureStderr();
  // The first argument is the slot count. Slot i gets the location of the i-th name, and a name
  // the program lacks gets -1 without an error.
  shader->GetUniformLocations(4, "uC", "uA", "uNotUsed", "uB");
  EXPECT_EQ(GetCapturedStderr(), "") << "an unused name is no error";
  ASSERT_NE(shader->locations, nullptr);
  EXPECT_EQ(shader->locationCount, 4);
  const std::vector<GLint> expected = {glGetUniformLocation(program, "uC"), glGetUniformLocation(program, "uA"), -1,
                                       glGetUniformLocation(program, "uB")};
  EXPECT_EQ(std::vector<GLint>(shader->locations, shader->locations + 4), expected);
  // A single-name lookup queries the program directly and agrees with slot 1.
  EXPECT_EQ(shader->GetUniformLocation("uA"), expected[1]);

  // A count of 0 leaves no list: a null pointer and a count of 0.
  shader->GetUniformLocations(0);
  EXPECT_EQ(shader->locations, nullptr);
  EXPECT_EQ(shader->locationCount, 0);
  Destroy(shader);
}

TEST_F(ShaderTest, LocationLookupWithoutAProgramReportsTheError) {
  // With three null stages there is no program and the id is 0. The lookup returns -1 and reports
  // the failure with GL's error text.
  const Shader shader(nullptr, nullptr, nullptr);  // no stages: no program, name 0
  ASSERT_EQ(shader.ProgramId(), 0u);
  CaptureStderr();
  EXPECT_EQ(shader.GetUniformLocation("uA"), -1);
  EXPECT_EQ(GetCapturedStderr(),
            "Error: [Shader::GetUniformLocation] Could not find uniform location uA in shader 0: invalid value\n");
}

// Each setter turns a slot into a location. With no list the slot is used as it stands (5 gives
// 5). With a list the slot indexes it (slot 1 gives 9). Outside 0 to count−1 the setter reports
// the range and passes -1, which GL ignores. Vector setters send a count of 1 and the caller's
// pointer unchanged, and the matrix setter also sends GL_FALSE for transpose.
TEST_F(ShaderTest, SettersUseTheSlotListOrTheSlotItself) {
  std::unique_ptr<Shader> shader = Create(kSharedVertex, kUniformsFragment);
  ASSERT_NE(shader, nullptr);
  RenderState::UseShader(shader.get());
  const GLfloat values[16] = {1.0f, 2.0f, 3.0f, 4.0f};  // a matrix takes all 16
  const double valuesAddress = Qel::Test::Address(values);
  const auto setAll = [&](int slot) {
    shader->SetUniform1i(slot, 1);
    shader->SetUniform2f(slot, 1.0f, 2.0f);
    shader->SetUniform3f(slot, 1.0f, 2.0f, 3.0f);
    shader->SetUniform2fv(slot, values);
    shader->SetUniform3fv(slot, values);
    shader->SetUniform4fv(slot, values);
    shader->SetUniformMatrix4fv(slot, values);
  };
  const auto expectedCalls = [&](double location) {
    return std::vector<std::string>{
        Call("glUniform1i", {location, 1}),
        Call("glUniform2f", {location, 1.0, 2.0}),
        Call("glUniform3f", {location, 1.0, 2.0, 3.0}),
        Call("glUniform2fv", {location, 1, valuesAddress}),
        Call("glUniform3fv", {location, 1, valuesAddress}),
        Call("glUniform4fv", {location, 1, valuesAddress}),
        Call("glUniformMatrix4fv", {location, 1, GL_FALSE, valuesAddress}),
    };
  };
  {
    GLCallLog log;
    setAll(5);  // no list: the slot is the location
    EXPECT_EQ(CallTexts(log.Calls()), expectedCalls(5));
  }
  // A two-entry list set by hand: slot 0 maps to 7 and slot 1 to 9.
  shader->locations = static_cast<GLint*>(std::malloc(2 * sizeof(GLint)));
  shader->locations[0] = 7;
  shader->locations[1] = 9;
  shader->locationCount = 2;
  {
    GLCallLog log;
    setAll(1);
    EXPECT_EQ(CallTexts(log.Calls()), expectedCalls(9));
  }
  // With a count of 2 the valid slots are 0 and 1, so 2 and -1 both fall outside.
  for (const int slot : {2, -1}) {  // beyond the list: reported, location -1
    GLCallLog log;
    testing::internal::CaptureStderr();
    shader->SetUniform1i(slot, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: [Shader::SetUniform] Uniform slot " + std::to_string(slot) + " is out of range (0 to 1).\n");
    EXPECT_EQ(CallTexts(log.Calls()), std::vector<std::string>{Call("glUniform1i", {-1, 1})}) << slot;
  }
  // Draining the GL error queue keeps these errors from reaching later error checks in the same
  // context.
  while (glGetError() != GL_NO_ERROR) {
  }  // the made-up locations and mismatched types are errors here
  RenderState::UseShader(nullptr);
  Destroy(shader);
}

// Binding of the shared uniform blocks at link time, with the manager's blocks.
class ShaderBlockTest : public ShaderTest {
 protected:
  void SetUp() override {
    ShaderTest::SetUp();
    CaptureStdout();
    // Init prints to stdout; the output is captured and dropped so it does not mix with the test's
    // own captures.
    UniformManager::Init();
    GetCapturedStdout();
  }
  void TearDown() override {
    // The ShaderTest teardown runs first, then the manager is destroyed.
    ShaderTest::TearDown();
    UniformManager::Destroy();
  }
};

// Each link looks up the three block names "Lightening", "Transformation" and "Object" and binds
// each one it finds to its position, 0, 1 or 2. A block the program does not declare gives
// GL_INVALID_INDEX and gets no glUniformBlockBinding call.
TEST_F(ShaderBlockTest, DeclaredBlocksAreBoundToTheirTablePositions) {
  const char headerVertex[] =
      "#version 330\n#name Header VS\n#header uniforms\nlayout(location=0) in vec3 in_Position;"
      "void main(void){gl_Position = vec4(in_Position + vCameraPos, 1.0) * mWorld;}";
  const char objectOnlyVertex[] =
      "#version 330\n#name Object VS\nlayout(std140) uniform Object {mat4 mWorld;};layout(location=0) in vec3 in_Position;"
      "void main(void){gl_Position = vec4(in_Position, 1.0) * mWorld;}";
  struct Case {
    const char* vertex;
    std::vector<std::pair<const char*, GLint>> bindings;  // block name, binding point
  };
  const Case cases[] = {
      {headerVertex, {{"Lightening", 0}, {"Transformation", 1}, {"Object", 2}}},
      {objectOnlyVertex, {{"Object", 2}}},  // undeclared blocks are left alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vertex);
    GLCallLog log;
    std::unique_ptr<Shader> shader = Create(c.vertex, kRedFragment);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(err, "");
    const GLuint program = shader->ProgramId();
    // Counted before the test's own lookups below add to the log.
    EXPECT_EQ(log.Count("glGetUniformBlockIndex"), 3);
    std::vector<std::string> expectedCalls;
    for (const auto& [name, binding] : c.bindings) {
      const GLuint index = glGetUniformBlockIndex(program, name);
      ASSERT_NE(index, GL_INVALID_INDEX) << name;
      GLint bound = -1;
      // Reads back the binding actually stored in the program, not only the call that was issued.
      glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_BINDING, &bound);
      EXPECT_EQ(bound, binding) << name;
      expectedCalls.push_back(Call("glUniformBlockBinding", {static_cast<double>(program), static_cast<double>(index),
                                                             static_cast<double>(binding)}));
    }
    EXPECT_EQ(CallTexts(log.Named("glUniformBlockBinding")), expectedCalls);
    Destroy(shader);
  }
}

}  // namespace
}  // namespace Qel
