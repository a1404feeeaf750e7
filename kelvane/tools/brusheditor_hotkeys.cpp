// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The brush editor's shortcuts and adjustment actions: [ and ] step the size, Shift+[ and
// Shift+] the hardness, ; and ' the culling angle, Alt+C frames the view on the brush, the
// digits set the opacity. A held shortcut acts on the press, again after 0.4 s and then every
// 0.07 s. Each action names its undo step, changes the working brush, validates and applies it.
#include "core/actionnames.h"
#include "gui/input.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "layers/layer.h"
#include "paint/effectpaint.h"
#include "paint/layerpaintercursor.h"
#include "tools/brusheditor.h"
#include "tools/stencilwidget.h"
#include "tools/symmetrywidget.h"

namespace orvo {

namespace {

constexpr int32_t kKeyLeftBracket = 13, kKeyRightBracket = 14, kKeySemicolon = 16, kKeyQuote = 17;
// Input's letter codes are taken to run consecutively from KEY_A, which makes C the third; the
// digit loop relies on the same for KEY_0 to KEY_9.
constexpr int32_t kKeyC = Input::KEY_A + 2;
// An index into the setups table of installHotkeys, so it has to move with the Alt+C row when that
// table is reordered. processHotkeys also uses it to leave the row out of the repeat countdown.
constexpr int kFrameBrushHotkey = 4;  // Alt+C: no repeat
constexpr float kFirstRepeat = 0.4f, kRepeat = 0.07f;

// The size steps: thresholds, and the step used below each (coarse and fine).
constexpr float kSizeThresholds[7] = {0.875f, 1.0f, 10.0f, 20.0f, 50.0f, 100.0f, 1000.0f};
// Six steps serve seven thresholds: adjustBrushSize reads entry 0 for both of the first two
// thresholds and entry i - 1 from there on, so 2.0 belongs to sizes from 50 up to 100 and 5.0 to
// those from 100 up to 1000.
constexpr float kCoarseSteps[6] = {0.125f, 1.0f, 1.0f, 1.0f, 2.0f, 5.0f};
constexpr float kFineSteps[6] = {0.125f, 1.0f, 1.0f, 1.0f, 1.0f, 2.0f};

}  // namespace

// Fills the hotkeys array from a fixed table whose row order is the array order. The handlers
// capture this editor, so they may only run while it exists.
void BrushEditor::installHotkeys() {
  struct Setup {
    int32_t key;
    uint8_t shift, alt;
    void (*action)(BrushEditor&);
  };
  static const Setup setups[kHotkeyCount] = {
      {kKeyLeftBracket, 0, 0, [](BrushEditor& e) { e.adjustBrushSize(false, false); }},
      {kKeyRightBracket, 0, 0, [](BrushEditor& e) { e.adjustBrushSize(true, false); }},
      {kKeyLeftBracket, 1, 0, [](BrushEditor& e) { e.adjustBrushHardness(false); }},
      {kKeyRightBracket, 1, 0, [](BrushEditor& e) { e.adjustBrushHardness(true); }},
      {kKeyC, 0, 1, [](BrushEditor&) { LayerPainter::frameBrush(); }},
      {kKeySemicolon, 0, 0, [](BrushEditor& e) { e.adjustBrushCulling(false); }},
      {kKeyQuote, 0, 0, [](BrushEditor& e) { e.adjustBrushCulling(true); }},
  };
  for (int i = 0; i < kHotkeyCount; ++i) {
    BrushHotkey& hotkey = hotkeys[i];
    hotkey.key = setups[i].key;
    hotkey.shift = setups[i].shift;
    hotkey.alt = setups[i].alt;
    void (*action)(BrushEditor&) = setups[i].action;
    hotkey.onPress = [this, action]() { action(*this); };
    // onRepeat is a copy of onPress, so it has to be assigned after it. The Alt+C row gets none
    // and acts once per press.
    if (i != kFrameBrushHotkey) hotkey.onRepeat = hotkey.onPress;
  }
}

// Runs in a fixed order: presses and releases, digits, the symmetry panel, then repeats. A
// hotkey's timer doubles as its state: zero or more means held and counting down, negative means
// idle.
void BrushEditor::processHotkeys(const Input& p_input, float p_frameStep, bool p_menuShortcut) {
  const bool shift = p_input.key(Input::KEY_SHIFT).down, ctrl = p_input.key(Input::KEY_CTRL).down;
  const bool alt = p_input.key(Input::KEY_ALT).down, cmd = p_input.key(Input::KEY_CMD).down;
  for (BrushHotkey& hotkey : hotkeys) {
    const KeyState& key = p_input.key(hotkey.key);
    // Modifiers must match exactly, not just include the wanted ones. That keeps Shift+[ on
    // hardness without also stepping the size.
    const bool modifiers = bool(hotkey.shift) == shift && bool(hotkey.ctrl) == ctrl && bool(hotkey.alt) == alt &&
                           bool(hotkey.cmd) == cmd;
    if (modifiers && key.down) {
      // Only the frame of the press starts the timer. If the modifiers become right while the key
      // is already down, nothing fires until the key is pressed again.
      if (key.pressed) {
        if (!hotkey.onPress.empty()) hotkey.onPress();
        hotkey.timer = kFirstRepeat;
      }
    } else {
      // Reached when the key goes up or when a modifier changes under a held key. The timer test
      // limits onRelease to a hotkey that was active, and the reset below stops its repeats.
      if (hotkey.timer >= 0.0f && !hotkey.onRelease.empty()) hotkey.onRelease();
      hotkey.timer = -1.0f;
    }
  }
  // Digits are not compared with the modifier keys, so p_menuShortcut is what keeps Ctrl+9 from
  // also setting the opacity to 0.9.
  for (int d = 0; d <= 9 && !p_menuShortcut; ++d) {
    if (!p_input.key(Input::KEY_0 + d).pressed) continue;
    setPendingActionNameIfNone("Set Brush Opacity");
    // 1 to 9 give 0.1 to 0.9, and 0 stands for full opacity.
    brush.tip.param(BRUSH_OPACITY).value = d == 0 ? 1.0f : float(d) * 0.1f;
    brush.validate();
    applyToActiveLayer();
  }
  // The symmetry panel's V and Shift+V.
  if (symmetryWidget) symmetryWidget->processShortcuts(p_input);
  // Repeats of held shortcuts; the wait starts with the press, so a long frame before it (a slow
  // frame on a loaded machine) brings no repeat in the press's own frame.
  for (int i = 0; i < kHotkeyCount; ++i) {
    BrushHotkey& hotkey = hotkeys[i];
    if (i == kFrameBrushHotkey || hotkey.timer < 0.0f || p_input.key(hotkey.key).pressed) continue;
    hotkey.timer -= p_frameStep;
    if (hotkey.timer < 0.0f) {
      if (!hotkey.onRepeat.empty()) hotkey.onRepeat();
      // The timer restarts at the full interval instead of carrying the overshoot, so one frame
      // brings at most one repeat however long it was. With 0.02 s frames a repeat comes on every
      // fourth frame, at 0.08 s.
      hotkey.timer = kRepeat;
    }
  }
}

// Walks the thresholds upward and takes the step of the first band that fits. Growing from 60
// passes 50, stops at 100 and adds the coarse step 2, giving 62. Growing from 1000 or above
// matches no band and leaves the size as it is.
void BrushEditor::adjustBrushSize(bool p_larger, bool p_fine) {
  setPendingActionNameIfNone("Adjust Brush Size");
  const float* steps = p_fine ? kFineSteps : kCoarseSteps;
  float& s = brush.tip.param(BRUSH_SIZE).value;
  for (int i = 0; i < 7; ++i) {
    const float step = steps[i == 0 ? 0 : i - 1];
    if (s < kSizeThresholds[i]) {
      s = p_larger ? s + step : s - step;
      break;
    }
    // Shrinking across a threshold uses the step of the band below it: from 100 the coarse step is
    // 2, giving 98, not the 5 that applies above 100.
    if (!p_larger && s - step < kSizeThresholds[i]) {
      s -= step;
      break;
    }
  }
  brush.validate();
  applyToActiveLayer();
}

void BrushEditor::adjustBrushHardness(bool p_harder) {
  setPendingActionNameIfNone("Adjust Brush Hardness");
  brush.tip.param(BRUSH_HARDNESS).value += p_harder ? 0.1f : -0.1f;
  brush.validate();
  applyToActiveLayer();
}

void BrushEditor::adjustBrushCulling(bool p_wider) {
  setPendingActionNameIfNone("Adjust Brush Culling");
  brush.projection.maxAngle += p_wider ? 5.0f : -5.0f;
  brush.validate();
  applyToActiveLayer();
}

void BrushEditor::adjustBrushAngle(bool p_positive) {
  setPendingActionNameIfNone("Adjust Brush Angle");
  brush.tip.param(BRUSH_ANGLE).value += p_positive ? 1.0f : -1.0f;
  brush.validate();
  applyToActiveLayer();
}

void BrushEditor::adjustStencilScale(bool p_larger) {
  setPendingActionNameIfNone("Adjust Stencil Scale");
  // The second divisor is 1 / 1.02, so one step each way returns to the starting scale apart from
  // rounding. Larger lowers the stored scale: 1.0 becomes about 0.98.
  const float divisor = p_larger ? 1.02f : 0.98039216f;
  brush.stencil.scaleU /= divisor;
  brush.stencil.scaleV /= divisor;
  brush.validate();
  if (stencilWidget) stencilWidget->refresh();
  applyToActiveLayer();
}

// Unlike the other adjustments this sets the rotation outright; the caller passes the final angle,
// not a difference.
void BrushEditor::adjustStencilAngle(float p_angle) {
  setPendingActionNameIfNone("Adjust Stencil Angle");
  brush.stencil.rotation = p_angle;
  brush.validate();
  if (stencilWidget) stencilWidget->refresh();
  applyToActiveLayer();
}

// r_dx is changed for the caller too: it comes back divided by the stencil texture's aspect, while
// r_dy is left alone. With a 2048 x 1024 texture, 0.1 becomes 0.05.
void BrushEditor::adjustStencilPosition(float& r_dx, float& r_dy) {
  setPendingActionNameIfNone("Adjust Stencil Position");
  brush.validate();
  float aspect = 1.0f;
  if (brush.stencil.texture) {
    const float w = float(brush.stencil.texture->desc().width), h = float(brush.stencil.texture->desc().height);
    aspect = h > 0.0f ? w / h : 1.0f;
    // The lower bound keeps the division below from dividing by zero when the width is 0; a height
    // of 0 has already fallen back to 1.
    aspect = aspect < 0.001f ? 0.001f : aspect > 1000.0f ? 1000.0f : aspect;
  }
  r_dx /= aspect;
  brush.stencil.offsetX += r_dx;
  brush.stencil.offsetY += r_dy;
  if (stencilWidget) stencilWidget->refresh();
  applyToActiveLayer();
}

void BrushEditor::toggleStencil() {
  // Leaves before the undo step is named, so a toggle without a texture sets no pending action
  // name.
  if (!brush.stencil.texture) return;
  setPendingActionNameIfNone("Toggle Stencil");
  brush.stencil.enabled = !brush.stencil.enabled;
  brush.validate();
  if (stencilWidget) stencilWidget->refresh();
  applyToActiveLayer();
}

void BrushEditor::setBrushOpacity(float p_opacity) {
  setPendingActionNameIfNone("Set Brush Opacity");
  brush.tip.param(BRUSH_OPACITY).value = p_opacity;
  brush.validate();
  applyToActiveLayer();
}

// ---- Quick settings ----

namespace {

// Whether the paint layer's layer paints a mask: the layer's mask base, or a layer in a mask
// stack.
bool brushQuickPaintsMask(const EffectPaint* p_paint) {
  // A null effect and an effect without an owner both count as not painting a mask.
  const Layer* layer = p_paint ? p_paint->owner : nullptr;
  if (!layer) return false;
  return layer->maskBaseEffect.get() == p_paint || layer->isInMaskStack();
}

}  // namespace

float BrushEditor::quickMaskValue = 0.0f;

// Syncs first, so the rows start from the selected layer's brush. They are bound to fields of this
// editor's working copy, which must therefore outlive them.
void BrushEditor::buildQuickSettings(AutoWindow& r_window) {
  syncFromActiveLayer();
  const Function<void(Control*)> refresh = [](Control*) { BrushEditor::refreshBrushEditor(); };
  // Adds a slider and a text box bound to the same value. Callers pass either p_float or p_int and
  // null for the other; the choice also sets the slider step, 0.01 or 1.
  auto row = [&](const char* p_label, const char* p_key, const char* p_undo, float* p_float, int32_t* p_int,
                 float p_min, float p_max, float p_exponent, const Function<void(Control*)>& p_sliderChange) {
    SmartReference<Slider> slider(new Slider(p_label));
    if (p_float) slider->bindFloat(p_float);
    if (p_int) slider->bindInt(p_int);
    slider->setRange(p_min, p_max);
    slider->setExponent(p_exponent);
    slider->step = p_int ? 1.0f : 0.01f;
    slider->setQuad(GUIQuad::rect(0.0f, 0.0f, 120.0f, 20.0f));
    slider->setStretch(false, false);
    slider->setTooltip(p_key, false);
    slider->setUndoLabel(p_undo);
    slider->onChange = p_sliderChange;
    r_window.add(SmartReference<Control>(slider.get()));
    SmartReference<TextBox> box(new TextBox());
    if (p_float) box->bindFloat(p_float);
    if (p_int) box->bindInt(p_int);
    box->setTooltip(p_key, false);
    box->setUndoLabel(p_undo);
    box->onChange = refresh;
    r_window.add(SmartReference<Control>(box.get()));
    r_window.addSpacer(6.0f);
  };
  BrushParam& size = brush.tip.param(BRUSH_SIZE);
  BrushParam& opacity = brush.tip.param(BRUSH_OPACITY);
  BrushParam& flow = brush.tip.param(BRUSH_FLOW);
  row("Size", "brusheditor_Size", "Modify Brush Size", &size.value, nullptr, size.rangeMin, size.rangeMax, 2.2f,
      refresh);
  row("Opacity", "brusheditor_Opacity", "Modify Brush Opacity", &opacity.value, nullptr, opacity.rangeMin,
      opacity.rangeMax, 1.0f, refresh);
  row("Flow", "brusheditor_Flow", "Modify Brush Flow", &flow.value, nullptr, flow.rangeMin, flow.rangeMax, 1.0f,
      refresh);
  row("Culling", "brusheditor_Angle", "Modify Brush Culling Angle", &brush.projection.maxAngle, nullptr, 0.01f, 180.0f,
      1.0f, refresh);
  row("Lazy Mouse", "brusheditor_smoothing", "Set Brush Smoothing", nullptr, &brush.lazy.laziness, 0.0f, 100.0f, 1.0f,
      refresh);
  EffectPaint* paint = brushEditorPaintLayer();
  if (brushQuickPaintsMask(paint)) {
    float rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    paint->tools.slot(0).material.getChannelColor(0, rgba);
    // Only the first colour component is read, as the slider below writes the same value to all
    // three.
    quickMaskValue = rgba[0];
    // The slider paints the mask's grey into the material of tool slot 0.
    const Function<void(Control*)> maskValue = [](Control*) {
      // The layer is looked up again at each change, because the selection may have moved since
      // the row was built. This path writes the material directly and does not go through the
      // working brush.
      EffectPaint* layer = brushEditorPaintLayer();
      if (!layer) return;
      PaintToolSettings slot = layer->tools.slot(0);
      const float v = quickMaskValue;
      slot.material.setChannelColor(0, v, v, v);
      layer->tools.slot(0).material = slot.material;
      layer->markProjectDirty();
    };
    row("Value", "brusheditor_mask_value", "Set Brush Color", &quickMaskValue, nullptr, 0.0f, 1.0f, 1.0f, maskValue);
  }
  if (symmetryWidget) symmetryWidget->placeToolBar(r_window);
  r_window.addStretchSpace();
  r_window.layout();
}

}  // namespace orvo
