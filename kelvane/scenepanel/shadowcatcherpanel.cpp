// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The shadow catcher's panel: the Transform drawer, "Shadow Catcher" (opacity, the fade
// texture and its channel, edge fade with its radius and falloff, sky and indirect shadow) and
// "Material Properties" (the roughness and specular rows of the catcher's material, enabled
// only while "Indirect Shadow" is on). Every value is read and written through the catcher's
// control operations, which carry the change rules (the fade rows post the material change);
// the texture boxes are bound to the catcher's own box states, whose assignment rules run for
// every texture set through them.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gui/autowindow.h"
#include "gui/checkbox.h"
#include "gui/listbox.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "gui/texturebox.h"
#include "scene/shadowcatchersceneobject.h"
#include "scenepanel/objectpanels.h"
#include "scenepanel/panelrows.h"

namespace orvo {

namespace {

bool s_catcherOpen = true;
bool s_materialPropertiesOpen = true;

ShadowCatcherSceneObject& catcherOf(SceneObject& r_object) { return static_cast<ShadowCatcherSceneObject&>(r_object); }

// A tracker on one of the catcher's panel values (by its control name).
void trackCatcherValue(ValueTracker& r_control, SmartReference<SceneObject> p_held, const std::string& p_name) {
  r_control.trackFloatLambda(
      [p_held, p_name]() {
        float value = 0.0f;
        if (objectInScene(*p_held)) catcherOf(*p_held).getControlValue(p_name, value);
        return value;
      },
      [p_held, p_name](float p_value) {
        if (objectInScene(*p_held)) catcherOf(*p_held).setControlValue(p_name, p_value);
      });
}

// A slider and a text box on the value; returns the slider.
Slider* catcherSlider(AutoWindow& r_window, SmartReference<SceneObject> p_held, const char* p_label, float p_maximum,
                      float p_exponent, const char* p_key, std::vector<std::pair<std::string, Control*>>* r_named) {
  SmartReference<Slider> slider(new Slider(p_label));
  slider->setRange(0.0f, p_maximum);
  slider->setExponent(p_exponent);
  trackCatcherValue(*slider, p_held, p_label);
  slider->setTooltip(p_key, false);
  SmartReference<TextBox> box(new TextBox());
  trackCatcherValue(*box, p_held, p_label);
  box->setTooltip(p_key, false);
  r_window.add(SmartReference<Control>(slider.get()));
  r_window.add(SmartReference<Control>(box.get()));
  r_window.add(nullptr);
  if (r_named) {
    r_named->push_back({p_label, slider.get()});
    r_named->push_back({p_label, box.get()});
  }
  return slider.get();
}

CheckBox* catcherCheck(AutoWindow& r_window, SmartReference<SceneObject> p_held, const char* p_label, const char* p_key,
                       const Function<void()>& p_after = Function<void()>()) {
  SmartReference<CheckBox> check(new CheckBox(p_label));
  const std::string name = p_label;
  check->trackBoolLambda(
      [p_held, name]() {
        float value = 0.0f;
        return objectInScene(*p_held) && catcherOf(*p_held).getControlValue(name, value) && value != 0.0f;
      },
      [p_held, name, p_after](bool p_on) {
        if (!objectInScene(*p_held)) return;
        catcherOf(*p_held).setControlValue(name, p_on ? 1.0f : 0.0f);
        if (p_after) p_after();
      });
  check->setTooltip(p_key, false);
  r_window.add(SmartReference<Control>(check.get()));
  return check.get();
}

ListBox* channelList(AutoWindow& r_window, SmartReference<SceneObject> p_held, const char* p_value, const char* p_key) {
  SmartReference<ListBox> list(new ListBox("Channel"));
  for (const char* label : {"R", "G", "B", "A"}) list->addLabel(label);
  const std::string name = p_value;
  list->trackIntLambda(
      [p_held, name]() {
        float value = -1.0f;
        if (objectInScene(*p_held)) catcherOf(*p_held).getControlValue(name, value);
        return int32_t(value);
      },
      [p_held, name](int32_t p_channel) {
        if (objectInScene(*p_held) && p_channel >= 0 && p_channel < 4) catcherOf(*p_held).setControlValue(name, float(p_channel));
      });
  list->setTooltip(p_key, false);
  r_window.add(SmartReference<Control>(list.get()));
  r_window.add(nullptr);
  return list.get();
}

// The GUI box on the catcher's box state: it shows the state's texture (or, with the toggle
// off, the one put aside) and hands every edit to the state, so that the state's rules run.
TextureBox* catcherTextureBox(AutoWindow& r_window, SmartReference<SceneObject> p_held, ShadowCatcherTexture p_which,
                              const char* p_label, const char* p_key) {
  TextureBoxState& state = catcherOf(*p_held).textureBox(p_which);
  SmartReference<TextureBox> box(new TextureBox(p_label));
  box->missingFile = state.missingTexture().shownPath();
  box->bindTexture(state.slot(), state.loadDesc(), int32_t(state.loadFlags()));
  if (!state.isTextureEnabled()) {
    if (TextureResource* stashed = state.stashedTexture()) box->setTexture(SmartReference<TextureResource>(stashed), false);
    box->enabled = false;
    box->setTextureEnabled(false);
  }
  box->setTooltip(p_key, false);
  TextureBox* self = box.get();
  box->onTextureSet = [p_held, p_which, self]() {
    if (!objectInScene(*p_held)) return;
    ShadowCatcherSceneObject& catcher = catcherOf(*p_held);
    SmartReference<TextureResource> texture = self->getTexture();
    // The box always turns itself on for a new texture; the state follows, then takes it.
    catcher.textureBox(p_which).setTextureEnabled(true, false);
    catcher.assignTexture(p_which, texture);
  };
  box->onChange = [p_held, p_which, self]() {
    if (!objectInScene(*p_held)) return;
    ShadowCatcherSceneObject& catcher = catcherOf(*p_held);
    // A cleared box: the state lets go of its texture, or of the file it misses, too.
    const TextureBoxState& state = catcher.textureBox(p_which);
    if (!self->getTexture() && (state.texture() || (self->missingFile.empty() && state.missingTexture().named())))
      catcher.assignTexture(p_which, nullptr);
  };
  box->onEnableToggle = [p_held, p_which, self]() {
    if (!objectInScene(*p_held)) return;
    ShadowCatcherSceneObject& catcher = catcherOf(*p_held);
    TextureBoxState& boxState = catcher.textureBox(p_which);
    if (boxState.isTextureEnabled() == self->enabled) return;
    // The box has already moved its texture between slot and stash; the state's stash takes
    // the same texture so that the stored reference keeps naming it while the toggle is off.
    SmartReference<TextureResource> stashed = self->getStashedTexture();
    catcher.setTextureEnabled(p_which, self->enabled);
    if (!self->enabled && stashed) boxState.setTexture(stashed, false);
  };
  r_window.add(SmartReference<Control>(box.get()));
  r_window.addStretchSpace();
  return box.get();
}

}  // namespace

void placeShadowCatcherPanel(SceneObject& r_object, AutoWindow& r_panel) {
  auto* catcher = dynamic_cast<ShadowCatcherSceneObject*>(&r_object);
  if (!catcher) return;
  placeTransformDrawer(r_object, r_panel);
  SmartReference<SceneObject> held(catcher);

  // The panel's controls by the catcher's control names, for the enable rules.
  auto fade = std::make_shared<std::vector<std::pair<std::string, Control*>>>();
  auto properties = std::make_shared<std::vector<std::pair<std::string, Control*>>>();
  auto enableFade = [held, fade]() {
    if (!objectInScene(*held)) return;
    for (const auto& [name, control] : *fade) control->setEnabled(catcherOf(*held).isControlEnabled(name));
  };
  auto enableProperties = [held, properties]() {
    if (!objectInScene(*held)) return;
    for (const auto& [name, control] : *properties) control->setEnabled(catcherOf(*held).isControlEnabled(name));
  };

  SmartReference<AutoWindow> window = r_panel.addSettingsWindow("Shadow Catcher", &s_catcherOpen, false);
  if (window) {
    catcherSlider(*window, held, "Opacity", 1.0f, 1.0f, "scene_shadow_catcher_alpha", nullptr);
    catcherTextureBox(*window, held, SHADOW_CATCHER_FADE_TEXTURE, "Fade Texture", "scene_shadow_catcher_fademap");
    channelList(*window, held, "fadeChannel", "scene_shadow_catcher_fademap_channel");
    catcherCheck(*window, held, "Edge Fade", "scene_shadow_catcher_fadeout", enableFade);
    window->add(nullptr);
    // Only the sliders follow "Edge Fade"; their text boxes stay enabled.
    fade->push_back({"Fade Radius", catcherSlider(*window, held, "Fade Radius", 1.0f, 1.0f,
                                                  "scene_shadow_catcher_fade_radius", nullptr)});
    // The middle of the track gives a falloff of 1.
    const float exponent = std::log(10.0f) / std::log(2.0f);
    fade->push_back({"Fade Falloff", catcherSlider(*window, held, "Fade Falloff", 10.0f, exponent > 0.0f ? exponent : 1.0f,
                                                   "scene_shadow_catcher_fade_falloff", nullptr)});
    catcherCheck(*window, held, "Sky Shadow", "scene_shadow_catcher_sky_shadow");
    window->addStretchSpace();
    catcherCheck(*window, held, "Indirect Shadow", "scene_shadow_catcher_indirect_shadow", enableProperties);
    window->add(nullptr);
    enableFade();
    window->layout();
  }

  SmartReference<AutoWindow> material = r_panel.addSettingsWindow("Material Properties", &s_materialPropertiesOpen, false);
  if (!material) return;
  properties->push_back({"Roughness Map", catcherTextureBox(*material, held, SHADOW_CATCHER_ROUGHNESS_TEXTURE, "Roughness Map",
                                                            "material_microsurface_roughnessMap")});
  properties->push_back(
      {"roughnessChannel", channelList(*material, held, "roughnessChannel", "material_microsurface_roughnessMapChannel")});
  catcherSlider(*material, held, "Roughness", 1.0f, 1.0f, "material_microsurface_roughness", properties.get());
  properties->push_back({"Invert Roughness", catcherCheck(*material, held, "Invert Roughness",
                                                          "material_microsurface_roughnessInvert")});
  material->add(nullptr);
  properties->push_back({"Specular Map", catcherTextureBox(*material, held, SHADOW_CATCHER_SPECULAR_TEXTURE, "Specular Map",
                                                           "material_reflSpecular_specularMap")});
  properties->push_back({"specularChannel", channelList(*material, held, "specularChannel", "material_reflSpecular_channel")});
  catcherSlider(*material, held, "Specular Intensity", 1.0f, 2.0f, "material_reflSpecular_intensity", properties.get());
  catcherSlider(*material, held, "Specular Fresnel", 1.0f, 1.0f, "material_reflSpecular_fresnelIntensity", properties.get());
  enableProperties();
  material->layout();
}

}  // namespace orvo
