// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// BrushEditor: the "Brush Editor" window ("brusheditor") of the layer painting tool: the brush
// preview with its preset buttons, then in a scroll box the "Brush Tip" (texture, frames,
// contrast, lazy mouse, the nine parameters with pen dynamics and jitter), "Symmetry",
// "Stencil" and "Projection" drawers.
//
// The editor keeps a working copy of the brush. Every edit validates it and pushes it into tool
// slot 0 of the selected paint layer (applyToActiveLayer), whatever tool of the layer is
// current; whoever changes the selected layer or its tools calls syncFromActiveLayer, which
// reloads the copy when the layer's brush hashes differently. Without a paint layer the editor
// works on its copy alone.
//
// The brush clipboard ("Brush" payload, brusheditor_clipboard.cpp), tool presets and the
// keyboard shortcuts and adjustments of painting (brusheditor_hotkeys.cpp) are operations of the
// editor too. The shortcuts are read once per frame by the application (processHotkeys),
// whether the window is shown or not. Main thread only.
#pragma once

#include <cstdint>

#include "gui/autowindow.h"
#include "tools/brushhotkey.h"
#include "paint/brushsettings.h"

namespace orvo {

class AutoImageBox;
class CheckBox;
class ContextMenu;
class Drawer;
class EffectPaint;
class FalloffWidget;
class Input;
class ScrollBox;
class StencilWidget;
class SymmetryWidget;
class TextureBox;
class TextureResource;

class BrushEditor : public AutoWindow {
 public:
  static constexpr uint32_t kTypeCode = controlCode("BRED");
  static constexpr int kHotkeyCount = 7;

  BrushEditor();
  ~BrushEditor() override;
  uint32_t typeCode() const override { return kTypeCode; }

  // The window registered as "brusheditor" when it is a BrushEditor, else null.
  static BrushEditor* find();
  // The change handler of the panel's controls: applyToActiveLayer on the registered editor.
  static void refreshBrushEditor();

  // Reloads the brush from tool slot 0 of the paint layer when its hash differs, then the
  // symmetry and stencil panels.
  void syncFromActiveLayer();
  void setBrush(BrushSettings p_brush);
  // Validates the brush, writes it into tool slot 0 of the paint layer and updates the controls
  // that depend on it.
  void applyToActiveLayer();
  void updateOcclusionBox();

  void setQuad(const GUIQuad& p_quad) override;
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void animateSelf() override;
  bool acceptsDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  bool drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;

  // ---- clipboard and presets
  void copyBrush();
  void pasteBrush();
  static bool canPasteBrush(int p_item);
  ContextMenu* buildContextMenu();
  void importPreset();
  // The current tool of the paint layer to a preset file or the library; nothing without a
  // paint layer.
  void savePreset(bool p_toLibrary);
  // Loads a preset file into the current tool of the paint layer; false (nothing loaded)
  // without one or when the file is refused.
  bool loadPreset(const std::string& p_path);

  // ---- shortcuts and adjustments
  // The key hook: the seven shortcuts and the digit keys against one frame's input; then the
  // repeat timers advance by the frame's step in seconds.
  // p_menuShortcut: a main-menu shortcut went down in this input (Ctrl+9 saves a backup); its
  // digit then sets no opacity.
  void processHotkeys(const Input& p_input, float p_frameStep, bool p_menuShortcut = false);
  void adjustBrushSize(bool p_larger, bool p_fine);
  void adjustBrushHardness(bool p_harder);
  void adjustBrushCulling(bool p_wider);
  void adjustBrushAngle(bool p_positive);
  void adjustStencilScale(bool p_larger);
  void adjustStencilAngle(float p_angle);
  void adjustStencilPosition(float& r_dx, float& r_dy);
  void toggleStencil();
  void setBrushOpacity(float p_opacity);
  // The quick-settings rows into w (the painting tool's tool-bar strip): Size, Opacity, Flow,
  // Culling and Lazy Mouse, Value for a mask's paint layer, then the compact symmetry controls.
  void buildQuickSettings(AutoWindow& r_window);
  // The grey the quick settings' Value row paints a mask with; loaded from a mask's paint layer.
  static float quickMaskValue;

  BrushSettings brush;
  uint64_t previewKey = 0;
  // The tool settings window showing the editor while the layer painting tools are current.
  // Not owned: that window holds the editor as its child, so a counted reference back would keep
  // both alive for ever. Set by the painter's placeToolSettings, cleared when the painter lets
  // the editor go, and read only while the editor is still its child (host).
  Window* hostWindow = nullptr;
  // hostWindow while the editor is its child, else null.
  Window* host() const;
  BrushHotkey hotkeys[kHotkeyCount];

  SmartReference<AutoImageBox> previewImage;
  SmartReference<AutoWindow> presetButtons;
  SmartReference<ScrollBox> scrollBox;
  SmartReference<AutoWindow> scrollArea;
  SmartReference<AutoWindow> parameterRows;
  SmartReference<Drawer> tipDrawer;
  SmartReference<TextureBox> textureBox;
  SmartReference<StencilWidget> stencilWidget;
  SmartReference<SymmetryWidget> symmetryWidget;
  SmartReference<FalloffWidget> falloffWidget;
  SmartReference<AutoWindow> projectionWindow;
  SmartReference<CheckBox> occlusionBox;
  SmartReference<CheckBox> distortionBox;
  SmartReference<CheckBox> normalMapBox;
  SmartReference<CheckBox> contiguousBox;

 private:
  void build();
  void buildTipDrawer(AutoWindow& r_content);
  void buildProjectionDrawer(AutoWindow& r_content);
  void installHotkeys();
  void textureChanged();
  void normalMapToggled();
  void setTipTexture(SmartReference<TextureResource> p_texture);

  bool m_tipLayoutPending = false;
  bool m_normalMapTicked = false;
  // The contiguous box's shown state: -1 bound to the brush, 0 fixed clear, 1 fixed ticked.
  int m_contiguousShown = -2;
  uint8_t m_contiguousFixed = 0;
  // The occlusion box's binding: 1 to the distortion flag, 0 to occlusion, -1 not yet bound.
  int m_occlusionBinding = -1;
};

// The paint layer the brush editor edits: the current project effect when it is a paint
// effect, else null.
EffectPaint* brushEditorPaintLayer();

}  // namespace orvo
