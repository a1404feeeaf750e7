// The light maps' settings panel (the controls the Map Settings window shows below a map's
// suffix row), bound to the pass's fields.
#include "bake/bakerpasslightpanel.h"

#include <algorithm>

#include "bake/bakerpasslight.h"
#include "gui/autowindow.h"
#include "gui/checkbox.h"
#include "gui/listbox.h"
#include "gui/slider.h"
#include "gui/spinner.h"
#include "gui/text.h"
#include "gui/textbox.h"

namespace orvo {

namespace {

// The "Samples:" spinner's position at its previous change, shared by every light panel, and
// the value the spinners move (they bind no field of a pass).
float g_samplesPosition = 0.0f;
float g_samplesSpinner = 0.0f;

// The window's reference keeps the control alive once p_control goes out of scope, so the returned
// pointer is good only as long as the window holds the control.
template <class T>
T* addTooltipped(AutoWindow& r_window, SmartReference<T> p_control, const char* p_tooltip) {
  p_control->setTooltip(p_tooltip, false);
  r_window.add(SmartReference<Control>(p_control.get()));
  return p_control.get();
}

// Slider and text box are bound to the same float. Only the slider is given a range here.
void addSliderRow(AutoWindow& r_window, const char* p_label, const char* p_tooltip, float* p_value, float p_maximum,
                  float p_exponent) {
  Slider* slider = addTooltipped(r_window, SmartReference<Slider>(new Slider(p_label)), p_tooltip);
  slider->bindFloat(p_value);
  slider->setRange(0.0f, p_maximum);
  slider->setExponent(p_exponent);
  TextBox* box = addTooltipped(r_window, SmartReference<TextBox>(new TextBox), p_tooltip);
  box->bindFloat(p_value);
  r_window.add(nullptr);
}

}  // namespace

uint32_t stepLightSamples(uint32_t p_samples, float p_position) {
  // Only the direction counts, not the distance: from position 0 to 1, 256 becomes 512, and back
  // to 0 it becomes 256 again.
  const bool up = p_position > g_samplesPosition;
  const bool down = p_position < g_samplesPosition;
  // Stored after both comparisons, which need the old position.
  g_samplesPosition = p_position;
  // Zero counts as 1 and so becomes 2; 10000 would become 20000 and is held at 16384.
  if (up) return std::min<uint32_t>(std::max<uint32_t>(p_samples, 1u) * 2u, 16384u);
  if (down) return std::max<uint32_t>(p_samples / 2u, 1u);
  return p_samples;
}

void lightSettings(BakerPass* p_pass, AutoWindow* p_window) {
  // A null pass or one of another kind gives null here, and the window stays untouched.
  auto* pass = dynamic_cast<BakerPassLight*>(p_pass);
  if (!pass || !p_window) return;
  AutoWindow& w = *p_window;
  // 1.
  addSliderRow(w, "Exposure", "baker_light_exposure", &pass->exposure, 10.0f, 2.0f);
  // 2. Bounces: every change clamps to 0..8.
  w.add(SmartReference<Control>(new Text("Bounces:")));
  TextBox* bounces = addTooltipped(w, SmartReference<TextBox>(new TextBox), "baker_light_bounces");
  bounces->bindInt(&pass->bounces);
  Spinner* bounceSpinner = addTooltipped(w, SmartReference<Spinner>(new Spinner), "baker_light_bounces");
  bounceSpinner->bindInt(&pass->bounces);
  bounceSpinner->setStep(1.0f);
  // The callbacks hold the plain pass pointer, so the pass must outlive these controls.
  bounceSpinner->changeCallback = [pass](Control*) { pass->bounces = std::clamp(pass->bounces, 0, 8); };
  bounces->onChange = [pass](Control*) { pass->bounces = std::clamp(pass->bounces, 0, 8); };
  w.addStretchSpace();
  w.add(SmartReference<Control>(new Text("Samples:")));
  TextBox* samples = addTooltipped(w, SmartReference<TextBox>(new TextBox), "baker_light_samples");
  // The box writes the field directly, past the limits of stepLightSamples; framesAt still raises
  // small counts to 4 frames.
  samples->bindUnsigned(&pass->samples);
  Spinner* sampleSpinner = addTooltipped(w, SmartReference<Spinner>(new Spinner), "baker_light_samples");
  // Bound to the shared float, which serves only as a position; the callback turns its movement
  // into doubling or halving of the pass's samples.
  sampleSpinner->bindFloat(&g_samplesSpinner);
  sampleSpinner->setStep(1.0f);
  sampleSpinner->changeCallback = [pass](Control* p_control) {
    pass->samples = stepLightSamples(pass->samples, static_cast<Spinner*>(p_control)->getValue());
  };
  w.add(nullptr);
  // 3.
  addSliderRow(w, "Denoise Strength", "baker_light_denoise", &pass->denoiseStrength, 1.0f, 1.0f);
  // 4.
  CheckBox* ignore = addTooltipped(w, SmartReference<CheckBox>(new CheckBox("Ignore Groups")), "baker_light_ignoregroups");
  ignore->bindBool(&pass->ignoreGroups);
  w.addStretchSpace();
  // Only these two modes read useMaterials, in viewMode and editedMaterialCopy.
  if (pass->lightMode == 1 || pass->lightMode == 2) {
    CheckBox* materials =
        addTooltipped(w, SmartReference<CheckBox>(new CheckBox("Use Materials")), "baker_light_usematerials");
    materials->bindBool(&pass->useMaterials);
  } else if (pass->lightMode == 3) {
    ListBox* light = addTooltipped(w, SmartReference<ListBox>(new ListBox("Light")), "baker_light_indirectmode");
    // The label order must stay as it is: the position is stored in indirectComponent, where
    // viewMode reads 1 as diffuse, 2 as specular and anything else as full.
    for (const char* label : {"Full", "Diffuse", "Specular"}) light->addLabel(label);
    light->bindShort(&pass->indirectComponent);
  }
  w.add(nullptr);
}

}  // namespace orvo
