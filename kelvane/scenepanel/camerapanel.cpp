// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The camera's panel, its navigation, limit and lens drawers (the "Post Effect" drawer is in
// camerapostpanel.cpp). Every control holds the camera by counted reference and edits it only
// while it is in its scene (panelrows.h). The panel's aperture list, f-stop dial and focus
// distance slider and box are published on the camera while they exist.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/path.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/dial.h"
#include "gui/guidraw.h"
#include "gui/listbox.h"
#include "gui/shell.h"
#include "gui/slider.h"
#include "gui/spinner.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "gui/windowregistry.h"
#include "anim/animatedproperty.h"
#include "anim/animatedpropertyset.h"
#include "scene/camerasceneobject.h"
#include "scene/scene.h"
#include "scene/sceneposing.h"
#include "scenepanel/camerapanel.h"
#include "scenepanel/objectpanels.h"
#include "scenepanel/panelrows.h"
#include "viewport/toolbar.h"
#include "viewport/vptoolfocus.h"

namespace orvo {

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kDegreesPerRadian = 57.295776f;
constexpr uint32_t kMaxSamples = CameraSceneObject::kMaxMotionBlurSamples;

// Open states of the drawers, handed by address to addSettingsWindow. They are file-wide, so the
// panels of different cameras share them, and a drawer left open stays so when the panel is built
// again.
bool s_controlOpen = true;
bool s_limitsOpen = true;
bool s_lensOpen = true;
bool s_focusOpen = false;
bool s_flareOpen = false;
bool s_motionBlurOpen = false;
bool s_distortionOpen = false;

// The panel's published controls: cleared on the camera when the last control holding this
// goes, unless a newer panel has published its own since.
struct PublishedControls {
  // Keeps the camera alive until the destructor below has run, since the destructor writes through
  // the plain pointer. That pointer has no null check, so it must be set as soon as the record is
  // made.
  SmartReference<SceneObject> held;
  CameraSceneObject* camera = nullptr;
  Control* apertureList = nullptr;
  Control* fStopDial = nullptr;
  Control* focusSlider = nullptr;
  Control* focusBox = nullptr;
  ~PublishedControls() {
    // The comparison protects a newer panel: if panel A's list was replaced by panel B's, the
    // camera holds B, A's record finds no match and leaves it. A record whose focus drawer was not
    // built holds nulls, which match only a null and so change nothing.
    if (camera->apertureList == apertureList) camera->apertureList = nullptr;
    if (camera->fStopDial == fStopDial) camera->fStopDial = nullptr;
    if (camera->focusDistanceSlider == focusSlider) camera->focusDistanceSlider = nullptr;
    if (camera->focusDistanceBox == focusBox) camera->focusDistanceBox = nullptr;
  }
};

// The items of a panel that rebuilt itself from one of its own callbacks: they stay alive until
// the next camera panel is built, so the callback that asked returns through live controls.
std::vector<SmartReference<Control>>& retiredItems() {
  // Allocated once on first use and not deleted, so no control is destroyed during static
  // destruction at program exit.
  static auto* s_items = new std::vector<SmartReference<Control>>();
  return *s_items;
}
// A one-time message from the Mode list to placeCameraPanel: the coming build must not empty
// retiredItems, because those items include the list whose callback is still running. The build
// resets it.
bool s_keepRetired = false;

// A dial has no width of its own: it takes its row's, so that its strip of stops can be seen,
// dragged and clicked.
Dial* addDial(AutoWindow& r_window) {
  // The local reference ends with this function, so the returned pointer relies on the reference
  // given to the window. Callers may use it while the window holds the dial.
  SmartReference<Dial> dial(new Dial());
  dial->setStretch(true, false);
  r_window.add(SmartReference<Control>(dial.get()));
  return dial.get();
}

// An unchecked cast. It holds because every object passed here comes from placeCameraPanel, which
// has already tested the type with a dynamic_cast.
CameraSceneObject& cameraOf(SceneObject& r_object) { return static_cast<CameraSceneObject&>(r_object); }

void raiseToolbarRefresh() { ToolBar::toolsChanged = true; }

// A null p_key gives no tooltip. The alpha is written only for an opacity below 1, so the default
// leaves the alpha of the text style as it is.
Text* addText(AutoWindow& r_window, const char* p_text, const char* p_key, float p_opacity = 1.0f) {
  Text* text = r_window.addNew<Text>(p_text);
  if (p_key) text->setTooltip(p_key, false);
  if (p_opacity < 1.0f) text->getTextStyle().color[3] = p_opacity;
  return text;
}

// p_value must stay valid as long as the check box: either a member of the held camera, which the
// captured reference keeps alive, or a static. Out of the scene the box reads as off and ignores
// clicks.
CheckBox* addCheck(AutoWindow& r_window, SmartReference<SceneObject> p_held, const char* p_label, bool* p_value,
                   const char* p_key, void (*p_changed)(CameraSceneObject&) = nullptr) {
  CheckBox* check = r_window.addNew<CheckBox>(p_label);
  check->trackBoolLambda([p_held, p_value]() { return objectInScene(*p_held) && *p_value; },
                         [p_held, p_value, p_changed](bool p_on) {
                           if (!objectInScene(*p_held)) return;
                           *p_value = p_on;
                           // Runs after the store, so the handler reads the new state from the
                           // camera itself. It is called for switching off as well as on, and
                           // handlers that care must test the flag.
                           if (p_changed) p_changed(cameraOf(*p_held));
                         });
  check->setTooltip(p_key, false);
  return check;
}

// A custom p_write has to do the storing itself, as the writers from thenRun do. The orbit
// distance writer instead ignores the pointer and goes through the camera's setter.
TextBox* addFloatBox(AutoWindow& r_window, SmartReference<SceneObject> p_held, float* p_value, const char* p_key,
                     const ObjectFloatWriter& p_write = ObjectFloatWriter()) {
  TextBox* box = r_window.addNew<TextBox>();
  trackObjectFloat(*box, p_held, p_value, p_write);
  if (p_key) box->setTooltip(p_key, false);
  return box;
}

struct SliderPair {
  Slider* slider = nullptr;
  TextBox* box = nullptr;
};

// A slider over [minimum, maximum] with the curve power, and its number box on the same value,
// both with the key; no row break.
SliderPair addSliderPair(AutoWindow& r_window, SmartReference<SceneObject> p_held, const char* p_label, float* p_value,
                         float p_minimum, float p_maximum, float p_power, const char* p_key,
                         const ObjectFloatWriter& p_write = ObjectFloatWriter()) {
  SliderPair pair;
  pair.slider = r_window.addNew<Slider>(p_label);
  pair.slider->setRange(p_minimum, p_maximum);
  pair.slider->setExponent(p_power);
  // Slider and box are bound to the same float with the same writer, so an edit in either one has
  // the same side effects and no link between the two controls is needed.
  trackObjectFloat(*pair.slider, p_held, p_value, p_write);
  if (p_key) pair.slider->setTooltip(p_key, false);
  pair.box = addFloatBox(r_window, p_held, p_value, p_key, p_write);
  return pair;
}

// A writer storing the value and then running the camera operation.
ObjectFloatWriter thenRun(void (*p_operation)(CameraSceneObject&)) {
  // The operation takes no value, so it has to find the new one already in the camera: storing
  // after it would make it work on the old number. The captured function is a plain pointer, which
  // a lambda without captures converts to.
  return [p_operation](SceneObject& r_object, float* r_value, float p_new) {
    *r_value = p_new;
    p_operation(cameraOf(r_object));
  };
}

// Free functions around the member calls, because thenRun takes a plain function pointer and a
// member function does not convert to one.
void minimumLimits(CameraSceneObject& r_camera) { r_camera.enforceMinimumLimits(); }
void maximumLimits(CameraSceneObject& r_camera) { r_camera.enforceMaximumLimits(); }

Button* addButton(AutoWindow& r_window, const char* p_label, const char* p_key, SmartReference<SceneObject> p_held,
                  void (*p_action)(CameraSceneObject&)) {
  Button* button = r_window.addNew<Button>(p_label);
  button->setCompact(true);
  button->setTooltip(p_key, false);
  // The scene test is made at click time, not at build time, as the camera can be taken out of its
  // scene while the panel still shows its buttons.
  button->clickCallback = [p_held, p_action](Button*) {
    if (objectInScene(*p_held)) p_action(cameraOf(*p_held));
  };
  return button;
}

// Focal length in mm for a field of view in degrees, on a frame 24 mm across the measured angle:
// 90 degrees gives 24 / (2 * tan 45) = 12, and 150 degrees gives about 3.2. The mm box's writer
// below holds the inverse, so both must change together.
float focalLengthOf(float p_fieldOfView) {
  return 24.0f / (2.0f * std::tan(p_fieldOfView * 0.5f * kRadiansPerDegree));
}

// ---- Control ----

void placeControlDrawer(CameraSceneObject& r_camera, SmartReference<SceneObject> p_held, AutoWindow& r_panel) {
  SmartReference<AutoWindow> window = r_panel.addSettingsWindow("Control", &s_controlOpen, false, 0);
  if (!window) return;
  AutoWindow& w = *window;
  addText(w, "(Alt + W,A,S,D,Q,E)", "scene_camera_move_controls", 0.3f);
  w.addStretchSpace();
  addText(w, "Move Speed:", "scene_camera_movespeed");
  addFloatBox(w, p_held, &r_camera.moveSpeed, "scene_camera_movespeed");
  // updateMoveSpeed runs on both switches of the box, after autoMoveSpeed holds the new state.
  addCheck(w, p_held, "Auto", &r_camera.autoMoveSpeed, "scene_camera_movespeed_auto",
           [](CameraSceneObject& r_edited) { r_edited.updateMoveSpeed(); });
  // A null item ends the current row; what is added next starts a new one.
  w.add(nullptr);
  addText(w, "(Alt + Middle)", "scene_camera_pan_controls", 0.3f);
  w.addStretchSpace();
  addSliderPair(w, p_held, "Pan Speed", &r_camera.panSpeed, 0.1f, 10.0f, 3.37f, "scene_camera_panspeed");
  w.add(nullptr);
  addCheck(w, p_held, "Orbit Style", &r_camera.orbitStyle, "scene_camera_orbitstyle");
  w.addStretchSpace();
  addText(w, "Orbit Distance:", "scene_camera_orbitdistance");
  // The distance to the orbit centre in front of the camera: a negative one would put the centre
  // behind it and turn every orbit and dolly around.
  addFloatBox(w, p_held, &r_camera.orbitDistance, "scene_camera_orbitdistance",
              [](SceneObject& r_object, float*, float p_new) { cameraOf(r_object).setOrbitDistance(p_new); });
  w.add(nullptr);
  addCheck(w, p_held, "Follow Target", &r_camera.lookEnbl, "scene_camera_followtarget");
  w.addStretchSpace();
  addText(w, "Follow Lag", nullptr);
  addFloatBox(w, p_held, &r_camera.lookLag, "scene_camera_followlag");
  w.add(nullptr);
  w.layout();
}

// ---- Limits ----

void placeLimitsDrawer(CameraSceneObject& r_camera, SmartReference<SceneObject> p_held, AutoWindow& r_panel) {
  SmartReference<AutoWindow> window = r_panel.addSettingsWindow("Limits", &s_limitsOpen, false, 0);
  if (!window) return;
  AutoWindow& w = *window;
  // A reference into the camera, not a copy: the controls below keep the addresses of its fields,
  // which stay valid because each control also holds the camera.
  CameraLimits& l = r_camera.limits;
  // useLimits is a static member, so this box switches the limits for all cameras at once. The
  // held camera serves only for the scene test.
  addCheck(w, p_held, "Use Limits in Viewport", &CameraSceneObject::useLimits, "scene_camera_limit_useinviewport");
  w.add(nullptr);

  ListBox* pan = w.addNew<ListBox>("Pan Limits");
  for (const char* label : {"None", "Locked", "Y-Only"}) pan->addLabel(label);
  // The row index is the stored mode: 0 None, 1 Locked, 2 Y-Only, so the labels cannot be
  // reordered alone. -1 means no row and is ignored by the setter. r_camera may be captured by
  // reference because p_held, captured beside it, keeps the camera alive.
  pan->trackIntLambda([p_held, &r_camera]() { return objectInScene(*p_held) ? r_camera.limPanM : -1; },
                      [p_held, &r_camera](int32_t p_mode) {
                        if (!objectInScene(*p_held) || p_mode < 0) return;
                        r_camera.limPanM = p_mode;
                        // The mode must be stored first, since applyPanLimitMode gets no argument
                        // and has only the camera to read it from.
                        r_camera.applyPanLimitMode();
                        raiseToolbarRefresh();
                      });
  pan->setTooltip("scene_camera_limit_pan", false);
  w.addStretchSpace();
  addCheck(w, p_held, "Limit Near", &l.limNear, "scene_camera_limit_limitnear", onLimitNearToggled);
  addCheck(w, p_held, "Limit Far", &l.limFar, "scene_camera_limit_limitfar", onLimitFarToggled);
  w.add(nullptr);
  addSliderPair(w, p_held, "Orbit Near", &l.limMinR, 0.0f, 4000.0f, 3.0f, "scene_camera_limit_near",
                thenRun(minimumLimits));
  w.add(nullptr);
  addSliderPair(w, p_held, "Orbit Far", &l.limMaxR, 0.0f, 4000.0f, 3.0f, "scene_camera_limit_far",
                thenRun(maximumLimits));
  w.add(nullptr);
  // Takes the current orbit distance as the limit. The enforcing call follows the store, in the
  // same order as for the slider above.
  addButton(w, "Set Near", "scene_camera_limit_picknear", p_held, [](CameraSceneObject& r_edited) {
    r_edited.limits.limMinR = r_edited.orbitDistance;
    r_edited.enforceMinimumLimits();
  });
  addButton(w, "Set Far", "scene_camera_limit_pickfar", p_held, [](CameraSceneObject& r_edited) {
    r_edited.limits.limMaxR = r_edited.orbitDistance;
    r_edited.enforceMaximumLimits();
  });
  w.add(nullptr);
  // In the angle arrays of the limits, index 0 is pitch and index 1 is yaw, as in orbitAngles.
  addCheck(w, p_held, "Limit Orbit Pitch", &l.limAng[0], "scene_camera_limit_limitpitch", onLimitPitchToggled);
  w.add(nullptr);
  addSliderPair(w, p_held, "Min Pitch", &l.limMinA[0], -90.0f, 90.0f, 1.0f, "scene_camera_limit_minpitch",
                thenRun(minimumLimits));
  w.add(nullptr);
  addSliderPair(w, p_held, "Max Pitch", &l.limMaxA[0], -90.0f, 90.0f, 1.0f, "scene_camera_limit_maxpitch",
                thenRun(maximumLimits));
  w.add(nullptr);
  addCheck(w, p_held, "Limit Orbit Yaw", &l.limAng[1], "scene_camera_limit_limityaw", onLimitYawToggled);
  w.add(nullptr);
  addSliderPair(w, p_held, "Min Yaw", &l.limMinA[1], -179.0f, 179.0f, 1.0f, "scene_camera_limit_minyaw",
                thenRun(minimumLimits));
  w.add(nullptr);
  addSliderPair(w, p_held, "Max Yaw", &l.limMaxA[1], -179.0f, 179.0f, 1.0f, "scene_camera_limit_maxyaw",
                thenRun(maximumLimits));
  w.add(nullptr);
  // Needs no operation after the store: the offset moves the yaw range as a whole and leaves the
  // order of its two ends alone.
  addSliderPair(w, p_held, "Yaw Offset", &l.limOffA[1], -180.0f, 180.0f, 1.0f, "scene_camera_limit_yawoffset");
  w.add(nullptr);
  addButton(w, "Center on View", "scene_camera_limit_centerview", p_held, centerLimitsOnView);
  w.add(nullptr);
  w.layout();
}

// ---- Lens ----

void placeFocusDrawer(CameraSceneObject& r_camera, SmartReference<SceneObject> p_held, AutoWindow& r_lens,
                      const std::shared_ptr<PublishedControls>& p_published);
void placeMotionBlurDrawer(CameraSceneObject& r_camera, SmartReference<SceneObject> p_held, AutoWindow& r_lens);
void placeDistortionDrawer(CameraSceneObject& r_camera, SmartReference<SceneObject> p_held, AutoWindow& r_lens);

void placeLensDrawer(CameraSceneObject& r_camera, SmartReference<SceneObject> p_held, AutoWindow& r_panel,
                     const std::shared_ptr<PublishedControls>& p_published) {
  SmartReference<AutoWindow> window = r_panel.addSettingsWindow("Lens", &s_lensOpen, false, 0);
  if (!window) return;
  AutoWindow& w = *window;
  CameraView& view = r_camera.view;
  // A plain pointer for the Mode callback. The panel holds the drawer and the drawer holds the
  // list, so a counted reference captured in the list would close a cycle that keeps all of them
  // alive.
  AutoWindow* panel = &r_panel;

  // The row index is cast straight to the projection value, so the order of the labels matters;
  // row 1 is the one the callback treats as orthographic.
  ListBox* mode = w.addNew<ListBox>("Mode");
  for (const char* label : {"Perspective", "Orthographic"}) mode->addLabel(label);
  mode->trackIntLambda([p_held, &view]() { return objectInScene(*p_held) ? int32_t(view.projection) : -1; },
                       [p_held, &r_camera, panel](int32_t p_mode) {
                         // The list also reports the value it follows: only a change acts.
                         if (!objectInScene(*p_held) || p_mode < 0 || p_mode > 1 ||
                             uint32_t(p_mode) == r_camera.view.projection)
                           return;
                         // Stored before the framing and the rebuild: frameBounds then works on a
                         // camera that is already orthographic, and the rebuild chooses its rows
                         // by this value.
                         r_camera.view.projection = uint32_t(p_mode);
                         Scene* scene = r_camera.getScene();
                         // Only a change to orthographic frames the scene. A camera without a
                         // scene, or a scene with nothing in its draw list, keeps its view.
                         if (p_mode == 1 && scene && !scene->subMeshDrawList.empty()) {
                           const Bounds box = scene->computeMeshBounds();
                           const float b[6] = {box.minimum.x, box.minimum.y, box.minimum.z,
                                               box.maximum.x, box.maximum.y, box.maximum.z};
                           // An inverted box, with a minimum above its maximum, holds no geometry
                           // and is not framed. A NaN in a compared pair fails the test too.
                           if (b[3] >= b[0] && b[4] >= b[1] && b[5] >= b[2]) r_camera.frameBounds(b);
                         }
                         // The rows of the new projection: the panel is built again into the
                         // same window; this list and its drawers live on until the next build.
                         retiredItems() = panel->items;
                         // Set after the items are copied and before the rebuild. Without it the
                         // rebuild would empty retiredItems and destroy this list, along with the
                         // captures this callback is still using.
                         s_keepRetired = true;
                         r_camera.placeGUIDrawer(*panel);
                       });
  w.add(nullptr);

  // The choice is made once, while building; this is why the Mode list has to rebuild the panel
  // instead of merely changing a value.
  if (view.projection == PROJECTION_ORTHOGRAPHIC) {
    SliderPair scale = addSliderPair(w, p_held, "Scale", &view.orthoHeight, 0.001f, 20.0f, 1.0f,
                                     "scene_camera_lens_scale");
    scale.slider->setCenter(1.0f);
  } else {
    // A field of view driven by imported animation is shown, not edited.
    const bool animated = findFocalLengthProperty(r_camera) != nullptr;
    // The tooltip key changes with the state, so an animated lens can explain why its controls do
    // not react.
    const std::string fovKey = std::string("scene_camera_lens_fov") + (animated ? "_animated" : "");
    const std::string mmKey = std::string("scene_camera_lens_fov_mm") + (animated ? "_animated" : "");
    SliderPair fov = addSliderPair(w, p_held, "Field of View (\xC2\xBA)", &view.fieldOfView, 0.0f, 150.0f, 2.0f,
                                   fovKey.c_str(),
                                   thenRun([](CameraSceneObject& r_edited) { r_edited.fieldOfViewChanged(); }));
    addText(w, "mm:", nullptr);
    // The focal length is derived from the field of view, so it is computed afresh here and the mm
    // box starts in step with the slider whatever the camera stored before.
    r_camera.focalLength = focalLengthOf(view.fieldOfView);
    // A typed focal length sets the field of view only: the camera stays where it is, whatever
    // keeps the framing on field-of-view changes.
    TextBox* mm = addFloatBox(w, p_held, &r_camera.focalLength, mmKey.c_str(),
                              [](SceneObject& r_object, float* r_value, float p_new) {
                                // r_value is the camera's focalLength, the number the box shows.
                                // The field of view is written beside it, so both must be set
                                // before this writer returns.
                                CameraSceneObject& camera = cameraOf(r_object);
                                // Written as a negated comparison so that NaN is rejected together
                                // with zero and negative input. Infinity is caught by the second
                                // test. The return comes before any write, so the old lens stays.
                                if (!(p_new > 0.0f) || !std::isfinite(p_new)) return;
                                // The lens range of the field-of-view controls holds here too: a
                                // focal length past it gives the range's end (a field of view of
                                // almost 0 renders nothing but black).
                                const float fov = 2.0f * std::atan(24.0f / (2.0f * p_new)) * kDegreesPerRadian;
                                // Typing 1 mm gives about 170.5 degrees, which is cut to 150, and
                                // the box then stores about 3.2 mm to match. Typing 12 gives 90
                                // degrees, nothing is cut, and the 12 is kept as typed instead of
                                // being computed back with rounding.
                                camera.view.fieldOfView = std::fmin(std::fmax(fov, 0.1f), 150.0f);
                                *r_value = fov == camera.view.fieldOfView ? p_new : focalLengthOf(camera.view.fieldOfView);
                                // Brings the remembered angle level with the new one, so that a
                                // later comparison of the two finds no change to make up for by
                                // moving the camera.
                                camera.previousFieldOfView = camera.view.fieldOfView;
                              });
    // Decided at build time: if the animation is added or removed later, the controls follow at
    // the next build of the panel.
    if (animated)
      for (Control* control : {static_cast<Control*>(fov.slider), static_cast<Control*>(fov.box),
                               static_cast<Control*>(mm)})
        control->setEnabled(false);
  }
  w.add(nullptr);
  addSliderPair(w, p_held, "Near Plane", &view.nearScale, 0.0f, 1.0f, 1.0f, "scene_camera_lens_nearmult");
  w.add(nullptr);
  addCheck(w, p_held, "Safe Frame", &r_camera.safeFrame, "scene_camera_safe_frame");
  addSliderPair(w, p_held, "Frame Opacity", &r_camera.safeFrameOpacity, 0.0f, 1.0f, 1.0f, nullptr);
  w.add(nullptr);

  placeFocusDrawer(r_camera, p_held, w, p_published);

  SmartReference<AutoWindow> flare = w.addSettingsWindow("Flare", &s_flareOpen, false, 1);
  // Tested with a block and not an early return, because the motion blur and distortion drawers
  // and the layout of the lens drawer still have to follow.
  if (flare) {
    addSliderPair(*flare, p_held, "Strength", &r_camera.flareStrength, 0.0f, 5.0f, 1.0f,
                  "scene_camera_lens_flare_strength");
    flare->add(nullptr);
    addSliderPair(*flare, p_held, "Coating Color", &r_camera.flareCoating, 0.0f, 1.0f, 1.0f,
                  "scene_camera_lens_flare_coating");
    flare->add(nullptr);
    addSliderPair(*flare, p_held, "Size", &r_camera.flareSize, 0.0f, 10.0f, 1.0f, "scene_camera_lens_flare_size");
    flare->add(nullptr);
    flare->layout();
  }
  placeMotionBlurDrawer(r_camera, p_held, w);
  placeDistortionDrawer(r_camera, p_held, w);
  w.layout();
}

// The focus distance the slider and box edit: the sticky distance while sticky focus is on.
float* focusTarget(CameraSceneObject& r_camera) {
  // The result is the address valid at the moment of the call. Controls keep that address, so they
  // have to be bound again whenever stickyFocus changes.
  return r_camera.stickyFocus ? &r_camera.stickyFocusDistance : &r_camera.focusDistance;
}

// Called when the drawer is built and again after each sticky toggle, replacing what slider and
// box tracked before. The writer captures p_published without using it: that capture ties the life
// of the record to the controls, so the camera's pointers are cleared when they go.
void bindFocusDistance(CameraSceneObject& r_camera, SmartReference<SceneObject> p_held, Slider& r_slider,
                       TextBox& r_box, const std::shared_ptr<PublishedControls>& p_published) {
  const ObjectFloatWriter write = [p_published](SceneObject& r_object, float* r_value, float p_new) {
    *r_value = p_new;
    CameraSceneObject& camera = cameraOf(r_object);
    // With sticky focus in perspective, the edited value is the sticky distance: the focus point
    // is derived from it and focusDistance is brought level. In orthographic projection the edited
    // value alone is stored.
    if (camera.stickyFocus && camera.view.projection != PROJECTION_ORTHOGRAPHIC) {
      camera.focusPointFromStickyDistance();
      camera.focusDistance = camera.stickyFocusDistance;
    }
  };
  trackObjectFloat(r_slider, p_held, focusTarget(r_camera), write);
  trackObjectFloat(r_box, p_held, focusTarget(r_camera), write);
}

// While sticky focus is on, focusDistance follows the sticky distance, so its animated property is
// locked; switching sticky focus off unlocks it. A camera without a property set, or a set without
// this property, is left alone.
void markFocusDriven(CameraSceneObject& r_camera) {
  if (AnimatedPropertySet* set = r_camera.getPropertySet())
    if (AnimatedProperty* property = set->findAnimatedProperty("Focus Distance", nullptr, true))
      property->locked = r_camera.stickyFocus ? 1 : 0;
}

void placeFocusDrawer(CameraSceneObject& r_camera, SmartReference<SceneObject> p_held, AutoWindow& r_lens,
                      const std::shared_ptr<PublishedControls>& p_published) {
  SmartReference<AutoWindow> window = r_lens.addSettingsWindow("Focus", &s_focusOpen, false, 1);
  // Returning here leaves the published pointers null, both in the record and on the camera, where
  // placeCameraPanel has already cleared them.
  if (!window) return;
  AutoWindow& w = *window;
  // The controls "Depth of Field" enables and disables, in order.
  auto gated = std::make_shared<std::vector<Control*>>();

  ListBox* dof = w.addNew<ListBox>("Depth of Field");
  for (const char* label : {"Off", "Post Effect", "Ray Traced"}) dof->addLabel(label);
  dof->trackIntLambda([p_held, &r_camera]() { return objectInScene(*p_held) ? r_camera.dofMode : -1; },
                      [p_held, &r_camera, gated](int32_t p_mode) {
                        if (!objectInScene(*p_held) || p_mode < 0) return;
                        r_camera.dofMode = p_mode;
                        // The vector is shared and filled at the end of the controls' creation,
                        // after this callback was made; a call before that finds it empty and does
                        // nothing. Its plain pointers are to controls of the same drawer as this
                        // list.
                        for (Control* control : *gated) control->setEnabled(p_mode > 0);
                      });
  dof->setTooltip("scene_camera_lens_dof", false);
  w.addStretchSpace();
  CheckBox* sticky = w.addNew<CheckBox>("Sticky Focus");
  sticky->setTooltip("scene_camera_lens_stickyfocus", false);
  sticky->setEnabled(r_camera.view.projection != PROJECTION_ORTHOGRAPHIC);
  w.add(nullptr);

  Dial* dial = addDial(w);
  dial->setStops(fStopDialStops());
  dial->setIcons(loadControlImageClamped("dial_dof_left.tga"), loadControlImageClamped("dial_dof_right.tga"));
  dial->setSpacing(10.0f);
  // The dial writes fStop directly, so the value can also lie between two stops if something else
  // sets it; the right-click below puts back the default.
  trackObjectFloat(*dial, p_held, &r_camera.fStop);
  dial->rightClickAction.set([p_held]() {
    if (objectInScene(*p_held)) cameraOf(*p_held).fStop = kDefaultFStop;
  });
  dial->setTooltip("scene_camera_lens_aperture_fstop", false);
  w.add(nullptr);

  SliderPair focus = addSliderPair(w, p_held, "Focus Distance", focusTarget(r_camera), 0.0f, 10000.0f, 5.0f,
                                   "scene_camera_lens_focaldist");
  // addSliderPair has bound both controls with a plain store. This second binding adds the sticky
  // focus handling and the capture that keeps the published record alive.
  bindFocusDistance(r_camera, p_held, *focus.slider, *focus.box, p_published);
  Button* pick = w.addNew<Button>();
  pick->setIcon(loadControlImageClamped("dof_focus.tga"));
  pick->setCompact(true);
  pick->setTooltip("scene_camera_lens_focus", false);
  pick->clickCallback = [](Button*) {
    // The focus tool of the viewports' tool bar takes the next click, then Select returns.
    // Nothing happens while no "toolbar" window is registered.
    if (auto* toolbar = dynamic_cast<ToolBar*>(WindowRegistry::findWindow("toolbar"))) selectFocusToolOnce(*toolbar);
  };
  w.add(nullptr);

  Slider* slider = focus.slider;
  TextBox* box = focus.box;
  // Plain slider and box pointers are enough here, as they belong to the same drawer as the check
  // box. The record is captured too, to be passed on when the two are bound again.
  sticky->trackBoolLambda([p_held, &r_camera]() { return objectInScene(*p_held) && r_camera.stickyFocus; },
                          [p_held, &r_camera, slider, box, p_published](bool p_on) {
                            if (!objectInScene(*p_held)) return;
                            // Has to come first: both markFocusDriven and the new binding at the
                            // end read this flag to decide what to lock and which distance to
                            // edit.
                            r_camera.stickyFocus = p_on;
                            if (p_on) {
                              // The distance is carried over in both directions so that the focus
                              // does not jump. With a focus distance of 250, switching on starts
                              // the sticky distance at 250; if it is then dragged to 300,
                              // switching off leaves the focus distance at 300.
                              r_camera.stickyFocusDistance = r_camera.focusDistance;
                              if (r_camera.view.projection != PROJECTION_ORTHOGRAPHIC)
                                r_camera.focusPointFromStickyDistance();
                            } else {
                              r_camera.focusDistance = r_camera.stickyFocusDistance;
                            }
                            markFocusDriven(r_camera);
                            // Slider and box still hold the address of the other distance, so
                            // without this they would go on editing the value that is no longer in
                            // use.
                            bindFocusDistance(r_camera, p_held, *slider, *box, p_published);
                          });

  // The power log2(3), about 1.585, puts a ratio of 1 in the middle of the track: 0.5 raised to it
  // is 1/3, and 0.5 + 1.5 / 3 = 1. A change of the range 0.5 to 2 needs a new power.
  SliderPair ratio = addSliderPair(w, p_held, "Anamorphic Bokeh Ratio", &r_camera.anamorphicRatio, 0.5f, 2.0f,
                                   std::log(3.0f) / std::log(2.0f), "scene_camera_lens_ratio");
  w.add(nullptr);
  *gated = {sticky, dial, focus.slider, focus.box, pick, ratio.slider, ratio.box};

  // The aperture shapes shipped with the program, by file name.
  auto paths = std::make_shared<std::vector<std::string>>();
  listFolder("data/texture/aperture", FileTypeSet(FILE_TYPE_ZPIC), *paths);
  ListBox* aperture = w.addNew<ListBox>("Aperture");
  // Labels are added in the order of the paths, so a row index is also an index into paths. The
  // callbacks share ownership of the vector, which must not be reordered afterwards.
  for (const std::string& path : *paths) aperture->addLabel(pathStripExtension(pathFileName(path.c_str()).c_str()).c_str());
  // The selection is found by comparing paths, so a shape loaded from elsewhere matches no row and
  // shows as -1, no selection.
  aperture->trackIntLambda(
      [p_held, &r_camera, paths]() {
        if (!objectInScene(*p_held)) return -1;
        for (size_t i = 0; i < paths->size(); ++i)
          if ((*paths)[i] == r_camera.apertureShape.path) return int32_t(i);
        return -1;
      },
      [p_held, &r_camera, paths](int32_t p_index) {
        // -1 is no choice (the list cleared after "Load..."); an index past the list stands for
        // the built-in shape.
        if (!objectInScene(*p_held) || p_index < 0) return;
        const bool listed = size_t(p_index) < paths->size();
        r_camera.apertureShape.set(listed ? (*paths)[size_t(p_index)] : std::string(), false);
      });
  aperture->setTooltip("scene_camera_lens_aperture", false);
  w.addStretchSpace();
  Button* load = w.addNew<Button>("Load...");
  load->setCompact(true);
  load->setTooltip("scene_camera_lens_aperture_load", false);
  load->clickCallback = [p_held, &r_camera, aperture](Button*) {
    std::vector<std::string> chosen;
    // The scene test comes last on purpose: the dialog can stay open for a long time, and the
    // camera may have left its scene by the time a file is chosen. A cancelled dialog changes
    // nothing.
    if (!showOpenFileDialog(imageFileTypes(), false, chosen) || chosen.empty() || !objectInScene(*p_held)) return;
    r_camera.apertureShape.set(chosen[0], false);
    aperture->clearSelection();
  };
  w.add(nullptr);
  addSliderPair(w, p_held, "Aperture Rotation", &r_camera.apertureShape.rotation, 0.0f, 360.0f, 1.0f,
                "scene_camera_lens_aprotation");
  w.add(nullptr);

  // The record and the camera get the same four pointers. The record's destructor clears a camera
  // pointer only if it still equals its own, so a control published in one place must be published
  // in the other.
  p_published->apertureList = aperture;
  p_published->fStopDial = dial;
  p_published->focusSlider = focus.slider;
  p_published->focusBox = focus.box;
  r_camera.apertureList = aperture;
  r_camera.fStopDial = dial;
  r_camera.focusDistanceSlider = focus.slider;
  r_camera.focusDistanceBox = focus.box;
  w.layout();
}

void placeMotionBlurDrawer(CameraSceneObject& r_camera, SmartReference<SceneObject> p_held, AutoWindow& r_lens) {
  SmartReference<AutoWindow> window = r_lens.addSettingsWindow("Motion Blur", &s_motionBlurOpen, false, 1);
  if (!window) return;
  AutoWindow& w = *window;
  auto gated = std::make_shared<std::vector<Control*>>();
  CheckBox* blur = w.addNew<CheckBox>("Motion Blur");
  blur->trackBoolLambda([p_held, &r_camera]() { return objectInScene(*p_held) && r_camera.motionBlur; },
                        [p_held, &r_camera, gated](bool p_on) {
                          if (!objectInScene(*p_held)) return;
                          r_camera.motionBlur = p_on;
                          for (Control* control : *gated) control->setEnabled(p_on);
                        });
  blur->setTooltip("scene_camera_lens_mb", false);
  w.addStretchSpace();
  addText(w, "Samples", "scene_camera_lens_mb_samples");
  Spinner* spinner = w.addNew<Spinner>();
  spinner->setStep(1.0f);
  // The spinner counts in steps of 1, but the stored count moves along powers of two. The current
  // count is passed along so that the snapping can tell an upward step from a downward one.
  spinner->trackFloatLambda(
      [p_held, &r_camera]() { return objectInScene(*p_held) ? float(r_camera.motionBlurSamples) : 0.0f; },
      [p_held, &r_camera](float p_count) {
        if (objectInScene(*p_held))
          r_camera.motionBlurSamples = snapMotionBlurSamples(p_count, r_camera.motionBlurSamples);
      });
  spinner->setTooltip("scene_camera_lens_mb_samples", false);
  TextBox* count = w.addNew<TextBox>();
  // Typed counts are only clamped, not snapped, so 12 stays 12 here, while the next step of the
  // spinner goes to 16 or 8.
  count->trackIntLambda(
      [p_held, &r_camera]() { return objectInScene(*p_held) ? int32_t(r_camera.motionBlurSamples) : 0; },
      [p_held, &r_camera](int32_t p_count) {
        if (objectInScene(*p_held)) r_camera.motionBlurSamples = clampMotionBlurSamples(float(p_count));
      });
  count->setTooltip("scene_camera_lens_mb_samples", false);
  w.add(nullptr);
  Dial* shutter = addDial(w);
  shutter->setStops(shutterDialStops());
  shutter->setIcons(loadControlImageClamped("dial_shutterspeed_left.tga"),
                    loadControlImageClamped("dial_shutterspeed_right.tga"));
  shutter->setSpacing(10.0f);
  trackObjectFloat(*shutter, p_held, &r_camera.shutterSpeed);
  shutter->rightClickAction.set([p_held]() {
    if (objectInScene(*p_held)) cameraOf(*p_held).shutterSpeed = kDefaultShutterSpeed;
  });
  shutter->setTooltip("scene_camera_lens_mb_shutterspeed", false);
  w.add(nullptr);
  CheckBox* loop = addCheck(w, p_held, "Looping Animation", &r_camera.motionBlurLoop, "scene_camera_lens_mb_framewrap");
  w.add(nullptr);
  *gated = {spinner, count, shutter, loop};
  w.layout();
}

void placeDistortionDrawer(CameraSceneObject& r_camera, SmartReference<SceneObject> p_held, AutoWindow& r_lens) {
  SmartReference<AutoWindow> window = r_lens.addSettingsWindow("Distortion", &s_distortionOpen, false, 1);
  if (!window) return;
  PostEffect& post = r_camera.postEffect;
  // The table is gone after this function, but the controls keep just the value pointers, which
  // lead into the camera's post effect. Elements 0 to 2 of chromaticAberration are the red, green
  // and blue rows, element 3 the row named Chromatic Aberration.
  const struct {
    const char* label;
    float* value;
    float minimum, maximum, power;
    const char* key;
  } rows[] = {
      {"Barrel / Pincushion", &post.barrel, -1.0f, 1.0f, 1.0f, "scene_camera_lens_distortion"},
      {"Chromatic Aberration", &post.chromaticAberration[3], 0.0f, 1.0f, 2.0f, "scene_camera_lens_ca"},
      {"Red", &post.chromaticAberration[0], -1.0f, 1.0f, 1.0f, "scene_camera_lens_ca_r"},
      {"Green", &post.chromaticAberration[1], -1.0f, 1.0f, 1.0f, "scene_camera_lens_ca_g"},
      {"Blue", &post.chromaticAberration[2], -1.0f, 1.0f, 1.0f, "scene_camera_lens_ca_b"},
  };
  for (const auto& row : rows) {
    SliderPair pair = addSliderPair(*window, p_held, row.label, row.value, row.minimum, row.maximum, row.power, row.key);
    pair.slider->setSceneChangeMode(2);
    pair.box->setSceneChangeMode(2);
    window->add(nullptr);
  }
  window->layout();
}

// p_i counts whole stops from f/1. Stop 5 is 2^2.5 = 5.657, which would print as 5.7, so the
// customary 5.6 is written out. Below 1 two decimals are kept (0.71), below 8 one (2.8), and from
// 8 on the value is rounded to a whole number (11.31 becomes 11).
std::string fStopLabel(int p_i, float p_value) {
  char text[32];
  if (p_i == 5) return "5.6";
  if (p_value < 1.0f)
    std::snprintf(text, sizeof(text), "%.2f", double(p_value));
  else if (p_value < 8.0f)
    std::snprintf(text, sizeof(text), "%.1f", double(p_value));
  else
    std::snprintf(text, sizeof(text), "%g", double(std::round(p_value)));
  return text;
}

}  // namespace

