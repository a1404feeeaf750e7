/*
 * Keeps a colour and an alpha gradient for each project channel, reads and writes them, and builds
 * the panel that edits them. A control's event reaches a handler, which finds the channel through
 * the pointers recorded in the controls array and passes it to a routine shared by both sides;
 * changes to a gradient end in edited(), which marks the owner's project dirty. Boxes, pickers and
 * sliders work directly on the gradients' memory, so code that replaces, reorders or deletes stops
 * has to rebuild the handles and bind the selected stop again. The recorded pointers own nothing
 * and have to be cleared when the panel goes away.
 */
#include "effects/channelgradienteditor.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/log.h"
#include "core/serializer.h"
#include "core/stream.h"
#include "effects/gradientmap.h"
#include "effects/gradientstoprow.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/colorpicker.h"
#include "gui/drawer.h"
#include "gui/gradientslider.h"
#include "gui/pickerwindow.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "layers/effect.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// The range check lets callers pass -1 for no channel and get a printable title.
const char* channelTitle(int p_channel) {
  return p_channel >= 0 && p_channel < kProjectChannels ? projectChannelName(p_channel) : "None";
}

// Skips the "Gradient" block at the stream position and the "clrinfo" blocks after it.
void skipGradientBlocks(Serializer& r_serializer) {
  Stream* stream = r_serializer.stream;
  // One gradient is a single \"Gradient\" block and then any number of \"clrinfo\" blocks.
  // Expecting the first name just once makes the walk stop at the next \"Gradient\", which belongs
  // to the following gradient and must stay unread.
  bool first = true;
  while (stream) {
    const int64_t at = stream->tell();
    Serializer::BlockHeader header;
    if (stream->read(&header, sizeof(header)) != int64_t(sizeof(header))) {
      // Each way out goes back to the start of the block that was not skipped, so the next read
      // finds a whole header there.
      stream->seek(at);
      return;
    }
    const bool ours = first ? header.name == serializerName("Gradient") : header.name == serializerName("clrinfo");
    if (!ours) {
      stream->seek(at);
      return;
    }
    // A block is its header, 16 bytes per field and then its data: 3 fields and 100 data bytes put
    // the next block 148 bytes after the header. The counts are widened first so the sum is done
    // in 64 bits.
    const int64_t next = at + int64_t(sizeof(header)) + int64_t(header.fieldCount) * 16 + int64_t(header.dataSize);
    if (!stream->seek(next)) {
      stream->seek(at);
      return;
    }
    first = false;
  }
}

// The stop count the "Gradient" block at the stream position stores; -1 when the next block is
// no gradient. The stream is left where it was.
int64_t storedStopCount(Serializer& r_serializer) {
  Stream* stream = r_serializer.stream;
  if (!stream) return -1;
  const int64_t at = stream->tell();
  Serializer::BlockHeader header;
  const bool gradient = stream->read(&header, sizeof(header)) == int64_t(sizeof(header)) &&
                        header.name == serializerName("Gradient");
  // The look at the header used up its bytes; the block has to be opened from its start.
  stream->seek(at);
  if (!gradient) return -1;
  // A gradient block without a readable \"num\" counts as 0 stops, not -1, so the reader still
  // consumes it and then falls back to the default gradient.
  int64_t count = 0;
  {
    // The inner scope ends this reader before the seek below, so the position set there is the one
    // the caller gets.
    Serializer::ReadBlock block("Gradient", r_serializer);
    uint32_t stored = 0;
    if (block.found() && block.readBlockU32("num", &stored)) count = stored;
  }
  stream->seek(at);
  return count;
}

}  // namespace

ChannelGradientEditor::ChannelGradientEditor(Effect* p_owner, const char* p_className)
    : m_owner(p_owner), m_className(p_className ? p_className : "Effect") {
  for (int c = 0; c < kProjectChannels; ++c) resetChannelGradients(c);
}

void ChannelGradientEditor::resetChannelGradients(int p_channel) {
  if (p_channel < 0 || p_channel >= kProjectChannels) return;
  GradientData& color = colorGradients[p_channel];
  GradientData& alpha = alphaGradients[p_channel];
  // Grey mode follows how the project stores the channel, not the stops, so a reset of the stops
  // must leave it as it was.
  const bool gray = color.gray;
  color.resetToDefault();
  color.gray = gray;
  alpha.resetToDefault();
  alpha.gray = true;
  // The default runs from black to white. Whitening its first stop makes the alpha gradient white,
  // and so opaque, over its whole length.
  if (GradientHandle* first = alpha.getHandle(0)) {
    for (int i = 0; i < 4; ++i) first->color[i] = kWhite[i];
  }
}

