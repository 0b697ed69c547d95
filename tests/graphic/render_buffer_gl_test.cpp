/*
 * Checks RenderBuffer's use of one shared framebuffer. The fixture checks each test closes its
 * pass. UseAsRenderTarget binds it, sets the viewport to the buffer's size and attaches the
 * texture only when the slot holds another buffer. It lists colour slots for glDrawBuffers highest
 * first, while the depth slot stays out of that list. FinishRenderTarget removes the buffer's
 * slot, and when the list is empty it rebinds the window with the window's viewport. Destroying a
 * buffer detaches it and forgets its slot whether or not a pass is open.
 */
#include "engine/graphic/render_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graphic/render_state.h"
#include "engine/graphic/texture.h"
#include "engine/graphic/texture_format.h"
#include "engine/window/window_metrics.h"
#include "tests/graphic/gl_call_text.h"
#include "tests/support/failing_nothrow_new.h"
#include "tests/support/gl_call_log.h"
#include "tests/support/gl_query.h"

namespace Qel {
namespace {

using Graphic::Material::Texture;
using Test::Address;
using Test::Call;
using Test::CallTexts;
using Test::CallTextsWithoutNameArrays;
using Test::GLCallLog;

constexpr int kColour = Graphic::Material::kFormatRgbUnsignedNormalised;
constexpr int kDepth = Graphic::Material::kFormatDepthFloat;

// Copies only the drawBufferCount entries in use, which is what the last glDrawBuffers call was
// given.
std::vector<GLenum> DrawList() {
  const RenderBuffer::SharedState& shared = RenderBuffer::Shared();
  return std::vector<GLenum>(shared.drawBuffers, shared.drawBuffers + shared.drawBufferCount);
}

std::string BindFramebuffer(GLuint name) {
  return Call("glBindFramebuffer", GL_FRAMEBUFFER, static_cast<double>(name));
}

std::string Viewport(int width, int height) {
  return Call("glViewport", 0, 0, static_cast<double>(width), static_cast<double>(height));
}

std::string Attach(GLenum attachment, const RenderBuffer& buffer) {
  return Call("glFramebufferTexture2D", GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D,
              static_cast<double>(buffer.GetTexture()->TextureId()), 0);
}

// The call passes the shared array itself, so the expected pointer is the address of
// RenderBuffer's own list.
std::string DrawBuffers() {
  return Call("glDrawBuffers", static_cast<double>(RenderBuffer::Shared().drawBufferCount),
              Address(RenderBuffer::Shared().drawBuffers));
}

using Test::GetInteger;

// What the shared framebuffer holds at an attachment (GL_NONE when nothing).
GLint AttachedObjectType(GLenum attachment) {
  // Restores the earlier binding so a query made mid-pass does not end the pass.
  const GLint previous = GetInteger(GL_FRAMEBUFFER_BINDING);
  glBindFramebuffer(GL_FRAMEBUFFER, RenderBuffer::Shared().framebuffer.Id());
  GLint type = GL_NONE;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  return type;
}

// Render buffers print their texture's load line; tests make them quietly.
std::unique_ptr<RenderBuffer> MakeBuffer(int width, int height, int format, int componentSize) {
  // Construction output is swallowed so it does not clutter test output; errors on stderr still
  // show.
  testing::internal::CaptureStdout();
  auto buffer = std::make_unique<RenderBuffer>(width, height, format, componentSize);
  testing::internal::GetCapturedStdout();
  return buffer;
}

class RenderBufferTest : public testing::Test {
 protected:
  void SetUp() override { glGetIntegerv(GL_VIEWPORT, savedViewport); }

  void TearDown() override {
    // A pass left open would leave its slot listed and the shared framebuffer bound for the next
    // test.
    EXPECT_EQ(RenderBuffer::Shared().drawBufferCount, 0) << "a pass was left open";
    RenderState::ResetBindings();
    glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
  }