std::vector<DialStop> fStopDialStops() {
  std::vector<DialStop> stops;
  for (int i = -9; i <= 17; ++i) {
    const float value = std::pow(2.0f, float(i) * 0.5f);
    stops.push_back({fStopLabel(i, value), value});
    // The last whole stop has no successor, so the two thirds after it are left out and the dial
    // ends on a labelled stop.
    if (i == 17) break;
    stops.push_back({"", std::pow(2.0f, (float(i) + 1.0f / 3.0f) * 0.5f)});
    stops.push_back({"", std::pow(2.0f, (float(i) + 2.0f / 3.0f) * 0.5f)});
  }
  // Built in rising order and returned reversed, so the largest f-number is the first stop and the
  // smallest the last.
  return std::vector<DialStop>(stops.rbegin(), stops.rend());
}

// A table and not a formula, because the customary speeds are rounded: 1/125 is followed by 1/60,
// not by an exact double. Entries rise from the shortest time to the longest and must stay in
// order. An empty label still makes a stop, just one without text.
std::vector<DialStop> shutterDialStops() {
  const struct {
    float seconds;
    const char* label;
  } table[] = {
      {1.0f / 8000.0f, "8000"}, {1.0f / 6400.0f, ""}, {1.0f / 5000.0f, ""}, {1.0f / 4000.0f, "4000"},
      {1.0f / 3200.0f, ""},     {1.0f / 2500.0f, ""}, {1.0f / 2000.0f, "2000"}, {1.0f / 1600.0f, ""},
      {1.0f / 1250.0f, ""},     {1.0f / 1000.0f, "1000"}, {1.0f / 800.0f, ""}, {1.0f / 640.0f, ""},
      {1.0f / 500.0f, "500"},   {1.0f / 400.0f, ""},  {1.0f / 320.0f, ""},  {1.0f / 250.0f, "250"},
      {1.0f / 200.0f, ""},      {1.0f / 160.0f, ""},  {1.0f / 125.0f, "125"}, {1.0f / 100.0f, ""},
      {1.0f / 80.0f, ""},       {1.0f / 60.0f, "60"}, {1.0f / 50.0f, ""},   {1.0f / 40.0f, ""},
      {1.0f / 30.0f, "30"},     {1.0f / 25.0f, ""},   {1.0f / 20.0f, ""},   {1.0f / 15.0f, "15"},
      {1.0f / 13.0f, ""},       {1.0f / 10.0f, ""},   {1.0f / 8.0f, "8"},   {1.0f / 6.0f, ""},
      {1.0f / 5.0f, ""},        {1.0f / 4.0f, "4"},   {1.0f / 3.0f, ""},    {0.4f, ""},
      {1.0f / 2.0f, "2"},       {0.625f, ""},         {1.0f / 1.3f, ""},    {1.0f, "1s"},
      {1.3f, ""},               {1.6f, ""},           {2.0f, "2s"},         {2.5f, ""},
      {3.0f, ""},               {4.0f, "4s"},         {5.0f, ""},           {6.0f, ""},
      {8.0f, "8s"},             {10.0f, ""},          {13.0f, ""},          {16.0f, "16s"},
  };
  std::vector<DialStop> stops;
  for (const auto& entry : table) stops.push_back({entry.label, entry.seconds});
  return stops;
}