void ChannelGradientEditor::setGradientGray(int p_channel, bool p_gray) {
  if (p_channel < 0 || p_channel >= kProjectChannels) return;
  if (p_gray)
    colorGradients[p_channel].makeGrayscale();
  else
    colorGradients[p_channel].expandGrayscale();
}

void ChannelGradientEditor::clearControls() {
  for (GradientChannelControls& controls_ : controls) {
    // Assigning a fresh struct would set the flag back to true, and a drawer the user had closed
    // would be open in the next panel.
    const bool open = controls_.drawerOpen;
    controls_ = GradientChannelControls();
    controls_.drawerOpen = open;
  }
}

uint64_t ChannelGradientEditor::hash(int p_channel, uint64_t p_seed) const {
  if (p_channel < 0 || p_channel >= kProjectChannels) return p_seed;
  // The colour gradient's hash is the seed for the alpha gradient's, so one value covers both. A
  // channel out of range hands the seed back unchanged.
  return alphaGradients[p_channel].hash(colorGradients[p_channel].hash(p_seed));
}

bool ChannelGradientEditor::writeGradients(Serializer& r_serializer, uint32_t p_mask) const {
  bool ok = true;
  for (int c = 0; c < kProjectChannels; ++c) {
    if (!((p_mask >> c) & 1u)) continue;
    // The write stands left of the && so that it still runs after an earlier failure; swapped, the
    // first failure would drop the remaining gradients. A mask of 5 writes channels 0 and 2, four
    // gradients in all.
    ok = colorGradients[c].writeChunk(r_serializer) && ok;
    ok = alphaGradients[c].writeChunk(r_serializer) && ok;
  }
  return ok;
}

void ChannelGradientEditor::readGradients(Serializer& r_serializer, int32_t p_chanmax, uint32_t p_selchan) {
  // The stored count is untrusted in both directions: -3 becomes 0 and 30 becomes 24. The cap also
  // keeps the array index in range and the shift of the 32-bit mask defined.
  const int count = p_chanmax < 0 ? 0 : p_chanmax > kProjectChannels ? kProjectChannels : int(p_chanmax);
  for (int c = 0; c < count; ++c) {
    if (!((p_selchan >> c) & 1u)) continue;
    // An open panel must not keep editing the stops being replaced.
    struct Rebind {
      ChannelGradientEditor* editor;
      int channel;
      // Runs when the channel's turn ends, after both sides and also on the early return below, so
      // the panel is bound again even if just the colour gradient was replaced.
      ~Rebind() { editor->refreshChannelControls(channel); }
    } rebind{this, c};
    for (int side = 0; side < 2; ++side) {
      GradientData& target = side == 0 ? colorGradients[c] : alphaGradients[c];
      // The count is looked at before anything is read, so an oversized gradient is turned away
      // while the current stops are still intact.
      const int64_t stops = storedStopCount(r_serializer);
      if (stops < 0) return;  // the list ends early: what is left keeps its values
      if (stops > int64_t(kMaxStoredStops)) {
        logError("gradient of %s has %lld stops; at most %u are read", projectChannelName(c),
                 static_cast<long long>(stops), kMaxStoredStops);
        // Without the skip the alpha side would start at the refused colour blocks. With it, a
        // colour gradient of 300 stops is passed over and the alpha gradient after it is still
        // read.
        skipGradientBlocks(r_serializer);
        continue;
      }
      // The flag held before the read wins over whatever the read leaves in it, since it describes
      // the channel and not the file.
      const bool gray = target.gray;
      target.readChunk(r_serializer);
      target.gray = gray;
      if (target.handles.empty()) {
        // A gradient without stops cannot colour anything: the default takes its place.
        target.resetToDefault();
        // The plain default starts at black, which as alpha would be transparent at that end; the
        // alpha side gets the same white first stop as in resetChannelGradients.
        if (side == 1) {
          target.gray = true;
          if (GradientHandle* first = target.getHandle(0))
            for (int i = 0; i < 4; ++i) first->color[i] = kWhite[i];
        }
      }
    }
  }
}

