/*
 * Draws a histogram of four channels with 256 bins each, over an optional frame image and quarter
 * grid. drawSelf paints frame and grid through GUIDraw, sets a scissor and asks barScale for the
 * height factors; if all four are 0 it draws no bars. Otherwise drawBars hands the counts to a
 * shader, in the pixel viewport that barViewport computes. A non-zero factor also proves that the
 * histogram and its bins exist, which drawBars relies on without testing.
 */
#include "gui/histogramdisplay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cpr/mat.h"
#include "cpr/render.h"

#include "gui/guidraw.h"

namespace orvo {

namespace {

// Clamping keeps filtered samples at the image's border from picking up texels of the opposite
// side.
SmartReference<TextureResource> histogramControlImage(const char* p_name) {
  cpr::TextureDesc desc;
  desc.sRGB = 1;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = cpr::WRAP_CLAMP;
  return loadControlImage(p_name, desc);
}

}  // namespace

HistogramDisplay::HistogramDisplay() {
  m_frameImage = histogramControlImage("splineframe.tga");
  m_lineImage = histogramControlImage("splineline.tga");
}

HistogramDisplay::~HistogramDisplay() = default;

void HistogramDisplay::getLayoutSize(float&, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  // The offered width, at least 256 units high, stretching across.
  r_height = std::max(r_height, 256.0f);
  r_stretchX = true;
  r_stretchY = false;
}

// Mode 0 scales the first three channels by their common peak, so they stay comparable, and leaves
// the fourth at 0; modes 1 to 4 scale only channel mode - 1. Peaks of 200, 400 and 100 in mode 0
// give 1/400 for all three.
void HistogramDisplay::barScale(float r_scale[4]) const {
  for (int k = 0; k < 4; ++k) r_scale[k] = 0.0f;
  if (mode < 0 || mode > 4 || !histogram || histogram->pixelCount == 0 || !histogram->bins) return;
  // Starting at 1 avoids a division by zero for a channel whose bins are all empty.
  uint32_t largest[4] = {1, 1, 1, 1};
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 256; ++j) largest[k] = std::max(largest[k], histogram->bins[k * 256 + j]);
  if (mode == 0) {
    const float s = 1.0f / float(std::max({largest[0], largest[1], largest[2]}));
    r_scale[0] = r_scale[1] = r_scale[2] = s;
  } else {
    r_scale[mode - 1] = 1.0f / float(largest[mode - 1]);
  }
}

void HistogramDisplay::drawSelf() {
  if (drawFrame && m_frameImage) {
    GUIDraw::bindProgram(&m_frameImage->texture(), 0);
    GUIDraw::drawNineSlice(quad, int(m_frameImage->desc().width), int(m_frameImage->desc().height), true);
    GUIDraw::flush();
  }
  const float left = quad.left(), bottom = quad.bottom();
  const float w = quad.width() - 1.0f, h = quad.height() - 1.0f;
  if (drawGrid) {
    GUIDraw::bindProgram(m_lineImage ? &m_lineImage->texture() : nullptr, 0);
    for (int i = 1; i <= 3; ++i) {
      const float y = bottom + i * h / 4.0f, x = left + i * w / 4.0f;
      GUIDraw::addLine(left, y, left + w, y, 1.0f, 1, 1, 1, 1);
      GUIDraw::addLine(x, bottom, x, bottom + h, 1.0f, 1, 1, 1, 1);
    }
    // Flushed here because the bars go straight to cpr::Render, past GUIDraw's batch, and have to
    // land on top of the grid.
    GUIDraw::flush();
  }
  float x = quad.left(), y = quad.bottom();
  if (parent) toRoot(parent, x, y);
  auto units = [](float p_value) { return static_cast<uint32_t>(std::max(0.0f, p_value)); };
  const float clipLeft = std::max(0.0f, x), clipBottom = std::max(0.0f, y);
  // The scissor is unsigned, so a negative origin becomes 0 and the size loses the same amount: x
  // = -20 with width 300 gives 0 and 280. units also stops negative sizes, whose conversion to
  // unsigned would be undefined.
  GUIDraw::pushScissor({units(x), units(y), units(quad.width() - (clipLeft - x)), units(quad.height() - (clipBottom - y))},
                       true);
  float scale[4];
  barScale(scale);
  if (scale[0] != 0.0f || scale[1] != 0.0f || scale[2] != 0.0f || scale[3] != 0.0f) drawBars(scale);
  GUIDraw::popScissor();
}

