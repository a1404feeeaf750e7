// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/gradienteditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/actionnames.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/colorpicker.h"
#include "gui/drawer.h"
#include "gui/framegui.h"
#include "gui/guiclock.h"
#include "gui/gradientslider.h"
#include "gui/input.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "gui/windowregistry.h"
#include "layers/effect.h"
#include "layers/layerproject.h"
#include "layers/layertreeops.h"
#include "layers/projectchannels.h"
#include "layerui/layerrowmenu.h"
#include "paint/effectpaint.h"
#include "resource/textureresource.h"
#include "scene/scene.h"
#include "tools/falloffwidget.h"
#include "tools/stencilwidget.h"
#include "tools/symmetrywidget.h"
#include "tools/vptoolpaintgradient.h"
#include "viewport/viewportlink.h"

namespace orvo {

namespace {

// Builds the gradient tool's settings panel and tool bar row and acts on the X and V keys. Sliders
// and boxes are bound to the editor's own members, while symmetry and stencil edits go from widget
// to working copy and then into the paint effect's gradient slot. syncFromEffect runs the other
// way, from slot to working copies to widgets. The invert flag is read from the current paint
// effect, or from a process-wide placeholder when there is none. Both button rows share one
// projector mode, so a change of mode or flag has to reach whichever rows have been placed.
constexpr int kGradientSlot = 1;
// Both key codes are offsets from KEY_A (X is 23 on, V is 21), which relies on the letter codes
// running in alphabetical order.
constexpr int32_t kKeyX = Input::KEY_A + ('X' - 'A');
constexpr int32_t kGradientKeyV = Input::KEY_A + ('V' - 'A');

// Turns a bare icon name into a path, so "invert_on" loads "data/gui/control/invert_on.tga". The
// temporary string lives only until the call returns.
SmartReference<TextureResource> controlImage(const char* p_name) {
  return getTextureResource((std::string("data/gui/control/") + p_name + ".tga").c_str(), cpr::TextureDesc(), 0, false);
}

}  // namespace

// Entries are mode numbers, here 0, 2, 1, 3, 4: reflected is shown before radial although its
// number is higher. The other tables are indexed by mode, not by place in the row, so a reordering
// of the buttons belongs here alone.
const int32_t GradientEditor::kButtonOrder[kModes] = {LINEAR, REFLECTED, RADIAL, DIAMOND, KNURLED};
const char* const GradientEditor::kTooltipKeys[kModes] = {
    "gradientprojector_linear", "gradientprojector_radial", "gradientprojector_reflected", "gradientprojector_diamond",
    "gradientprojector_knurled"};
const char* const GradientEditor::kIcons[kModes] = {"gradientlinear", "gradientradial", "gradientreflected",
                                                     "gradientdiamond", "gradientknurled"};
const char* const GradientEditor::kInvertedIcons[kModes] = {"gradientlinearinv", "gradientradialinv",
                                                             "gradientreflectedinv", "gradientdiamondinv",
                                                             "gradientknurledinv"};

// A function-local static starts false and is shared by the whole process, so the flag outlives
// any one editor window.
bool& GradientEditor::placeholderInvert() {
  static bool flag = false;
  return flag;
}

bool& GradientEditor::settingsDrawerOpen() {
  static bool open = true;
  return open;
}

bool& GradientEditor::cullingDrawerOpen() {
  static bool open = true;
  return open;
}

// The name set here is the key find() searches for, so the two strings must stay equal. The
// row-menu hook captures nothing and looks the editor up when it is called, so it doesn't hold on
// to this particular window.
GradientEditor::GradientEditor() : AutoWindow("Gradient Editor") {
  setName("gradienteditor");
  setMinWidth(kMinWidth);
  setMinHeight(kMinHeight);
  setPreferredWidth(kMinWidth);
  setPreferredHeight(kMinHeight);
  // Off, no texture, tiling 1 and 1, wrap on, brightness and contrast 1.
  stencil = BrushStencilSettings();
  // A reset of a paint layer's tools from its row menu reloads the working copies of the
  // registered editor, which would otherwise write the old stencil back at its next edit.
  layerRowMenuHooks().refreshGradientEditor = []() {
    if (GradientEditor* editor = GradientEditor::find()) editor->syncFromEffect();
  };
}

// The panels are released here in the body, while the symmetry and stencil members their providers
// point to still exist. Left to member destruction, which runs in reverse order of declaration,
// those two members would go before the panels.
GradientEditor::~GradientEditor() {
  stencil.texture = nullptr;
  host = nullptr;
  stencilPanel = nullptr;
  symmetryPanel = nullptr;
  for (int k = 0; k < kModes; ++k) settingsButtons[k] = toolBarButtons[k] = nullptr;
  clearChannelControls();
}

void GradientEditor::setQuad(const GUIQuad& p_quad) { AutoWindow::setQuad(p_quad); }

// Both results are floored at the minimum size. With a host 500 wide and 700 high and margins of
// 4, the size is 500 - 8 = 492 by 700 - 4 - 32 = 664; a host only 280 wide gives 272, which is
// raised to 300.
void GradientEditor::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_stretchY = true;
  if (!host) {
    r_width = kMinWidth;
    r_height = kMinHeight;
    r_stretchX = false;
    return;
  }
  const GUIQuad q = host->getQuad();
  r_width = std::max(kMinWidth, q.width() - 2.0f * host->marginX);
  r_height = std::max(kMinHeight, q.height() - host->marginY - 32.0f);
  r_stretchX = true;
}

