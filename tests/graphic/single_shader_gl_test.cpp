/*
 * Tests SingleShader, which holds one compiled shader stage. Its constructor takes either GLSL
 * text or a file path and expands the directives in the text or file contents. It names the stage
 * from the "#name" line, or else "<Unknown> - direct loaded" for text or the path for a file, then
 * compiles it and prints a success line or an error with the compile log. A string that yields no
 * text leaves shader id 0 and creates no GL object. The fixture registers the directives, makes a
 * temporary shader folder and deletes every stage it built.
 */
#include "engine/graphic/single_shader.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/graphic/builtin_shaders.h"
#include "engine/graphic/shader_directives.h"
#include "engine/graphic/uniform_declarations.h"
#include "tests/support/gl_call_log.h"

namespace Qel::Graphic::Effect {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

const std::string kLoaded = "Info: [SingleShader::LoadShaderDirect] Successfully loaded shader: ";
const char kVertexText[] = "#version 330\nlayout(location=0) in vec2 in_Position;void main(void){gl_Position = vec4(in_Position, 0.0, 1.0);}";

// GL_SHADER_SOURCE_LENGTH counts the terminating null, and the extra zeroed byte keeps the buffer
// terminated even when the reported length is 0.
std::string ShaderSource(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
  std::vector<char> source(static_cast<std::size_t>(length) + 1, '\0');
  glGetShaderSource(shader, length, nullptr, source.data());
  return source.data();
}

GLint ShaderParameter(GLuint shader, GLenum name) {
  GLint value = 0;
  glGetShaderiv(shader, name, &value);
  return value;
}

// Console output of one construction.
struct Loaded {
  SingleShader* stage;
  std::string out;
  std::string err;
};

// The directives as registered at start-up, and a temporary shader folder.
class SingleShaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterShaderDirectives();
    char pattern[] = "/tmp/single_shader_gl_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
  }
  void TearDown() override {
    for (SingleShader* stage : stages) delete stage;
    DirectiveTree().Clear();
    std::filesystem::remove_all(directory);
  }

  // Each stage enters stages before any check runs, so TearDown deletes it even if a later
  // assertion fails.
  Loaded Load(const char* sourceOrPath, GLenum type) {
    CaptureStdout();
    CaptureStderr();
    auto* stage = new SingleShader(sourceOrPath, type);
    stages.push_back(stage);
    std::string out = GetCapturedStdout();
    return {stage, out, GetCapturedStderr()};
  }

  std::string Write(const std::string& name, const std::string& contents) {
    const std::string path = directory + "/" + name;
    // Binary mode writes the bytes unchanged.
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }

  std::string directory;
  std::vector<SingleShader*> stages;
};