uint32_t clampMotionBlurSamples(float p_count) {
  // The negated test sends NaN to 1 along with zero, negatives and fractions below 1. Both bounds
  // are checked before the cast, as converting a float outside the range of uint32_t is undefined;
  // in between, the fraction is dropped, so 12.9 gives 12.
  if (!(p_count >= 1.0f)) return 1;
  if (p_count >= float(kMaxSamples)) return kMaxSamples;
  return uint32_t(p_count);
}

// Turns a spinner step into the neighbouring power of two. From 8, a step up arrives as 9 and
// gives 16, a step down arrives as 7 and gives 4. From a typed 12, 13 gives 16 and 11 gives 8.
uint32_t snapMotionBlurSamples(float p_count, uint32_t p_previous) {
  if (!(p_count >= 1.0f)) return 1;
  if (p_count >= float(kMaxSamples)) return kMaxSamples;
  const uint32_t count = uint32_t(p_count);
  // Becomes the largest power of two not above the count: 7 gives 4, 8 gives 8.
  uint32_t below = 1;
  while (below * 2 <= count) below *= 2;
  // Rounds up only on the way up, and only if the count is not itself a power of two: going from
  // 15 to 16 stays at 16 and does not jump to 32.
  if (p_count > float(p_previous) && below < count) below *= 2;
  // The doubling can pass the maximum, so the result is clamped once more.
  return clampMotionBlurSamples(float(below));
}