// The cast also gives null when a window of that name is not a GradientEditor, so callers need
// just the one null test.
GradientEditor* GradientEditor::find() {
  return dynamic_cast<GradientEditor*>(WindowRegistry::findWindow("gradienteditor"));
}

// Looked up afresh at each call, never cached, so callbacks follow a change of project or edited
// effect. Callers must handle null.
EffectPaint* GradientEditor::currentPaintEffect() {
  Effect* effect = currentProjectEffect();
  if (!effect || effect->typeTag() != effectTag("PINT")) return nullptr;
  return dynamic_cast<EffectPaint*>(effect);
}

// Without a scene the reference stays empty, so the single test of tool covers both a missing
// scene and a missing tool.
bool GradientEditor::gradientToolActive() {
  Scene* scene = viewportScene();
  SmartReference<VPTool> tool = scene ? scene->toolSlot.currentTool() : SmartReference<VPTool>();
  return tool && tool->getTypeCode() == fourCC("GRDT");
}

bool GradientEditor::invertFlag() const {
  const EffectPaint* effect = currentPaintEffect();
  return effect ? effect->invertGradient : placeholderInvert();
}

// Walks from this window outwards through its parents and lays out each AutoWindow on the way,
// inner before outer; other kinds of control are passed over.
void GradientEditor::relayoutAncestors() {
  for (SmartReference<Control> c(this); c; c = c->getParent())
    if (auto* window = dynamic_cast<AutoWindow*>(c.get())) window->layout();
}

// ---- settings panel

