// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ColorSampler: the program's one eyedropper, a member of the editor. A client (a picker
// window, the light-colour shortcut) sets the three callbacks and starts a run with a request;
// while it runs the sampler follows the cursor over the whole desktop each pass and, when the
// cursor moved or a view changed, samples again into up to 24 channel slots that the loupe
// shows (viewport/colorsampleroverlay.h). The input frame under the cursor turns a left press
// into changes, the release into the pick and Escape into a cancel
// (viewport/colorsamplerinputframe.h).
//
// Sources, by the request's sample mode:
//   0  the surface values under the cursor in a scene viewport (or a 2D canvas), rendered per
//      requested channel into a 1 × 1 target aimed at the texel under the cursor and read back
//   1  the screen pixel under the cursor, only while the cursor is over a viewport
//   2  the screen pixel anywhere
// Screen pixels come from per-monitor screenshots (gui/screenshot.h) taken when the run starts,
// when the mode is set, after clicks, zooms and Alt releases, and when the loupe shows.
//
//   spawnActive -> startColorSampler (temporary empty tool, loupe and input frame, screenshots)
//   each pass: update -> updateOverlayAndCursor -> refreshSamplerScreenPosition when due
//   stopColorSampler (tool back, callbacks reset, loupe and frame gone, screenshots released)
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "gui/colorsamplerservice.h"
#include "resource/resource.h"

namespace orvo {

class Control;
class Input;
class Viewport;
class Window;

// Where surface values are read.
struct MaterialColorSource {
  enum Kind : int32_t { SURFACE = 0, CANVAS = 1, SCREEN = 2, NOTHING = 3 };
  int32_t kind = SCREEN;
  uint32_t channels = 0xffffff;  // channels available at the source
  SmartReference<Resource> material;
  bool inProject = false;
  uint64_t layerId = 0;
  float position[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // u, v, 0, 1
  float extra[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  bool sampleAll = false;
  bool sampleLayer = false;
  bool sampleGroup = false;
};

class ColorSampler : public ColorSamplerService {
 public:
  ColorSampler();
  ~ColorSampler() override;
  ColorSampler(const ColorSampler&) = delete;
  ColorSampler& operator=(const ColorSampler&) = delete;

  // The editor's sampler, once it installed itself (null otherwise).
  static ColorSampler* get();
  // Makes this the sampler the GUI's clients reach (null uninstalls).
  static void install(ColorSampler* p_sampler);

  // Refused (with "ColorSampler::spawnActive - already active (check waitingForInput first)")
  // while running; else the request is copied (a sample or target channel outside -1..23
  // becomes 2 with a warning) and the run starts.
  bool spawnActive(const ColorSampleRequest& p_request) override;
  bool startColorSampler();
  bool stopColorSampler();
  bool stopIfActive() override;
  bool waitingForInput() const override { return mWaitingForInput; }
  // Per-pass cursor tracking; false when no run is active.
  bool update();
  bool refreshSamplerScreenPosition();
  bool requestRefresh() override;
  bool setSampleMode(int32_t p_mode) override;
  int32_t getSampleMode() const override { return request.sampleMode; }
  // sampleChannel = c, channelsDiffer = c differs from targetChannel, channelMask = the
  // target's bit plus c's when they differ. A channel outside -1..23 becomes 2 with a warning.
  void setSampleChannel(int32_t p_channel) override;
  const ColorSampleSlot& slot(int32_t p_channel) const override;
  // handleLightColorShortcut below.
  void handleShortcut(const Input& p_input) override;
  bool getCursorScreenPosition(int32_t& r_x, int32_t& r_y) const;
  bool getCursorGuiPosition(float& r_x, float& r_y) const;
  // A screen point in the main frame's GUI coordinates (-1 for a coordinate off its client
  // area, as the frame converts; -1, -1 without a main frame).
  bool screenToMainFrame(int32_t p_x, int32_t p_y, float& r_gx, float& r_gy) const;
  bool notifyPicked();
  bool notifyChanged();
  bool notifyCancelled();
  // Every screenshot is taken again, in every mode: the input frame draws the captured screen
  // beneath it, so a surface run too shows the viewport as it is after a zoom or a pick.
  bool captureScreenshots() override;
  // The first monitor whose rectangle holds the cursor (edges inclusive); 0 when none.
  uint32_t monitorUnderCursor() const;
  // The scene viewport or canvas under the cursor in the frame in front there (not the input
  // frame's), reached from an input surface; r_gx, r_gy in that frame's GUI units. None while a
  // separator of the split viewport layout is dragged.
  Viewport* findViewportUnderCursor(float& r_gx, float& r_gy, bool& r_onMainFrame) const;
  MaterialColorSource getMaterialColorSource(Viewport* p_viewport, float p_gx, float p_gy) const;
  // Renders every wanted channel of the source into a 1 × 1 target and reads it back.
  static void sampleChannels(ColorSampleSlot* r_slots, const MaterialColorSource& p_source,
                             const ColorSampleRequest& p_request);

  bool mWaitingForInput = false;
  ColorSampleSlot slots[kColorSampleChannels];
  MaterialColorSource source;
  ColorSampleRequest request;
  int32_t cursorScreenX = 0;
  int32_t cursorScreenY = 0;
  float cursorGuiX = 0.0f;
  float cursorGuiY = 0.0f;
  bool refreshPending = false;

 private:
  bool m_pushedTool = false;  // the empty temporary tool went into the scene's tool slot
  int32_t m_lastScreenX = INT32_MIN;  // the cursor at the last refresh decision
  int32_t m_lastScreenY = INT32_MIN;
};

// The sampler's shortcut handler, after every window had the pass's shortcuts: while a run is
// active the loupe is held hidden while Alt is down; otherwise P with no modifier, with exactly
// one light selected, opens the picker of the "Color" field in the scene window's "Light"
// drawer.
void handleLightColorShortcut(const Input& p_input);
// Depth first from the root: the first control whose type code is p_code and whose text is
// exactly p_name; null when none.
SmartReference<Control> findControl(Control* p_root, uint32_t p_code, const char* p_name);
// The editor's scene window (viewportLink().sceneWindow), or null.
Window* getSceneWindow();

}  // namespace orvo
