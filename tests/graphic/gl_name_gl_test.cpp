/*
 * Checks on a live context that a BufferName is a move-only owner of one GL buffer name. Moving
 * hands the name on and leaves the source empty. Reset and reassignment delete exactly once, and
 * deleting the bound uniform buffer clears RenderState's cached binding. GLCallLog counts the
 * delete calls the wrapper makes.
 */
#include "engine/graphic/gl_name.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

#include "engine/graphic/render_state.h"
#include "tests/support/gl_call_log.h"

namespace Qel {
namespace {

using Test::GLCallLog;

// Copying would leave two owners that each delete the same name.
static_assert(!std::is_copy_constructible_v<BufferName> && !std::is_copy_assignable_v<BufferName>,
              "a name has one owner");
static_assert(std::is_nothrow_move_constructible_v<BufferName> && std::is_nothrow_move_assignable_v<BufferName>,
              "ownership of a name can be handed on");

TEST(GLName, MovingHandsTheNameOnAndItIsDeletedOnce) {
  GLCallLog log;
  GLuint name = 0;
  {
    // The name is generated through the GL function passed in, and kept outside the scope so it
    // can be checked after destruction.
    BufferName first = GenerateName<BufferName>(glGenBuffers);
    name = first.Id();
    ASSERT_NE(name, 0u);
    BufferName second(std::move(first));
    EXPECT_EQ(first.Id(), 0u);  // a moved-from name is empty
    EXPECT_EQ(second.Id(), name);
    BufferName third;
    third = std::move(second);
    // A second Reset on the now empty name must not delete again; the single glDeleteBuffers
    // counted below proves it.
    third.Reset();
    third.Reset();
    EXPECT_EQ(third.Id(), 0u);
  }
  EXPECT_EQ(log.Count("glDeleteBuffers"), 1);
  EXPECT_FALSE(glIsBuffer(name));
}

TEST(GLName, AssigningOverANameDeletesTheOldOne) {
  BufferName buffer = GenerateName<BufferName>(glGenBuffers);
  const GLuint old = buffer.Id();
  glBindBuffer(GL_ARRAY_BUFFER, old);  // a name exists as an object once bound
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  ASSERT_TRUE(glIsBuffer(old));
  buffer = GenerateName<BufferName>(glGenBuffers);
  EXPECT_FALSE(glIsBuffer(old));
  EXPECT_NE(buffer.Id(), 0u);
}

// If Reset left the cache pointing at the deleted name, a later bind of a new buffer with that
// same id could be skipped as already bound.
TEST(GLName, DeletingTheBoundUniformBufferClearsTheCachedBinding) {
  BufferName buffer = GenerateName<BufferName>(glGenBuffers);
  RenderState::BindUniformBuffer(buffer.Id());
  ASSERT_EQ(RenderState::Current().uniformBuffer, buffer.Id());
  buffer.Reset();
  EXPECT_EQ(RenderState::Current().uniformBuffer, 0u);
}

}  // namespace
}  // namespace Qel
