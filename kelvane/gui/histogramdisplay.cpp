#include "gui/histogramdisplay.h"

#include <algorithm>

#include "gui/guidraw.h"

namespace orvo {

namespace {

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

void HistogramDisplay::barScale(float r_scale[4]) const {
  for (int k = 0; k < 4; ++k) r_scale[k] = 0.0f;
  if (mode < 0 || mode > 4 || !histogram || histogram->pixelCount == 0 || !histogram->bins) return;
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
    GUIDraw::flush();
  }
  float scale[4];
  barScale(scale);
  if (scale[0] == 0.0f && scale[1] == 0.0f && scale[2] == 0.0f && scale[3] == 0.0f) return;
  // The bars fill the display inset by one unit on each side; each bin is one column, its
  // height the largest of the shown components' scaled counts.
  const float innerLeft = left + 1.0f, innerBottom = bottom + 1.0f;
  const float innerWidth = std::max(1.0f, quad.width() - 2.0f), innerHeight = std::max(1.0f, quad.height() - 2.0f);
  const float shade = colorFlag ? 1.0f : 0.0f;
  GUIDraw::bindProgram(nullptr, 0);
  const float column = innerWidth / 256.0f;
  for (int j = 0; j < 256; ++j) {
    float height = 0.0f;
    for (int k = 0; k < 4; ++k) height = std::max(height, float(histogram->bins[k * 256 + j]) * scale[k]);
    if (height <= 0.0f) continue;
    const float x = innerLeft + (float(j) + 0.5f) * column;
    GUIDraw::addLine(x, innerBottom, x, innerBottom + std::min(height, 1.0f) * innerHeight, std::max(1.0f, column),
                     shade, shade, shade, 0.5f);
  }
  GUIDraw::flush();
}

}  // namespace orvo
