/*
 * Builds the controls that edit a gradient set's ramps and keeps them in step with it. A picker
 * writes a handle's colour into the set, then its change callback rebuilds and shows the previews
 * and calls the effect's own callback; an invert click flips the flag first and then calls the
 * same callback. The controls hold plain pointers into the set and the set holds plain pointers to
 * the controls, so the set must stay in place while a panel is open.
 */
#include "effects/materialproperties.h"

#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/colorpicker.h"
#include "gui/drawer.h"
#include "gui/guidraw.h"
#include "gui/imagebox.h"
#include "gui/togglebutton.h"
#include "layers/layerproject.h"
#include "layers/projectchannels.h"

namespace orvo {

namespace {

constexpr float kPreviewHeight = 20.0f;

SmartReference<TextureResource> invertIcon(bool p_on) {
  return loadControlImage(p_on ? "invert_on.tga" : "invert_off.tga", cpr::TextureDesc());
}

// The texture is brought up to date before it is read, as an update may replace it. The preview
// gets a second reference, so the move does not empty the gradient's own.
void showGradient(ImageBox& r_preview, GradientData& r_gradient) {
  r_gradient.updateTexture();
  SmartReference<TextureResource> shown = r_gradient.srgbTexture;
  r_preview.setTexture(std::move(shown));
  r_preview.setDisplayMode(0);
}

}  // namespace

// Pointers left by an earlier panel are dropped for every channel, shown or not. Channel 1 gets no
// panel even when its bit is set: mask 0b1011 gives panels for channels 0 and 3 and leaves
// previews[1] null. Without a parent the drawer is not kept and the caller gets only the inner
// window.
SmartReference<AutoWindow> placeMaterialProperties(GradientMap& r_set, AutoWindow* p_parent, uint32_t p_channelMask,
                                                   const Function<void(Control*)>& p_changed) {
  SmartReference<AutoWindow> inner(new AutoWindow);
  SmartReference<Drawer> drawer(new Drawer("Material Properties"));
  drawer->setContent(SmartReference<AutoWindow>(inner.get()));
  if (p_parent) {
    p_parent->add(SmartReference<Control>(drawer.get()));
    p_parent->add(nullptr);
  }
  r_set.channelMask = p_channelMask;
  for (int c = 0; c < kProjectChannels; ++c) {
    r_set.previews[c] = nullptr;
    r_set.invertButtons[c] = nullptr;
    if (c != 1 && ((p_channelMask >> c) & 1u)) placeChannelGradientPanel(r_set, inner.get(), c, p_changed);
  }
  return inner;
}

// Does not touch the channel mask. A caller that uses this directly must have the channel's bit
// set, or refreshChannelGradientPreviews() passes the new preview over.
SmartReference<AutoWindow> placeChannelGradientPanel(GradientMap& r_set, AutoWindow* p_parent, int p_channel,
                                                     const Function<void(Control*)>& p_changed) {
  const char* name = projectChannelName(p_channel);
  SmartReference<AutoWindow> inner(new AutoWindow);
  SmartReference<Drawer> drawer(new Drawer(name));
  drawer->setContent(SmartReference<AutoWindow>(inner.get()));
  if (p_parent) {
    p_parent->add(SmartReference<Control>(drawer.get()));
    p_parent->add(nullptr);
  }
  // Guards the array accesses below; the caller still gets a window, but an empty one.
  if (p_channel < 0 || p_channel >= kProjectChannels) return inner;
  GradientData& gradient = r_set.gradients[p_channel];
  SmartReference<ColorPicker> shadow(new ColorPicker);
  SmartReference<ColorPicker> highlight(new ColorPicker);
  SmartReference<ImageBox> preview(new ImageBox);
  preview->fixedHeight = kPreviewHeight;
  preview->boxStretchX = true;
  preview->setStretch(true, false);
  r_set.previews[p_channel] = preview.get();

  // A ramp the user has not set up yet starts from a visible blue-to-red, not black-to-white.
  if (gradient.handles.empty()) {
    const float blue[4] = {0, 0, 1, 1}, red[4] = {1, 0, 0, 1};
    gradient.addHandle(0.0f, 0.5f, blue, false);
    gradient.addHandle(1.0f, 0.5f, red, false);
    gradient.updateTexture();
  }

  ColorSampleSource source;
  source.channel = p_channel;
  source.label = name;
  source.sampleSurface = source.showMapList = source.showSourceList = true;
  shadow->setSampleSource(source);
  highlight->setSampleSource(source);

  // The gradient follows how the current project stores the channel.
  const LayerProject* project = currentProject();
  const int code = project ? project->mapOptions.formats[p_channel] : channelTypeFlags(p_channel);
  // One or two stored components count as single, three or four as colour.
  const bool single = channelBufferFormat(code, 0).channelCount < 3;
  // The old textures were built for the other mode, so both are dropped and the hash cleared
  // before the update builds them again.
  if (single != gradient.gray) {
    gradient.gray = single;
    gradient.linearTexture = nullptr;
    gradient.srgbTexture = nullptr;
    gradient.textureHash = 0;
    gradient.updateTexture();
  }
  shadow->setGrayscale(single);
  highlight->setGrayscale(single);

  // The callbacks capture the set by address but p_changed by value, so the caller's function
  // object may go away after this call.
  GradientMap* set = &r_set;
  auto refresh = Function<void(Control*)>([set, p_changed](Control* p_caller) {
    refreshChannelGradientPreviews(p_caller, *set);
    if (p_changed) p_changed(p_caller);
  });
  // The pickers reach the handles by index at every read and write, so a handle list that grows
  // or is read anew while the panel is open never leaves them on freed storage.
  for (int end = 0; end < 2; ++end) {
    if (gradient.handleCount() <= end) continue;  // no such handle: the picker stays unbound
    ColorPicker& picker = end == 0 ? *shadow : *highlight;
    const int channel = p_channel;
    ColorPicker::Getter getter;
    getter.set([set, channel, end](ColorRGBA& r_color) {
      const GradientData& g = set->gradients[channel];
      if (g.handleCount() <= end) return;
      const float* c = g.handles[size_t(end)].color;
      r_color.r = c[0], r_color.g = c[1], r_color.b = c[2], r_color.a = 1.0f;
    });
    ColorPicker::Setter setter;
    // Alpha is left alone: the getter reports 1 whatever the handle holds, and writing that back
    // would lose the stored value. The textures are not rebuilt here but in the change callback.
    setter.set([set, channel, end](const ColorRGBA& p_color, bool, float*) {
      GradientData& g = set->gradients[channel];
      if (g.handleCount() <= end) return;
      float* c = g.handles[size_t(end)].color;
      c[0] = p_color.r, c[1] = p_color.g, c[2] = p_color.b;
    });
    picker.setAccessors(std::move(getter), std::move(setter));
  }
  shadow->setTooltip("painteffect_material_properties_shadow", false);
  highlight->setTooltip("painteffect_material_properties_highlight", false);
  shadow->changeCallback = refresh;
  highlight->changeCallback = refresh;

  showGradient(*preview, gradient);

  // The button shows the channel's flag as it is, also after a reset cleared it.
  SmartReference<ToggleButton> invert(new ToggleButton);
  invert->setCompact(true);
  invert->setTooltip("painteffect_material_properties_invert", false);
  invert->setIcons(invertIcon(true), invertIcon(false));
  invert->setOn(r_set.invert[p_channel]);
  invert->bindBool(&r_set.invert[p_channel]);
  invert->clickCallback = Function<void(Button*)>([set, p_changed](Button* p_button) {
    toggleChannelGradientInvert(p_button, *set);
    if (p_changed) p_changed(p_button);
  });
  r_set.invertButtons[p_channel] = invert.get();

  inner->add(SmartReference<Control>(shadow.get()));
  inner->add(SmartReference<Control>(preview.get()));
  inner->add(SmartReference<Control>(highlight.get()));
  inner->add(SmartReference<Control>(invert.get()));
  inner->add(nullptr);
  return inner;
}

// Goes through all channels whichever control called. Both tests are needed, since channel 1 can
// be in the mask without having a preview.
void refreshChannelGradientPreviews(Control*, GradientMap& r_set) {
  for (int c = 0; c < kProjectChannels; ++c)
    if (((r_set.channelMask >> c) & 1u) && r_set.previews[c]) showGradient(*r_set.previews[c], r_set.gradients[c]);
}

void toggleChannelGradientInvert(Control* p_caller, GradientMap& r_set) {
  // Channels without a panel have a null button, so a null caller would match the first of them
  // and flip its flag.
  if (!p_caller) return;
  for (int c = 0; c < kProjectChannels; ++c) {
    if (r_set.invertButtons[c] != p_caller) continue;
    r_set.invert[c] = !r_set.invert[c];
    // The set stores plain Button pointers. A toggle holds both icons and only needs its state,
    // while another button has its single icon replaced.
    if (auto* toggle = dynamic_cast<ToggleButton*>(r_set.invertButtons[c]))
      toggle->setOn(r_set.invert[c]);
    else
      r_set.invertButtons[c]->setIcon(invertIcon(r_set.invert[c]));
    return;
  }
}

}  // namespace orvo