void GradientEditor::placeSettings(AutoWindow& r_window) {
  // This return comes before the window is emptied, so with no project the panel keeps whatever it
  // already held.
  if (!currentProject()) return;
  GradientEditor* self = this;
  r_window.removeAllChildren();
  r_window.clear();

  // Buttons are created and stored by mode and added to the row further down in kButtonOrder. They
  // get no icon here; refreshProjectorIcons at the end of the method sets it.
  for (int m = 0; m < kModes; ++m) {
    SmartReference<Button> button(new Button);
    button->setCompact(true);
    button->setTooltip(kTooltipKeys[m], false);
    button->setHighlighted(m == projectorMode);
    // m is captured by value, so each button keeps its own mode after the loop has moved on.
    button->clickCallback = [self, m](Button*) { self->setProjectorMode(m); };
    settingsButtons[m] = button;
  }

  SmartReference<AutoWindow> settings(new AutoWindow);
  SmartReference<Slider> intensitySlider(new Slider("Intensity"));
  // The slider and the box below are bound to the same member, so there is no separate value to
  // copy between them. The scale pair works the same way.
  intensitySlider->bindFloat(&intensity);
  intensitySlider->setRange(0.0f, 16.0f);
  intensitySlider->setExponent(4.0f);
  intensitySlider->setTooltip("painttool_gradientpainter_intensity", false);
  settings->add(SmartReference<Control>(intensitySlider.get()));
  SmartReference<TextBox> intensityBox(new TextBox);
  intensityBox->bindFloat(&intensity);
  intensityBox->setTooltip("painttool_gradientpainter_intensity", false);
  settings->add(SmartReference<Control>(intensityBox.get()));
  SmartReference<Button> invert(new Button);
  invert->setCompact(true);
  invert->setTooltip("painttool_gradientpainter_invert", false);
  invert->setIcon(controlImage(invertFlag() ? "invert_on" : "invert_off"));
  // The effect is looked up at the click, not when the panel is built, so the button toggles the
  // flag of whichever paint effect is current by then. Only the flag and this icon change here;
  // the stops are reversed by invertGradients alone.
  invert->clickCallback = [](Button* p_button) {
    setPendingActionNameIfNone("Invert Gradient");
    EffectPaint* effect = currentPaintEffect();
    bool& flag = effect ? effect->invertGradient : placeholderInvert();
    flag = !flag;
    p_button->setIcon(controlImage(flag ? "invert_on" : "invert_off"));
  };
  settings->add(SmartReference<Control>(invert.get()));
  settings->add(nullptr);
  SmartReference<Slider> scaleSlider(new Slider("Scale"));
  scaleSlider->bindFloat(&scale);
  scaleSlider->setRange(0.0f, 64.0f);
  scaleSlider->setExponent(4.0f);
  scaleSlider->setTooltip("painttool_gradientpainter_scale", false);
  settings->add(SmartReference<Control>(scaleSlider.get()));
  SmartReference<TextBox> scaleBox(new TextBox);
  scaleBox->bindFloat(&scale);
  scaleBox->setTooltip("painttool_gradientpainter_scale", false);
  settings->add(SmartReference<Control>(scaleBox.get()));
  settings->add(nullptr);
  for (int32_t m : kButtonOrder) settings->add(SmartReference<Control>(settingsButtons[m].get()));
  settings->add(nullptr);
  settings->layout();
  SmartReference<Drawer> settingsDrawer(new Drawer("Gradient Settings"));
  settingsDrawer->setMinor(true);
  settingsDrawer->setContent(SmartReference<AutoWindow>(settings.get()));
  // The open state is read from a process-wide flag and written back on each toggle, because the
  // drawer itself is dropped and rebuilt whenever the panel is placed again.
  settingsDrawer->setOpen(settingsDrawerOpen());
  // A raw pointer is captured on purpose: a counted reference held by the drawer's own callback
  // would keep the drawer alive for good. The widget callbacks below do likewise.
  Drawer* settingsRef = settingsDrawer.get();
  settingsDrawer->onToggle = [settingsRef]() { settingsDrawerOpen() = settingsRef->isOpen(); };
  r_window.add(SmartReference<Control>(settingsDrawer.get()));
  r_window.add(nullptr);

  // Symmetry: its V shortcuts act while the gradient tool is active.
  symmetryPanel = new SymmetryWidget();
  symmetryPanel->setQuad(GUIQuad::rect(0, 0, 200, 50));
  // The widget is handed the address of the editor's working copy, so the copy must stay at that
  // address for as long as the widget may ask for it.
  symmetryPanel->settingsProvider = [self]() -> BrushSymmetrySettings* { return &self->symmetry; };
  SymmetryWidget* symmetryRef = symmetryPanel.get();
  symmetryPanel->onChange = [self, symmetryRef]() {
    // The widget's settings must reach the working copy first, since pushSymmetry takes no
    // argument and reads that copy.
    self->symmetry = symmetryRef->settings;
    self->pushSymmetry();
  };
  symmetryPanel->onResize = [self]() { self->relayoutAncestors(); };
  symmetryPanel->shortcutsActive = []() { return gradientToolActive(); };
  symmetryPanel->refresh();
  SmartReference<Drawer> symmetryDrawer(new Drawer("Symmetry"));
  symmetryDrawer->setContent(SmartReference<AutoWindow>(symmetryPanel.get()));
  r_window.add(SmartReference<Control>(symmetryDrawer.get()));
  r_window.add(nullptr);

  stencilPanel = new StencilWidget();
  stencilPanel->setQuad(GUIQuad::rect(0, 0, 200, 50));
  stencilPanel->settingsProvider = [self]() -> BrushStencilSettings* { return &self->stencil; };
  StencilWidget* panel = stencilPanel.get();
  // Same path as symmetry: widget to working copy, then pushStencil clamps it and writes it to the
  // slot.
  stencilPanel->onChange = [self, panel]() {
    self->stencil = panel->settings;
    self->pushStencil();
  };
  stencilPanel->onLayout = [self]() { self->relayoutAncestors(); };
  stencilPanel->refresh();
  SmartReference<Drawer> stencilDrawer(new Drawer("Stencil"));
  stencilDrawer->setContent(SmartReference<AutoWindow>(stencilPanel.get()));
  r_window.add(SmartReference<Control>(stencilDrawer.get()));
  r_window.add(nullptr);

  SmartReference<AutoWindow> culling(new AutoWindow);
  SmartReference<FalloffWidget> falloff(new FalloffWidget);
  // Falloff and culling angle are the same two members the tool bar's sliders edit, so both places
  // act on one value.
  falloff->bindValues(&backfaceFalloff, &backfaceCulling);
  culling->add(SmartReference<Control>(falloff.get()));
  culling->add(nullptr);
  SmartReference<CheckBox> normalMap(new CheckBox("Use Normal Map for Culling"));
  normalMap->bindBool(&useNormalMapForCulling);
  normalMap->setTooltip("painttool_use_normal_map_for_culling", false);
  culling->add(SmartReference<Control>(normalMap.get()));
  culling->add(nullptr);
  culling->layout();
  SmartReference<Drawer> cullingDrawer(new Drawer("Culling"));
  cullingDrawer->setMinor(true);
  cullingDrawer->setContent(SmartReference<AutoWindow>(culling.get()));
  cullingDrawer->setOpen(cullingDrawerOpen());
  Drawer* cullingRef = cullingDrawer.get();
  cullingDrawer->onToggle = [cullingRef]() { cullingDrawerOpen() = cullingRef->isOpen(); };
  r_window.add(SmartReference<Control>(cullingDrawer.get()));
  r_window.add(nullptr);

  // The panel is laid out before the windows around it, so they work from its new size.
  r_window.layout();
  relayoutAncestors();
  // false leaves the tool bar's icons alone; only the buttons made above still lack theirs.
  refreshProjectorIcons(false);
}