TextureResource* ChannelGradientEditor::lookupTexture(GradientData& r_gradient, bool p_srgb) {
  r_gradient.updateTexture();
  TextureResource* texture = p_srgb ? r_gradient.srgbTexture.get() : r_gradient.linearTexture.get();
  if (texture && texture->texture().valid()) return texture;
  // When the gradient's own texture is missing or invalid, the shared one stands in, so a pass
  // still has something to sample.
  SmartReference<TextureResource> shared = sharedGradientTexture(false, p_srgb);
  return shared && shared->texture().valid() ? shared.get() : nullptr;
}

void ChannelGradientEditor::refreshChannelControls(int p_channel) {
  if (p_channel < 0 || p_channel >= kProjectChannels) return;
  // Without a panel the pointers are null and the steps below do nothing, so readGradients can
  // call this at any time.
  GradientChannelControls& k = controls[p_channel];
  for (GradientSlider* slider : {k.colorSlider, k.alphaSlider}) {
    if (!slider) continue;
    slider->rebuildHandles();
    slider->updatePreview();
  }
  bindSelected(p_channel, false);
  bindSelected(p_channel, true);
}

int ChannelGradientEditor::channelOf(const Control* p_sender, const char* p_handler) const {
  if (p_sender) {
    for (int c = 0; c < kProjectChannels; ++c) {
      const GradientChannelControls& k = controls[c];
      // A new control whose events go to these handlers must be listed here as well as in
      // GradientChannelControls, otherwise its events end in the warning and are dropped.
      const Control* owned[] = {k.colorPicker, k.alphaPicker, k.colorPositionBox, k.alphaPositionBox,
                                k.colorSlider, k.alphaSlider, k.deleteColorButton, k.deleteAlphaButton,
                                k.normalizeButton, k.resetButton};
      for (const Control* control : owned)
        if (control && control == p_sender) return c;
    }
  }
  logWarning("%s::%s - bad UI state", m_className.c_str(), p_handler);
  return -1;
}

void ChannelGradientEditor::edited() const {
  if (m_owner) m_owner->markProjectDirty();
}

void ChannelGradientEditor::bindSelected(int p_channel, bool p_alpha) {
  GradientChannelControls& k = controls[p_channel];
  GradientSlider* slider = p_alpha ? k.alphaSlider : k.colorSlider;
  TextBox* box = p_alpha ? k.alphaPositionBox : k.colorPositionBox;
  ColorPicker* picker = p_alpha ? k.alphaPicker : k.colorPicker;
  if (!slider || !box || !picker) return;
  GradientData& gradient = p_alpha ? alphaGradients[p_channel] : colorGradients[p_channel];
  int index = 0;
  GradientHandle* stop = gradient.getSelectedColor(index, true);
  // With no stop to edit, the box and picker must let go of the old one, whose memory may already
  // be gone.
  if (!stop) return unbindGradientStop(*box, *picker);
  bindGradientStop(*stop, *box, *picker, p_alpha);
}

void ChannelGradientEditor::bindWeight(int p_channel, bool p_alpha) {
  GradientChannelControls& k = controls[p_channel];
  GradientSlider* slider = p_alpha ? k.alphaSlider : k.colorSlider;
  TextBox* box = p_alpha ? k.alphaPositionBox : k.colorPositionBox;
  ColorPicker* picker = p_alpha ? k.alphaPicker : k.colorPicker;
  if (!slider || !box || !picker) return;
  GradientData& gradient = p_alpha ? alphaGradients[p_channel] : colorGradients[p_channel];
  const int index = gradient.selectedIndex();
  // The weight of a segment is kept in the stop at its right end. With stop 1 selected, the box
  // edits the weightFraction of stop 2; the picker stays on the stop it had.
  GradientHandle* next = gradient.getHandle(index + 1);
  if (!next) return;  // a midpoint after the last stop: nothing follows
  bindGradientWeight(*next, *box, p_alpha);
}

