// The histogram display's bars through its own program on the software Vulkan driver: one
// column per bin over the inner rectangle, the tallest shown bin reaching the top, only the
// chosen component in modes 1-4, nothing in mode 5, the fill colour from the colour flag, and
// bars that stay where they belong when the display starts below the window's edge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "gpufixture.h"
#include "gui/guidraw.h"
#include "gui/guiquad.h"
#include "gui/histogramdisplay.h"
#include "resource/resource.h"
#include "resource/texturehistogram.h"
#include "testutil/pixelspace.h"

namespace {

// The inner rectangle is 256 x 64 pixels: one column per bin.
constexpr int32_t kWidth = 258, kHeight = 100, kInner = 64;

class HistogramDisplayTest : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    ASSERT_TRUE(orvo::GUIDraw::init(1.0f));
    cpr::TextureDesc desc;
    desc.width = uint16_t(kWidth);
    desc.height = uint16_t(kHeight);
    desc.format = cpr::BGRA8;
    desc.renderTarget = 1;
    ASSERT_TRUE(m_texture.create(desc, nullptr, 0));
    ASSERT_TRUE(m_output.createFromTexture(&m_texture, nullptr));
    // Red rises with the bin, green is a fixed 32, blue empty, opacity far taller than any.
    histogram.pixelCount = 1;
    histogram.bins = static_cast<uint32_t*>(std::calloc(1024, sizeof(uint32_t)));
    for (int j = 0; j < 256; ++j) {
      histogram.bins[j] = uint32_t(j);
      histogram.bins[256 + j] = 32;
      histogram.bins[768 + j] = j == 100 ? 1000u : 0u;
    }
    display.histogram = &histogram;
    display.drawFrame = display.drawGrid = false;
  }
  void TearDown() override {
    cpr::Render::setOutput(nullptr);
    display.histogram = nullptr;
    orvo::releaseAllResources();
    orvo::GUIDraw::shutdown();
    GpuTest::TearDown();
  }

  // Draws the display with its bottom edge at p_bottom; the filled height of each bin's column
  // (texels whose alpha is not 0) and the BGRA of the first filled texel.
  std::vector<int> draw(float p_bottom, uint8_t r_first[4]) {
    cpr::Render::setOutput(&m_output);
    cpr::Render::setViewport({0, 0, kWidth, kHeight});
    cpr::Render::setScissor({0, 0, kWidth, kHeight});
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1, 0);
    kvtest::pushPixelSpace(float(kWidth), float(kHeight));
    orvo::GUIDraw::begin(false);
    orvo::GUIQuad placed;
    placed.setRect(0.0f, p_bottom, float(kWidth), p_bottom + float(kInner + 2));
    display.setQuad(placed);
    display.drawSelf();
    orvo::GUIDraw::end();
    kvtest::popPixelSpace();
    std::vector<uint8_t> texels(size_t(kWidth) * kHeight * 4);
    EXPECT_TRUE(cpr::Render::copyOutputToMemory(texels.data(), cpr::Rect{0, 0, kWidth, kHeight}, 0));
    std::vector<int> heights(256, 0);
    std::memset(r_first, 0, 4);
    bool found = false;
    for (int j = 0; j < 256; ++j)
      for (int y = 0; y < kHeight; ++y) {
        const uint8_t* t = &texels[(size_t(y) * kWidth + size_t(j) + 1) * 4];
        if (t[3] == 0) continue;
        ++heights[size_t(j)];
        if (!found) std::memcpy(r_first, t, 4), found = true;
      }
    return heights;
  }

  cpr::Texture m_texture;
  cpr::Output m_output;
  orvo::HistogramData histogram;
  orvo::HistogramDisplay display;
};

TEST_F(HistogramDisplayTest, BarsFollowTheModeTheScaleAndTheColourFlag) {
  uint8_t first[4];
  display.mode = 0;  // red, green and blue: red's 255 reaches the top, opacity is not shown
  std::vector<int> h = draw(10.0f, first);
  for (int j : {0, 1, 31, 32, 100, 128, 200, 255}) {
    const int want = std::max(j, 32) * kInner / 255;
    EXPECT_NEAR(h[size_t(j)], want, 1) << "bin " << j;
  }
  EXPECT_NEAR(first[3], 128, 1);
  EXPECT_NEAR(first[2], 128, 1) << "white at half opacity, premultiplied";

  display.mode = 4;  // opacity only: bin 100 alone, to the top
  display.colorFlag = false;
  h = draw(10.0f, first);
  EXPECT_EQ(h[100], kInner);
  int others = 0;
  for (int j = 0; j < 256; ++j) others += j == 100 ? 0 : h[size_t(j)];
  EXPECT_EQ(others, 0);
  EXPECT_EQ(first[2], 0) << "black without the colour flag";
  EXPECT_NEAR(first[3], 128, 1);

  display.mode = 2;  // green only: every column 32 / 32 of the height
  h = draw(10.0f, first);
  EXPECT_EQ(h[0], kInner);
  EXPECT_EQ(h[255], kInner);

  for (int mode : {5, 0}) {  // nothing in mode 5, nor without a histogram
    display.mode = mode;
    if (mode == 0) display.histogram = nullptr;
    h = draw(10.0f, first);
    int filled = 0;
    for (int v : h) filled += v;
    EXPECT_EQ(filled, 0) << "mode " << mode;
  }
}

TEST_F(HistogramDisplayTest, BarsStayInPlaceWhenTheDisplayStartsBelowTheWindow) {
  uint8_t first[4];
  display.mode = 1;
  // The inner rectangle starts 20 pixels below the target: each bar keeps its top, so 20 of its
  // texels are cut off instead of the bar being moved up.
  const std::vector<int> h = draw(-21.0f, first);
  for (int j : {128, 200, 255}) EXPECT_NEAR(h[size_t(j)], j * kInner / 255 - 20, 1) << "bin " << j;
  EXPECT_EQ(h[40], 0) << "a bar shorter than the cut-off part is not drawn";
}

}  // namespace