void onLimitNearToggled(CameraSceneObject& r_camera) {
  CameraLimits& l = r_camera.limits;
  // usedNear makes this happen once per camera: the first switch-on starts the limit at a quarter
  // of the orbit distance, 50 for a distance of 200, which is below where the camera stands. Later
  // switches keep whatever value was set since.
  if (l.limNear && !l.usedNear) {
    l.usedNear = true;
    l.limMinR = 0.25f * r_camera.orbitDistance;
    r_camera.enforceMinimumLimits();
  }
  raiseToolbarRefresh();
}

void onLimitFarToggled(CameraSceneObject& r_camera) {
  CameraLimits& l = r_camera.limits;
  // The counterpart of the near limit: the first switch-on places it at twice the orbit distance,
  // 400 for a distance of 200, so the camera starts inside the range.
  if (l.limFar && !l.usedFar) {
    l.usedFar = true;
    l.limMaxR = 2.0f * r_camera.orbitDistance;
    r_camera.enforceMaximumLimits();
  }
  raiseToolbarRefresh();
}

void onLimitPitchToggled(CameraSceneObject& r_camera) {
  CameraLimits& l = r_camera.limits;
  // The first switch-on opens a range of 45 degrees to either side of the current pitch: at 20
  // degrees it becomes -25 to 65. The range is kept for later switches.
  if (l.limAng[0] && !l.usedPitch) {
    l.usedPitch = true;
    l.limMinA[0] = r_camera.orbitAngles[0] - 45.0f;
    l.limMaxA[0] = r_camera.orbitAngles[0] + 45.0f;
  }
  // An orbit step of zero adds no turn of its own. It is made at every switch-on, not just the
  // first, because a range kept from earlier may not contain the current pitch.
  if (l.limAng[0]) r_camera.orbitPitch(0.0f);
  raiseToolbarRefresh();
}

