// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ColorSamplerInputFrame: the window of the colour sampler's input frame, a 50 × 50 pop-up
// frame that follows the cursor while a sampling run lasts, so that every click, drag, wheel
// turn and key over the desktop reaches the program. It shows the captured screen beneath it
// (the run's screenshots), so that it hides nothing the user samples and a capture taken while
// it sits under the cursor reads what is beneath, not the frame. A left press reports the
// colour live, the release picks it, Escape cancels; the middle button sets a scene viewport's
// camera focus, Shift with the right button rotates the sky, the wheel zooms the view under the
// cursor, and Alt hands the mouse to the main frame for the viewport's own navigation.
//
// The window is made once (instance) and registered as "colorsampleroverlay"; its frame exists
// only while sampling runs (viewport/colorsampleroverlay.h creates and destroys it). Main
// thread only.
#pragma once

#include <cstdint>

#include "gui/window.h"
#include "resource/textureresource.h"

namespace orvo {

class UIFrame;

class ColorSamplerInputFrame : public Window {
 public:
  static constexpr uint32_t kTypeCode = controlCode("CSOF");

  ColorSamplerInputFrame();

  uint32_t typeCode() const override { return kTypeCode; }
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  void onMouseMove(float, float, float, float, const Input&) override {}
  bool onMouseWheel(float p_delta, const Input& p_input) override;
  void handleShortcut(const Input& p_input) override;
  // Shortcuts reach the window only on passes where a key went down, so Alt's release (which
  // ends the loupe's suppression) is read here every pass from the active frame's keyboard.
  void animateSelf() override;

  // The window, made and registered on the first call.
  static ColorSamplerInputFrame* instance();
  // The window when it was made, else null.
  static ColorSamplerInputFrame* existing();
  // Drops the window reference (the editor's teardown).
  static void releaseInstance();

  int32_t lastCursorX = -1;
  int32_t lastCursorY = -1;
  float guiX = 0.0f;
  float guiY = 0.0f;
  float unusedScale[2] = {1.0f, 1.0f};
  bool shown = false;
  UIFrame* frame = nullptr;

 private:
  // guiX, guiY and the viewport under the cursor.
  class Viewport* refreshCursor();
  float m_previousGuiX = 0.0f;
  // The picture of the screen beneath the frame, and where and from which captures it was made.
  SmartReference<TextureResource> m_beneath;
  int32_t m_beneathRect[4] = {0, 0, 0, 0};
  uint64_t m_beneathCaptures = ~uint64_t(0);
};

}  // namespace orvo
