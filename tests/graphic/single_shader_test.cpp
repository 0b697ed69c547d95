// Reading shader files; compiling them needs a context (single_shader_gl_test).
#include "engine/graphic/single_shader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace Qel::Graphic::Effect {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Gives each test its own temporary folder, removed with its contents afterwards.
class ReadShaderFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/shader_file_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(directory); }

  std::string Write(const std::string& name, const std::string& contents) {
    const std::string path = directory + "/" + name;
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }

  std::string directory;
};

// The file's bytes come back unchanged, carriage returns included, with a terminator added. An
// empty file gives an empty string, not null.
TEST_F(ReadShaderFileTest, ReadsTheBytesAsTheyAre) {
  for (const std::string& contents : {std::string("#version 330\r\n#name Foo\r\nvoid main(void){}\n"), std::string()}) {
    const std::string path = Write("shader.vert", contents);
    CaptureStderr();
    char* text = ReadShaderFile(path.c_str());
    EXPECT_EQ(GetCapturedStderr(), "");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), contents);
    std::free(text);
  }
}

TEST_F(ReadShaderFileTest, ReadsAFileOfTheMaximumSize) {
  const std::string path = Write("large.frag", "");
  // resize_file fills the new file with zero bytes up to exactly the limit.
  std::filesystem::resize_file(path, kMaxShaderFileSize);
  char* text = ReadShaderFile(path.c_str());
  ASSERT_NE(text, nullptr);
  // The buffer is one byte longer than the file, with the terminator at index kMaxShaderFileSize.
  EXPECT_EQ(text[kMaxShaderFileSize], '\0');
  std::free(text);
}

TEST_F(ReadShaderFileTest, ReportsPathsThatCannotBeOpenedOrRead) {
  const std::string tooLarge = Write("huge.frag", "");
  // One byte over the limit, so the file is rejected as unreadable.
  std::filesystem::resize_file(tooLarge, kMaxShaderFileSize + 1);
  const std::string fifo = directory + "/pipe.frag";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string missing = directory + "/missing.vert";

  const std::string openError = "Error: [SingleShader::SingleShader] Could not open shader file: ";
  const std::string readError = "Error: [SingleShader::SingleShader] Could not read file ";
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {missing, openError + missing + "\n"},
      {directory, readError + directory + "\n"},
      {"/dev/zero", readError + "/dev/zero\n"},
      {fifo, readError + fifo + "\n"},  // a FIFO without a writer must not block the load
      {tooLarge, readError + tooLarge + "\n"},
  };
  // A path that cannot be opened gives the open error. A directory, an endless device, a FIFO with
  // no writer or a file that is too large gives the read error. Each of these cases returns null.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CaptureStderr();
    EXPECT_EQ(ReadShaderFile(c.path.c_str()), nullptr);
    EXPECT_EQ(GetCapturedStderr(), c.message);
  }
}

}  // namespace
}  // namespace Qel::Graphic::Effect
