// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/stencilwidget.h"

#include <cmath>

#include "core/filetype.h"
#include "core/preferences.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/dragpayloadfiles.h"
#include "gui/dragpayloadlibrary.h"
#include "gui/drawer.h"
#include "gui/guidraw.h"
#include "gui/slider.h"
#include "gui/spinner.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "gui/texturebox.h"
#include "paint/effectpaint.h"
#include "paint/layerpainter.h"
#include "resource/textureresource.h"
#include "tools/falloffwidget.h"
#include "tools/stencilpasses.h"

namespace orvo {

namespace {

// Builds the stencil panel and keeps its working copy of the settings in step with the controls
// and the owner. Sliders, boxes and spinners are bound to the address of a field, so a control's
// callback has only to call notify, which validates the copy and fires onChange. In the other
// direction refresh copies the owner's record in and brings the texture box, the tiling ratio and
// the invert icon into line with it. Apart from both, animateSelf prepares the stencil of the
// painted layer's active tool, read from the tool itself and not from the working copy.
SmartReference<Button> stencilIconButton(const char* p_icon, const char* p_tooltipKey) {
  SmartReference<Button> button(new Button());
  button->setIcon(loadControlImageSRGB(p_icon));
  button->setCompact(true);
  button->setFlat(true);
  if (p_tooltipKey) button->setTooltip(p_tooltipKey, false);
  return button;
}

}  // namespace

StencilWidget::StencilWidget() {
  setUndoLabel("Modify Stencil Settings");
  setMinWidth(273);
  setStretch(true, false);
  const Function<void(Control*)> edited = [this](Control*) { notify(); };
  Preferences& prefs = preferences();

  // Row 1: the texture, its on/off toggle, and invert.
  textureBox = SmartReference<TextureBox>(new TextureBox("Stencil Texture"));
  // The box edits textureSlot and not settings.texture. The value crosses over in textureChanged,
  // so a changed slot does not count as an edit until that callback has run.
  textureBox->bindTexture(&textureSlot, cpr::TextureDesc(), 0);
  textureBox->onTextureSet = [this]() { textureSet(); };
  textureBox->onChange = [this]() { textureChanged(); };
  textureBox->onEnableToggle = [this]() { enableToggled(); };
  add(SmartReference<Control>(textureBox.get()));
  addStretchSpace();
  invertButton = stencilIconButton("invert_off.tga", "materialsurfaceeditor_invert_color");
  invertButton->clickCallback = [this](Button*) {
    // Unlike the bound controls, this button flips the flag itself, and the icon has to be swapped
    // by hand because it is the only sign of the state.
    settings.invert = !settings.invert;
    updateInvertIcon();
    notify();
  };
  add(SmartReference<Control>(invertButton.get()));
  add(nullptr);

  // Rows 2 to 7.
  FalloffWidget::addSliderPair(*this, "Fade", "brush_stencil_fade", &settings.fade, 0.0f, 1.0f, 1.0f, edited);
  FalloffWidget::addSliderPair(*this, "Brightness", "brush_stencil_brightness", &settings.brightness, 0.0f, 10.0f, 4.0f,
                               edited);
  FalloffWidget::addSliderPair(*this, "Contrast", "brush_stencil_contrast", &settings.contrast, 0.0f, 10.0f, 4.0f,
                               edited);
  FalloffWidget::addSliderPair(*this, "Blur", "brush_stencil_blur", &settings.blur, 0.0f, 1.0f, 1.0f, edited);
  // This slider writes the application preference and not a field of settings, but it shares the
  // callback, so moving it fires onChange as well.
  FalloffWidget::addSliderPair(*this, "Stencil Display", "brush_stencil_display", &prefs.paint_stencilOpacity, 0.0f, 1.0f,
                               1.0f, edited);
  SmartReference<CheckBox> wrap(new CheckBox("Wrap"));
  wrap->bindBool(&settings.repeat);
  wrap->setTooltip("brush_stencil_wrap", false);
  wrap->clickCallback = edited;
  add(SmartReference<Control>(wrap.get()));
  addStretchSpace();
  SmartReference<CheckBox> hide(new CheckBox("Hide When Painting"));
  // Bound to a preference and given no click callback, so toggling it does not go through notify.
  hide->bindBool(&prefs.paint_hideStencilWhenPainting);
  hide->setTooltip("brush_stencil_hide", false);
  add(SmartReference<Control>(hide.get()));
  add(nullptr);

  // Row 8: the Transform drawer.
  SmartReference<AutoWindow> transform(new AutoWindow());
  transform->setStretch(true, false);
  transform->add(SmartReference<Control>(new Text("Tiling")));
  transform->add(SmartReference<Control>(new Text("U")));
  // Pass 0 builds the U box and spinner and then the link button, pass 1 the V pair, which puts
  // the link between the two tilings. Box and spinner of a pair share one float.
  for (int i = 0; i < 2; ++i) {
    const bool u = i == 0;
    float* value = u ? &settings.scaleU : &settings.scaleV;
    // The callback must know which side was edited, since the other one is derived from it; u is
    // captured by value because the callback outlives the loop.
    const Function<void(Control*)> tiling = [this, u](Control*) { tilingEdited(u); };
    SmartReference<TextBox> box(new TextBox());
    box->bindFloat(value);
    box->setStretch(true, false);
    box->setTooltip("brush_stencil_transform_tiling", false);
    box->onChange = tiling;
    transform->add(SmartReference<Control>(box.get()));
    SmartReference<Spinner> spinner(new Spinner());
    spinner->bindFloat(value);
    spinner->setStep(0.001f);
    spinner->setDragExponent(2.0f);
    spinner->setTooltip("brush_stencil_transform_tiling", false);
    spinner->changeCallback = tiling;
    transform->add(SmartReference<Control>(spinner.get()));
    if (u) {
      linkButton = stencilIconButton("linkuvscale_on.tga", nullptr);
      linkButton->setIconMargins(2.0f, 2.0f, 2.0f, 2.0f);
      linkButton->clickCallback = [this](Button*) {
        linkTiling = !linkTiling;
        updateLinkIcon();
      };
      transform->add(SmartReference<Control>(linkButton.get()));
    }
  }
  transform->add(nullptr);
  FalloffWidget::addSliderPair(*transform, "Offset U", "brush_stencil_transform_offset", &settings.offsetX, -1.0f, 1.0f,
                               1.0f, edited, true);
  FalloffWidget::addSliderPair(*transform, "Offset V", "brush_stencil_transform_offset", &settings.offsetY, -1.0f, 1.0f,
                               1.0f, edited);
  FalloffWidget::addSliderPair(*transform, "Rotation", "brush_stencil_transform_rotation", &settings.rotation, -360.0f,
                               360.0f, 1.0f, edited);
  SmartReference<Button> reset(new Button("Reset Transforms"));
  reset->setTooltip("brush_stencil_transform_reset", false);
  reset->clickCallback = [this](Button*) {
    settings.scaleU = settings.scaleV = 1.0f;
    settings.offsetX = settings.offsetY = 0.0f;
    settings.rotation = 0.0f;
    notify();
  };
  transform->add(SmartReference<Control>(reset.get()));
  transform->add(nullptr);
  transform->layout();
  transformDrawer = SmartReference<Drawer>(new Drawer("Transform"));
  // The drawer takes the window over here, so its rows and its layout must be finished before this
  // line.
  transformDrawer->setContent(std::move(transform));
  transformDrawer->setOpen(true);
  // Assigned after setOpen, so opening the drawer during construction cannot reach layout or
  // onLayout through it.
  transformDrawer->onToggle = [this]() {
    // The panel takes its new height first, so that a listener of onLayout finds the size already
    // changed.
    layout();
    if (!onLayout.empty()) onLayout();
  };
  add(SmartReference<Control>(transformDrawer.get()));
  add(nullptr);

  GUIQuad start;
  // getLayoutSize reports the width of the current quad, so a quad has to be in place before the
  // first layout. 314 is the height it gives for an open drawer.
  start.setRect(0, 0, 273, 314);
  setQuad(start);
  layout();
}

StencilWidget::~StencilWidget() = default;

void StencilWidget::notify() {
  // The panel shows what its owner's brush will hold: a value typed or dragged past its range is
  // held to it here, as the brush holds it.
  settings.validate();
  if (!onChange.empty()) onChange();
}

void StencilWidget::enableToggled() {
  // The texture box holds the toggle's state, so it is read back from there; without a box the
  // stencil counts as off.
  settings.enabled = textureBox && textureBox->enabled;
  notify();
}

// Changes the working copy only. The owner hears of it at the next notify, such as the one in
// textureChanged.
void StencilWidget::textureSet() {
  // A new texture: the adjustments start over; fade and the tiling link stay.
  settings.enabled = true;
  settings.invert = false;
  settings.repeat = true;
  settings.blur = 0.0f;
  settings.brightness = 1.0f;
  settings.contrast = 1.0f;
  settings.scaleU = settings.scaleV = 1.0f;
  settings.offsetX = settings.offsetY = 0.0f;
  settings.rotation = 0.0f;
  updateInvertIcon();
}

void StencilWidget::textureChanged() {
  // An empty slot while the box is off is ignored, so settings.texture keeps what it had. An empty
  // slot while the box is on goes through and clears the texture.
  if (!textureSlot && !(textureBox && textureBox->enabled)) return;
  settings.texture = textureSlot;
  notify();
}

void StencilWidget::keepTilingAspect() {
  // Only a ratio that linked edits can use: tilings typed far apart (1e38 by 1e-38) or not
  // above 0 would leave an infinite or zero aspect that every later linked edit, and Reset
  // Transforms, carries on.
  const float ratio = settings.scaleU / settings.scaleV;
  // U 3 over V 1.5 stores 2. U 2 over V 0 gives infinity, 0 over 0 gives NaN and -1 over 2 gives
  // -0.5; all three leave the earlier ratio in place.
  if (std::isfinite(ratio) && ratio > 0.0f) tilingAspect = ratio;
}

void StencilWidget::tilingEdited(bool p_u) {
  // While linked, the ratio is fixed and the other tiling is derived: at aspect 2, U 3 sets V to
  // 1.5 and V 4 sets U to 8. Unlinked edits record their ratio instead, so linking again holds the
  // latest usable one. The derived value is set before notify so that it is validated too.
  if (linkTiling) {
    if (p_u) {
      // keepTilingAspect stores only ratios above 0, but the field is public, so the division is
      // still guarded against 0.
      if (tilingAspect != 0.0f) settings.scaleV = settings.scaleU / tilingAspect;
    } else {
      settings.scaleU = settings.scaleV * tilingAspect;
    }
  } else {
    keepTilingAspect();
  }
  notify();
}

void StencilWidget::updateInvertIcon() {
  if (invertButton) invertButton->setIcon(loadControlImageSRGB(settings.invert ? "invert_on.tga" : "invert_off.tga"));
}

void StencilWidget::updateLinkIcon() {
  if (linkButton) linkButton->setIcon(loadControlImageSRGB(linkTiling ? "linkuvscale_on.tga" : "linkuvscale_off.tga"));
}

void StencilWidget::refresh() {
  // Runs before the early returns, so the enabled state follows the current tool even when there
  // is no provider or record.
  if (!isToolCurrent.empty()) setItemsEnabled(isToolCurrent());
  if (settingsProvider.empty()) return;
  BrushStencilSettings* record = settingsProvider();
  if (!record) return;
  // Replaces the whole working copy. There is no notify in this method, so loading a record is not
  // reported to the owner as an edit.
  settings = *record;
  textureSlot = settings.texture;
  if (textureBox) {
    textureBox->setTexture(SmartReference<TextureResource>(settings.texture), false);
    if (settings.enabled != textureBox->enabled) {
      textureBox->enabled = settings.enabled;
      textureBox->setTextureEnabled(false);
    }
  }
  // Takes the ratio from the tilings just loaded; otherwise the first linked edit would force the
  // previous record's proportion on them.
  keepTilingAspect();
  updateInvertIcon();
  layout();
}

void StencilWidget::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = getQuad().width();
  // Fixed heights, not measured from the content: a row added in the constructor needs these two
  // numbers changed as well.
  r_height = transformDrawer && transformDrawer->isOpen() ? 314.0f : 208.0f;
  r_stretchX = true;
  r_stretchY = false;
}