void onLimitYawToggled(CameraSceneObject& r_camera) {
  CameraLimits& l = r_camera.limits;
  // Yaw is seeded differently from pitch: the offset takes the current angle and the range is
  // counted from it. At a yaw of 30 degrees, -90 to 90 stands for -60 to 120.
  if (l.limAng[1] && !l.usedYaw) {
    l.usedYaw = true;
    l.limOffA[1] = r_camera.orbitAngles[1];
    l.limMinA[1] = -90.0f;
    l.limMaxA[1] = 90.0f;
  }
  if (l.limAng[1]) r_camera.orbitYaw(0.0f);
  raiseToolbarRefresh();
}

void centerLimitsOnView(CameraSceneObject& r_camera) {
  CameraLimits& l = r_camera.limits;
  // Works on the yaw range itself and comes before the offset is moved below. It runs whether or
  // not the yaw limit is on.
  r_camera.centerYawRange();
  if (l.limAng[0]) {
    // Taken before either end is overwritten, so the range keeps its width around the new centre.
    // The ends are cut at 90 degrees: a width of 90 around a pitch of 70 would be 25 to 115 and
    // becomes 25 to 90.
    const float width = l.limMaxA[0] - l.limMinA[0];
    const float pitch = r_camera.orbitAngles[0];
    l.limMinA[0] = std::fmax(pitch - width * 0.5f, -90.0f);
    l.limMaxA[0] = std::fmin(pitch + width * 0.5f, 90.0f);
  }
  // For yaw it is enough to move the offset, as the ends are relative to it.
  if (l.limAng[1]) l.limOffA[1] = r_camera.orbitAngles[1];
}