bool HistogramDisplay::barViewport(cpr::Rect& r_viewport, float& r_bottomClipping) const {
  // The inset corners through the GUI's transform, as its own quads are placed.
  const float x0 = quad.left() + 1.0f, y0 = quad.bottom() + 1.0f;
  const float x1 = x0 + std::max(1.0f, quad.width() - 2.0f), y1 = y0 + std::max(1.0f, quad.height() - 2.0f);
  const float* m = cpr::Mat::getModelViewProjection();
  const cpr::Rect& viewport = cpr::Render::getViewport();
  float pixels[2][2];
  const float corners[2][2] = {{x0, y0}, {x1, y1}};
  for (int i = 0; i < 2; ++i) {
    const float cx = m[0] * corners[i][0] + m[4] * corners[i][1] + m[12];
    const float cy = m[1] * corners[i][0] + m[5] * corners[i][1] + m[13];
    const float cw = m[3] * corners[i][0] + m[7] * corners[i][1] + m[15];
    // The negated comparison refuses NaN as well as a w near zero, before the divisions below.
    if (!(std::fabs(cw) > 1e-12f)) return false;
    pixels[i][0] = float(viewport.x) + (cx / cw * 0.5f + 0.5f) * float(viewport.width);
    pixels[i][1] = float(viewport.y) + (cy / cw * 0.5f + 0.5f) * float(viewport.height);
  }
  // Minimum and absolute difference give a positive rectangle even when the transform flips an
  // axis.
  const float left = std::round(std::min(pixels[0][0], pixels[1][0]));
  const float bottom = std::round(std::min(pixels[0][1], pixels[1][1]));
  const float width = std::max(1.0f, std::round(std::fabs(pixels[1][0] - pixels[0][0])));
  const float height = std::max(1.0f, std::round(std::fabs(pixels[1][1] - pixels[0][1])));
  // The limits keep the values within int32_t, which the casts below need.
  if (!std::isfinite(left) || !std::isfinite(bottom) || !std::isfinite(width) || !std::isfinite(height) ||
      std::fabs(left) > 1e8f || std::fabs(bottom) > 1e8f || width > 1e8f || height > 1e8f)
    return false;
  // The share of the height that lies below y = 0: a bottom of -50 with height 200 gives -0.25.
  // The viewport then starts at 0 with its full height, and the shader gets this share as
  // uBottomClipping.
  r_bottomClipping = std::min(0.0f, bottom) / height;
  r_viewport = {int32_t(std::max(0.0f, left)), int32_t(std::max(0.0f, bottom)), int32_t(width), int32_t(height)};
  return true;
}

void HistogramDisplay::drawBars(const float p_scale[4]) {
  if (!m_shader)
    m_shader = getShaderResource(std::string("data/shader/paint/histogram.vert"),
                                 std::string("data/shader/paint/histogram.frag"));
  // Leaves before any render state is changed; a later draw tries again.
  if (!m_shader || !m_shader->waitForShader()) return;
  cpr::Rect bars;
  float bottomClipping = 0.0f;
  if (!barViewport(bars, bottomClipping)) return;
  // The counts travel as int arrays holding their bits.
  std::vector<int32_t> counts(1024);
  std::memcpy(counts.data(), histogram->bins, 1024 * sizeof(int32_t));
  const float fill[4] = {colorFlag ? 1.0f : 0.0f, colorFlag ? 1.0f : 0.0f, colorFlag ? 1.0f : 0.0f, 0.5f};
  cpr::Shader* previousShader = cpr::Render::getShader();
  const cpr::VertexLayout* previousLayout = cpr::Render::getVertexLayout();
  const cpr::Rect previousViewport = cpr::Render::getViewport();
  // Set before the uniforms, which go to the current shader.
  cpr::Render::setShader(&m_shader->shader());
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setIntArray("uHistogramR", counts.data(), 256);
  cpr::Render::setIntArray("uHistogramG", counts.data() + 256, 256);
  cpr::Render::setIntArray("uHistogramB", counts.data() + 512, 256);
  cpr::Render::setIntArray("uHistogramA", counts.data() + 768, 256);
  cpr::Render::setVec4Array("uHistogramScale", p_scale, 1);
  cpr::Render::setFloat("uBottomClipping", bottomClipping);
  cpr::Render::setVec4Array("uHistogramColor", fill, 1);
  cpr::Render::setViewport(bars);
  // No vertex layout is bound, so the vertex shader has to make the three positions itself.
  cpr::Render::draw(3);
  // Viewport, layout and shader are put back because the GUI drawing that follows shares this
  // state.
  cpr::Render::setViewport(previousViewport);
  cpr::Render::setVertexLayout(previousLayout);
  cpr::Render::setShader(previousShader);
}

}  // namespace orvo
