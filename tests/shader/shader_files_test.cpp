// The four shader files the program loads at start-up, and the frame
// benchmark's trivial stand-ins for them: after directive
// expansion each must be valid GLSL 330 for Khronos' reference validator, carry
// its display name and use each directive key exactly once, where intended
// (keys are replaced anywhere, even inside words and comments).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "engine/graphic/shader_directives.h"

namespace Qel {
namespace {

struct ShaderFile {
  const char* path;  // relative to the source tree
  const char* stage;  // glslangValidator's stage name, also the file suffix
  const char* name;   // the "#name" display name
};

void PrintTo(const ShaderFile& shader, std::ostream* out) { *out << shader.path; }

constexpr ShaderFile kShaderFiles[] = {
    {"shader/solid.vert", "vert", "Terrain VS"},
    {"shader/solid.frag", "frag", "Terrain FS"},
    {"shader/cloud2.frag", "frag", "Clouds FS"},
    {"shader/cloud_blend.frag", "frag", "Cloud Blend FS"},
    {"shader/sky.frag", "frag", "Sky FS"},
    // The frame benchmark's floor: trivial shaders of the same interface.
    {"bench/floor/shader/solid.vert", "vert", "Terrain VS"},
    {"bench/floor/shader/solid.frag", "frag", "Terrain FS"},
    {"bench/floor/shader/cloud2.frag", "frag", "Clouds FS"},
    {"bench/floor/shader/cloud_blend.frag", "frag", "Cloud Blend FS"},
    {"bench/floor/shader/sky.frag", "frag", "Sky FS"},
};

std::string ReadSource(const char* path) {
  std::ifstream file(std::string(VAPORVALE_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string Expand(const std::string& source) {
  char* expanded = ExpandDirectives(source.c_str());
  if (expanded == nullptr) return "";
  std::string result(expanded);
  std::free(expanded);
  return result;
}

int CountOccurrences(const std::string& text, const std::string& key) {
  int count = 0;
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) ++count;
  return count;
}

bool ValidatorInstalled() { return std::system("command -v glslangValidator >/dev/null 2>&1") == 0; }

struct ValidatorRun {
  int exitStatus = -1;
  std::string output;
};

// Writes `text` to a temporary file with the stage's suffix and validates it.
ValidatorRun Validate(const std::string& text, const std::string& stage) {
  ValidatorRun run;
  std::string path = "/tmp/vaporvale_shader_XXXXXX." + stage;
  const int fd = mkstemps(path.data(), static_cast<int>(stage.size() + 1));
  if (fd < 0) {
    run.output = "could not create a temporary file";
    return run;
  }
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!written) {
    unlink(path.c_str());
    run.output = "could not write the temporary file";
    return run;
  }
  const std::string command = "glslangValidator -S " + stage + " " + path + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe != nullptr) {
    char buffer[512];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
    const int status = pclose(pipe);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  unlink(path.c_str());
  return run;
}

// The process-wide directive table, filled as at start-up (with the shared
// GLSL beside the shader) and emptied after each test.
class ShaderFilesTest : public ::testing::TestWithParam<ShaderFile> {
 protected:
  void SetUp() override {
    RegisterShaderDirectives();
    const std::string path = GetParam().path;
    const std::string shared =
        std::string(VAPORVALE_SOURCE_DIR) + "/" + path.substr(0, path.rfind('/') + 1) + "shared.glsl";
    ASSERT_TRUE(RegisterFileDirective("#header shared", shared.c_str()));
  }
  void TearDown() override { ReleaseShaderDirectives(); }
};

TEST_P(ShaderFilesTest, PassesTheReferenceValidator) {
  if (!ValidatorInstalled()) GTEST_SKIP() << "glslangValidator (Debian package glslang-tools) is not installed";
  const std::string source = ReadSource(GetParam().path);
  ASSERT_FALSE(source.empty()) << GetParam().path;
  ASSERT_EQ(source.rfind("#version 330\n", 0), 0u) << "the first line selects GLSL 330";
  const ValidatorRun run = Validate(Expand(source), GetParam().stage);
  EXPECT_EQ(run.exitStatus, 0) << GetParam().path << ":\n" << run.output;
}

TEST_P(ShaderFilesTest, NameLineGivesTheDisplayName) {
  const std::string source = ReadSource(GetParam().path);
  char* name = ExtractName(source.c_str());
  ASSERT_NE(name, nullptr) << GetParam().path;
  EXPECT_STREQ(name, GetParam().name);
  std::free(name);
  EXPECT_EQ(source.find("#name "), source.find('\n') + 1) << "the name is on the second line";
}

TEST_P(ShaderFilesTest, DirectivesAppearOnceOnTheirOwnLines) {
  const std::string source = ReadSource(GetParam().path);
  EXPECT_EQ(CountOccurrences(source, "#name"), 1) << GetParam().path;
  EXPECT_EQ(CountOccurrences(source, "#header uniforms"), 1) << GetParam().path;
  EXPECT_NE(source.find("\n#header uniforms\n"), std::string::npos) << "the uniform blocks get a line of their own";
}

// "shader/sky.frag" -> "shader_sky_frag".
std::string TestNameOf(const ::testing::TestParamInfo<ShaderFile>& shader) {
  std::string name = shader.param.path;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShaderFilesTest, ::testing::ValuesIn(kShaderFiles), TestNameOf);

}  // namespace
}  // namespace Qel