  GLint savedViewport[4] = {};
};

TEST_F(RenderBufferTest, DepthThenColourPassAttachesOnceAndRestoresTheWindow) {
  std::unique_ptr<RenderBuffer> depth = MakeBuffer(64, 48, kDepth, 3);
  std::unique_ptr<RenderBuffer> colour = MakeBuffer(32, 16, kColour, 0);
  const GLuint framebuffer = RenderBuffer::Shared().framebuffer.Id();
  ASSERT_NE(framebuffer, 0u);

  // The first pass attaches both textures; the second finds the same buffers in their slots and
  // only binds and sets viewports.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(testing::Message() << "pass " << pass);
    GLCallLog log;
    EXPECT_TRUE(depth->UseAsRenderTarget(RenderBuffer::kDepthSlot));
    EXPECT_TRUE(colour->UseAsRenderTarget(0));
    std::vector<std::string> expected = {BindFramebuffer(framebuffer), Viewport(64, 48)};
    if (pass == 0) expected.push_back(Attach(GL_DEPTH_ATTACHMENT, *depth));
    expected.insert(expected.end(), {BindFramebuffer(framebuffer), Viewport(32, 16)});
    if (pass == 0) expected.push_back(Attach(GL_COLOR_ATTACHMENT0, *colour));
    // The depth slot never joins the draw list, so glDrawBuffers follows only the colour buffer.
    expected.push_back(DrawBuffers());
    EXPECT_EQ(CallTexts(log.Calls()), expected);
    EXPECT_EQ(DrawList(), std::vector<GLenum>{GL_COLOR_ATTACHMENT0});
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    log.Clear();
    colour->FinishRenderTarget();
    // With the colour slot gone the list is empty, so the window framebuffer and its viewport come
    // back. The depth finish that follows does the same.
    EXPECT_EQ(CallTexts(log.Calls()),
              (std::vector<std::string>{BindFramebuffer(0), Viewport(windowMetrics.windowWidth, windowMetrics.windowHeight)}));
    log.Clear();
    depth->FinishRenderTarget();
    EXPECT_EQ(CallTexts(log.Calls()),
              (std::vector<std::string>{BindFramebuffer(0), Viewport(windowMetrics.windowWidth, windowMetrics.windowHeight)}));
    EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), 0);
  }
}

TEST_F(RenderBufferTest, ColourSlotsAreListedHighestFirstInEitherOrder) {
  std::unique_ptr<RenderBuffer> first = MakeBuffer(8, 8, kColour, 0);
  std::unique_ptr<RenderBuffer> second = MakeBuffer(8, 8, kColour, 0);
  for (bool slotOneFirst : {false, true}) {
    SCOPED_TRACE(slotOneFirst ? "slot 1 first" : "slot 0 first");
    if (slotOneFirst) {
      second->UseAsRenderTarget(1);
      first->UseAsRenderTarget(0);
    } else {
      first->UseAsRenderTarget(0);
      second->UseAsRenderTarget(1);
    }
    // Using slot 0 again while it is listed leaves the list at two entries.
    first->UseAsRenderTarget(0);  // already listed: not added twice
    EXPECT_EQ(DrawList(), (std::vector<GLenum>{GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT0}));
    // Querying GL confirms it received the same order as the shared list.
    EXPECT_EQ(GetInteger(GL_DRAW_BUFFER0), GL_COLOR_ATTACHMENT1);
    EXPECT_EQ(GetInteger(GL_DRAW_BUFFER1), GL_COLOR_ATTACHMENT0);

    GLCallLog log;
    second->FinishRenderTarget();
    EXPECT_EQ(DrawList(), std::vector<GLenum>{GL_COLOR_ATTACHMENT0});
    // Slot 0 is still in use, so only the shorter list is resent; the framebuffer stays bound.
    EXPECT_EQ(CallTexts(log.Calls()), std::vector<std::string>{DrawBuffers()});
    first->FinishRenderTarget();
    EXPECT_EQ(DrawList(), std::vector<GLenum>{});
  }
}

TEST_F(RenderBufferTest, AnotherBufferAtASlotIsAttachedAgain) {
  std::unique_ptr<RenderBuffer> first = MakeBuffer(8, 8, kColour, 0);
  std::unique_ptr<RenderBuffer> second = MakeBuffer(8, 8, kColour, 0);
  const auto attachCallsForPass = [](RenderBuffer& buffer) {
    GLCallLog log;
    buffer.UseAsRenderTarget(0);
    buffer.FinishRenderTarget();
    return CallTexts(log.Named("glFramebufferTexture2D"));
  };
  // Puts first into slot 0 so the next pass starts with another buffer there.
  attachCallsForPass(*first);
  EXPECT_EQ(attachCallsForPass(*second), std::vector<std::string>{Attach(GL_COLOR_ATTACHMENT0, *second)});
  EXPECT_EQ(attachCallsForPass(*first), std::vector<std::string>{Attach(GL_COLOR_ATTACHMENT0, *first)});
  // first already holds slot 0 from the pass before, so nothing is attached.
  EXPECT_EQ(attachCallsForPass(*first), std::vector<std::string>{});
}