// Adds to r_window without emptying it first, unlike placeSettings, so a caller that places the
// row twice in one window has to clear it in between.
void GradientEditor::placeToolBar(AutoWindow& r_window) {
  GradientEditor* self = this;
  for (int m = 0; m < kModes; ++m) {
    SmartReference<Button> button(new Button);
    button->setCompact(true);
    button->setTooltip(kTooltipKeys[m], false);
    button->setIcon(controlImage(kIcons[m]));
    button->setHighlighted(m == projectorMode);
    button->clickCallback = [self, m](Button*) { self->setProjectorMode(m); };
    toolBarButtons[m] = button;
  }
  for (int32_t m : kButtonOrder) r_window.add(SmartReference<Control>(toolBarButtons[m].get()));
  struct Row {
    const char* label;
    const char* key;
    float* value;
    float minimum, maximum;
  };
  // Each row yields a slider and a text box over the same member. A typed culling angle of 200 is
  // stored as 180, a typed 0 as 0.01, and a NaN becomes the row's minimum, because clamp alone
  // would let NaN through.
  for (const Row& row : {Row{"Backface Culling", "painttool_backface_culling", &backfaceCulling, 0.01f, 180.0f},
                         Row{"Backface Falloff", "painttool_backface_falloff", &backfaceFalloff, 0.0f, 1.0f}}) {
    SmartReference<Slider> slider(new Slider(row.label));
    slider->bindFloat(row.value);
    slider->setRange(row.minimum, row.maximum);
    slider->setTooltip(row.key, false);
    r_window.add(SmartReference<Control>(slider.get()));
    SmartReference<TextBox> box(new TextBox);
    box->bindFloat(row.value);
    // A typed number keeps to the slider's range, which is the value's.
    box->onChange = [value = row.value, minimum = row.minimum, maximum = row.maximum](Control*) {
      *value = std::isnan(*value) ? minimum : std::clamp(*value, minimum, maximum);
    };
    box->setTooltip(row.key, false);
    r_window.add(SmartReference<Control>(box.get()));
  }
  // The symmetry panel is created by placeSettings, so a tool bar placed before that has no
  // symmetry controls.
  if (symmetryPanel) symmetryPanel->placeToolBar(r_window);
  r_window.addStretchSpace();
  r_window.layout();
  // Replaces the plain icons given above with the inverted set when the invert flag is on.
  refreshProjectorIcons(true);
}

