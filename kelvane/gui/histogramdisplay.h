// HistogramDisplay ("HIST"): draws a 4 x 256-bin histogram (red, green, blue and opacity) over
// a frame with a quarter grid, scaled so the tallest shown bin reaches the top. The bars are one
// triangle over the display's inner rectangle through its own program
// ("data/shader/paint/histogram.vert" and ".frag"), which reads the bins as shader constants.
// The owner sets the mode, the colour flag and the histogram, which it keeps alive while the
// display exists.
#pragma once

#include "cpr/render.h"
#include "gui/control.h"
#include "resource/shaderresource.h"
#include "resource/texturehistogram.h"
#include "resource/textureresource.h"

namespace orvo {

class HistogramDisplay : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("HIST");

  HistogramDisplay();
  ~HistogramDisplay() override;
  uint32_t typeCode() const override { return kTypeCode; }
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;

  // The bar scale per component for the mode (all 0 for mode 5 or an empty histogram): bin
  // count x scale is the bar height as a fraction of the display.
  void barScale(float r_scale[4]) const;

  // The inner rectangle (the display inset by one unit) in pixels of the current output, as the
  // bars' viewport: left and bottom clamped to 0, width and height at least 1; r_bottomClipping
  // is where the inset's bottom edge lies below the clamped viewport, as a fraction of its
  // height (0 when it is not clipped). False when the transform cannot place it.
  bool barViewport(cpr::Rect& r_viewport, float& r_bottomClipping) const;

  int mode = 0;  // 0 red, green and blue; 1 red; 2 green; 3 blue; 4 opacity; 5 nothing
  bool drawFrame = true;
  bool drawGrid = true;
  bool colorFlag = true;
  const HistogramData* histogram = nullptr;  // not owned

 private:
  SmartReference<TextureResource> m_frameImage;
  SmartReference<TextureResource> m_lineImage;
  SmartReference<ShaderResource> m_shader;  // made at the first draw with bars

  void drawBars(const float p_scale[4]);
};

}  // namespace orvo