TEST_F(RenderBufferTest, FinishingAnUnusedBufferDoesNothing) {
  std::unique_ptr<RenderBuffer> buffer = MakeBuffer(8, 8, kColour, 0);
  GLCallLog log;
  buffer->FinishRenderTarget();
  EXPECT_TRUE(log.Calls().empty()) << testing::PrintToString(log.Names());
}

TEST_F(RenderBufferTest, BufferDestroyedDuringAPassLeavesItAsIfFinished) {
  std::unique_ptr<RenderBuffer> kept = MakeBuffer(8, 8, kColour, 0);
  std::unique_ptr<RenderBuffer> dropped = MakeBuffer(8, 8, kColour, 0);
  kept->UseAsRenderTarget(1);
  dropped->UseAsRenderTarget(0);
  {
    GLCallLog log;
    dropped.reset();
    // The dropped buffer's slot leaves the list, which is resent once with only slot 1.
    EXPECT_EQ(log.Count("glDrawBuffers"), 1);
  }
  EXPECT_EQ(RenderBuffer::Shared().attached[0], nullptr);
  EXPECT_EQ(DrawList(), std::vector<GLenum>{GL_COLOR_ATTACHMENT1});
  EXPECT_EQ(AttachedObjectType(GL_COLOR_ATTACHMENT0), GL_NONE);
  EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(RenderBuffer::Shared().framebuffer.Id()))
      << "the pass goes on";
  // Closes the remaining slot so TearDown finds no open pass.
  kept->FinishRenderTarget();
}

TEST_F(RenderBufferTest, DestroyedBufferIsDetachedAndForgotten) {
  std::unique_ptr<RenderBuffer> dropped = MakeBuffer(4, 4, kColour, 0);
  dropped->UseAsRenderTarget(0);
  dropped->FinishRenderTarget();
  {
    GLCallLog log;
    dropped.reset();
    // No pass was open, so destruction only detaches and does not touch the viewport.
    EXPECT_EQ(log.Count("glViewport"), 0);
  }
  EXPECT_EQ(RenderBuffer::Shared().attached[0], nullptr);
  EXPECT_EQ(AttachedObjectType(GL_COLOR_ATTACHMENT0), GL_NONE);
  EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), 0);

  // A buffer made afterwards (possibly at the same address) is attached afresh.
  std::unique_ptr<RenderBuffer> replacement = MakeBuffer(8, 8, kColour, 0);
  GLCallLog log;
  replacement->UseAsRenderTarget(0);
  EXPECT_EQ(CallTexts(log.Named("glFramebufferTexture2D")),
            std::vector<std::string>{Attach(GL_COLOR_ATTACHMENT0, *replacement)});
  replacement->FinishRenderTarget();
}