void ChannelGradientEditor::updatePreview(int p_channel, bool p_alpha) {
  GradientSlider* slider = p_alpha ? controls[p_channel].alphaSlider : controls[p_channel].colorSlider;
  if (!slider) return;
  GradientData& gradient = p_alpha ? alphaGradients[p_channel] : colorGradients[p_channel];
  // The order matters from here on: the selection is checked, typed values are clamped and sorted,
  // and then the texture is built, so that it is made from stops that are in range and in order.
  slider->validateSelectedHandle();
  // A typed position that moved its stop past another: the handles and the row are bound to the
  // stops by place, so they are made again for the stops' new order.
  if (holdTypedStops(gradient)) {
    slider->rebuildHandles();
    bindSelected(p_channel, p_alpha);
  }
  gradient.updateTexture();
  slider->updatePreview();
  edited();
}

void ChannelGradientEditor::deleteSelected(int p_channel, bool p_alpha) {
  GradientData& gradient = p_alpha ? alphaGradients[p_channel] : colorGradients[p_channel];
  // The stops change even when no slider exists; just the panel update depends on one.
  gradient.deleteSelected();
  GradientSlider* slider = p_alpha ? controls[p_channel].alphaSlider : controls[p_channel].colorSlider;
  if (slider) {
    slider->rebuildHandles();
    slider->updatePreview();
    // The box and picker still point at the deleted stop's place until this binds them to the stop
    // that is selected now.
    bindSelected(p_channel, p_alpha);
  }
  edited();
}

// The slider's events name no channel or side: the sender gives the channel, and having one
// handler per side gives the other. An unknown sender yields -1 and the event is dropped.
void ChannelGradientEditor::onSelectColorHandle(Control* p_sender) {
  const int c = channelOf(p_sender, "onSelectColorHandle");
  if (c >= 0) bindSelected(c, false);
}

void ChannelGradientEditor::onSelectAlphaHandle(Control* p_sender) {
  const int c = channelOf(p_sender, "onSelectAlphaHandle");
  if (c >= 0) bindSelected(c, true);
}

// Picking a midpoint turns the position box into a weight box; picking a stop afterwards turns it
// back through bindSelected.
void ChannelGradientEditor::onSelectColorWeightHandle(Control* p_sender) {
  const int c = channelOf(p_sender, "onSelectColorWeightHandle");
  if (c >= 0) bindWeight(c, false);
}

void ChannelGradientEditor::onSelectAlphaWeightHandle(Control* p_sender) {
  const int c = channelOf(p_sender, "onSelectAlphaWeightHandle");
  if (c >= 0) bindWeight(c, true);
}

// Both the picker and the position box report here. The box may hold a position or a weight at
// that moment, and updatePreview copes with either because it clamps and sorts both.
void ChannelGradientEditor::onUpdateColorPreview(Control* p_sender) {
  const int c = channelOf(p_sender, "onUpdateColorPreview");
  if (c >= 0) updatePreview(c, false);
}

void ChannelGradientEditor::onUpdateAlphaPreview(Control* p_sender) {
  const int c = channelOf(p_sender, "onUpdateAlphaPreview");
  if (c >= 0) updatePreview(c, true);
}

void ChannelGradientEditor::onDeleteColorHandle(Control* p_sender) {
  const int c = channelOf(p_sender, "onDeleteColorHandle");
  if (c >= 0) deleteSelected(c, false);
}

void ChannelGradientEditor::onDeleteAlphaHandle(Control* p_sender) {
  const int c = channelOf(p_sender, "onDeleteAlphaHandle");
  if (c >= 0) deleteSelected(c, true);
}

void ChannelGradientEditor::onMakeDefaultHandles(Control* p_sender) {
  const int c = channelOf(p_sender, "onMakeDefaultHandles");
  if (c < 0) return;
  // Replaces the stops the panel is bound to, so the steps below renew the textures, then the
  // handles, and finally the box and picker of each side.
  resetChannelGradients(c);
  colorGradients[c].updateTexture();
  alphaGradients[c].updateTexture();
  for (GradientSlider* slider : {controls[c].colorSlider, controls[c].alphaSlider}) {
    if (!slider) continue;
    slider->rebuildHandles();
    slider->updatePreview();
  }
  if (controls[c].colorPicker) bindSelected(c, false);
  if (controls[c].alphaPicker) bindSelected(c, true);
  edited();
}