// The second source is kVertexText + 13, which skips the 13 characters of "#version 330\n", so a
// fresh version line plus a name line takes its place. A stage built directly, not through the
// registry, has reference count 1 and no registry entry.
TEST_F(SingleShaderTest, CompilesTextUnderItsNameOrAsDirectLoaded) {
  struct Case {
    std::string source;
    std::string shownName;
  };
  const Case cases[] = {
      {kVertexText, "<Unknown> - direct loaded"},
      {std::string("#version 330\n#name Foo\n") + (kVertexText + 13), "Foo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shownName);
    const Loaded loaded = Load(c.source.c_str(), GL_VERTEX_SHADER);
    EXPECT_EQ(loaded.out, kLoaded + c.shownName + "\n");
    EXPECT_EQ(loaded.err, "");
    ASSERT_NE(loaded.stage->ShaderId(), 0u);
    EXPECT_EQ(ShaderParameter(loaded.stage->ShaderId(), GL_SHADER_TYPE), GL_VERTEX_SHADER);
    EXPECT_EQ(ShaderParameter(loaded.stage->ShaderId(), GL_COMPILE_STATUS), GL_TRUE);
    EXPECT_EQ(loaded.stage->GetResourceType(), 1);
    EXPECT_EQ(loaded.stage->refCount, 1);
    EXPECT_EQ(loaded.stage->entry, nullptr);
  }
}

TEST_F(SingleShaderTest, CompilesAFileWithItsDirectivesExpanded) {
  const std::string body = "out vec4 fs_out_Color;void main(void){fs_out_Color = vec4(vCameraPos, 1.0);}";
  const std::string named = Write("named.frag", "#version 330\n#name Sky\n#header uniforms\n" + body);
  const std::string unnamed = Write("unnamed.frag", "#version 330\nout vec4 c;void main(void){c = vec4(1.0);}");

  const Loaded fromNamed = Load(named.c_str(), GL_FRAGMENT_SHADER);
  EXPECT_EQ(fromNamed.out, kLoaded + "Sky\n");
  EXPECT_EQ(fromNamed.err, "");
  ASSERT_NE(fromNamed.stage->ShaderId(), 0u);
  EXPECT_EQ(ShaderParameter(fromNamed.stage->ShaderId(), GL_SHADER_TYPE), GL_FRAGMENT_SHADER);
  // The uploaded source shows the expansion: the name became a "//" comment and the header became
  // the declarations.
  EXPECT_EQ(ShaderSource(fromNamed.stage->ShaderId()),
            "#version 330\n// Sky\n" + std::string(kUniformDeclarations) + "\n" + body);

  // Without a "#name" line the path names the shader.
  const Loaded fromUnnamed = Load(unnamed.c_str(), GL_FRAGMENT_SHADER);
  EXPECT_EQ(fromUnnamed.out, kLoaded + unnamed + "\n");
  EXPECT_NE(fromUnnamed.stage->ShaderId(), 0u);
}

TEST_F(SingleShaderTest, BuiltInTextsCompileUnderTheirNames) {
  struct Case {
    const char* source;
    GLenum type;
    std::string name;
  };
  const Case cases[] = {
      {kDraw2DTransformationShader, GL_VERTEX_SHADER, "Draw 2D Transformation"},
      {kTextureAlphaTestShader, GL_FRAGMENT_SHADER, "Texture + Alpha test FS"},
      {kConstantColorShader, GL_FRAGMENT_SHADER, "Const Copy Color FS"},
      {kFullScreenTriangleShader, GL_VERTEX_SHADER, "Full Screen Triangle"},
  };
  for (const Case& c : cases) {
    const Loaded loaded = Load(c.source, c.type);
    EXPECT_EQ(loaded.out, kLoaded + c.name + "\n");
    EXPECT_EQ(loaded.err, "");
  }
}

// A failed compile prints nothing to stdout. The error header is followed by the compiler log
// naming the bad identifier, and the shader object is kept with compile status false.
TEST_F(SingleShaderTest, CompileFailureIsReportedWithTheLogAndKeepsTheObject) {
  const Loaded loaded = Load("#version 330\n#name Broken\nvoid main(void){ undeclaredValue = 1; }", GL_VERTEX_SHADER);
  EXPECT_EQ(loaded.out, "");
  const std::string header = "Error: [SingleShader::LoadShaderDirect] Error in compiling the shader Broken\n";
  ASSERT_GT(loaded.err.size(), header.size() + 1);
  EXPECT_EQ(loaded.err.substr(0, header.size()), header);
  EXPECT_NE(loaded.err.find("undeclaredValue"), std::string::npos) << loaded.err;
  ASSERT_NE(loaded.stage->ShaderId(), 0u);
  EXPECT_EQ(ShaderParameter(loaded.stage->ShaderId(), GL_COMPILE_STATUS), GL_FALSE);
}

// A null string is silent, a missing path gives the open error and a directory gives the read
// error; none of them calls glCreateShader.
TEST_F(SingleShaderTest, StringsThatYieldNoTextLeaveTheStageEmpty) {
  const std::string missing = directory + "/missing.vert";
  struct Case {
    const char* sourceOrPath;
    std::string err;
  };
  const Case cases[] = {
      {nullptr, ""},
      {missing.c_str(), "Error: [SingleShader::SingleShader] Could not open shader file: " + missing + "\n"},
      {directory.c_str(), "Error: [SingleShader::SingleShader] Could not read file " + directory + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    Qel::Test::GLCallLog log;
    const Loaded loaded = Load(c.sourceOrPath, GL_VERTEX_SHADER);
    EXPECT_EQ(loaded.out, "");
    EXPECT_EQ(loaded.err, c.err);
    EXPECT_EQ(loaded.stage->ShaderId(), 0u);
    EXPECT_EQ(log.Count("glCreateShader"), 0);
  }
}

TEST_F(SingleShaderTest, DestructionDeletesTheShaderObject) {
  const Loaded loaded = Load(kVertexText, GL_VERTEX_SHADER);
  const GLuint shaderId = loaded.stage->ShaderId();
  // Emptied so TearDown does not delete this stage a second time.
  stages.clear();
  Qel::Test::GLCallLog log;
  delete loaded.stage;
  ASSERT_EQ(log.Count("glDeleteShader"), 1);
  EXPECT_EQ(log.Named("glDeleteShader")[0].args, std::vector<double>{static_cast<double>(shaderId)});
  EXPECT_EQ(glIsShader(shaderId), GL_FALSE);
}

}  // namespace
}  // namespace Qel::Graphic::Effect