TEST_F(RenderBufferTest, ClearedTargetsHoldTheClearValues) {
  constexpr int kWidth = 32, kHeight = 16;
  std::unique_ptr<RenderBuffer> depth = MakeBuffer(kWidth, kHeight, kDepth, 3);
  std::unique_ptr<RenderBuffer> colour = MakeBuffer(kWidth, kHeight, kColour, 0);
  depth->UseAsRenderTarget(RenderBuffer::kDepthSlot);
  colour->UseAsRenderTarget(0);
  glClearColor(51 / 255.0f, 102 / 255.0f, 204 / 255.0f, 1.0f);
  glClearDepth(0.25);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Clear values go back to GL's defaults, so later clears elsewhere are not coloured by this
  // test.
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClearDepth(1.0);
  colour->FinishRenderTarget();
  depth->FinishRenderTarget();

  std::vector<unsigned char> rgb(kWidth * kHeight * 3);
  RenderState::BindTexture(0, colour->GetTexture());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  std::vector<float> depths(kWidth * kHeight);
  RenderState::BindTexture(0, depth->GetTexture());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
  for (int texel = 0; texel < kWidth * kHeight; ++texel) {
    // The clear colour's bytes read back unchanged: 51, 102, 204 on every texel.
    ASSERT_EQ(rgb[texel * 3 + 0], 51) << texel;
    ASSERT_EQ(rgb[texel * 3 + 1], 102) << texel;
    ASSERT_EQ(rgb[texel * 3 + 2], 204) << texel;
    // 0.25 is exact in a float depth texture, so equality holds.
    ASSERT_EQ(depths[texel], 0.25f) << texel;
  }
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], windowMetrics.windowWidth);
  EXPECT_EQ(viewport[3], windowMetrics.windowHeight);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderBufferTest, BufferWithoutTextureIsNeverUsedAsTarget) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // Fails the next allocation of a Texture's size, which is the one the constructor makes.
  Qel::Test::FailNothrowNew(sizeof(Texture));
  RenderBuffer buffer(8, 8, kColour, 0);
  testing::internal::GetCapturedStdout();
  const std::string constructionErrors = testing::internal::GetCapturedStderr();
  if (Qel::Test::CancelPendingNothrowNewFailure()) {
    GTEST_SKIP() << "the allocator is replaced (e.g. under valgrind): no failure can be injected";
  }
  EXPECT_EQ(constructionErrors, "Error: [RenderBuffer] Cannot create texture for render buffer.\n");
  EXPECT_EQ(buffer.GetTexture(), nullptr);

  GLCallLog log;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(buffer.UseAsRenderTarget(0));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: [RenderBuffer::UseAsRenderTarget] The render buffer has no texture.\n");
  buffer.FinishRenderTarget();
  // Binding a null texture is part of the check: with the other calls it must make no GL call at
  // all.
  RenderState::BindTexture(0, buffer.GetTexture());
  EXPECT_TRUE(log.Calls().empty()) << testing::PrintToString(log.Names());
  EXPECT_EQ(RenderBuffer::Shared().attached[0], nullptr);
}

TEST_F(RenderBufferTest, SlotOutsideTheTableIsReportedAndChangesNothing) {
  std::unique_ptr<RenderBuffer> buffer = MakeBuffer(8, 8, kColour, 0);
  // Both one past the last slot and -1 are refused before any GL call, and no slot is filled.
  for (const int slot : {RenderBuffer::kSlotCount, -1}) {
    GLCallLog log;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(buffer->UseAsRenderTarget(slot));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: [RenderBuffer::UseAsRenderTarget] Slot " +
                                                          std::to_string(slot) + " is out of range (0 to 18).\n");
    EXPECT_TRUE(log.Calls().empty()) << slot << ": " << testing::PrintToString(log.Names());
  }
  for (const RenderBuffer* attached : RenderBuffer::Shared().attached) EXPECT_EQ(attached, nullptr);
}

TEST_F(RenderBufferTest, SharedFramebufferIsMadeOnceAndDeletedOnce) {
  // Starts with no shared framebuffer so the log below sees it being made.
  RenderBuffer::DeleteSharedFramebuffer();
  {
    GLCallLog log;
    std::unique_ptr<RenderBuffer> first = MakeBuffer(8, 8, kColour, 0);
    std::unique_ptr<RenderBuffer> second = MakeBuffer(8, 8, kColour, 0);
    EXPECT_EQ(log.Count("glGenFramebuffers"), 1) << "one framebuffer for all render buffers";
    first->UseAsRenderTarget(0);
    first->FinishRenderTarget();
  }
  const GLuint framebuffer = RenderBuffer::Shared().framebuffer.Id();
  ASSERT_TRUE(glIsFramebuffer(framebuffer));
  {
    GLCallLog log;
    RenderBuffer::DeleteSharedFramebuffer();
    // Deleting binds the window framebuffer first and then deletes the one shared name.
    EXPECT_EQ(CallTextsWithoutNameArrays(log.Calls()),
              (std::vector<std::string>{BindFramebuffer(0), Call("glDeleteFramebuffers", 1)}));
  }
  EXPECT_FALSE(glIsFramebuffer(framebuffer));
  EXPECT_EQ(RenderBuffer::Shared().framebuffer.Id(), 0u);
  EXPECT_EQ(RenderBuffer::Shared().attached[0], nullptr);

  GLCallLog log;
  // With the name already 0, a second delete makes no GL call.
  RenderBuffer::DeleteSharedFramebuffer();
  EXPECT_TRUE(log.Calls().empty());
}

}  // namespace
}  // namespace Qel
