// StatusBar: the one-line strip along the bottom of the main frame. At its left end a button
// opens the console; beside it the last logged error is shown in red until the bar is clicked,
// then the last notice a finished operation left (a final render's "rendered PATH"); at its right end, laid out from right to left, the use of video memory in percent, the
// autosave countdown or state, and the number of library downloads running. Every figure is
// read anew at each draw; the bar keeps no state beyond its styles and its button.
//
// Right-hand layout: the VRAM text ends 8 units before the right edge, the autosave text 8
// units before the VRAM text, the download text 16 units before the autosave text (8 before
// the VRAM text without one). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cpr/platforminfo.h"
#include "gui/window.h"
#include "resource/textureresource.h"

namespace orvo {

class Button;

class StatusBar : public Window {
 public:
  // The autosave figures the bar reads: whether autosaves are on ("autoSaves"), the timer's
  // state (0 idle, 1 counting down, 2 saving, 3 done), whether the last autosave failed, its
  // deadline and the current time, both in whole seconds of the wall clock.
  struct AutosaveFigures {
    bool enabled = false;
    int32_t state = 0;
    bool failed = false;
    int64_t dueTime = 0;
    int64_t now = 0;
  };
  // One text of the bar as drawn: its x in the bar's own space and its colour.
  struct DrawnText {
    std::string text;
    float x = 0.0f;
    float color[4] = {1, 1, 1, 1};
  };

  StatusBar();
  ~StatusBar() override;

  // Width 32, height font size + 6; stretches horizontally only.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  // Stores the quad and places the console button as a square at the left end.
  void setQuad(const GUIQuad& p_quad) override;
  void drawSelf() override;
  // A left press outside the console button clears the last error.
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;

  // The texts a draw shows now, in drawing order.
  std::vector<DrawnText> currentTexts();

  Button* consoleButton = nullptr;  // the only child
  SmartReference<TextureResource> background;
  TextStyle warningStyle{12.0f};
  TextStyle errorStyle{12.0f};

  // Where the figures come from. The video memory defaults to the GPU library's figures of the
  // device; the editor installs the autosave source (unset: no autosave text).
  static std::function<cpr::GpuMemoryStatistics()> videoMemorySource;
  static std::function<AutosaveFigures()> autosaveSource;
  // The notice shown after the error text in the bar's own style, until the next one replaces
  // it (empty: none).
  static std::string notice;
};

}  // namespace orvo
