// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ColorSamplerOverlay: the colour sampler's loupe, a ring of coloured sectors around the
// cursor, one per sampled channel, each labelled along its arc. It is the last child of the
// main frame's GUI root while a sampling run lasts, so it draws over everything; the functions
// below create and remove it together with the input frame, decide each pass whether it shows
// and where the input frame goes, and draw the ring.
//
// The ring is drawn at four times its size into a 720 × 720 texture and brought down to
// 180 × 180 on the GUI by a multisampling shader ("data/shader/ui/quicktri.vert" with
// "data/shader/ui/quicktrimultisample.frag"), which smooths its edges and text.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "gui/colorsamplerservice.h"
#include "gui/control.h"

namespace orvo {

class UIFrame;

class ColorSamplerOverlay : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("CSOL");

  uint32_t typeCode() const override { return kTypeCode; }
  // The loupe at its position (scale 1) while visible with samples, enabled, in sample mode 0
  // or 1, over a viewport of the main frame.
  void drawOverlay() override;
  bool getClipRect(GUIRect&) override { return false; }
  void handleShortcut(const Input& p_input) override;

  float position[2] = {0.0f, 0.0f};  // main-frame GUI coordinates
  bool suppressed = false;
  bool visible = false;
  bool overViewport = false;
  bool overMainFrame = false;
  bool altHeld = false;
  int32_t sampleCount = 0;
  float colours[kColorSampleChannels][4] = {};
  std::string unused;
};

// The loupe of the running sampler, or null.
ColorSamplerOverlay* getOverlay();

bool createOverlayAndFrame();
bool destroyOverlayAndFrame();
bool setOverlayVisible(bool p_visible);
bool isOverlayVisible();
void setOverlaySuppressed(bool p_suppressed);
bool isOverlaySuppressed();
// Clears the suppressed flag unless Alt is held.
void clearOverlaySuppressed();
bool updateOverlayAndCursor();
bool publishSamples(const ColorSampleSlot* p_slots);
bool isLoupeDrawable();
// Moves the input frame under the cursor (or 500 px away when not shown) when the cursor moved
// or p_force is set.
bool placeInputFrame(bool p_force, bool p_show);
void setInputFrameShown(bool p_shown);
bool isInputFrameShown();
UIFrame* getInputFrameUIFrame();
// The ring centred at (x, y) of the current output's GUI space, from the loupe's colours (or,
// without a loupe, nothing).
void drawLoupe(float p_x, float p_y, float p_scale);
// The loupe's label for channel c among p_count labels: the full name up to 4 labels, the
// short name up to 8, the two-letter code beyond; "NA" past channel 23.
const char* loupeLabel(int32_t p_channel, int32_t p_count);

}  // namespace orvo
