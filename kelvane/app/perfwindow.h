// PerfWindow: the small floating "Performance" window that measures the application's frame
// time. While it is in the GUI tree it counts frames and sums the GUI tick's frame time, and
// every `interval` frames shows the average ("Avg: %.2f ms") and its difference from a tare
// ("Rel: %+.2f ms"); "Tare:" takes the last average as the reference. It also turns the
// present-with-vsync switch off for every frame it animates (the main loop turns it on again
// at the start of each frame), so the figure is the frame's real cost, not the display's
// refresh period; hiding it turns vsync back on.
#pragma once

#include <cstdint>

#include "gui/autowindow.h"

namespace orvo {

class Button;
class Text;
class TextBox;

class PerfWindow : public AutoWindow {
 public:
  PerfWindow();

  // Builds the window afresh: sizes, counters (interval 60), the drawer and its rows.
  void setup();
  void animateSelf() override;
  void onHide() override;

  Text* getAverageText() const { return m_average.get(); }
  Text* getRelativeText() const { return m_relative.get(); }

  double accumulated = 0.0;  // seconds of frame time since the last report
  int32_t frameCount = 0;    // frames since the last report
  int32_t interval = 60;     // frames per report
  float tare = 0.0f;         // the reference average, ms
  float lastAverage = 0.0f;  // the last reported average, ms

 private:
  SmartReference<Text> m_average;
  SmartReference<Text> m_relative;
  SmartReference<TextBox> m_intervalBox;
  SmartReference<TextBox> m_tareBox;
};

}  // namespace orvo
