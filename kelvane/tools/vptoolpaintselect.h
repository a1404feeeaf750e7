// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolPaintSelect: the base of the paint-selection tools. A concrete tool puts its raw
// selection, in texture space, into the working selection; apply() then runs the fixed chain
//
//   working ─ post-process ─ culling (surface direction) ─ bleed ×2 (×3 anti-aliased)
//           ─ feather (only when the tool's own drawing did not feather) ─ commit
//
// and the commit draws the result into the project's selection mask: replacing it (no
// modifier), adding to it (Shift or the tool's add mode, saturating) or subtracting from it
// (Ctrl or the subtract mode, clamping at 0; it wins over adding), under the undo label
// "Select". A result that leaves the mask empty clears the selection and records nothing.
//
// The mask has the project's size, one 8-bit channel, row 0 at v = 0; the working selection is
// twice that on each axis while "Anti-Aliased" is set, and the commit samples it down. Every
// pass allocates its target anew except the bleed's ping-pong spare.
//
// Also here: the "Isolation" value every selection tool shares (the selection display's
// opacity), the settings panel parts the family shares and adjustValueByDrag, the drag-to-adjust
// rule of the paint tools' values. Main thread only, with the GPU device current.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/smartreference.h"
#include "cpr/blendstate.h"
#include "cpr/rasterstate.h"
#include "cpr/texturedesc.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"
#include "tools/paintselectsettings.h"
#include "tools/vptoolpaintbase.h"

namespace orvo {

class AutoWindow;

// "Isolation": the opacity of the selection display, 0..1, 0.5 at start, shared by all tools.
extern float paintSelectIsolation;
// The Isolation value a control or a script gave, kept within 0..1 (not a number: 0).
float clampIsolation(float p_value);
// A feather value kept within 0..512 texels.
int32_t clampFeather(int32_t p_value);
// The same for a typed number: not a number gives 0, anything past 512 gives 512.
int32_t clampFeather(double p_value);

// The drag-to-adjust rule: a pointer movement (dx, dy) in pixels changes r_value. Mostly
// horizontal (|dx| >= |dy| / 2): up to the right, down to the left; otherwise up for an upward
// movement (dy <= 0), down for a downward one. The change is (|dx| + |dy|) / 240 of the range,
// the result clamped to it; a movement of length 0 changes nothing. Returns max - min.
float adjustValueByDrag(float p_dx, float p_dy, float& r_value, float p_minimum, float p_maximum);

class VPToolPaintSelect : public VPToolPaintBase {
 public:
  VPToolPaintSelect();
  ~VPToolPaintSelect() override;

  // Finds or makes the settings record of the type code (PaintSelectSettings, or the derived
  // record makeSettings gives).
  void bindTypeSettings() override;
  void placeToolSettings(AutoWindow& r_window) override;
  void setActive(bool p_on) override;
  bool paintsLayers() const override { return false; }

  // ---- The family's operations ----
  virtual void addToolbarSelectionOptions(AutoWindow& r_window, bool p_withAntiAliasing);
  virtual void addCullingOptions(AutoWindow& r_window);
  virtual void addSelectionOptions(AutoWindow& r_window, bool p_withAntiAliasing);
  // Turns the working selection into the final coverage and commits it. p_referenceDirection:
  // the direction the culling measures surface against (the camera's world Z axis in a scene
  // viewport; all 0 on the canvas, where nothing is culled).
  virtual void apply(const float p_referenceDirection[4]);
  virtual bool supportsCulling() const { return true; }
  // True when the tool's own drawing already feathered the selection.
  virtual bool isFeatheredByShader() const = 0;
  virtual bool hasFeatherOption() const = 0;

  // ---- Shared parts ----
  PaintSelectSettings& settings();
  // The record as a tool's own settings type; a default record of that type stands in when the
  // stored one is of another type.
  template <class T>
  T& settingsAs() {
    PaintSelectSettings& s = settings();
    if (auto* record = dynamic_cast<T*>(&s)) return *record;
    static T s_fallback;
    return s_fallback;
  }
  // The mask's descriptor from the current project (1 x 1 without one): one 8-bit channel,
  // render target, linear filtering; twice the size on each axis for the anti-aliased variant.
  static cpr::TextureDesc selectionMaskDesc(bool p_antiAliased);
  // A new texture of that descriptor (not cleared); null when it cannot be made.
  static SmartReference<TextureResource> makeSelectionTexture(bool p_antiAliased);
  // One pass over the whole of p_destination with p_shader reading p_source as tTex (its size
  // as uBufferSize); nothing when any of the three is missing or the shader does not build.
  static void runFullscreenPass(TextureResource* p_destination, TextureResource* p_source, ShaderResource* p_shader,
                                const std::function<void()>& p_setParameters = {});
  // The "Display" rows: the "Isolation" slider and its number box, in a "Display" drawer of
  // r_window (panel form) or straight into the tool bar's strip.
  static void addIsolationRows(AutoWindow& r_window, bool p_inToolbar);

  // The apply chain's steps (apply runs them in order).
  void postProcess();
  void cullSelection(const float p_referenceDirection[4]);
  void bleedSelection();
  void featherSelection();
  void commitSelection();

  bool addMode = false;       // the tool's own add flag; nothing sets it yet
  bool subtractMode = false;  // likewise for subtracting
  SmartReference<ShaderResource> postProcessShader, cullShader, bleedShader, copyShader, featherShader;
  cpr::RasterState rasterState;  // no face culling: UV triangles of either winding are drawn
  SmartReference<TextureResource> workingSelection;
  // Set on activation while the project has no drawable mask: the next commit clears the mask
  // first. A commit that finds a mask after all (made since, or made from an image and carried
  // over into a render target) adds to it and subtracts from it keeping its texels.
  bool needsClear = false;
  cpr::BlendState accumulateBlend, removeBlend, maximumBlend;
  SmartReference<TextureResource> flatNormal;
  // Steps the last apply ran, for checks: bleed passes, whether the feather pass ran.
  int32_t lastBleedPasses = 0;
  bool lastFeatherRan = false;
  // The project's UV coverage at the working selection's size, made by the culling pass: the
  // bleed spreads the selection only into texels no triangle covers.
  SmartReference<TextureResource> coverage;

 protected:
  // The maker of the record a new type code gets (PaintSelect3DSettings for the screen-shape
  // tools).
  using SettingsMaker = std::unique_ptr<VPToolTypeSettings> (*)();
  virtual SettingsMaker settingsMaker() const;
  // Draws every sub-mesh of the project with the current shader, placed at its texture
  // coordinates (uModelMatrix, uNormalMatrix, uFlip and the mesh's layout set per sub-mesh).
  static void drawProjectSubMeshes();
};

}  // namespace orvo
