// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The render object's panel: a column of drawers editing the render settings in place. Every
// control holds the render object by counted reference and edits it only while it is in its
// scene (panelrows.h); change rules (bounce limits, the radiance clamps' "no clamp" end, the
// power-of-two sample steps, the denoise rules) run in the value's write, since lambda-bound
// boxes report no change after their commit.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/filesystem.h"
#include "core/log.h"
#include "core/path.h"
#include "denoise/denoisefactory.h"
#include "finalrender/renderobjectrender.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/colorpicker.h"
#include "gui/contextmenu.h"
#include "gui/guidraw.h"
#include "gui/listbox.h"
#include "gui/menu.h"
#include "gui/menubutton.h"
#include "gui/slider.h"
#include "gui/spinner.h"
#include "gui/text.h"
#include "gui/shell.h"
#include "gui/textbox.h"
#include "gui/textureboxwindows.h"
#include "resource/textureresource.h"
#include "scene/camerasceneobject.h"
#include "scene/rendersceneobject.h"
#include "scene/scene.h"
#include "scenepanel/componentviewsettingswindow.h"
#include "scenepanel/objectpanels.h"
#include "scenepanel/panelrows.h"
#include "viewport/viewport.h"
#include "viewport/viewportlink.h"

namespace orvo {

namespace {

// Upper end of both bounce settings in the ray tracing drawer; 0 is the lower end, so 100 is
// stored as 64.
constexpr uint32_t kMaxBounces = 64;
// Largest sample count, itself a power of two (2 to the 16th), so the stepping functions below can
// end exactly on it.
constexpr uint32_t kMaxSamples = 65536;
// The right end of both radiance clamp sliders; radianceClamp turns this value and anything above
// it into infinity, meaning no clamp.
constexpr float kClampLimit = 1000.0f;

// Process-wide open flags, one per drawer, shared by every render panel.
bool s_lightingOpen = true;
bool s_rayTracingOpen = true;
bool s_viewportOpen = true;
bool s_denoiseOpen = true;
bool s_rasterOpen = true;
bool s_shadowsOpen = true;
bool s_occlusionOpen = true;
bool s_reflectionOpen = true;
bool s_commonOpen = true;
bool s_outputOpen = true;
bool s_imageOpen = true;
bool s_videoOpen = true;
bool s_imageDenoiseOpen = true;
bool s_videoDenoiseOpen = true;
bool s_camerasOpen = true;
bool s_passesOpen = true;
bool s_watermarkOpen = true;

// The items of a panel that rebuilt itself from one of its own callbacks (a list change): they
// stay alive until the next render panel is built, so the callback that asked returns through
// live controls.
std::vector<SmartReference<Control>>& retiredItems() {
  // Allocated once and not freed, so controls still retired at exit are not destroyed along with
  // the process's static objects.
  static auto* s_items = new std::vector<SmartReference<Control>>();
  return *s_items;
}
// One-shot signal from rebuildPanel to placeRenderPanel: when set, the next build keeps the
// retired items and lowers the flag; when clear, the build releases them.
bool s_keepRetired = false;

// Builds the render object's panel again into the panel window after a list change.
void rebuildPanel(SceneObject& r_render, AutoWindow* p_panel) {
  // The references are copied before the panel is emptied. Without this the button whose callback
  // asked for the rebuild could be destroyed while its lambda is still running. The assignment
  // also lets go of whatever an earlier rebuild retired.
  retiredItems() = p_panel->items;
  s_keepRetired = true;
  r_render.placeGUIDrawer(*p_panel);
  p_panel->layout();
}

// An unchecked cast, valid only for a render object. placeRenderPanel tests the type code before
// it builds any drawer, and the drawers pass the same object on.
RenderSceneObject& renderOf(SceneObject& r_object) { return static_cast<RenderSceneObject&>(r_object); }

CheckBox* addCheck(AutoWindow& r_window, SmartReference<SceneObject> p_held, const char* p_label, bool* p_value,
                   const char* p_key, const Function<void(bool)>& p_changed = Function<void(bool)>()) {
  CheckBox* check = r_window.addNew<CheckBox>(p_label);
  check->trackBoolLambda([p_held, p_value]() { return objectInScene(*p_held) && *p_value; },
                         [p_held, p_value, p_changed](bool p_on) {
                           if (!objectInScene(*p_held)) return;
                           *p_value = p_on;
                           // Called after the store, so a callback that reads the setting sees the
                           // new state. It runs on every accepted write, even when the value did
                           // not change.
                           if (p_changed) p_changed(p_on);
                         });
  check->setTooltip(p_key, false);
  return check;
}

// A list box of the labels whose index is the setting (int32 or uint32 through p_get/p_set).
ListBox* addList(AutoWindow& r_window, SmartReference<SceneObject> p_held, const char* p_label,
                 std::initializer_list<const char*> p_items, const Function<int32_t()>& p_get,
                 const Function<void(int32_t)>& p_set, const char* p_key) {
  ListBox* list = r_window.addNew<ListBox>(p_label);
  for (const char* item : p_items) list->addLabel(item);
  // The index -1 selects no row; it is shown for a detached object and may also come from p_get
  // when the stored value has no row.
  list->trackIntLambda([p_held, p_get]() { return objectInScene(*p_held) ? p_get() : -1; },
                       [p_held, p_set, list](int32_t p_index) {
                         // A negative index means no row, so it is dropped here and p_set receives
                         // only indexes from 0 up.
                         if (!objectInScene(*p_held) || p_index < 0) return;
                         list->recordUndoLabel();
                         p_set(p_index);
                       });
  list->setTooltip(p_key, false);
  return list;
}

ListBox* addUnsignedList(AutoWindow& r_window, SmartReference<SceneObject> p_held, const char* p_label,
                         std::initializer_list<const char*> p_items, uint32_t* p_value, const char* p_key) {
  // These lambdas capture the bare address. The wrapper in addList holds the object and tests the
  // scene before it calls them, so they must not be used without it.
  return addList(
      r_window, p_held, p_label, p_items, [p_value]() { return int32_t(*p_value); },
      [p_value](int32_t p_index) { *p_value = uint32_t(p_index); }, p_key);
}

// A whole-number setting edited by a spinner and the number box after it: the write gets the
// old and the new value and returns what is stored.
using WholeRule = Function<double(double p_old, double p_new, bool p_fromSpinner)>;

struct WholePair {
  // Both pointers are borrowed: the window that the controls were added to owns them.
  Spinner* spinner = nullptr;
  TextBox* box = nullptr;
};

// The rule works in doubles, so 32-bit signed and unsigned settings both pass through it exactly.
// Its result is converted to T without another check, so every rule has to return a finite value
// that T can hold, as the clamping rules in this file do.
template <class T>
WholePair addWholeSpinner(AutoWindow& r_window, SmartReference<SceneObject> p_held, T* p_value, const char* p_key,
                          const WholeRule& p_rule, const Function<void()>& p_after = Function<void()>()) {
  WholePair pair;
  pair.spinner = r_window.addNew<Spinner>();
  pair.box = r_window.addNew<TextBox>();
  // Both write through the rule; the value is rounded to a whole number first.
  auto store = [p_held, p_value, p_rule, p_after](Control* p_control, double p_new, bool p_fromSpinner) {
    // Converting NaN or infinity to an integer is undefined in C++, so such input is dropped
    // before the rule sees it and the old value stays.
    if (!objectInScene(*p_held) || !std::isfinite(p_new)) return;
    // Halves round upward: 2.5 becomes 3 and 2.4 becomes 2. The old value is read before the store
    // because the stepping rules compare against it to tell up from down.
    const T value = T(p_rule(double(*p_value), std::floor(p_new + 0.5), p_fromSpinner));
    if (value != *p_value) p_control->recordUndoLabel();
    *p_value = value;
    if (p_after) p_after();
  };
  Spinner* spinner = pair.spinner;
  // The spinner works in floats, which hold every whole number up to 16,777,216 exactly, far above
  // the sample and bounce limits used here. The last argument tells the rule that this edit is a
  // step, not a typed number.
  spinner->trackFloatLambda([p_held, p_value]() { return objectInScene(*p_held) ? float(*p_value) : 0.0f; },
                            [store, spinner](float p_new) { store(spinner, double(p_new), true); });
  // The box reads and parses the value as an integer, so it shows "256", not "256.0".
  TextBox* box = pair.box;
  box->trackIntLambda([p_held, p_value]() {
                        // An unsigned setting can exceed what the box's signed integer holds, so
                        // the display stops at 2147483647 instead of converting out of range. The
                        // stored value is not changed by showing it.
                        return objectInScene(*p_held) ? int32_t(std::min(double(*p_value), 2147483647.0)) : 0;
                      },
                      [store, box](int32_t p_new) { store(box, double(p_new), false); });
  spinner->setTooltip(p_key, false);
  box->setTooltip(p_key, false);
  spinner->setStep(1.0f);
  return pair;
}

// NaN fails both comparisons and comes back as NaN, so callers test for finite input first when
// the result is going to be converted to an integer.
double clampTo(double p_value, double p_minimum, double p_maximum) {
  return p_value < p_minimum ? p_minimum : (p_value > p_maximum ? p_maximum : p_value);
}

// The spinner's power-of-two step: up to the smallest power of two not below v, down to the
// largest not above it (0 gives 1).
double powerOfTwoStep(double p_old, double p_new) {
  // Stepping from 256 to 257 doubles from 1 until 512; stepping from 256 to 255 stops at 128,
  // because the next doubling would pass 255. Zero and negative input end here with 1.
  if (p_new <= 1.0) return 1.0;
  double power = 1.0;
  // An unchanged value takes the second branch: 256 stays 256, while 300 falls to 256. The upward
  // loop also stops at kMaxSamples, so a huge input cannot keep it doubling.
  if (p_new > p_old) {
    while (power < p_new && power < double(kMaxSamples)) power *= 2.0;
  } else {
    while (power * 2.0 <= p_new) power *= 2.0;
  }
  return power;
}

void enable(Control* p_control, bool p_enabled) {
  // Null is accepted because the control structs start out empty and may be used before, or
  // without, their members being filled.
  if (p_control) p_control->setEnabled(p_enabled);
}

struct SliderPair {
  Slider* slider = nullptr;
  // Held as a plain Control because it is picked out of the window's item list by position;
  // callers only enable or disable it.
  Control* box = nullptr;
};

SliderPair sliderRow(AutoWindow& r_window, SmartReference<SceneObject> p_held, const char* p_label, float* p_value,
                     float p_minimum, float p_maximum, float p_exponent, const char* p_key,
                     const ObjectFloatWriter& p_write = ObjectFloatWriter()) {
  SliderPair pair;
  pair.slider = addSliderRow(r_window, p_held, p_label, p_value, p_minimum, p_maximum, p_exponent, p_key, p_write);
  // addSliderRow adds the slider, its box and a row end.
  const size_t n = r_window.items.size();
  // With n items the row end is at n - 1, so the box is at n - 2. This breaks if addSliderRow ever
  // adds its items in another order or number.
  pair.box = n >= 2 ? r_window.items[n - 2].get() : nullptr;
  return pair;
}

// ---- Denoise ----

struct DenoiseControls {
  // These members stay null in the image and video variants, whose drawer has no such rows.
  CheckBox* realTime = nullptr;
  CheckBox* fade = nullptr;
  WholePair startAt;
};

// The render variant's enabled states: "Real-Time" only in GPU mode, "Fade" and "Start At" only
// there with "Real-Time" on.
void updateDenoiseControls(const DenoiseSettings& p_denoise, const DenoiseControls& p_controls) {
  // The modes are the rows of the "Denoise" list: 0 off, 1 CPU, 2 GPU.
  const bool gpu = p_denoise.mode == 2;
  enable(p_controls.realTime, gpu);
  const bool timed = gpu && p_denoise.realTime;
  enable(p_controls.fade, timed);
  enable(p_controls.startAt.spinner, timed);
  enable(p_controls.startAt.box, timed);
}

// The "Denoise" drawer for a record of the render object: p_output is the image or video
// output it belongs to, null for the render variant.
void placeDenoiseDrawer(AutoWindow& r_parent, SmartReference<SceneObject> p_held, DenoiseSettings* p_denoise,
                        RenderOutputOptions* p_output, bool* p_openFlag) {
  SmartReference<AutoWindow> window = r_parent.addSettingsWindow("Denoise", p_openFlag, false, 1);
  if (!window) return;
  AutoWindow& w = *window;
  RenderSceneObject& render = renderOf(*p_held);
  const bool output = p_output != nullptr;
  // The mode list's callback is created before the check boxes it switches exist. It therefore
  // captures this shared record, which the code below fills in, and sees the finished pointers
  // when it runs.
  auto controls = std::make_shared<DenoiseControls>();

  ListBox* mode = addList(
      w, p_held, "Denoise", {"Off", "CPU", "GPU"}, [p_denoise]() { return p_denoise->mode; },
      [p_denoise, p_output, controls](int32_t p_mode) {
        // The menu check below tests the same condition, but the setter does not rely on it:
        // without GPU support a write of 2 is refused and the old mode stays.
        if (p_mode == 2 && !isGPUDenoiseSupported()) return;
        p_denoise->mode = p_mode;
        // "High" belongs to CPU mode. Going from CPU with "High" to GPU lowers the quality to
        // "Medium" in the same edit, so the pair GPU and "High" is not left behind.
        if (p_denoise->mode == 2 && p_denoise->quality == 2) p_denoise->quality = 1;
        // An output has a fixed size that GPU denoising may not allow, so the size is checked when
        // the mode changes. The render variant has no such size and updates its dependent controls
        // instead.
        if (p_output)
          p_output->checkGPUDenoiseResolution();
        else
          updateDenoiseControls(*p_denoise, *controls);
      },
      output ? "capture_image_denoise_mode" : "render_rt_denoise_mode");
  mode->menu()->setItemEnabledCheck(2, [](int) { return isGPUDenoiseSupported(); });
  w.addStretchSpace();
  ListBox* quality = addList(
      w, p_held, "Quality", {"Low", "Medium", "High"}, [p_denoise]() { return p_denoise->quality; },
      [p_denoise](int32_t p_quality) {
        // The setter repeats the menu's rule: "High" is accepted only in CPU mode, and the lower
        // two in any mode.
        if (p_quality == 2 && p_denoise->mode != 1) return;
        p_denoise->quality = p_quality;
      },
      output ? "capture_image_denoise_quality" : "render_rt_denoise_quality");
  // Evaluated against the current mode rather than the mode at build time, so the item follows
  // changes made in the list beside it.
  quality->menu()->setItemEnabledCheck(2, [p_held, p_denoise](int) {
    return objectInScene(*p_held) && p_denoise->mode == 1;
  });
  w.add(nullptr);
  // The strength is a share of the denoised image: a number typed outside 0..1 takes the
  // nearer end, as a script's does and as a saved scene reads it back.
  sliderRow(w, p_held, "Denoise Strength", &p_denoise->strength, 0.0f, 1.0f, 1.0f,
            output ? "capture_image_denoise" : "render_rt_denoise",
            [](SceneObject&, float* r_value, float p_new) { *r_value = std::clamp(p_new, 0.0f, 1.0f); });
  if (!output) {
    // The new state is already stored when the callback runs, so updateDenoiseControls can read it
    // from the record and needs no argument for it.
    controls->realTime = addCheck(w, p_held, "Real-Time", &p_denoise->realTime, "render_rt_denoise_realtime",
                                  [p_denoise, controls](bool) { updateDenoiseControls(*p_denoise, *controls); });
    w.addStretchSpace();
    controls->fade = addCheck(w, p_held, "Fade", &p_denoise->fade, "render_rt_denoise_fade");
    w.addStretchSpace();
    w.addNew<Text>("Start At")->setTooltip("render_rt_denoise_start", false);
    // Points into the render object, which the controls' counted references keep alive. The rule
    // reads the sample count through it at each edit, so the limit follows later changes.
    SceneRenderOptions* options = &render.options;
    controls->startAt = addWholeSpinner(w, p_held, &p_denoise->startAt, "render_rt_denoise_start",
                                        [options](double p_old, double p_new, bool p_fromSpinner) {
                                          const double v = p_fromSpinner ? powerOfTwoStep(p_old, p_new) : p_new;
                                          // The start cannot lie past the last sample: with 256
                                          // samples a typed 1000 is stored as 256. The "Samples"
                                          // rule in placeViewportDrawer does the other half by
                                          // lowering the start when the count shrinks.
                                          return clampTo(v, 1.0, double(options->accumulationCount));
                                        });
    w.add(nullptr);
    // Sets the first enabled states; after this only the mode and "Real-Time" callbacks refresh
    // them.
    updateDenoiseControls(*p_denoise, *controls);
  }
  w.layout();
}

// ---- Occlusion ----

// The occlusion drawer's mode list, distance switch and distance slider with its box: made once
// per run and moved into the drawer of the panel built last, bound to its object.
struct OcclusionShared {
  // The counted references here keep the four controls alive while no drawer contains them, as
  // with the distance controls in the "Off" and "Screen" modes.
  SmartReference<ListBox> mode;
  SmartReference<CheckBox> useRayDistance;
  SmartReference<Slider> rayDistance;
  SmartReference<TextBox> rayDistanceBox;
  // The drawer holding them, kept until the next panel's drawer takes them, so that the panel
  // being replaced can always be emptied of them.
  SmartReference<AutoWindow> drawer;
  SmartReference<SceneObject> held;
};

OcclusionShared& occlusionShared() {
  // Lives for the run: the controls are reused by every later panel.
  static auto* s_shared = new OcclusionShared();
  return *s_shared;
}

void updateRayDistance(const OcclusionShared& p_shared, const SceneRenderOptions& p_options) {
  // The switch matters only in ray traced mode (2). In the other modes this is true, but the
  // distance controls are not in the drawer then.
  const bool on = p_options.occlusionMode != 2 || p_options.rtOcclusionUseRayDistance;
  p_shared.rayDistance->setEnabled(on);
  p_shared.rayDistanceBox->setEnabled(on);
}

// Refills the drawer from empty, because mode 2 shows other rows than modes 0 and 1. It also runs
// from inside the mode list's own setter; that list survives the clear because OcclusionShared
// holds a reference to it.
void placeOcclusionControls(AutoWindow& r_drawer, SmartReference<SceneObject> p_held) {
  OcclusionShared& shared = occlusionShared();
  SceneRenderOptions& o = renderOf(*p_held).options;
  r_drawer.clear();
  r_drawer.add(SmartReference<Control>(shared.mode.get()));
  r_drawer.add(nullptr);
  addCheck(r_drawer, p_held, "Ambient", &o.occlusionCompositeAmbient, "render_lighting_aocompositeAmbient");
  addCheck(r_drawer, p_held, "Diffuse", &o.occlusionCompositeDiffuse, "render_lighting_aocompositeDiffuse");
  addCheck(r_drawer, p_held, "Specular", &o.occlusionCompositeSpecular, "render_lighting_aocompositeSpecular");
  r_drawer.addStretchSpace();
  ColorPicker* color = r_drawer.addNew<ColorPicker>("Occlusion Color");
  // Bound straight to the colour in the options, so unlike the check boxes around it the picker
  // makes no scene test of its own.
  color->bindColor(o.occlusionColor);
  color->setTooltip("render_lighting_aocolor", false);
  // The picker writes the colour directly; its callback holds the object so the colour outlives
  // the picker.
  color->changeCallback = [p_held](Control*) {};
  r_drawer.add(nullptr);
  // Ray traced and screen occlusion keep separate strengths, so switching the mode back and forth
  // brings each one's own value back. "Off" shows the same rows as "Screen".
  if (o.occlusionMode == 2) {
    sliderRow(r_drawer, p_held, "Occlusion Strength", &o.rtOcclusionStrength, 0.0f, 32.0f, 3.0f,
              "render_lighting_aostrength");
    r_drawer.add(nullptr);
    r_drawer.add(SmartReference<Control>(shared.useRayDistance.get()));
    r_drawer.add(nullptr);
    r_drawer.add(SmartReference<Control>(shared.rayDistance.get()));
    r_drawer.add(SmartReference<Control>(shared.rayDistanceBox.get()));
    r_drawer.add(nullptr);
  } else {
    sliderRow(r_drawer, p_held, "Occlusion Strength", &o.occlusionStrength, 0.0f, 32.0f, 3.0f,
              "render_lighting_aostrength");
    sliderRow(r_drawer, p_held, "Occlusion Size", &o.occlusionSize, 0.0f, 0.3f, 2.0f, "render_lighting_aosize");
  }
  r_drawer.add(nullptr);
  // Run after either branch, because the same two controls return with the enabled state they had
  // under the previous mode or object.
  updateRayDistance(shared, o);
  r_drawer.layout();
}

void placeOcclusionDrawer(AutoWindow& r_parent, SmartReference<SceneObject> p_held) {
  SmartReference<AutoWindow> window = r_parent.addSettingsWindow("Occlusion", &s_occlusionOpen, false, 1);
  if (!window) return;
  OcclusionShared& shared = occlusionShared();
  // Runs for the first occlusion drawer only. Just what does not depend on an object is set here;
  // labels and bindings are redone for each panel further down.
  if (!shared.mode) {
    shared.mode = new ListBox("Ambient Occlusion");
    shared.mode->setTooltip("render_lighting_ambientocclusion", false);
    shared.useRayDistance = new CheckBox("Ray Traced Distance");
    shared.useRayDistance->setTooltip("render_lighting_ao_use_ray_dist", false);
    shared.rayDistance = new Slider("Ray Distance");
    shared.rayDistance->setRange(0.0f, 10000.0f);
    shared.rayDistance->setExponent(5.0f);
    shared.rayDistance->setTooltip("render_lighting_ao_ray_dist", false);
    shared.rayDistanceBox = new TextBox();
    shared.rayDistanceBox->setTooltip("render_lighting_ao_ray_dist", false);
  }
  // The previous panel's drawer gives the shared controls up.
  if (shared.drawer && shared.drawer.get() != window.get()) shared.drawer->clear();
  // Recorded after the old drawer has been emptied. The mode setter compares its own drawer with
  // this one to find out whether it is still the current one.
  shared.drawer = window;
  shared.held = p_held;
  SceneRenderOptions* o = &renderOf(*p_held).options;
  AutoWindow* drawer = window.get();
  // The list is reused from panel to panel, so its rows are removed first; otherwise each build
  // would add the three labels again.
  shared.mode->clear();
  for (const char* item : {"Off", "Screen", "Ray Traced"}) shared.mode->addLabel(item);
  ListBox* mode = shared.mode.get();
  // The shared controls are bound anew on every build, since both the options pointer and the held
  // object belong to the render object this panel shows.
  mode->trackIntLambda([p_held, o]() { return objectInScene(*p_held) ? o->occlusionMode : -1; },
                       [p_held, o, drawer, mode](int32_t p_mode) {
                         if (!objectInScene(*p_held) || p_mode < 0) return;
                         if (p_mode != o->occlusionMode) mode->recordUndoLabel();
                         o->occlusionMode = p_mode;
                         // The drawer is captured as a raw pointer, so it is used only if it is
                         // still the one held in OcclusionShared. A setter bound for an earlier
                         // drawer stores the mode but refills nothing.
                         if (occlusionShared().drawer.get() == drawer) placeOcclusionControls(*drawer, p_held);
                       });
  shared.useRayDistance->trackBoolLambda([p_held, o]() { return objectInScene(*p_held) && o->rtOcclusionUseRayDistance; },
                                         [p_held, o](bool p_on) {
                                           if (!objectInScene(*p_held)) return;
                                           o->rtOcclusionUseRayDistance = p_on;
                                           // The store comes first, because updateRayDistance
                                           // reads the switch from the options.
                                           updateRayDistance(occlusionShared(), *o);
                                         });
  // Slider and box share one stored distance. The slider's range of 0 to 10000 was set once at
  // creation and is not repeated here.
  trackObjectFloat(*shared.rayDistance, p_held, &o->rtOcclusionRayDistance);
  trackObjectFloat(*shared.rayDistanceBox, p_held, &o->rtOcclusionRayDistance);
  placeOcclusionControls(*window, p_held);
}

// ---- Lighting ----

ObjectFloatWriter radianceClamp() {
  // A value of 999 is stored as it is, while 1000 or a typed 5000 becomes infinity. As the writer
  // of both slider and box, it makes dragging to the end and typing a large number mean the same.
  return [](SceneObject&, float* r_value, float p_new) {
    *r_value = p_new >= kClampLimit ? INFINITY : p_new;
  };
}

void placeViewportDrawer(AutoWindow& r_parent, SmartReference<SceneObject> p_held) {
  SmartReference<AutoWindow> window = r_parent.addSettingsWindow("Viewport", &s_viewportOpen, false, 1);
  if (!window) return;
  AutoWindow& w = *window;
  SceneRenderOptions* o = &renderOf(*p_held).options;
  w.addNew<Text>("Samples")->setTooltip("render_rt_accumulate", false);
  addWholeSpinner(w, p_held, &o->accumulationCount, "render_rt_accumulate",
                  [o](double p_old, double p_new, bool p_fromSpinner) {
                    // Only spinner edits jump between powers of two; a typed 100 stays 100. Both
                    // are then held within 1 to 65536.
                    const double v = clampTo(p_fromSpinner ? powerOfTwoStep(p_old, p_new) : p_new, 1.0,
                                             double(kMaxSamples));
                    // Keeps the denoiser's start within the count: lowering the samples to 64
                    // while the start is 128 moves the start to 64 too. The value is at most 65536
                    // here, so the conversion is exact.
                    if (double(o->denoise.startAt) > v) o->denoise.startAt = int32_t(v);
                    return v;
                  });
  w.add(nullptr);
  // The stored number is the row, and row k stands for 2 to the power k: "8 " is row 3 and is
  // stored as 3, not 8.
  addUnsignedList(w, p_held, "Rays Per Pixel", {"1 ", "2 ", "4 ", "8 ", "16"}, &o->raysPerPixelLog2,
                  "render_rt_spp");
  w.add(nullptr);
  // The null output selects the render variant, with its "Real-Time", "Fade" and "Start At" rows.
  placeDenoiseDrawer(w, p_held, &o->denoise, nullptr, &s_denoiseOpen);
  w.layout();
}

void placeRayTracingDrawer(AutoWindow& r_parent, SmartReference<SceneObject> p_held) {
  SmartReference<AutoWindow> window = r_parent.addSettingsWindow("Ray Tracing", &s_rayTracingOpen, false, 1);
  if (!window) return;
  AutoWindow& w = *window;
  SceneRenderOptions* o = &renderOf(*p_held).options;
  addCheck(w, p_held, "Use Ray Tracing", &o->rayTracing, "render_rt_enable");
  w.addStretchSpace();
  addUnsignedList(w, p_held, "Caustics", {"Coarse", "Medium", "Fine"}, &o->causticsQuality, "render_rt_caustics");
  w.add(nullptr);
  addCheck(w, p_held, "Advanced Light Sampling", &o->advancedLightSampling, "render_rt_advanced_sampling");
  w.add(nullptr);
  // One rule for both counts. It ignores the old value and the spinner flag, so the spinner moves
  // in ones here rather than in powers of two, and 0 is allowed.
  const WholeRule bounces = [](double, double p_new, bool) { return clampTo(p_new, 0.0, double(kMaxBounces)); };
  w.addNew<Text>("Bounces")->setTooltip("render_rt_reflection_bounces", false);
  addWholeSpinner(w, p_held, &o->reflectionBounces, "render_rt_reflection_bounces", bounces);
  w.addStretchSpace();
  w.addNew<Text>("Transmission")->setTooltip("render_rt_transmission_bounces", false);
  addWholeSpinner(w, p_held, &o->transmissionBounces, "render_rt_transmission_bounces", bounces);
  w.add(nullptr);
  // The control order inside this drawer is the order of these calls; both clamp rows take the
  // same writer, so either can be switched to no clamp by its slider or its box.
  sliderRow(w, p_held, "Direct Radiance Clamp", &o->directClamp, 1.0f, kClampLimit, 5.0f, "render_rt_clamp",
            radianceClamp());
  sliderRow(w, p_held, "Indirect Radiance Clamp", &o->indirectClamp, 1.0f, kClampLimit, 5.0f,
            "render_rt_indirect_clamp", radianceClamp());
  sliderRow(w, p_held, "Diffuse Intensity", &o->diffuseIntensity, 0.0f, 4.0f, 1.5f, "render_rt_diffuse_intensity");
  sliderRow(w, p_held, "Reflection Intensity", &o->reflectionIntensity, 0.0f, 4.0f, 1.5f,
            "render_rt_reflection_intensity");
  placeViewportDrawer(w, p_held);
  w.layout();
}

void placeShadowsDrawer(AutoWindow& r_parent, SmartReference<SceneObject> p_held) {
  SmartReference<AutoWindow> window = r_parent.addSettingsWindow("Shadows", &s_shadowsOpen, false, 1);
  if (!window) return;
  AutoWindow& w = *window;
  SceneRenderOptions* o = &renderOf(*p_held).options;
  // Each item carries its quality value; the item holding the stored value is selected.
  ListBox* quality = w.addNew<ListBox>("Shadow Quality");
  const char* labels[] = {"Low", "High", "Mega"};
  // Row and value happen to be equal, yet the lambdas below go through the item's value, so rows
  // can be reordered without changing what is stored.
  for (uint32_t k = 0; k < 3; ++k) quality->addValueItem(labels[k], k);
  quality->trackIntLambda(
      [p_held, o, quality]() {
        if (!objectInScene(*p_held)) return -1;
        for (int k = 0; k < 3; ++k) {
          if (quality->menu()->item(k) && quality->menu()->item(k)->value == o->shadowQuality) return k;
        }
        // A stored quality that matches none of the items selects no row; the setting itself stays
        // as it is until the user picks one.
        return -1;
      },
      [p_held, o, quality](int32_t p_index) {
        if (!objectInScene(*p_held) || p_index < 0) return;
        Menu::MenuItem* item = quality->menu()->item(p_index);
        if (!item) return;
        if (uint32_t(item->value) != o->shadowQuality) quality->recordUndoLabel();
        // What is stored is the item's value, not its row, which is the counterpart of the search
        // in the getter.
        o->shadowQuality = uint32_t(item->value);
      });
  quality->setTooltip("render_lighting_shadowRes", false);
  w.addStretchSpace();
  addCheck(w, p_held, "Use Cascades", &o->cascadedShadows, "render_lighting_cascadingShadows");
  w.add(nullptr);
  sliderRow(w, p_held, "Cascade Distance", &o->cascadeDistance, 0.0f, 1.0f, 1.0f, "render_lighting_cascadeDistance");
  w.layout();
}

void placeReflectionDrawer(AutoWindow& r_parent, SmartReference<SceneObject> p_held) {
  SmartReference<AutoWindow> window = r_parent.addSettingsWindow("Reflection", &s_reflectionOpen, false, 1);
  if (!window) return;
  AutoWindow& w = *window;
  SceneRenderOptions* o = &renderOf(*p_held).options;
  // Shared records, because each check box's callback is created before the slider rows it
  // switches. The rows are assigned below, and the callbacks then see them through the same
  // pointers.
  auto reflections = std::make_shared<SliderPair>();
  // The array form value-initialises both pairs, so their pointers are null until filled and
  // enable skips them.
  auto diffuse = std::make_shared<SliderPair[]>(2);
  addCheck(w, p_held, "Local Reflections", &o->localReflections, "render_lighting_localreflections",
           [reflections](bool p_on) {
             enable(reflections->slider, p_on);
             enable(reflections->box, p_on);
           });
  w.add(nullptr);
  *reflections = sliderRow(w, p_held, "Reflection Intensity", &o->localReflectionBrightness, 0.0f, 4.0f, 1.5f,
                           "render_lighting_localreflectionbright");
  addCheck(w, p_held, "Local Diffuse", &o->localDiffuse, "render_lighting_localdiffuse", [diffuse](bool p_on) {
    for (int k = 0; k < 2; ++k) {
      enable(diffuse[k].slider, p_on);
      enable(diffuse[k].box, p_on);
    }
  });
  w.add(nullptr);
  diffuse[0] = sliderRow(w, p_held, "Diffuse Intensity", &o->localDiffuseBrightness, 0.0f, 4.0f, 1.5f,
                         "render_lighting_localdiffusebright");
  diffuse[1] = sliderRow(w, p_held, "Diffuse Distance", &o->localDiffuseDistance, 0.0f, 1.0f, 1.0f,
                         "render_lighting_localdiffusedist");
  // The check box callbacks run only on an edit, so the states that match the stored settings have
  // to be set once here.
  enable(reflections->slider, o->localReflections);
  enable(reflections->box, o->localReflections);
  for (int k = 0; k < 2; ++k) {
    enable(diffuse[k].slider, o->localDiffuse);
    enable(diffuse[k].box, o->localDiffuse);
  }
  w.layout();
}

void placeLightingDrawer(AutoWindow& r_panel, SmartReference<SceneObject> p_held) {
  SmartReference<AutoWindow> window = r_panel.addSettingsWindow("Lighting", &s_lightingOpen, false, 0);
  if (!window) return;
  AutoWindow& w = *window;
  placeRayTracingDrawer(w, p_held);
  SmartReference<AutoWindow> raster = w.addSettingsWindow("Raster", &s_rasterOpen, false, 1);
  // Each nested drawer is tested by itself: if one is not handed out, its contents are skipped and
  // the next one is still built.
  if (raster) {
    placeShadowsDrawer(*raster, p_held);
    placeOcclusionDrawer(*raster, p_held);
    placeReflectionDrawer(*raster, p_held);
    // Inner drawers are laid out before the ones that contain them, so each outer layout runs over
    // finished contents.
    raster->layout();
  }
  SmartReference<AutoWindow> common = w.addSettingsWindow("Common", &s_commonOpen, false, 1);
  if (common) {
    sliderRow(*common, p_held, "Shadow Offset", &renderOf(*p_held).options.shadowBias, 0.0f, 1000.0f, 3.0f,
              "render_lighting_shadowBias");
    common->layout();
  }
  w.layout();
}


// ---- Output ----

// The sizes the image and the video size spinners were pressed at, and their own values.
struct SizeSpinnerState {
  // Every change during a drag is scaled from this pressed size, not from the current one.
  // Repeated changes therefore do not compound, and dragging back to the start gives the pressed
  // size again without rounding loss.
  uint32_t width = 0;
  uint32_t height = 0;
  // The number the spinner edits. It is not a size: only its difference from valueAtPress counts,
  // so it may keep any value between drags.
  float value = 0.0f;
  float valueAtPress = 0.0f;
};
// These outlive every panel, which matters because the size spinner is bound directly to the
// address of their value. All render panels share them.
SizeSpinnerState s_imageSize;
SizeSpinnerState s_videoSize;

struct SizePreset {
  // Null for separators, which placeOutputDrawer recognises by their negative width before it
  // reads the label.
  const char* label;
  int32_t width;
  int32_t height;
};
// Row 0 is the active viewport's size; rows of negative width are separators.
constexpr SizePreset kSizePresets[] = {
    {"Match Viewport", 0, 0},   {nullptr, -1, -1},          {"1280 x 720", 1280, 720},  {"1920 x 1080", 1920, 1080},
    {"2560 x 1440", 2560, 1440}, {"3840 x 2160", 3840, 2160}, {"7680 x 4320", 7680, 4320}, {nullptr, -1, -1},
    {"800 x 600", 800, 600},     {"1024 x 768", 1024, 768},   {"1280 x 1024", 1280, 1024}, {"1600 x 1200", 1600, 1200},
    {"2560 x 2048", 2560, 2048},
};

// A label's position is its format code. The video list reuses this table with an offset, and the
// image list in placeOutputDrawer spells out the same labels, so both have to keep this order.
const char* const kImageFormatLabels[] = {"JPEG", "PNG", "TGA", "PSD", "PSD (16-bit)", "EXR (16-bit)", "EXR (32-bit)"};
constexpr int32_t kListedImageFormats = int32_t(sizeof(kImageFormatLabels) / sizeof(kImageFormatLabels[0]));

// The image "Format" list holds the codes 0 to 6 at their own positions. A format it does not
// list (DDS, PFM or "Auto", which scripts and files may hold) selects no row.
int32_t imageFormatPosition(int32_t p_format) {
  // Code 6 gives row 6; 7 and negative codes give -1.
  return p_format >= 0 && p_format < kListedImageFormats ? p_format : -1;
}

// The video "Format" list: "AVI Lossless", "MPEG4", a separator, then the image formats. A
// format it does not list selects no row, never the separator or a row past the end.
int32_t videoFormatPosition(int32_t p_format) {
  // Rows 0 and 1; videoFormatOfPosition adds the 10 back.
  if (p_format == RENDER_FORMAT_AVI || p_format == RENDER_FORMAT_MP4) return p_format - 10;
  const int32_t image = imageFormatPosition(p_format);
  // Skips the two video rows and the separator: PNG has code 1 and sits at row 4, and 4 - 3 leads
  // back to 1.
  return image < 0 ? -1 : image + 3;
}
// The separator at position 2 would give -1, which is no format, so the caller rejects that
// position first.
int32_t videoFormatOfPosition(int32_t p_position) { return p_position < 2 ? p_position + 10 : p_position - 3; }

// The output's folder: the path itself when it names a folder, else its folder part.
std::string outputFolder(const RenderOutputOptions& p_output) {
  // Asks the disk, so the answer depends on the moment: a path that names a folder not yet created
  // is treated like a file path and cut to its folder part.
  if (folderExists(p_output.outputPath.c_str())) return p_output.outputPath;
  return pathFolder(p_output.outputPath.c_str());
}

void applyPreset(RenderOutputOptions& r_output, size_t p_row) {
  // Kept so that a refused size can be undone on both sides together.
  const uint32_t width = r_output.width, height = r_output.height;
  if (p_row == 0) {
    // Without an active viewport there is no size to match: the output keeps its own.
    Viewport* viewport = getActiveViewport();
    if (!viewport) return;
    // The conversion drops any fraction of a pixel.
    r_output.width = uint32_t(viewport->getQuad().width());
    r_output.height = uint32_t(viewport->getQuad().height());
  } else {
    // Separator rows must not get here, since their -1 would turn into a huge unsigned size; the
    // preset menu gives them no callback.
    r_output.width = uint32_t(kSizePresets[p_row].width);
    r_output.height = uint32_t(kSizePresets[p_row].height);
  }
  // On a false result the old size returns, replacing whatever the check left behind. A preset is
  // thus taken whole or not at all, unlike a typed size, which stays clamped.
  if (!r_output.checkGPUDenoiseResolution()) {
    r_output.width = width;
    r_output.height = height;
  }
}

TextBox* addUnsignedBox(AutoWindow& r_window, SmartReference<SceneObject> p_held, uint32_t* p_value, const char* p_key,
                        RenderOutputOptions* p_output) {
  TextBox* box = r_window.addNew<TextBox>();
  Control* control = box;
  box->trackFloatLambda([p_held, p_value]() { return objectInScene(*p_held) ? float(*p_value) : 0.0f; },
                        [p_held, p_value, p_output, control](float p_new) {
                          if (!objectInScene(*p_held) || !std::isfinite(p_new)) return;
                          // The limits are applied in double, because 4294967295 has no exact
                          // float form. A typed -5 becomes 0 and 1080.6 becomes 1081. Since the
                          // input arrives as a float, whole numbers above 16,777,216 may already
                          // be rounded.
                          const uint32_t value = uint32_t(clampTo(std::floor(double(p_new) + 0.5), 0.0, 4294967295.0));
                          if (value != *p_value) control->recordUndoLabel();
                          *p_value = value;
                          // A size over the GPU denoiser's limit is clamped and stays clamped.
                          p_output->checkGPUDenoiseResolution();
                        });
  box->setTooltip(p_key, false);
  return box;
}

// The samples spinner's step: up to the smallest power of two above the stepped value, down to
// the largest below it, within 1..65536.
double outputSamplesStep(double p_old, double p_new) {
  // Unlike powerOfTwoStep, this moves past a power of two that the stepped value hits exactly.
  // From 256 up to 257 gives 512, and from 256 down to 255 gives 128, but from 255 up to 256 gives
  // 512 as well.
  double v = p_new, power = 1.0;
  if (p_new > p_old) {
    while (power < v + 1.0) power *= 2.0;
  } else {
    if (v <= 1.0) return 1.0;
    while (power * 2.0 < v) power *= 2.0;
  }
  // The upward loop has no limit of its own, so a step from 65536 to 65537 reaches 131072 and is
  // brought back to 65536 here.
  return clampTo(power, 1.0, double(kMaxSamples));
}

void placeOutputDrawer(AutoWindow& r_window, SmartReference<SceneObject> p_held, bool p_video) {
  RenderSceneObject& render = renderOf(*p_held);
  // Image and video settings are two records of one type. Everything below edits through this
  // pointer, and p_video only picks tooltips, formats and the extra quality row.
  RenderOutputOptions* output = p_video ? &render.videos : &render.images;
  SizeSpinnerState* sizes = p_video ? &s_videoSize : &s_imageSize;
  AutoWindow& w = r_window;
  ListBox* videoFormat = nullptr;

  TextBox* path = w.addNew<TextBox>();
  path->setStretch(true, false);
  path->trackStringLambda([p_held, output]() { return objectInScene(*p_held) ? output->outputPath : std::string(); },
                          [p_held, output, p_video, path](std::string p_text) {
                            if (!objectInScene(*p_held)) return;
                            if (p_text != output->outputPath) path->recordUndoLabel();
                            // The path is stored before setFormatFromPath runs on the record, so
                            // that the format is taken from the new path. The "Format" lists go
                            // the other way with matchPathToFormat, and together the two keep path
                            // and format in step.
                            output->outputPath = p_text;
                            output->setFormatFromPath(p_video);
                          });
  path->setTooltip(p_video ? "capture_video_path" : "capture_image_path", false);
  Button* browse = w.addNew<Button>("...");
  browse->setCompact(true);
  browse->setTooltip(p_video ? "capture_video_browse" : "capture_image_browse", false);
  browse->clickCallback = [p_held, output, p_video](Button*) {
    if (!objectInScene(*p_held)) return;
    const FileTypeSet types = p_video ? videoOutputFileTypes(output->format) : imageOutputFileTypes(output->format);
    const std::string folder = outputFolder(*output);
    std::string chosen;
    // Without a chosen file both path and format stay untouched. The dialog starts in the folder
    // the output names at the time of the click.
    if (!showSaveFileDialog(chosen, types, "Untitled", folder.c_str())) return;
    output->outputPath = chosen;
    output->setFormatFromPath(p_video);
  };
  w.add(nullptr);
  w.add(nullptr);

  w.addNew<Text>("Resolution:")->setTooltip(p_video ? "capture_video_size" : "capture_image_size", false);
  addUnsignedBox(w, p_held, &output->width, p_video ? "capture_video_width" : "capture_image_width", output);
  Text* times = w.addNew<Text>("x");
  if (!p_video) times->setTooltip("capture_image_height", false);
  addUnsignedBox(w, p_held, &output->height, p_video ? "capture_video_height" : "capture_image_height", output);
  Spinner* size = w.addNew<Spinner>();
  // Bound to the drag state, not to the render object; the object's size changes only in
  // changeCallback, which makes the scene test.
  size->bindFloat(&sizes->value);
  size->setStep(0.1f);
  size->setDragScale(0.15f, true);
  size->setTooltip(p_video ? "capture_video_size" : "capture_image_size", false);
  // Has to run before the first change of a drag, since changeCallback measures the travel and
  // scales the size from what is saved here.
  size->pressCallback = [p_held, output, sizes](Control*) {
    if (!objectInScene(*p_held)) return;
    sizes->width = output->width;
    sizes->height = output->height;
    sizes->valueAtPress = sizes->value;
  };
  size->changeCallback = [p_held, output, sizes](Control*) {
    if (!objectInScene(*p_held)) return;
    // The offset since the press in whole steps of 0.1: each step doubles or halves the size.
    const double d = std::round((double(sizes->value) - double(sizes->valueAtPress)) * 10.0);
    const double scale = std::pow(2.0, d);
    // This is the current size, not the pressed one, so a refused step falls back to the last size
    // that was accepted during the drag.
    const uint32_t width = output->width, height = output->height;
    // A doubling past the largest size a side can hold keeps the size it had: converted, it
    // wrapped around to a small or zero side.
    const double scaledWidth = std::trunc(double(sizes->width) * scale);
    const double scaledHeight = std::trunc(double(sizes->height) * scale);
    // Both sides are tested before either is stored, so one cannot grow without the other.
    if (scaledWidth > double(UINT32_MAX) || scaledHeight > double(UINT32_MAX)) return;
    output->width = uint32_t(scaledWidth);
    output->height = uint32_t(scaledHeight);
    if (!output->checkGPUDenoiseResolution()) {
      output->width = width;
      output->height = height;
    }
  };
  w.addStretchSpace();
  ListBox* presets = w.addNew<ListBox>();
  presets->setCompact();
  presets->setArrowStyle(1);
  presets->setMenuRightAligned();
  presets->setTooltip("capture_image_resolutionpresets", false);
  for (size_t row = 0; row < sizeof(kSizePresets) / sizeof(kSizePresets[0]); ++row) {
    if (kSizePresets[row].width < 0) {
      presets->menu()->addSeparator();
      continue;
    }
    presets->addItem(kSizePresets[row].label, [p_held, output, presets, row](Control*) {
      // The list serves as a menu of commands, not as a setting: the selection is removed, so no
      // preset is shown as current after the size has been edited by hand.
      presets->clearSelection();
      if (objectInScene(*p_held)) applyPreset(*output, row);
    });
  }
  w.add(nullptr);

  if (p_video) {
    videoFormat = w.addNew<ListBox>("Format");
    for (const char* label : {"AVI Lossless", "MPEG4"}) videoFormat->addLabel(label);
    videoFormat->menu()->addSeparator();
    for (const char* label : kImageFormatLabels) videoFormat->addLabel(label);
    videoFormat->trackIntLambda(
        [p_held, output]() { return objectInScene(*p_held) ? videoFormatPosition(output->format) : -1; },
        [p_held, output, videoFormat](int32_t p_position) {
          // Besides a missing selection, the separator's position is refused, because it maps to
          // no format.
          if (!objectInScene(*p_held) || p_position < 0 || p_position == 2) return;
          const int32_t format = videoFormatOfPosition(p_position);
          if (format != output->format) videoFormat->recordUndoLabel();
          // Stored first, since matchPathToFormat works on the record and needs the new format
          // there.
          output->format = format;
          output->matchPathToFormat(true);
        });
    videoFormat->setTooltip("capture_video_format", false);
  } else {
    // Here the row is the format code itself, so it is stored without conversion; the getter still
    // maps unlisted codes to no row.
    addList(
        w, p_held, "Format", {"JPEG", "PNG", "TGA", "PSD", "PSD (16-bit)", "EXR (16-bit)", "EXR (32-bit)"},
        [output]() { return imageFormatPosition(output->format); },
        [output](int32_t p_format) {
          output->format = p_format;
          output->matchPathToFormat(false);
        },
        "capture_image_format");
  }
  w.addStretchSpace();
  addCheck(w, p_held, "Overwrite Existing", &output->overwrite, "capture_image_overwrite");
  w.add(nullptr);
  if (p_video) {
    SmartReference<Slider> quality(new Slider("Compression Quality"));
    quality->setRange(1.0f, 100.0f);
    w.add(SmartReference<Control>(quality.get()));
    TextBox* qualityBox = w.addNew<TextBox>();
    int32_t* value = &output->compressionQuality;
    // Slider and box are reached through their common base and bound to one integer in the same
    // way. Each lambda keeps only its own tracker's raw pointer, which is valid because the
    // tracker is what calls it.
    for (ValueTracker* tracker : {static_cast<ValueTracker*>(quality.get()), static_cast<ValueTracker*>(qualityBox)}) {
      tracker->trackIntLambda([p_held, value]() { return objectInScene(*p_held) ? *value : 0; },
                              [p_held, value, tracker](int32_t p_new) {
                                if (!objectInScene(*p_held)) return;
                                if (p_new != *value) tracker->recordUndoLabel();
                                *value = p_new;
                              });
      tracker->setTooltip("capture_video_quality", false);
    }
    w.add(nullptr);
  }
  w.addNew<Text>("Samples")->setTooltip("capture_image_sampling", false);
  WholePair samples = addWholeSpinner(w, p_held, &output->samples, "capture_image_sampling",
                                      [](double p_old, double p_new, bool p_fromSpinner) {
                                        // A typed count such as 100 is kept and merely limited,
                                        // while spinner steps move along the powers of two.
                                        return p_fromSpinner ? outputSamplesStep(p_old, p_new)
                                                             : clampTo(p_new, 1.0, double(kMaxSamples));
                                      });
  samples.spinner->setDragScale(0.0f, true);
  w.addStretchSpace();
  addCheck(w, p_held, "Transparency", &output->transparency,
           p_video ? "capture_video_transparency" : "capture_image_transparency");
  w.add(nullptr);
  // Passing the output selects the variant without the real-time rows and makes a mode change
  // check this output's size. Image and video remember separately whether the drawer is open.
  placeDenoiseDrawer(w, p_held, &output->denoise, output, p_video ? &s_videoDenoiseOpen : &s_imageDenoiseOpen);
  Button* start = w.addNew<Button>(p_video ? "Render Video" : "Render Image");
  start->setTooltip(p_video ? "rendersceneobject_render_video" : "rendersceneobject_render_image", false);
  // Captures only the object and the flag; the record to render is found again from the object at
  // the click.
  start->clickCallback = [p_held, p_video](Button*) {
    if (!objectInScene(*p_held)) return;
    if (p_video)
      renderVideos(renderOf(*p_held), false, true);
    else
      renderImages(renderOf(*p_held), false, true);
  };
  w.addStretchSpace();
  Button* open = w.addNew<Button>(p_video ? "Open Video Location..." : "Open Image Location...");
  open->setTooltip(p_video ? "rendersceneobject_open_video_location" : "rendersceneobject_open_image_location",
                   false);
  open->clickCallback = [p_held, output](Button*) {
    if (!objectInScene(*p_held)) return;
    // Only the folder the output names is opened, as one argument; a missing one opens nothing.
    const std::string folder = outputFolder(*output);
    // outputFolder may return the folder part of a path that was never created, or nothing for a
    // bare file name, so the folder is tested again here.
    if (folder.empty() || !folderExists(folder.c_str())) {
      logWarning("file not found: %s", folder.c_str());
      return;
    }
    openWithShell(folder.c_str());
  };
  w.add(nullptr);
  w.layout();
}

void placeOutputDrawers(AutoWindow& r_panel, SmartReference<SceneObject> p_held) {
  SmartReference<AutoWindow> window = r_panel.addSettingsWindow("Output", &s_outputOpen, false, 0);
  if (!window) return;
  AutoWindow& w = *window;
  if (SmartReference<AutoWindow> image = w.addSettingsWindow("Image", &s_imageOpen, true, 1))
    placeOutputDrawer(*image, p_held, false);
  w.add(nullptr);
  if (SmartReference<AutoWindow> video = w.addSettingsWindow("Video", &s_videoOpen, true, 1))
    placeOutputDrawer(*video, p_held, true);
  w.layout();
}


// ---- Render cameras, passes and watermark ----

// An entry's check box: the only entry of a list always shows and stores enabled.
template <class Entry>
CheckBox* addEntryCheck(AutoWindow& r_window, SmartReference<SceneObject> p_held, std::vector<Entry>* p_list,
                        size_t p_index, const char* p_key) {
  CheckBox* check = r_window.addNew<CheckBox>();
  // The entry is reached by list and index at every call, not by a stored pointer, because adding
  // or erasing entries can move them in memory. The index is tested each time for the same reason.
  check->trackBoolLambda(
      [p_held, p_list, p_index]() {
        return objectInScene(*p_held) && p_index < p_list->size() && ((*p_list)[p_index].enabled || p_list->size() == 1);
      },
      [p_held, p_list, p_index](bool p_on) {
        // With a single entry the stored state is true whatever was clicked, so the list cannot
        // end up with its only entry switched off.
        if (!objectInScene(*p_held) || p_index >= p_list->size()) return;
        (*p_list)[p_index].enabled = p_on || p_list->size() == 1;
      });
  check->setTooltip(p_key, false);
  return check;
}

Button* addIconButton(AutoWindow& r_window, const char* p_icon, const char* p_key) {
  Button* button = r_window.addNew<Button>();
  button->setIcon(loadControlImageClamped(p_icon));
  button->setCompact(true);
  button->setTooltip(p_key, false);
  return button;
}

void placeRenderCamerasDrawer(AutoWindow& r_window, SmartReference<SceneObject> p_held, AutoWindow* p_panel) {
  RenderSceneObject& render = renderOf(*p_held);
  Scene* scene = render.getScene();
  // The vector lives inside the render object, so its address holds as long as p_held does, even
  // when the entries themselves move.
  std::vector<RenderCamera>* cameras = &render.cameras;
  for (size_t i = 0; i < cameras->size(); ++i) {
    SceneObject* camera = scene ? scene->findObjectById((*cameras)[i].uid) : nullptr;
    // An entry whose camera cannot be found gets no row but stays in the list. The index i
    // therefore still counts list entries, not visible rows.
    if (!camera) continue;
    addEntryCheck(r_window, p_held, cameras, i, "rendersceneobject_render_camera_check");
    r_window.addNew<Text>(camera->name.c_str());
    r_window.addStretchSpace();
    Button* remove = addIconButton(r_window, "textureboxclear.tga", "rendersceneobject_remove_camera");
    remove->setEnabled(cameras->size() >= 2);
    remove->clickCallback = [p_held, cameras, i, p_panel](Button*) {
      // The enabled state set above dates from the build, so the click tests again: the last entry
      // cannot be removed, and an index past the end of a list shortened since is ignored.
      if (!objectInScene(*p_held) || cameras->size() < 2 || i >= cameras->size()) return;
      cameras->erase(cameras->begin() + long(i));
      // Erasing shifts all later entries down by one, which makes the indexes captured by the
      // other rows wrong, so the whole panel is built anew. rebuildPanel keeps this button alive
      // until the callback returns.
      rebuildPanel(*p_held, p_panel);
    };
    r_window.add(nullptr);
  }
  MenuButton* add = r_window.addNew<MenuButton>("Add New");
  add->setTooltip("rendersceneobject_add_camera", false);
  // The menu offers every camera of the scene not listed yet; refilled on each click.
  auto refill = [p_held, cameras, p_panel, add]() {
    // Emptied before the scene test, so a panel left over from a deleted object offers no cameras
    // instead of old ones.
    add->clearItems();
    Scene* owner = p_held->getScene();
    if (!objectInScene(*p_held) || !owner) return;
    std::vector<SmartReference<SceneObject>> found;
    owner->collectObjectsOfType(found, fourCC("CAMO"));
    for (const SmartReference<SceneObject>& camera : found) {
      // The menu item keeps the camera's id and not a reference, so an open panel does not keep a
      // deleted camera alive.
      const uint64_t uid = camera->uid;
      bool listed = false;
      for (const RenderCamera& entry : *cameras) listed = listed || entry.uid == uid;
      if (listed) continue;
      add->menu->addItem(camera->name.c_str(), [p_held, cameras, p_panel, uid](Control*) {
        if (!objectInScene(*p_held)) return;
        // The item was offered because the camera was not listed at refill time. Rebuilding right
        // after adding it gives the camera its row and drops it from the new menu.
        cameras->push_back(RenderCamera{uid, true});
        rebuildPanel(*p_held, p_panel);
      });
    }
    add->requestLayout();
  };
  add->clickCallback = [refill](Button*) { refill(); };
  // The first fill happens at build time, so the menu has its items even before the click callback
  // has run.
  refill();
  r_window.add(nullptr);
  r_window.layout();
}

// The pass codes whose settings the pass settings window shows.
bool passHasSettings(int32_t p_code) {
  // Passes outside this list still get a settings button, but it is disabled, so every row has the
  // same four buttons.
  switch (p_code) {
    case 0: case 4: case 6: case 8: case 9: case 12: case 19: case 20: case 22: case 23: case 24: case 25: case 27:
      return true;
    default:
      return false;
  }
}

// A code no pass has (kept from a damaged file, never rendered) is named by its number.
std::string passLabel(int32_t p_code) {
  if (p_code == 0) return "Final Composite";
  const char* name = renderPassKindName(p_code);
  // A null and an empty name are treated alike: if code 99 has no name, the row reads "Unknown
  // pass 99".
  return name && *name ? name : "Unknown pass " + std::to_string(p_code);
}

// The newest still a render wrote for the pass through the camera; opened or previewed.
void withPassOutput(RenderSceneObject& r_render, Button* p_button, int32_t p_code, bool p_preview) {
  Scene* scene = r_render.getScene();
  if (!scene) return;
  // The menu items built below can run after this function has returned, so act carries its own
  // reference to the render object.
  SmartReference<SceneObject> held(&r_render);
  auto act = [held, p_code, p_preview](uint64_t p_uid) {
    if (!objectInScene(*held)) return;
    RenderSceneObject& render = renderOf(*held);
    // Looked up when the action runs, since the camera may have been deleted while the menu was
    // open.
    SceneObject* camera = render.getScene()->findObjectById(p_uid);
    if (!camera) return;
    // The path is worked out from the present image settings and camera name. If either changed
    // since the render, the search may miss a file that does exist under the old name. The image
    // record is used here, not the video one.
    const std::string path = makeOutputPath(render, render.images, p_code, camera->name.c_str(), true, false);
    std::error_code error;
    // The overload with an error code returns false on a disk error instead of throwing, so a
    // folder that cannot be read is handled like a missing file.
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
      logWarning("file not found: %s", path.c_str());
      return;
    }
    if (!p_preview) {
      openWithShell(path.c_str());
      return;
    }
    cpr::TextureDesc desc;
    SmartReference<TextureResource> texture = getTextureResource(path.c_str(), desc, TEXTURE_FLAG_WATCH, true);
    if (texture) showTexturePreview(texture, pathFileName(path.c_str()).c_str());
  };
  // With one camera there is nothing to choose, so the action runs at once; with an empty list
  // nothing happens.
  if (r_render.cameras.size() < 2) {
    if (!r_render.cameras.empty()) act(r_render.cameras[0].uid);
    return;
  }
  SmartReference<ContextMenu> menu(new ContextMenu());
  for (const RenderCamera& entry : r_render.cameras) {
    SceneObject* camera = scene->findObjectById(entry.uid);
    if (!camera) continue;
    const uint64_t uid = entry.uid;
    // Each item takes its own copy of act and of the id, because both locals are gone by the time
    // the user picks one.
    menu->addItem(camera->name.c_str(), [act, uid](Control*) { act(uid); });
  }
  float x = p_button->getQuad().left(), y = p_button->getQuad().bottom();
  if (Control* parent = p_button->parentControl()) Control::toRoot(parent, x, y);
  float ax = p_button->getQuad().left(), ay = p_button->getQuad().bottom();
  if (Control* parent = p_button->parentControl()) Control::toRoot(parent, ax, ay);
  menu->popupAt(x - ax, y - ay, p_button);
}

void placeRenderPassesDrawer(AutoWindow& r_window, SmartReference<SceneObject> p_held, AutoWindow* p_panel) {
  RenderSceneObject& render = renderOf(*p_held);
  std::vector<RenderPass>* passes = &render.renderPasses;
  for (size_t i = 0; i < passes->size(); ++i) {
    // Copied out of the entry, so the settings, open and preview buttons keep meaning this pass
    // wherever its entry moves. Only the check box and the remove button depend on the index.
    const int32_t code = (*passes)[i].renderPass;
    addEntryCheck(r_window, p_held, passes, i, "rendersceneobject_render_passes_check");
    r_window.addNew<Text>(passLabel(code).c_str());
    r_window.addStretchSpace();
    Button* settings = addIconButton(r_window, "textureboxoptions.tga", "rendersceneobject_render_passes");
    settings->setEnabled(passHasSettings(code));
    AutoWindow* drawer = &r_window;
    settings->clickCallback = [p_held, code, drawer](Button*) {
      if (objectInScene(*p_held))
        ComponentViewSettingsWindow::showPassSettings(renderOf(*p_held).options, drawer, code, p_held.get());
    };
    Button* open = addIconButton(r_window, "textureboxedit.tga", "rendersceneobject_pencil");
    open->clickCallback = [p_held, code](Button* p_button) {
      if (objectInScene(*p_held)) withPassOutput(renderOf(*p_held), p_button, code, false);
    };
    Button* preview = addIconButton(r_window, "textureboxpreview.tga", "rendersceneobject_magnify");
    preview->clickCallback = [p_held, code](Button* p_button) {
      if (objectInScene(*p_held)) withPassOutput(renderOf(*p_held), p_button, code, true);
    };
    Button* remove = addIconButton(r_window, "textureboxclear.tga", "rendersceneobject_remove");
    remove->setEnabled(passes->size() >= 2);
    remove->clickCallback = [p_held, passes, i, p_panel](Button*) {
      // The same guards as for cameras: one pass has to remain, and an index that the list has
      // outrun is ignored.
      if (!objectInScene(*p_held) || passes->size() < 2 || i >= passes->size()) return;
      passes->erase(passes->begin() + long(i));
      rebuildPanel(*p_held, p_panel);
    };
    r_window.add(nullptr);
  }
  MenuButton* add = r_window.addNew<MenuButton>("Add New");
  add->setTooltip("rendersceneobject_render_passes_add", false);
  add->clearItems();
  // Adds a pass only if the list does not hold it yet. The menu is taken by reference for the
  // length of the call and is not captured by the item, whose lambda may run much later.
  auto offer = [p_held, passes, p_panel](Menu& r_menu, int32_t p_code) {
    for (const RenderPass& entry : *passes)
      if (entry.renderPass == p_code) return;
    r_menu.addItem(passLabel(p_code).c_str(), [p_held, passes, p_panel, p_code](Control*) {
      if (!objectInScene(*p_held)) return;
      passes->push_back(RenderPass{p_code, true});
      // After the rebuild the new pass has a row, and offer leaves it out of the fresh menu.
      rebuildPanel(*p_held, p_panel);
    });
  };
  Menu& top = *add->menu;
  offer(top, 0);
  offer(top, 4);
  // The submenus are created first, which fixes their order in the menu; the loops below may then
  // fill them in any order. A group whose passes are all listed already remains as an empty
  // submenu.
  Menu* geometry = top.addSubmenu("Geometry");
  Menu* ids = top.addSubmenu("IDs");
  Menu* lighting = top.addSubmenu("Lighting");
  Menu* material = top.addSubmenu("Material Values");
  // The code ranges of the four groups do not overlap: 5 to 9, 10 to 11, 12 to 18 and 19 to 27,
  // with 0 and 4 at the top level. A pass put into a second range would be offered twice.
  for (int32_t code = 19; code <= 27; ++code) offer(*lighting, code);
  for (int32_t code = 5; code <= 9; ++code) offer(*geometry, code);
  for (int32_t code = 10; code <= 11; ++code) offer(*ids, code);
  for (int32_t code = 12; code <= 18; ++code) offer(*material, code);
  top.relayoutItems();
  add->requestLayout();
  r_window.add(nullptr);
  r_window.layout();
}

void placeWatermarkDrawer(AutoWindow& r_window, SmartReference<SceneObject> p_held) {
  RenderSceneObject& render = renderOf(*p_held);
  // Shared with the "Use Watermark" callback, which is created before the controls it switches.
  // The pointers are borrowed; the window holds these controls together with the check box that
  // uses them.
  auto dependents = std::make_shared<std::vector<Control*>>();
  bool* enabled = &render.watermarkEnabled;
  addCheck(r_window, p_held, "Use Watermark", enabled, "render_watermark", [dependents](bool p_on) {
    for (Control* control : *dependents) control->setEnabled(p_on);
  });
  r_window.addStretchSpace();
  dependents->push_back(addCheck(r_window, p_held, "Hide in Viewport", &render.hideLogo, "render_watermark_hide"));
  r_window.add(nullptr);
  dependents->push_back(addCheck(r_window, p_held, "Dark   ", &render.watermarkDark, "render_watermark_dark"));
  r_window.addStretchSpace();
  dependents->push_back(addCheck(r_window, p_held, "Two-Tone", &render.watermarkColored, "render_watermark_twotone"));
  r_window.add(nullptr);
  // A table that lives only during this call. Each row's pointers are passed on by value and point
  // to literals or into the render object, so nothing refers to the table afterwards.
  const struct {
    const char* label;
    float* value;
    const char* key;
  } rows[] = {{"Size", &render.watermarkSize, "render_watermark_size"},
              {"X Position", &render.watermarkPosition[0], "render_watermark_xposition"},
              {"Y Position", &render.watermarkPosition[1], "render_watermark_yposition"}};
  for (const auto& row : rows) {
    SliderPair pair = sliderRow(r_window, p_held, row.label, row.value, 0.0f, 1.0f, 1.0f, row.key);
    dependents->push_back(pair.slider);
    dependents->push_back(pair.box);
  }
  // Applies the stored state once to all dependents, as the callback runs only when the switch is
  // edited.
  for (Control* control : *dependents) control->setEnabled(*enabled);
  r_window.layout();
}

}  // namespace