void ChannelGradientEditor::onNormalizeHandles(Control* p_sender) {
  const int c = channelOf(p_sender, "onNormalizeHandles");
  if (c < 0) return;
  // One button serves both gradients of the channel, so both are spread and both textures renewed.
  colorGradients[c].distributeEvenly();
  alphaGradients[c].distributeEvenly();
  colorGradients[c].updateTexture();
  alphaGradients[c].updateTexture();
  for (GradientSlider* slider : {controls[c].colorSlider, controls[c].alphaSlider}) {
    if (!slider) continue;
    // The stops moved: their handles go with them.
    slider->rebuildHandles();
    slider->updatePreview();
  }
  edited();
}

// Switches just the flag and leaves the stops' colours alone, unlike setGradientGray, which
// converts them. When the mode changes, both textures are released and the hash cleared so that
// updateTexture cannot take the old ones for current; when it does not, they are kept.
void setGradientGrayMode(GradientData& r_gradient, bool p_gray) {
  if (r_gradient.gray == p_gray) return;
  r_gradient.gray = p_gray;
  r_gradient.linearTexture.release();
  r_gradient.srgbTexture.release();
  r_gradient.textureHash = 0;
  r_gradient.updateTexture();
}

// The alpha picker passes -1 here, as its gradient stands for no project channel.
ColorSampleSource gradientStopSampleSource(int p_channel, const char* p_label) {
  ColorSampleSource source;
  source.sampleSurface = source.showMapList = source.showSourceList = true;
  source.channel = p_channel;
  source.label = p_label;
  return source;
}

SmartReference<Button> makeGradientStopDeleteButton(const char* p_tooltip) {
  SmartReference<Button> button(new Button);
  button->setIcon(getTextureResource("data/gui/control/deletegradienthandle.tga", cpr::TextureDesc(), 0, false));
  button->setCompact(true);
  button->setTooltip(p_tooltip, false);
  return button;
}

// Brings typed values into range, sorts the stops and tells whether the order changed. With stops
// at 0.2 and 0.5, typing 0.8 into the first swaps them and returns true; typing 0.4 returns false.
// On true the caller has to rebuild what is bound to stops by place.
bool holdTypedStops(GradientData& r_gradient) {
  std::vector<int32_t> order;
  order.reserve(r_gradient.handles.size());
  for (GradientHandle& h : r_gradient.handles) {
    // The bound comes first in max so that a NaN compares false and becomes 0; a typed 3 becomes
    // 1.
    h.position = std::min(1.0f, std::max(0.0f, h.position));
    h.weightFraction = std::min(1.0f, std::max(0.0f, h.weightFraction));
    order.push_back(h.uid);
  }
  GradientData::sortAndUpdateWeights(r_gradient.handles, true);
  for (size_t i = 0; i < order.size(); ++i)
    if (r_gradient.handles[i].uid != order[i]) return true;
  return false;
}

// The box and picker get addresses inside the stop, not copies, so the binding holds until the
// gradient's stops are moved or replaced. It also takes the box back from a weight set by
// bindGradientWeight.
void bindGradientStop(GradientHandle& r_stop, TextBox& r_box, ColorPicker& r_picker, bool p_alpha) {
  r_box.setTooltip(p_alpha ? "gradientslider_alpha_position" : "gradientslider_color_position", false);
  r_box.bindFloat(&r_stop.position);
  r_box.refreshFromValue();
  r_picker.setTooltip(p_alpha ? "gradientslider_edit_alpha_handle" : "gradientslider_edit_color_handle", false);
  // A picker open on the swatch lets go of the stop it edits, keeping its edits, before the
  // swatch moves to another stop: left open it went on editing the new stop, and its Cancel put
  // the first stop's start colour into it.
  if (r_picker.getColorStorage() != r_stop.color) PickerWindow::closeIfActive(&r_picker);
  r_picker.bindColor(r_stop.color);
}

void unbindGradientStop(TextBox& r_box, ColorPicker& r_picker) {
  // Empty functions take the place of the bound address, so the box no longer refers to a stop.
  r_box.trackFloatLambda(Function<float()>(), Function<void(float)>());
  r_box.refreshFromValue();
  // Closed before the colour is taken away, in the same order as when the swatch moves to another
  // stop.
  PickerWindow::closeIfActive(&r_picker);
  r_picker.bindColor(nullptr);
}

