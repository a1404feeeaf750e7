// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "layerui/channeleditor.h"

#include <cstring>
#include <memory>

#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/colorpicker.h"
#include "gui/guidraw.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "gui/texturebox.h"
#include "gui/textureboxwindows.h"
#include "layers/layerproject.h"
#include "layers/projectchannels.h"
#include "layers/projectmapoptions.h"
#include "layerui/materialsurfaceeditor.h"
#include "layers/storedchannelcolor.h"
#include "material/materialchannels.h"
#include "material/materialsurface.h"

namespace orvo {

namespace {

// Bits tested against a channel's flags in buildRow; each one adds its own group of controls to
// the row.
constexpr uint32_t kChannelRecolor = 2;
constexpr uint32_t kChannelGrayscale = 4;
constexpr uint32_t kChannelContrast = 8;
constexpr uint32_t kChannelVector = 16;
// Starting value of the row key when no material thumbnail key takes part in it.
constexpr uint64_t kRowFnvBasis = 0xcbf29ce484222325ull;

SmartReference<Button> rowIconButton(const char* p_icon, const char* p_tooltip) {
  SmartReference<Button> button(new Button());
  button->setIcon(loadControlImageSRGB(p_icon));
  button->setIconMargins(0.0f, 0.0f, 2.0f, 2.0f);
  button->setCompact(true);
  button->setTooltip(p_tooltip, false);
  return button;
}

// The box writes straight into the given mode, so by the time a click callback runs the channel
// may already hold the new value.
SmartReference<CheckBox> modeCheckBox(int32_t* p_mode, const char* p_tooltip) {
  SmartReference<CheckBox> box(new CheckBox());
  box->bindInt(p_mode);
  box->setTooltip(p_tooltip, false);
  return box;
}

}  // namespace

// The content window must exist before animateSelf runs, because that first call builds the row
// into it. m_content keeps a counted reference beside the one handed to the drawer, so buildRow
// can refill the same window each time.
ChannelEditor::ChannelEditor(uint32_t p_channel, MaterialSurface* p_surface, MaterialSurfaceEditor* p_editor)
    : Drawer(channelName(int(p_channel))), m_channel(p_channel), m_surface(p_surface), m_editor(p_editor) {
  setMinor(true);
  m_content = SmartReference<AutoWindow>(new AutoWindow());
  setContent(SmartReference<AutoWindow>(m_content));
  MaterialSurfaceEditor* editor = p_editor;
  const int channel = int(p_channel);
  contextMenuProvider.set([editor, channel](float, float, const Input&) { return editor->buildChannelMenu(channel); });
  animateSelf();
}

ChannelEditor::~ChannelEditor() = default;

void ChannelEditor::rowChanged() {
  m_editor->notifyChanged();
}

// Folds what the row's look depends on into one key and rebuilds when it differs from the last
// build's key. Changes made outside the row are thus noticed without any notification, and
// rebuildRequested covers those the key does not see. Either way at most one build happens per
// call.
void ChannelEditor::animateSelf() {
  if (m_channel >= uint32_t(MATERIAL_SURFACE_CHANNELS)) return;
  const MaterialChannel& ch = m_surface->channels[m_channel];
  // Only a row that shows the material depends on its thumbnail, so other rows are not rebuilt
  // when that key changes.
  uint64_t key = (m_surface->material() && ch.mode == 1) ? m_editor->thumbnailKey() : kRowFnvBasis;
  key = fnv1Fold64(key, uint64_t(int64_t(ch.mode)));
  key = fnv1Fold64(key, m_surface->solidMat ? 1u : 0u);
  // The invert and handedness buttons show the current record's flags, however they were set.
  key = fnv1Fold64(key, (ch.getInvert() ? 1u : 0u) | (ch.getLeftHandedNormals() ? 2u : 0u));
  // A texture given to the channel elsewhere (a plugin, a paste, an undo) comes into the slot
  // the row binds, so that the slot's next edit starts from it.
  if (ch.mode != 1) {
    // The address stands for the texture: swapping in another texture changes the key, while new
    // pixels in the same one do not.
    key = fnv1Fold64(key, uint64_t(reinterpret_cast<uintptr_t>(ch.texture.get())));
    key = fnv1Fold64(key, ch.textureEnabled ? 1u : 0u);
  }
  if (const LayerProject* project = currentProject()) key = fnv1Fold64(key, project->mapOptionsHashAll());
  if (key != m_rowKey) {
    m_rowKey = key;
    buildRow();
  } else if (rebuildRequested) {
    buildRow();
  }
}

// Discards the row's controls and creates them anew from the channel's mode and flags. It must not
// be called from a callback of one of those controls, since clearing the content would release the
// control in mid-call; the handlers here set rebuildRequested or rely on the key, and animateSelf
// builds later.
void ChannelEditor::buildRow() {
  if (m_channel >= uint32_t(MATERIAL_SURFACE_CHANNELS)) return;
  MaterialChannel& ch = m_surface->channels[m_channel];
  const int channel = int(m_channel);
  // The contrast controls bind to a field of this record, so they keep editing the record picked
  // here until the next build.
  ChannelSettings& r = ch.record();
  ChannelEditor* self = this;
  AutoWindow& content = *m_content;
  content.clear();
  // These pointers do not own their controls, so they are nulled along with the clear; a kind of
  // control this build leaves out then reads as null.
  modeBox = nullptr;
  textureSlot = nullptr;
  colorPicker = nullptr;
  graySlider = nullptr;
  contrastSlider = nullptr;
  grayBox = nullptr;
  contrastBox = nullptr;
  invertButton = nullptr;
  leftyButton = nullptr;
  resetButton = nullptr;
  // setGray takes green and blue from this copy, so it must be refreshed on every build.
  std::memcpy(m_builtColor, r.color, sizeof(m_builtColor));

  // 1. The mode switch: the texture box looks checked in mode 0, the material box in mode 1.
  SmartReference<Control> modeSwitch(new Control());
  modeSwitch->setQuad(GUIQuad::rect(0, 0, 18, 36));
  // Both boxes are bound to the same mode value, which makes them act as a two-way switch. They
  // sit in one parent control, so the row's layout handles them as a single item.
  SmartReference<CheckBox> textureMode = modeCheckBox(&ch.mode, "materialsurfaceeditor_texture_mode");
  textureMode->setQuad(GUIQuad::rect(0, 18, 18, 18));
  SmartReference<CheckBox> materialMode = modeCheckBox(&ch.mode, "materialsurfaceeditor_material_mode");
  materialMode->setQuad(GUIQuad::rect(0, 0, 18, 18));
  textureMode->clickCallback = [self](Control*) { self->setModeClicked(); };
  materialMode->clickCallback = [self](Control*) { self->setModeClicked(); };
  modeBox = materialMode.get();
  modeSwitch->addChild(SmartReference<Control>(textureMode.get()));
  modeSwitch->addChild(SmartReference<Control>(materialMode.get()));
  content.add(std::move(modeSwitch));

  // 2. The texture slot.
  const std::string label = std::string(channelName(channel)) + " Map";
  // In mode 1 the slot shows an image rendered from the surface and cannot be edited directly; a
  // texture dropped on it goes through acceptTexture, which moves the channel to mode 0.
  if (ch.mode == 1) {
    const LayerProject* project = currentProject();
    FillSwitches switches;
    switches.applyAdjustments = ch.source(*m_surface, channel) == CHANNEL_SOURCE_COLOR;
    // Without a current project the metal workflow is assumed.
    switches.metalWorkflow = !project || project->mapOptions.reflectionWorkflow == 0;
    // A failed fill clears the texture, so the slot does not go on showing the image of an earlier
    // build.
    if (!m_surface->fillChannel(channel, m_rowTexture, switches, 128)) m_rowTexture = nullptr;
    SmartReference<ReadOnlyTextureBox> box(new ReadOnlyTextureBox(label.c_str()));
    box->setTexture(m_rowTexture);
    box->enabled = ch.textureEnabled;
    ReadOnlyTextureBox* boxPtr = box.get();
    MaterialSurface* surface = m_surface;
    // The enabled flag is not part of the row key in mode 1, so the rebuild has to be requested
    // here. The box is captured as a plain pointer because the box owns this callback, and a
    // counted reference would keep it alive forever.
    box->onChange = [self, boxPtr, surface, channel] {
      surface->channels[channel].textureEnabled = boxPtr->enabled;
      self->rebuildRequested = true;
      self->rowChanged();
    };
    // Renders on demand with a size argument of 4096 instead of the row's 128. The switches are
    // copied, so the preview uses the same settings as the thumbnail of this build.
    box->previewSource = [surface, channel, switches]() {
      SmartReference<TextureResource> full;
      surface->fillChannel(channel, full, switches, 4096);
      return full;
    };
    box->dropHandler = [self](SmartReference<TextureResource> p_texture) { return self->acceptTexture(p_texture); };
    textureSlot = box.get();
    content.add(SmartReference<Control>(box.get()));
  } else {
    // The slot edits m_rowTexture and not the channel's own reference; textureChanged then carries
    // the edit over. Being a member, the bound address stays valid for as long as the row lives.
    m_rowTexture = ch.texture;
    SmartReference<TextureBox> box(new TextureBox(label.c_str()));
    box->bindTexture(&m_rowTexture, cpr::TextureDesc(), isColorChannel(channel) ? 21 : 5);
    box->setTooltip("materialsurfaceeditor_texture", false);
    box->onChange = [self] { self->textureChanged(); };
    box->onTextureSet = [self] { self->textureChanged(); };
    if (box->enabled != ch.textureEnabled) {
      box->enabled = ch.textureEnabled;
      box->setTextureEnabled(false);
    }
    TextureBox* boxPtr = box.get();
    MaterialSurface* surface = m_surface;
    // No rebuild request is needed here: outside mode 1 the enabled flag is in the row key, so the
    // next animateSelf sees the change.
    box->onEnableToggle = [self, boxPtr, surface, channel] {
      surface->channels[channel].textureEnabled = boxPtr->enabled;
      self->rowChanged();
    };
    textureSlot = box.get();
    content.add(SmartReference<Control>(box.get()));
  }
  content.addStretchSpace();

  // 3. Reset, invert and handedness.
  SmartReference<Button> reset = rowIconButton("reset.tga", "materialsurfaceeditor_reset_color");
  reset->clickCallback = [self](Button*) { self->resetClicked(); };
  SmartReference<Button> invert =
      rowIconButton(r.invert ? "invert_on.tga" : "invert_off.tga", "materialsurfaceeditor_invert_color");
  invert->clickCallback = [self](Button*) { self->toggleInvert(); };
  resetButton = reset.get();
  invertButton = invert.get();

  const LayerProject* project = currentProject();
  // The helper itself captures by reference and is used only during this build. The callbacks it
  // installs outlive the build, so they capture their values by copy and look the channel up again
  // on each call.
  auto makePicker = [&](bool p_markNonColor) {
    SmartReference<ColorPicker> picker(new ColorPicker());
    picker->setTooltip("materialsurfaceeditor_color", false);
    picker->setGrayscale(project && !isColorChannel(channel));
    ColorSampleSource source;
    source.sampleSurface = true;
    source.showMapList = true;
    source.showSourceList = true;
    // True only for a non-colour channel in the grey group, which passes true; the recolour group
    // passes false, so it stays false there.
    source.isSrgb = p_markNonColor && !isColorChannel(channel);
    source.channel = channel;
    source.label = channelName(channel);
    picker->setSampleSource(source);
    MaterialSurface* surface = m_surface;
    // The field shows and sets linear colours; a colour channel's colour is kept encoded.
    auto link = std::make_shared<StoredChannelColor>(channel, picker->isGrayscale());
    ColorPicker::Getter getter;
    // The getter, the setter and the click callback share one link object, so the colour recorded
    // when the picker opens is known to the setter when a cancel hands it back. Alpha bypasses the
    // conversion and is shown as stored.
    getter.set([surface, channel, link](ColorRGBA& r_color) {
      float rgba[4];
      surface->channels[channel].getColor(rgba);
      float shown[3];
      link->toField(rgba, shown);
      r_color.r = shown[0];
      r_color.g = shown[1];
      r_color.b = shown[2];
      r_color.a = rgba[3];
    });
    ColorPicker::Setter setter;
    setter.set([self, surface, channel, link](const ColorRGBA& p_color, bool, float*) {
      const float picked[3] = {p_color.r, p_color.g, p_color.b};
      float stored[3];
      link->toStored(picked, stored);
      // Only red, green and blue are stored; the picked alpha is ignored.
      surface->channels[channel].setColor(stored[0], stored[1], stored[2]);
      self->rowChanged();
    });
    picker->setAccessors(std::move(getter), std::move(setter));
    // The colour the picker window opened on, to give it back as stored on a cancel.
    picker->clickCallback = [surface, channel, link](Control*) {
      float rgba[4];
      surface->channels[channel].getColor(rgba);
      link->open(rgba);
    };
    colorPicker = picker.get();
    return picker;
  };

  if (ch.flags & kChannelRecolor) {
    content.add(SmartReference<Control>(makePicker(false).get()));
    content.add(SmartReference<Control>(reset.get()));
    content.add(SmartReference<Control>(invert.get()));
  }
  if (ch.flags & kChannelVector) {
    // Handedness can be switched only when the channel does not take its source from the material;
    // otherwise leftyButton stays null.
    if (ch.source(*m_surface, channel) != CHANNEL_SOURCE_MATERIAL) {
      SmartReference<Button> lefty = rowIconButton(r.leftHandedNormals ? "lefthanded_on.tga" : "lefthanded_off.tga",
                                                   "materialsurfaceeditor_tangentorientation");
      lefty->clickCallback = [self](Button*) { self->toggleLeftHanded(); };
      leftyButton = lefty.get();
      content.add(SmartReference<Control>(lefty.get()));
    }
    content.add(SmartReference<Control>(reset.get()));
    content.add(SmartReference<Control>(invert.get()));
  }
  content.add(nullptr);
  if (ch.flags & kChannelGrayscale) {
    MaterialSurface* surface = m_surface;
    SmartReference<Slider> slider(new Slider(channelName(channel)));
    // The slider and the text box read the red component afresh and both write through setGray, so
    // a value set in one shows in the other.
    slider->trackFloatLambda(
        [surface, channel]() {
          float rgba[4];
          surface->channels[channel].getColor(rgba);
          return rgba[0];
        },
        [self](float p_value) { self->setGray(p_value); });
    slider->setTooltip("materialsurfaceeditor_grayscale", false);
    SmartReference<TextBox> box(new TextBox());
    box->trackFloatLambda(
        [surface, channel]() {
          float rgba[4];
          surface->channels[channel].getColor(rgba);
          return rgba[0];
        },
        [self](float p_value) { self->setGray(p_value); });
    box->setTooltip("materialsurfaceeditor_grayscale", false);
    graySlider = slider.get();
    grayBox = box.get();
    content.add(SmartReference<Control>(slider.get()));
    content.add(SmartReference<Control>(box.get()));
    SmartReference<ColorPicker> picker = makePicker(true);
    picker->changeCallback = [self](Control*) { self->rowChanged(); };
    content.add(SmartReference<Control>(picker.get()));
    content.add(SmartReference<Control>(reset.get()));
    content.add(SmartReference<Control>(invert.get()));
    content.add(nullptr);
  }
  if (ch.flags & kChannelContrast) {
    SmartReference<Slider> slider(new Slider("Contrast"));
    slider->setRange(0.0f, 10.0f);
    slider->setExponent(4.0f);
    // The value goes straight into the record, so the change callback only has to notify the
    // editor.
    slider->bindFloat(&r.contrast);
    slider->setTooltip("materialsurfaceeditor_contrast", false);
    slider->onChange = [self](Control*) { self->rowChanged(); };
    SmartReference<TextBox> box(new TextBox());
    box->bindFloat(&r.contrast);
    box->setTooltip("materialsurfaceeditor_contrast", false);
    box->onChange = [self](Control*) { self->rowChanged(); };
    contrastSlider = slider.get();
    contrastBox = box.get();
    content.add(SmartReference<Control>(slider.get()));
    content.add(SmartReference<Control>(box.get()));
    content.add(nullptr);
  }
  // The row is sized before the editor lays out its rows, so that relayout works with the new
  // size. The request flag is cleared only at the end, which also drops a request raised during
  // the build.
  content.sizeToContent(false, false);
  rebuildRequested = false;
  m_editor->relayout();
}

// Only red changes: if the row was built on (0.2, 0.5, 0.7), a value of 0.9 stores (0.9, 0.5,
// 0.7), even if green or blue was edited since that build.
void ChannelEditor::setGray(float p_value) {
  m_surface->channels[m_channel].setColor(p_value, m_builtColor[1], m_builtColor[2]);
  rowChanged();
}

// Runs after a mode box was clicked. Mode 1 needs a reference material, so without one the channel
// returns to mode 0. The rebuild is left to animateSelf because the clicked box belongs to the
// content a build clears.
void ChannelEditor::setModeClicked() {
  MaterialChannel& ch = m_surface->channels[m_channel];
  if (!m_surface->material() && ch.mode == 1) ch.mode = 0;
  rebuildRequested = true;
  // The first argument is a mask with one bit per channel: channel 3 gives 8, so the other
  // channels are left out.
  m_surface->refreshDefaults(1u << m_channel, false);
  rowChanged();
}

// Takes a dropped texture as the channel's own: it is enabled, the mode becomes 0 and the contrast
// in settings[0] returns to 1, whatever mode the row was in. Every drop is accepted, a null
// texture included.
bool ChannelEditor::acceptTexture(SmartReference<TextureResource> p_texture) {
  MaterialChannel& ch = m_surface->channels[m_channel];
  ch.setTexture(p_texture);
  m_rowTexture = p_texture;
  ch.textureEnabled = true;
  ch.mode = 0;
  ch.settings[0].contrast = 1.0f;
  m_surface->refreshDefaults(1u << m_channel, true);
  rowChanged();
  rebuildRequested = true;
  return true;
}

void ChannelEditor::textureChanged() {
  MaterialChannel& ch = m_surface->channels[m_channel];
  // The cast gives null when the slot is the read-only box of mode 1 or there is no slot; the
  // channel's own flag then stands in.
  auto* box = dynamic_cast<TextureBox*>(textureSlot);
  const bool toggle = box ? box->enabled : ch.textureEnabled;
  // An empty slot is still written to the channel while it is enabled. With no texture and the
  // slot off, the channel's texture, flag and contrast stay as they are.
  if (m_rowTexture || toggle) {
    ch.setTexture(m_rowTexture);
    ch.textureEnabled = toggle;
    ch.record().contrast = 1.0f;
    m_surface->refreshDefaults(1u << m_channel, true);
    rowChanged();
  }
  // Channel 0 without a texture turns white, also when the block above was skipped.
  if (m_channel == 0 && !m_rowTexture) ch.setColor(1.0f, 1.0f, 1.0f);
}

void ChannelEditor::resetClicked() {
  MaterialChannel& ch = m_surface->channels[m_channel];
  // A vector channel skips the refresh of its defaults, so for it only the contrast is reset.
  if (!(ch.flags & kChannelVector)) m_surface->refreshDefaults(1u << m_channel, true);
  ch.record().contrast = 1.0f;
  rowChanged();
}

void ChannelEditor::toggleInvert() {
  const bool on = m_surface->channels[m_channel].toggleInvert();
  // Swaps the icon at once for immediate feedback; the flag is also in the row key, so the next
  // animateSelf rebuilds the row with the same state.
  if (invertButton) invertButton->setIcon(loadControlImageSRGB(on ? "invert_on.tga" : "invert_off.tga"));
  rowChanged();
}

void ChannelEditor::toggleLeftHanded() {
  const bool on = m_surface->channels[m_channel].toggleLeftHandedNormals();
  // The button is null when the last build left it out, as it does for a channel fed by the
  // material.
  if (leftyButton) leftyButton->setIcon(loadControlImageSRGB(on ? "lefthanded_on.tga" : "lefthanded_off.tga"));
  rowChanged();
}

}  // namespace orvo
