// The settings panels of the hemisphere maps (the controls the Map Settings window shows below
// a map's suffix row): occlusion, bent normals and thickness, bound to the pass's fields.
#include "bake/bakerpassaopanel.h"

#include "bake/bakerpassao.h"
#include "gui/autowindow.h"
#include "gui/checkbox.h"
#include "gui/slider.h"
#include "gui/textbox.h"

namespace orvo {

namespace {

// Fills the settings window of three hemisphere passes with sliders, text boxes and check boxes
// tied straight to the pass's fields. Each of the three callbacks casts the pass to the class it
// serves, adds the shared ray rows and then its own controls through addSlider and addCheck. Rows
// are built in call order, and adding a null control ends the current one. The controls receive
// addresses inside the pass, so the pass has to stay alive while they are in use.
void addSlider(AutoWindow& r_window, const char* p_label, const char* p_tooltip, float* p_float, uint32_t* p_unsigned,
               float p_minimum, float p_maximum, float p_exponent, bool p_rowEnd = true) {
  SmartReference<Slider> slider(new Slider(p_label));
  // A non-null p_float decides the type. Ray Count passes null there and binds the unsigned field
  // instead, and the text box below makes the same choice so that both controls edit one value.
  if (p_float) slider->bindFloat(p_float);
  else slider->bindUnsigned(p_unsigned);
  slider->setRange(p_minimum, p_maximum);
  slider->setExponent(p_exponent);
  slider->setTooltip(p_tooltip, false);
  r_window.add(SmartReference<Control>(slider.get()));
  SmartReference<TextBox> box(new TextBox);
  if (p_float) box->bindFloat(p_float);
  else box->bindUnsigned(p_unsigned);
  box->setTooltip(p_tooltip, false);
  r_window.add(SmartReference<Control>(box.get()));
  if (p_rowEnd) r_window.add(nullptr);
}

// Leaves the row open, unlike addSlider with its default argument, so callers can put several
// checks side by side and end the row themselves.
void addCheck(AutoWindow& r_window, const char* p_label, const char* p_tooltip, bool* p_value) {
  SmartReference<CheckBox> check(new CheckBox(p_label));
  check->bindBool(p_value);
  check->setTooltip(p_tooltip, false);
  r_window.add(SmartReference<Control>(check.get()));
}

}  // namespace

void addHemisphereRaysRows(BakerPassAO& r_pass, AutoWindow& r_window) {
  addSlider(r_window, "Ray Count", "baker_cone_raycount", nullptr, &r_pass.rayCount, 32.0f, 4096.0f, 3.0f);
  addSlider(r_window, "Search Distance", "baker_ao_distance", &r_pass.searchDistance, nullptr, 0.0f, 100.0f, 3.0f);
}

void occlusionSettings(BakerPass* p_pass, AutoWindow* p_window) {
  auto* pass = dynamic_cast<BakerPassAO*>(p_pass);
  // dynamic_cast gives null for a null pass as well as for a pass of another class, so both cases
  // leave the window untouched.
  if (!pass || !p_window) return;
  AutoWindow& w = *p_window;
  addHemisphereRaysRows(*pass, w);
  addSlider(w, "Cavity Weight", "baker_ao_cosineweight", &pass->cavityWeight, nullptr, -1.0f, 1.0f, 0.5f);
  addCheck(w, "Floor Occlusion", "baker_ao_floor", &pass->floorOcclusion);
  w.addSpacer(4.0f);
  // Shares a row with the Floor Occlusion check, which left its row open; this slider's text box
  // then closes it.
  addSlider(w, "Floor", "baker_ao_floorstrength", &pass->floorStrength, nullptr, 0.0f, 1.0f, 0.5f);
  addCheck(w, "Ignore Groups", "baker_ao_ignoreGroups", &pass->ignoreGroups);
  w.addStretchSpace();
  addCheck(w, "Two-Sided", "baker_ao_twoSided", &pass->twoSided);
  w.add(nullptr);
}

void bentNormalSettings(BakerPass* p_pass, AutoWindow* p_window) {
  auto* pass = dynamic_cast<BakerPassBentNormal*>(p_pass);
  if (!pass || !p_window) return;
  AutoWindow& w = *p_window;
  addHemisphereRaysRows(*pass, w);
  // The shared rows already ended with a row break, so this is a second break in succession.
  w.add(nullptr);
  addCheck(w, "Ignore Groups", "baker_ao_ignoreGroups", &pass->ignoreGroups);
  w.addStretchSpace();
  addCheck(w, "Dither", "baker_dither", &pass->dither);
  w.add(nullptr);
  addCheck(w, "Flip X", "baker_normals_flipX", &pass->flip[0]);
  addCheck(w, "Flip Y", "baker_normals_flipY", &pass->flip[1]);
  addCheck(w, "Flip Z", "baker_normals_flipZ", &pass->flip[2]);
  w.add(nullptr);
}

void thicknessSettings(BakerPass* p_pass, AutoWindow* p_window) {
  auto* pass = dynamic_cast<BakerPassThickness*>(p_pass);
  if (!pass || !p_window) return;
  AutoWindow& w = *p_window;
  addHemisphereRaysRows(*pass, w);
  addSlider(w, "Scale", "baker_thickness_scale", &pass->thicknessScale, nullptr, 0.0f, 1.0f, 1.0f);
  addCheck(w, "Ignore Groups", "baker_ao_ignoreGroups", &pass->ignoreGroups);
  w.addStretchSpace();
  addCheck(w, "Gamma", "baker_thickness_gamma", &pass->gamma);
  addCheck(w, "Dither", "baker_ao_dither", &pass->dither);
  w.add(nullptr);
}

}  // namespace orvo