// Button slots are null until their row has been placed, hence the tests: the method may be called
// with either row missing.
void GradientEditor::refreshProjectorIcons(bool p_toolBar) {
  const bool inverted = invertFlag();
  for (int m = 0; m < kModes; ++m) {
    const char* icon = inverted ? kInvertedIcons[m] : kIcons[m];
    if (settingsButtons[m]) settingsButtons[m]->setIcon(controlImage(icon));
    if (p_toolBar && toolBarButtons[m]) toolBarButtons[m]->setIcon(controlImage(icon));
  }
}

// Stores the mode and moves the highlight in both rows, so a click in one shows in the other. The
// value isn't checked; the buttons pass 0 to 4, and a number outside that would leave no button
// highlighted.
void GradientEditor::setProjectorMode(int32_t p_mode) {
  projectorMode = p_mode;
  for (int m = 0; m < kModes; ++m) {
    if (settingsButtons[m]) settingsButtons[m]->setHighlighted(m == p_mode);
    if (toolBarButtons[m]) toolBarButtons[m]->setHighlighted(m == p_mode);
  }
}

// Without a paint effect the working copies keep their last values. Each copy is assigned before
// its panel is refreshed, because the panel's provider hands out the copy, not the slot.
void GradientEditor::syncFromEffect() {
  EffectPaint* effect = currentPaintEffect();
  if (!effect) return;
  const BrushSettings& brush = effect->tools.slot(kGradientSlot).brush;
  symmetry = brush.symmetry;
  if (symmetryPanel) symmetryPanel->refresh();
  stencil = brush.stencil;
  if (stencilPanel) stencilPanel->refresh();
}

void GradientEditor::pushSymmetry() {
  EffectPaint* effect = currentPaintEffect();
  if (!effect) return;
  // The whole brush is copied and one part replaced, so the slot's other brush settings are
  // written back unchanged.
  BrushSettings brush = effect->tools.slot(kGradientSlot).brush;
  // Clamping the member itself, before it is copied, keeps the working copy and the slot equal.
  symmetry.validate();
  brush.symmetry = symmetry;
  effect->tools.setBrush(kGradientSlot, brush);
}