void StencilWidget::animateSelf() {
  AutoWindow::animateSelf();
  Effect* effect = LayerPainter::state().targetEffect.get();
  // A cast of a null pointer gives null, so this one test covers both a missing target effect and
  // an effect of another kind.
  auto* paint = dynamic_cast<EffectPaint*>(effect);
  if (!paint) return;
  preprocessStencil(paint->tools.activeTool().brush.stencil);
}

bool StencilWidget::acceptsDrop(float, float, SmartReference<DragPayload> p_payload) {
  // Only the first file decides, as it is the only one drop loads. A null payload fails both casts
  // and is refused.
  if (auto* files = dynamic_cast<DragPayloadFiles*>(p_payload.get()))
    return !files->files.empty() && pathHasFileType(files->files.front().c_str(), imageFileTypes());
  if (auto* asset = dynamic_cast<DragPayloadLibrary*>(p_payload.get()))
    return asset->assetKind == DragPayloadLibrary::kAssetTexture;
  return false;
}

bool StencilWidget::drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) {
  // Checking again here guarantees that the file list is not empty before front() is called below.
  if (!textureBox || !acceptsDrop(p_x, p_y, p_payload)) return false;
  if (auto* files = dynamic_cast<DragPayloadFiles*>(p_payload.get())) {
    textureBox->loadTextureFile(files->files.front().c_str());
    return true;
  }
  if (auto* asset = dynamic_cast<DragPayloadLibrary*>(p_payload.get())) {
    textureBox->loadTextureFile(asset->path.c_str());
    return true;
  }
  return false;
}

}  // namespace orvo