void placeCameraPanel(SceneObject& r_object, AutoWindow& r_panel) {
  auto* camera = dynamic_cast<CameraSceneObject*>(&r_object);
  if (!camera) return;
  // Items a previous panel retired are no longer running anything.
  if (!s_keepRetired) retiredItems().clear();
  // The exemption counts for one build; the next build that was not asked for by the Mode list
  // releases the retired items.
  s_keepRetired = false;
  // Cleared before the old controls are released, so the camera does not point at destroyed ones
  // in the meantime, nor afterwards if the focus drawer is not built. Old records then find no
  // match on this camera.
  camera->apertureList = nullptr;
  camera->fStopDial = nullptr;
  camera->focusDistanceSlider = nullptr;
  camera->focusDistanceBox = nullptr;
  r_panel.clear();
  // The one counted reference that all callbacks of the panel copy. It keeps the camera's memory
  // valid; whether the camera may still be edited is tested in each callback.
  SmartReference<SceneObject> held(camera);
  // Shared with the lens drawer, which passes it on to the focus controls. If no control captures
  // it, it ends with this function, and its null members then leave the camera unchanged.
  auto published = std::make_shared<PublishedControls>();
  published->held = held;
  published->camera = camera;

  placeTransformDrawer(*camera, r_panel);
  placeControlDrawer(*camera, held, r_panel);
  placeLimitsDrawer(*camera, held, r_panel);
  placeLensDrawer(*camera, held, r_panel, published);
  placeCameraPostDrawer(*camera, r_panel);
  r_panel.layout();
}

}  // namespace orvo
