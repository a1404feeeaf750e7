// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The gradient editor's channel sections: one drawer per channel with a colour and an alpha
// stop slider, a swatch and a position box for each side's selected stop, and delete buttons.
#include <string>

#include "core/log.h"
#include "effects/gradientmap.h"
#include "effects/gradientstoprow.h"
#include "gui/button.h"
#include "gui/colorpicker.h"
#include "gui/drawer.h"
#include "gui/gradientdata.h"
#include "gui/gradientslider.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "layers/projectchannels.h"
#include "paint/effectpaint.h"
#include "resource/textureresource.h"
#include "tools/gradienteditor.h"

namespace orvo {

namespace {

// The record fields a handler matches its control against.
enum Field { COLOR_SLIDER, ALPHA_SLIDER, COLOR_EDIT, ALPHA_EDIT, DELETE_COLOR, DELETE_ALPHA };

}  // namespace

// Assigning an empty record drops every control reference at once; the open flag is carried across
// so that a rebuilt section opens or stays shut as the user left it.
void GradientEditor::clearChannelControls() {
  for (ChannelRecord& record : channels) {
    const bool open = record.sectionOpen;
    record = ChannelRecord();
    record.sectionOpen = open;
  }
}

void GradientEditor::placeChannels(AutoWindow& r_host, uint32_t p_mask) {
  GradientEditor* editor = find();
  EffectPaint* effect = currentPaintEffect();
  if (!editor || !effect) return;
  // Cleared before placing, so channels outside the new mask keep no controls, and a late event
  // from an old section matches no record.
  editor->clearChannelControls();
  // Removes bit 1, the Normal channel, and everything above bit 23, which keeps indices within the
  // 24 records. A mask of 0x01000007 becomes 0x5, leaving channels 0 and 2.
  const uint32_t mask = p_mask & ~(1u << 1) & 0xFFFFFFu;
  for (int c = firstEnabledChannel(mask); c < kChannels; c = nextActiveChannel(mask, c))
    editor->placeChannel(r_host, effect->colourGradients.gradients, effect->alphaGradients.gradients, c);
}

// Builds one section and fills its record. The sliders are given pointers into the two arrays
// passed in, whereas later edits reach the gradients through the current paint effect, so the
// arrays should be that effect's own, as placeChannels passes them.
void GradientEditor::placeChannel(AutoWindow& r_host, GradientData* p_colors, GradientData* p_alphas, int p_channel) {
  if (!p_colors || !p_alphas || p_channel < 0 || p_channel >= kChannels) return;
  const int c = p_channel;
  ChannelRecord& r = channels[c];
  GradientEditor* self = this;
  GradientData& color = p_colors[c];
  GradientData& alpha = p_alphas[c];

  // 1. The section.
  SmartReference<AutoWindow> content(new AutoWindow);
  SmartReference<Drawer> drawer(new Drawer(projectChannelName(c)));
  drawer->setContent(SmartReference<AutoWindow>(content.get()));
  drawer->setOpen(r.sectionOpen);
  Drawer* drawerRef = drawer.get();
  // The flag goes into the record by channel number, not through a reference to the record, and
  // the drawer is captured as a raw pointer so that its callback doesn't keep it alive.
  drawer->onToggle = [self, c, drawerRef]() { self->channels[c].sectionOpen = drawerRef->isOpen(); };
  r_host.add(SmartReference<Control>(drawer.get()));
  r_host.add(nullptr);

  // 2. The colour slider.
  SmartReference<GradientSlider> colorSlider(new GradientSlider(&color));
  // The slider hands itself to the handler, which finds the channel by searching the records; that
  // is why the slider is stored in its record below.
  colorSlider->onSelectHandle = [self](Control* p_c) { self->onSelectColorHandle(p_c); };
  colorSlider->onSelectWeightHandle = [self](Control* p_c, GradientHandle*) { self->onSelectColorWeightHandle(p_c); };
  r.colorSlider = colorSlider;
  content->add(SmartReference<Control>(colorSlider.get()));
  content->add(nullptr);

  // 3. Swatch and position box of the selected colour stop.
  SmartReference<ColorPicker> colorPicker(new ColorPicker);
  SmartReference<TextBox> colorBox(new TextBox);
  // Swatch and position box share one handler, so a changed colour and a typed position take the
  // same path through updatePreview.
  colorPicker->changeCallback = [self](Control* p_c) { self->onUpdateColorPreview(p_c); };
  colorBox->onChange = [self](Control* p_c) { self->onUpdateColorPreview(p_c); };
  colorPicker->setSampleSource(gradientStopSampleSource(c, projectChannelName(c)));
  r.colorPicker = colorPicker;
  r.colorPositionBox = colorBox;

  // 4. One- and two-component maps edit grey stops.
  EffectPaint* effect = currentPaintEffect();
  // Grey mode has to be set in three places that must agree: the gradient data, the swatch and the
  // slider. The swatch is newly made, so it needs a call only when grey is wanted.
  const bool gray = gradientChannelIsSingle(effect ? effect->getProject() : nullptr, c);
  setGradientGrayMode(color, gray);
  if (gray) colorPicker->setGrayscale(true);
  colorSlider->setGrayMode(gray, isColorChannel(c));

  // 5. The colour row.
  SmartReference<Button> deleteColor = makeGradientStopDeleteButton("painteffect_gradientmap_delete_color_handle");
  deleteColor->clickCallback = [self](Button* p_b) { self->onDeleteColorHandle(p_b); };
  r.deleteColorButton = deleteColor;
  addGradientStopRow(*content, colorPicker.get(), "Color", colorBox.get(), deleteColor.get());

  // 6. The alpha slider, always grey.
  SmartReference<GradientSlider> alphaSlider(new GradientSlider(&alpha));
  // An alpha gradient holds a single value per stop whatever the channel, so grey is set without
  // asking the project, here and for the data and swatch below.
  alphaSlider->alphaMode = true;
  alphaSlider->setGrayMode(true, false);
  alphaSlider->onSelectHandle = [self](Control* p_c) { self->onSelectAlphaHandle(p_c); };
  alphaSlider->onSelectWeightHandle = [self](Control* p_c, GradientHandle*) { self->onSelectAlphaWeightHandle(p_c); };
  r.alphaSlider = alphaSlider;
  content->add(SmartReference<Control>(alphaSlider.get()));
  content->add(nullptr);

  // 7. Swatch and box of the selected alpha stop.
  SmartReference<ColorPicker> alphaPicker(new ColorPicker);
  SmartReference<TextBox> alphaBox(new TextBox);
  alphaPicker->changeCallback = [self](Control* p_c) { self->onUpdateAlphaPreview(p_c); };
  alphaBox->onChange = [self](Control* p_c) { self->onUpdateAlphaPreview(p_c); };
  // The colour swatch passes its channel number as the sample source; alpha belongs to no channel
  // and passes -1.
  alphaPicker->setSampleSource(gradientStopSampleSource(-1, "Gradient Alpha"));
  alphaPicker->setGrayscale(true);
  alpha.gray = true;
  r.alphaPicker = alphaPicker;
  r.alphaPositionBox = alphaBox;

  // 8. The alpha row.
  SmartReference<Button> deleteAlpha = makeGradientStopDeleteButton("painteffect_gradientmap_delete_alpha_handle");
  deleteAlpha->clickCallback = [self](Button* p_b) { self->onDeleteAlphaHandle(p_b); };
  r.deleteAlphaButton = deleteAlpha;
  addGradientStopRow(*content, alphaPicker.get(), "Alpha", alphaBox.get(), deleteAlpha.get());

  // 9.-12.
  content->layout();
  r_host.layout();
  // Has to wait until slider, box and swatch are all in the record: bindSelected returns without
  // binding if one of them is missing.
  bindSelected(c, false);
  bindSelected(c, true);
  // Textures are brought up to date first, so the previews refreshed in the loop below show the
  // current stops.
  color.updateTexture();
  alpha.updateTexture();
  for (GradientSlider* slider : {colorSlider.get(), alphaSlider.get()}) {
    slider->rebuildHandles();
    slider->updatePreview();
  }
}

// Finds the channel by comparing addresses, looking only at the record fields that fit the kind of
// handler. For COLOR_EDIT either the swatch or the position box may match. A null control, or one
// whose section has been dropped, matches nothing: a warning is logged and -1 returned, which
// callers must test before indexing.
int GradientEditor::channelOf(const Control* p_control, int p_field, const char* p_handler) const {
  if (p_control) {
    for (int c = 0; c < kChannels; ++c) {
      const ChannelRecord& r = channels[c];
      bool match = false;
      switch (p_field) {
        case COLOR_SLIDER: match = r.colorSlider.get() == p_control; break;
        case ALPHA_SLIDER: match = r.alphaSlider.get() == p_control; break;
        case COLOR_EDIT: match = r.colorPicker.get() == p_control || r.colorPositionBox.get() == p_control; break;
        case ALPHA_EDIT: match = r.alphaPicker.get() == p_control || r.alphaPositionBox.get() == p_control; break;
        case DELETE_COLOR: match = r.deleteColorButton.get() == p_control; break;
        case DELETE_ALPHA: match = r.deleteAlphaButton.get() == p_control; break;
        default: break;
      }
      if (match) return c;
    }
  }
  logWarning("GradientEditor::%s - bad UI state", p_handler);
  return -1;
}

// Ties the position box and swatch to the stop now selected, or unbinds them when none is. It has
// to be called again after anything that reorders or removes stops, since the old binding refers
// to a stop by its place.
void GradientEditor::bindSelected(int p_channel, bool p_alpha) {
  EffectPaint* effect = currentPaintEffect();
  ChannelRecord& r = channels[p_channel];
  GradientSlider* slider = p_alpha ? r.alphaSlider.get() : r.colorSlider.get();
  TextBox* box = p_alpha ? r.alphaPositionBox.get() : r.colorPositionBox.get();
  ColorPicker* picker = p_alpha ? r.alphaPicker.get() : r.colorPicker.get();
  if (!effect || !slider || !box || !picker) return;
  GradientData& gradient =
      p_alpha ? effect->alphaGradients.gradients[p_channel] : effect->colourGradients.gradients[p_channel];
  int index = 0;
  GradientHandle* stop = gradient.getSelectedColor(index, true);
  // Returning the call's result is legal in a void method only because the called function returns
  // void too.
  if (!stop) return unbindGradientStop(*box, *picker);
  bindGradientStop(*stop, *box, *picker, p_alpha);
}

// Points the position box at a weight instead of a position; the swatch is left as it is.
void GradientEditor::bindWeight(int p_channel, bool p_alpha) {
  EffectPaint* effect = currentPaintEffect();
  ChannelRecord& r = channels[p_channel];
  GradientSlider* slider = p_alpha ? r.alphaSlider.get() : r.colorSlider.get();
  TextBox* box = p_alpha ? r.alphaPositionBox.get() : r.colorPositionBox.get();
  ColorPicker* picker = p_alpha ? r.alphaPicker.get() : r.colorPicker.get();
  if (!effect || !slider || !box || !picker) return;
  GradientData& gradient =
      p_alpha ? effect->alphaGradients.gradients[p_channel] : effect->colourGradients.gradients[p_channel];
  int index = 0;
  if (!gradient.getSelectedColor(index, true)) return unbindGradientStop(*box, *picker);
  // The weight between two stops is kept on the later one: with stop 1 selected, the box edits the
  // weight of stop 2. When no stop follows, the box keeps its current binding.
  GradientHandle* next = gradient.getHandle(index + 1);
  if (!next) return;
  bindGradientWeight(*next, *box, p_alpha);
}

// Common path of the four selection handlers. The effect is tested before the channel is looked
// up, so an event that arrives with no paint effect is dropped without a warning.
void GradientEditor::selectHandle(Control* p_control, bool p_alpha, bool p_weight, const char* p_handler) {
  if (!currentPaintEffect()) return;
  const int c = channelOf(p_control, p_alpha ? ALPHA_SLIDER : COLOR_SLIDER, p_handler);
  if (c < 0) return;
  if (p_weight)
    bindWeight(c, p_alpha);
  else
    bindSelected(c, p_alpha);
}

// The handlers differ only in the two flags and in their name, which is passed as text so that the
// warning tells which one failed.
void GradientEditor::onSelectColorHandle(Control* p_control) {
  selectHandle(p_control, false, false, "onSelectColorHandle");
}

void GradientEditor::onSelectAlphaHandle(Control* p_control) {
  selectHandle(p_control, true, false, "onSelectAlphaHandle");
}

void GradientEditor::onSelectColorWeightHandle(Control* p_control) {
  selectHandle(p_control, false, true, "onSelectColorWeightHandle");
}

void GradientEditor::onSelectAlphaWeightHandle(Control* p_control) {
  selectHandle(p_control, true, true, "onSelectAlphaWeightHandle");
}

// Runs after the swatch or box has already written to its stop, so it only puts the gradient in
// order and refreshes what depends on it. The order matters: stops are settled first, then the
// texture is made, then the preview, and the project is marked dirty last.
void GradientEditor::updatePreview(Control* p_control, bool p_alpha, const char* p_handler) {
  EffectPaint* effect = currentPaintEffect();
  if (!effect) return;
  const int c = channelOf(p_control, p_alpha ? ALPHA_EDIT : COLOR_EDIT, p_handler);
  if (c < 0) return;
  GradientSlider* slider = p_alpha ? channels[c].alphaSlider.get() : channels[c].colorSlider.get();
  if (!slider) return;
  GradientData& gradient = p_alpha ? effect->alphaGradients.gradients[c] : effect->colourGradients.gradients[c];
  slider->validateSelectedHandle();
  // A typed position that moved its stop past another: the handles and the row are bound to the
  // stops by place, so they are made again for the stops' new order.
  if (holdTypedStops(gradient)) {
    // The handles are rebuilt before the row is bound again. For example, if stop 0 is typed past
    // stop 1, the two change places and a row still bound to place 0 would edit the wrong stop.
    slider->rebuildHandles();
    bindSelected(c, p_alpha);
  }
  // Done for every edit, reordered or not, since a new colour changes the texture without moving a
  // stop.
  gradient.updateTexture();
  slider->updatePreview();
  effect->markProjectDirty();
}

void GradientEditor::onUpdateColorPreview(Control* p_control) { updatePreview(p_control, false, "onUpdateColorPreview"); }

void GradientEditor::onUpdateAlphaPreview(Control* p_control) { updatePreview(p_control, true, "onUpdateAlphaPreview"); }

// Deletes the selected stop of the channel whose button fired. With two stops one can go; with one
// left, or none selected, it returns without marking the project dirty.
void GradientEditor::deleteHandle(Control* p_control, bool p_alpha, const char* p_handler) {
  EffectPaint* effect = currentPaintEffect();
  if (!effect) return;
  const int c = channelOf(p_control, p_alpha ? DELETE_ALPHA : DELETE_COLOR, p_handler);
  if (c < 0) return;
  GradientData& gradient = p_alpha ? effect->alphaGradients.gradients[c] : effect->colourGradients.gradients[c];
  int index = 0;
  // A gradient keeps at least one stop: without any it has no colour to paint.
  if (!gradient.getSelectedColor(index, true) || gradient.handleCount() < 2) return;
  gradient.deleteSelected();
  // The slider's handles and the row still refer to the old list of stops, so both are renewed;
  // bindSelected takes up whichever stop is selected after the deletion, or unbinds the row if
  // there is none.
  if (GradientSlider* slider = p_alpha ? channels[c].alphaSlider.get() : channels[c].colorSlider.get()) {
    slider->rebuildHandles();
    slider->updatePreview();
    bindSelected(c, p_alpha);
  }
  effect->markProjectDirty();
}

void GradientEditor::onDeleteColorHandle(Control* p_control) { deleteHandle(p_control, false, "onDeleteColorHandle"); }

void GradientEditor::onDeleteAlphaHandle(Control* p_control) { deleteHandle(p_control, true, "onDeleteAlphaHandle"); }

}  // namespace orvo
