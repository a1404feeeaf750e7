// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// GradientEditor ("gradienteditor", "Gradient Editor"): the settings window of the gradient
// paint tool (GRDT). It keeps the tool's own settings for the run (projector mode, intensity,
// scale, backface culling and falloff, normal-map culling), working copies of the symmetry and
// stencil of the paint effect's gradient slot (slot 1), which its panels edit and push back
// clamped, and one record of controls per channel for the channel gradient sections the paint
// surface window shows while the gradient tool is active. The gradients themselves, and the
// one invert flag of the gradient tool, live in the paint effect.
//
//   placeSettings   the tool-settings panel: "Gradient Settings", "Symmetry", "Stencil", "Culling"
//                   drawers
//   placeToolBar    the tool bar's projector row, culling and falloff sliders, the symmetry
//                   panel's compact controls
//   placeChannels   one section per channel of a mask, in display order, Normal left out
//   X key           while GRDT is the active tool: invert flag toggled, every colour gradient
//                   reversed (twice gives back the stops as they were)
//   V, Shift+V      while GRDT is the active tool: the symmetry panel's mode and axis shortcuts
//
// It lives in the paint tools' area beside the stencil and falloff widgets it embeds. The
// current paint effect is the current project's edited effect when it is a paint effect.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/autowindow.h"
#include "gui/gradienthandle.h"
#include "paint/brushstencilsettings.h"
#include "paint/brushsymmetrysettings.h"

namespace orvo {

class Button;
class ColorPicker;
class EffectPaint;
class GradientData;
class GradientSlider;
class StencilWidget;
class SymmetryWidget;
class TextBox;

class GradientEditor : public AutoWindow {
 public:
  static constexpr uint32_t kTypeCode = controlCode("GRED");
  static constexpr int kChannels = 24;
  static constexpr int kModes = 5;
  static constexpr float kMinWidth = 300.0f, kMinHeight = 600.0f;
  enum Mode : int32_t { LINEAR = 0, RADIAL = 1, REFLECTED = 2, DIAMOND = 3, KNURLED = 4 };
  // The order both button rows show the modes in.
  static const int32_t kButtonOrder[kModes];
  // By mode: the tooltip keys and the icons (plain and inverted, without ".tga").
  static const char* const kTooltipKeys[kModes];
  static const char* const kIcons[kModes];
  static const char* const kInvertedIcons[kModes];

  // The controls of one channel's gradient section; all empty while no section shows it. The
  // references keep a control of a dropped section alive, so a late handler never reads freed
  // memory (it finds no record and warns).
  struct ChannelRecord {
    SmartReference<ColorPicker> colorPicker;
    SmartReference<ColorPicker> alphaPicker;
    SmartReference<TextBox> colorPositionBox;
    SmartReference<TextBox> alphaPositionBox;
    SmartReference<GradientSlider> colorSlider;
    SmartReference<GradientSlider> alphaSlider;
    SmartReference<Button> deleteColorButton;
    SmartReference<Button> deleteAlphaButton;
    bool sectionOpen = true;
  };

  GradientEditor();
  ~GradientEditor() override;
  uint32_t typeCode() const override { return kTypeCode; }

  void setQuad(const GUIQuad& p_quad) override;
  // With a host: its width less both horizontal margins, its height less one vertical margin
  // and 32, at least 300 × 600, stretching both ways; without one 300 × 600, stretching only
  // vertically.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void animateSelf() override {}
  // The X key (modifiers not looked at): invertGradients; V and Shift+V: the symmetry panel's
  // shortcuts; each press at most once per GUI pass. The editor hands it the main frame's input
  // every pass, shown or not; a frame that shows the window hands it its own too.
  void processKeyboard(const Input& p_input) override;
  void processFrameInput(const Input& p_input);

  // The registered "gradienteditor" window; null when there is none.
  static GradientEditor* find();
  // The current project's edited effect when it is a paint effect, else null.
  static EffectPaint* currentPaintEffect();
  // Whether the scene's active viewport tool is the gradient tool.
  static bool gradientToolActive();

  // The settings panel into p_window (nothing while no texture project is active).
  void placeSettings(AutoWindow& r_window);
  // The tool bar's row into p_window.
  void placeToolBar(AutoWindow& r_window);
  // Symmetry and stencil copies from the current paint effect's slot 1.
  void syncFromEffect();
  void refreshProjectorIcons(bool p_toolBar);
  void setProjectorMode(int32_t p_mode);
  // The X key's action: with GRDT active and a current paint effect, the invert flag toggles
  // and every channel's colour gradient is reversed; false when nothing changed.
  bool invertGradients();
  // The symmetry copy clamped into slot 1 of the current paint effect; the stencil likewise.
  void pushSymmetry();
  void pushStencil();

  // ---- channel gradient sections
  // One section per channel of the mask (Normal left out) into p_host, in display order.
  static void placeChannels(AutoWindow& r_host, uint32_t p_mask);
  void placeChannel(AutoWindow& r_host, GradientData* p_colors, GradientData* p_alphas, int p_channel);
  // Every record's controls dropped (the open flags stay).
  void clearChannelControls();
  // Handlers, given the control that fired; each finds its channel through the records and
  // warns "GradientEditor::<handler> - bad UI state" when none holds the control.
  void onSelectColorHandle(Control* p_control);
  void onSelectAlphaHandle(Control* p_control);
  void onSelectColorWeightHandle(Control* p_control);
  void onSelectAlphaWeightHandle(Control* p_control);
  void onUpdateColorPreview(Control* p_control);
  void onUpdateAlphaPreview(Control* p_control);
  void onDeleteColorHandle(Control* p_control);
  void onDeleteAlphaHandle(Control* p_control);

  ChannelRecord channels[kChannels];
  float intensity = 1.0f;
  float scale = 1.0f;
  int32_t projectorMode = LINEAR;
  SmartReference<Button> settingsButtons[kModes];  // by mode
  SmartReference<Button> toolBarButtons[kModes];   // by mode
  float backfaceFalloff = 0.0f;
  float backfaceCulling = 180.0f;  // degrees
  bool useNormalMapForCulling = false;
  SmartReference<SymmetryWidget> symmetryPanel;
  SmartReference<StencilWidget> stencilPanel;
  SmartReference<AutoWindow> host;
  BrushSymmetrySettings symmetry;
  BrushStencilSettings stencil;
  // The invert flag the invert button toggles while no paint effect is current.
  static bool& placeholderInvert();
  // Process-wide open flags of the "Gradient Settings" and "Culling" drawers.
  static bool& settingsDrawerOpen();
  static bool& cullingDrawerOpen();

 private:
  int channelOf(const Control* p_control, int p_field, const char* p_handler) const;
  void bindSelected(int p_channel, bool p_alpha);
  void bindWeight(int p_channel, bool p_alpha);
  // The colour and alpha handlers share these; p_handler names the caller in warnings.
  void selectHandle(Control* p_control, bool p_alpha, bool p_weight, const char* p_handler);
  void updatePreview(Control* p_control, bool p_alpha, const char* p_handler);
  void deleteHandle(Control* p_control, bool p_alpha, const char* p_handler);
  void relayoutAncestors();
  bool invertFlag() const;

  // The last reversal of each channel's colour gradient, kept so that reversing it back gives
  // the stops as they were bit for bit: the effect, the stops before and after.
  struct Reversal {
    const EffectPaint* effect = nullptr;
    std::vector<GradientHandle> before, after;
  };
  Reversal m_reversals[kChannels];
  // The GUI time of the pass whose X or V press was acted on.
  double m_keyHandledAt = -1.0;
};

}  // namespace orvo
