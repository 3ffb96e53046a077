// The upload of decoded planes on a real GL context: the picture comes out right,
// and where the driver reads the decoder's memory in place, that memory stays
// referenced until the upload two frames later, when the driver is done with it.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

#include "GlTestContext.h"
#include "VideoUpload.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

namespace ovrak::test {
namespace {

constexpr int kUpW = 64;
constexpr int kUpH = 32;

// A limited-range 4:2:0 frame of one luma level and neutral chroma, in a frame of libavutil's.
hosts::VideoFrame upFlatFrame(std::uint8_t luma) {
  hosts::VideoFrame f;
  f.layout = video::PictureLayout::Planar;
  f.width = kUpW;
  f.height = kUpH;
  f.planeCount = 3;
  f.decoded = std::shared_ptr<AVFrame>(av_frame_alloc(), [](AVFrame* a) { av_frame_free(&a); });
  f.decoded->format = AV_PIX_FMT_YUV420P;
  f.decoded->width = kUpW;
  f.decoded->height = kUpH;
  if (av_frame_get_buffer(f.decoded.get(), 0) < 0) return f;
  for (int i = 0; i < 3; ++i) {
    const int w = i ? kUpW / 2 : kUpW, h = i ? kUpH / 2 : kUpH;
    for (int y = 0; y < h; ++y)
      std::memset(f.decoded->data[i] + std::ptrdiff_t(y) * f.decoded->linesize[i], i ? 128 : luma, std::size_t(w));
    f.planes[i] = f.decoded->data[i];
    f.pitch[i] = f.decoded->linesize[i];
    f.planeWidth[i] = w;
    f.planeHeight[i] = h;
  }
  return f;
}

int upReferences(const hosts::VideoFrame& f) { return av_buffer_get_ref_count(f.decoded->buf[0]); }

TEST(VideoUpload, DecodedPlanesDrawRightAndStayHeldWhileTheDriverMayReadThem) {
  OVRAK_REQUIRE_GL();
  const std::vector<std::uint8_t> clear(std::size_t(kUpW) * kUpH * 4, 0);
  const unsigned target = makeTexture(kUpW, kUpH, clear);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // In place only where the driver takes client memory; the pictures hold either way.
  const int held = GLEW_AMD_pinned_memory ? 1 : 0;
  if (!held) std::cout << "This driver does not take client memory: every frame is staged." << std::endl;
  {
    hosts::VideoUpload upload;
    const hosts::VideoFrame white = upFlatFrame(235), black = upFlatFrame(16), grey = upFlatFrame(126);
    struct Step {
      const hosts::VideoFrame& frame;
      int want;
      int whiteRefs;
    } steps[] = {{white, 255, 1 + held}, {black, 0, 1 + held}, {grey, 128, 1}};
    for (const Step& s : steps) {
      ASSERT_TRUE(upload.upload(s.frame));
      upload.draw(fbo, kUpW, kUpH, hosts::FitMode::Stretch);
      const std::vector<std::uint8_t> px = readTexture(target);
      EXPECT_NEAR(px[0], s.want, 2);
      EXPECT_NEAR(px[px.size() - 3], s.want, 2);
      EXPECT_EQ(px[3], 255);
      EXPECT_EQ(upReferences(white), s.whiteRefs);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  glDeleteFramebuffers(1, &fbo);
  deleteTexture(target);
}

}  // namespace
}  // namespace ovrak::test