void placeRenderPanel(SceneObject& r_object, AutoWindow& r_panel) {
  // This test is what makes the unchecked casts in renderOf valid; any other object leaves the
  // panel untouched.
  if (r_object.getTypeCode() != fourCC("RNDO")) return;
  // Items a previous panel retired are no longer running anything.
  if (!s_keepRetired) retiredItems().clear();
  // The flag covers one build only. The next ordinary build finds it down and releases the retired
  // items.
  s_keepRetired = false;
  RenderSceneObject& render = renderOf(r_object);
  // Has to come before the drawers, because their rows capture indexes into the camera and pass
  // lists; a list changed afterwards would leave those indexes pointing at other entries.
  render.validateRenderLists();
  r_panel.clear();
  // The reference that all control lambdas copy. It keeps the render object, and every address
  // taken inside it, alive until the last control is gone, even after the object has left the
  // scene.
  SmartReference<SceneObject> held(&r_object);
  // Passed only to the camera and pass drawers, whose list changes rebuild the whole panel rather
  // than their own drawer.
  AutoWindow* panel = &r_panel;
  placeLightingDrawer(r_panel, held);
  placeOutputDrawers(r_panel, held);
  if (SmartReference<AutoWindow> cameras = r_panel.addSettingsWindow("Render Cameras", &s_camerasOpen, false, 0))
    placeRenderCamerasDrawer(*cameras, held, panel);
  if (SmartReference<AutoWindow> passes = r_panel.addSettingsWindow("Render Passes", &s_passesOpen, false, 0))
    placeRenderPassesDrawer(*passes, held, panel);
  if (SmartReference<AutoWindow> watermark = r_panel.addSettingsWindow("Watermark", &s_watermarkOpen, false, 0))
    placeWatermarkDrawer(*watermark, held);
  r_panel.layout();
}

}  // namespace orvo