// The stencil counterpart of pushSymmetry: read the slot's brush, clamp the working copy, replace
// the stencil alone and write the brush back.
void GradientEditor::pushStencil() {
  EffectPaint* effect = currentPaintEffect();
  if (!effect) return;
  BrushSettings brush = effect->tools.slot(kGradientSlot).brush;
  stencil.validate();
  brush.stencil = stencil;
  effect->tools.setBrush(kGradientSlot, brush);
}

// ---- the X key

void GradientEditor::processKeyboard(const Input& p_input) {
  // An X or V typed into a text box is text.
  if (!focusTakesTypedKeys()) processFrameInput(p_input);
}

void GradientEditor::processFrameInput(const Input& p_input) {
  const bool x = p_input.key(kKeyX).pressed, v = p_input.key(kGradientKeyV).pressed;
  // Leaves before the time stamp is touched, so a pass without either key doesn't count as
  // handled.
  if (!x && !v) return;
  // One press acts once, however many frames pass it on in this pass.
  if (guiCurrentTime() == m_keyHandledAt) return;
  // The exact comparison of times works because the stamp is a stored copy of the same clock
  // value: if two frames pass on input at 12.5, the first stamps 12.5 and the second returns. Both
  // keys were read beforehand, so X and V pressed together are both acted on.
  m_keyHandledAt = guiCurrentTime();
  if (v && symmetryPanel) symmetryPanel->processShortcuts(p_input);
  if (x) invertGradients();
}

// Covers all 24 channels, whether or not they have a section on screen, and leaves the alpha
// gradients as they are.
bool GradientEditor::invertGradients() {
  EffectPaint* effect = currentPaintEffect();
  if (!effect || !gradientToolActive()) return false;
  setPendingActionNameIfNone("Invert Gradient");
  effect->invertGradient = !effect->invertGradient;
  for (int c = 0; c < kChannels; ++c) {
    GradientData& gradient = effect->colourGradients.gradients[c];
    Reversal& last = m_reversals[c];
    // True only if this effect's stops are byte for byte what the last reversal left. Say stops A
    // were reversed to B: an untouched B brings A back, while an edited stop, a changed count or
    // another effect leads to a fresh reversal.
    const bool undoesLast = last.effect == effect && gradient.handles.size() == last.after.size() &&
                            std::equal(gradient.handles.begin(), gradient.handles.end(), last.after.begin(),
                                       [](const GradientHandle& a, const GradientHandle& b) {
                                         return std::memcmp(&a, &b, sizeof(GradientHandle)) == 0;
                                       });
    // Copied before the stops change; it becomes the record's "before" for the next press.
    std::vector<GradientHandle> before = gradient.handles;
    if (undoesLast) {
      // Reversing a reversal gives back the stops it started from, without float round-off.
      gradient.handles = last.before;
    } else {
      gradient.reverse();
    }
    // The record is overwritten only now, since the branch above still reads last.before. After A
    // to B and back to A it holds before B and after A, so a third press restores exactly B.
    last.effect = effect;
    last.before = std::move(before);
    last.after = gradient.handles;
    // A slider exists only for channels with a section, so the others skip the control refresh.
    if (channels[c].colorSlider) {
      gradient.updateTexture();
      channels[c].colorSlider->rebuildHandles();
      channels[c].colorSlider->updatePreview();
    }
  }
  // Must follow the toggle, as the icon set is chosen from the flag's present value.
  refreshProjectorIcons(true);
  // A gradient the tool has placed is painted again with the reversed stops.
  Scene* scene = viewportScene();
  SmartReference<VPTool> tool = scene ? scene->toolSlot.currentTool() : SmartReference<VPTool>();
  if (auto* gradientTool = dynamic_cast<VPToolPaintGradient*>(tool.get()))
    if (gradientTool->is2D || gradientTool->is3D) gradientTool->repaintGradient();
  effect->markProjectDirty();
  return true;
}

}  // namespace orvo