void bindGradientWeight(GradientHandle& r_next, TextBox& r_box, bool p_alpha) {
  r_box.setTooltip(p_alpha ? "gradientslider_alpha_position" : "gradientslider_color_position", false);
  r_box.bindFloat(&r_next.weightFraction);
  r_box.refreshFromValue();
}

void addGradientStopRow(AutoWindow& r_content, ColorPicker* p_picker, const char* p_caption, TextBox* p_box,
                        Button* p_delete) {
  // Wrapping a raw pointer in a new reference works because the count lives in the control itself.
  // The caller must hold its own reference until the control has been added.
  r_content.add(SmartReference<Control>(p_picker));
  r_content.add(SmartReference<Control>(new Text(p_caption)));
  r_content.addStretchSpace();
  r_content.add(SmartReference<Control>(p_box));
  r_content.add(SmartReference<Control>(new Text("Position")));
  r_content.addStretchSpace();
  r_content.add(SmartReference<Control>(p_delete));
  // A null entry ends the row.
  r_content.add(nullptr);
}

void ChannelGradientEditor::addChannelGradientEditor(Window* p_parent, int p_channel) {
  // Rows are something an AutoWindow offers, so for another kind of window, or a null one, nothing
  // is built.
  auto* outer = dynamic_cast<AutoWindow*>(p_parent);
  if (!outer || p_channel < 0 || p_channel >= kProjectChannels) return;
  const int c = p_channel;
  GradientChannelControls& k = controls[c];
  ChannelGradientEditor* self = this;

  // 1. The drawer.
  char title[160];
  // An effect name too long for the buffer is cut off, not written past its end.
  std::snprintf(title, sizeof title, "%s Settings - %s", m_owner ? m_owner->displayName().c_str() : "Effect",
                channelTitle(c));
  SmartReference<AutoWindow> content(new AutoWindow);
  SmartReference<Drawer> drawer(new Drawer(title));
  drawer->setContent(SmartReference<AutoWindow>(content.get()));
  drawer->setOpen(k.drawerOpen);
  Drawer* drawerRef = drawer.get();
  // The callback holds a plain pointer to the drawer, since a counted one would make the drawer
  // keep itself alive. It also holds the editor by plain pointer, so the editor must outlive the
  // panel.
  drawer->onToggle = Function<void()>([self, c, drawerRef]() { self->controls[c].drawerOpen = drawerRef->isOpen(); });
  outer->add(SmartReference<Control>(drawer.get()));
  outer->add(nullptr);

  // 2. The sliders.
  GradientData& color = colorGradients[c];
  GradientData& alpha = alphaGradients[c];
  // The sliders edit the gradients in place. These are array members of an editor that cannot be
  // copied, so their addresses stay put while it lives.
  SmartReference<GradientSlider> colorSlider(new GradientSlider(&color));
  SmartReference<GradientSlider> alphaSlider(new GradientSlider(&alpha));
  alphaSlider->alphaMode = true;
  colorSlider->onSelectHandle = Function<void(Control*)>([self](Control* p_s) { self->onSelectColorHandle(p_s); });
  alphaSlider->onSelectHandle = Function<void(Control*)>([self](Control* p_s) { self->onSelectAlphaHandle(p_s); });
  colorSlider->onSelectWeightHandle =
      Function<void(Control*, GradientHandle*)>([self](Control* p_s, GradientHandle*) { self->onSelectColorWeightHandle(p_s); });
  alphaSlider->onSelectWeightHandle =
      Function<void(Control*, GradientHandle*)>([self](Control* p_s, GradientHandle*) { self->onSelectAlphaWeightHandle(p_s); });
  // Drags and the context menu's edits change the gradient directly.
  colorSlider->onChange = Function<void(Control*)>([self](Control*) { self->edited(); });
  alphaSlider->onChange = Function<void(Control*)>([self](Control*) { self->edited(); });
  // The handlers called in step 7 find the channel through these pointers, and bindSelected gives
  // up when a slider, box or picker is missing, so they all have to be recorded before that step.
  k.colorSlider = colorSlider.get();
  k.alphaSlider = alphaSlider.get();

  // 3. Pickers and position boxes.
  SmartReference<ColorPicker> colorPicker(new ColorPicker);
  SmartReference<ColorPicker> alphaPicker(new ColorPicker);
  colorPicker->setSampleSource(gradientStopSampleSource(c, channelTitle(c)));
  alphaPicker->setSampleSource(gradientStopSampleSource(-1, "Gradient Alpha"));
  alphaPicker->setGrayscale(true);
  SmartReference<TextBox> colorBox(new TextBox);
  SmartReference<TextBox> alphaBox(new TextBox);
  colorPicker->changeCallback = Function<void(Control*)>([self](Control* p_s) { self->onUpdateColorPreview(p_s); });
  colorBox->onChange = Function<void(Control*)>([self](Control* p_s) { self->onUpdateColorPreview(p_s); });
  alphaPicker->changeCallback = Function<void(Control*)>([self](Control* p_s) { self->onUpdateAlphaPreview(p_s); });
  alphaBox->onChange = Function<void(Control*)>([self](Control* p_s) { self->onUpdateAlphaPreview(p_s); });
  k.colorPicker = colorPicker.get();
  k.alphaPicker = alphaPicker.get();
  k.colorPositionBox = colorBox.get();
  k.alphaPositionBox = alphaBox.get();

  // 4. Grey channels: one- and two-component storage in the owning project.
  const bool gray = gradientChannelIsSingle(m_owner ? m_owner->getProject() : nullptr, c);
  setGradientGrayMode(color, gray);
  colorPicker->setGrayscale(gray);
  colorSlider->setGrayMode(gray, isColorChannel(c));

  // 5. Rows.
  SmartReference<Button> deleteColor = makeGradientStopDeleteButton("painteffect_gradientmap_delete_color_handle");
  SmartReference<Button> deleteAlpha = makeGradientStopDeleteButton("painteffect_gradientmap_delete_alpha_handle");
  deleteColor->clickCallback = Function<void(Button*)>([self](Button* p_b) { self->onDeleteColorHandle(p_b); });
  deleteAlpha->clickCallback = Function<void(Button*)>([self](Button* p_b) { self->onDeleteAlphaHandle(p_b); });
  k.deleteColorButton = deleteColor.get();
  k.deleteAlphaButton = deleteAlpha.get();

  // Until a control is added, the local reference is what keeps it alive; afterwards the content
  // holds it and the pointers in k stay usable after this function returns.
  content->add(SmartReference<Control>(colorSlider.get()));
  content->add(nullptr);
  addGradientStopRow(*content, colorPicker.get(), "Color", colorBox.get(), deleteColor.get());
  content->add(SmartReference<Control>(alphaSlider.get()));
  content->add(nullptr);
  addGradientStopRow(*content, alphaPicker.get(), "Alpha", alphaBox.get(), deleteAlpha.get());
  content->add(nullptr);
  SmartReference<Button> normalize(new Button("Normalize Handles"));
  normalize->setTooltip("painteffect_gradientmap_normalize_handles", false);
  normalize->clickCallback = Function<void(Button*)>([self](Button* p_b) { self->onNormalizeHandles(p_b); });
  SmartReference<Button> reset(new Button("Reset Default Handles"));
  reset->setTooltip("painteffect_gradientmap_reset_default_gradient", false);
  reset->clickCallback = Function<void(Button*)>([self](Button* p_b) { self->onMakeDefaultHandles(p_b); });
  k.normalizeButton = normalize.get();
  k.resetButton = reset.get();
  content->add(SmartReference<Control>(normalize.get()));
  content->addStretchSpace();
  content->add(SmartReference<Control>(reset.get()));
  content->add(nullptr);
  content->requestLayout();
  outer->requestLayout();

  // 6. Every gradient has a selection.
  for (GradientData* gradient : {&color, &alpha}) {
    int index = 0;
    // Step 7 binds the selected stop, so a gradient without a valid selection falls back to its
    // first.
    if (!gradient->getSelectedColor(index, false)) gradient->selected = 0;
  }
  // 7. Pickers and boxes edit the selected stops.
  onSelectColorHandle(colorSlider.get());
  onSelectAlphaHandle(alphaSlider.get());
  // 8. Textures, handles and previews.
  color.updateTexture();
  alpha.updateTexture();
  for (GradientSlider* slider : {colorSlider.get(), alphaSlider.get()}) {
    slider->rebuildHandles();
    slider->updatePreview();
  }
}

}  // namespace orvo
