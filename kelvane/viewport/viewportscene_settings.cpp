// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The scene viewport's part of the Viewport Settings panel: its view options in three drawers,
// each control bound to the option field of this viewport.
#include <limits>

#include "gui/checkbox.h"
#include "gui/colorpicker.h"
#include "gui/drawer.h"
#include "gui/listbox.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "render/upscalerruntime.h"
#include "scene/scene.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"

namespace orvo {

namespace {

// Change handler shared by most controls of the panel. It raises the same counter that setViewMode
// and loadViewState raise when the view changes, and does nothing while there is no scene. The
// control argument is ignored, so one function fits every control type.
void bumpScene(Control*) {
  if (Scene* scene = viewportScene()) ++scene->generation;
}

// The order of p_items matters because the field holds the choice as a number. loadViewState
// accepts 0 to 2 for the three-item lists and 0 to 1 for Anti-aliasing, so a fourth Resolution
// item, saved as 3, would come back as the default until the range there is widened too.
SmartReference<ListBox> optionList(const char* p_label, const char* p_tooltip, std::initializer_list<const char*> p_items,
                                   int32_t* p_field, bool p_bumps) {
  SmartReference<ListBox> list(new ListBox(p_label));
  for (const char* item : p_items) list->addLabel(item);
  list->bindInt(p_field);
  list->setTooltip(p_tooltip, false);
  if (p_bumps) list->onChange = bumpScene;
  return list;
}

SmartReference<CheckBox> optionCheck(const char* p_label, const char* p_tooltip, bool* p_field) {
  SmartReference<CheckBox> box(new CheckBox(p_label));
  box->bindBool(p_field);
  box->setTooltip(p_tooltip, false);
  box->clickCallback = bumpScene;
  return box;
}

// Drawers are built anew with the panel, so each rebuild opens them again.
SmartReference<Drawer> drawer(const char* p_title, SmartReference<AutoWindow> p_content) {
  SmartReference<Drawer> d(new Drawer(p_title));
  d->setContent(std::move(p_content));
  d->setOpen(true);
  return d;
}

// Whether this machine can upscale the viewports (asked once per process).
bool upscalingAvailable() {
  // The support query runs only once Streamline reports itself initialized. The first answer is
  // kept, so a first call made before initialization would leave this false for the rest of the
  // process.
  static const bool available = isStreamlineInitialized() && isDLSSSupported();
  return available;
}

}  // namespace

// The controls take the addresses of this viewport's fields and the Behavior callbacks capture
// this, so they must not be used after the viewport is gone.
void ViewportScene::placeSettingsGUI(AutoWindow& r_panel) {
  // Emptying the panel first lets a repeated call replace the drawers instead of adding a second
  // set.
  r_panel.clear();
  r_panel.removeAllChildren();

  SmartReference<AutoWindow> quality(new AutoWindow(nullptr));
  // The returned list is a temporary that lives to the end of the statement, so its raw pointer is
  // still owned when the Control reference is made from it.
  quality->add(SmartReference<Control>(optionList("Resolution", "render_viewport_res", {"Low", "Standard", "High DPI"},
                                                  &resolution, true).get()));
  quality->add(nullptr);
  SmartReference<ListBox> upscaling = optionList("Upscaling Mode", "render_viewport_upscaling_mode",
                                                 {"Off", "On (Nvidia DLSS)", "Auto (Nvidia DLSS)"}, &upscaler.mode, false);
  // Only the control is disabled. The stored mode is left alone, so saveOptions still writes the
  // choice a layout came with.
  upscaling->setEnabled(upscalingAvailable());
  quality->add(SmartReference<Control>(upscaling.get()));
  quality->addStretchSpace();
  quality->add(nullptr);
  quality->add(SmartReference<Control>(
      optionList("Anti-aliasing", "render_viewport_aa", {"None", "Temporal"}, &antiAliasing, true).get()));
  quality->add(nullptr);
  r_panel.add(SmartReference<Control>(drawer("Quality", quality).get()));
  r_panel.add(nullptr);

  SmartReference<AutoWindow> visibility(new AutoWindow(nullptr));
  visibility->add(SmartReference<Control>(optionCheck("Wireframe", "render_scene_wireframe", &wireframe).get()));
  SmartReference<Slider> strength(new Slider("Wireframe"));
  strength->setRange(0.0f, 1.0f);
  strength->setExponent(3.0f);
  strength->bindFloat(&wireframeStrength);
  strength->setTooltip("render_scene_wireframestrength", false);
  strength->onChange = bumpScene;
  visibility->add(SmartReference<Control>(strength.get()));
  SmartReference<TextBox> strengthBox(new TextBox());
  // Slider and text box edit one float, which saveOptions stores as the alpha beside the three
  // wireframe color parts.
  strengthBox->bindFloat(&wireframeStrength);
  strengthBox->setTooltip("render_scene_wireframestrength", false);
  visibility->add(SmartReference<Control>(strengthBox.get()));
  SmartReference<ColorPicker> wireColor(new ColorPicker("Wireframe Color"));
  wireColor->bindColor(wireframeColor);
  wireColor->setTooltip("render_scene_wireframecolor", false);
  wireColor->changeCallback = bumpScene;
  visibility->add(SmartReference<Control>(wireColor.get()));
  visibility->add(nullptr);
  visibility->add(
      SmartReference<Control>(optionCheck("Show Scale Reference", "render_scaleref_show", &showScaleReference).get()));
  visibility->addStretchSpace();
  SmartReference<ColorPicker> refColor(new ColorPicker("Scale Ref Color"));
  refColor->bindColor(scaleReferenceColor);
  refColor->setTooltip("render_scaleref_color", false);
  refColor->changeCallback = bumpScene;
  visibility->add(SmartReference<Control>(refColor.get()));
  visibility->add(nullptr);
  visibility->add(SmartReference<Control>(optionCheck("Show Guides", "render_visibility_guides", &showGuides).get()));
  visibility->add(nullptr);
  visibility->add(SmartReference<Control>(optionList("Selection Behavior", "viewport_selection_behavior",
                                                     {"None", "Fade", "Always On"}, &selectionBehavior, true).get()));
  visibility->add(nullptr);
  r_panel.add(SmartReference<Control>(drawer("Visibility", visibility).get()));
  r_panel.add(nullptr);

  // Linking axis views: a change brings the linked views in line instead of a redraw.
  SmartReference<AutoWindow> behavior(new AutoWindow(nullptr));
  // Infinity builds an inverted, empty box: the first corner is +inf and the second -inf. Growing
  // it by a point at 2 gives min(inf, 2) = 2 and max(-inf, 2) = 2, so it adds no extent of its
  // own.
  const float inf = std::numeric_limits<float>::infinity();
  // Both rows must deduce the same tuple type, so a field that is not a bool would not compile
  // here. The pointer is copied, so the box binds to the viewport's member and not to a loop
  // variable.
  for (auto [label, key, field] : {std::tuple{"Independent Center", "viewport_settings_independentcenter", &independentCenter},
                                   std::tuple{"Independent Scale", "viewport_settings_independentscale", &independentScale}}) {
    SmartReference<CheckBox> box(new CheckBox(label));
    box->bindBool(field);
    box->setTooltip(key, false);
    // These boxes are built by hand because optionCheck would install bumpScene. The infinity is
    // captured by value since the click comes after this function has returned.
    box->clickCallback = [this, inf](Control*) { syncLinkedViewports(Bounds{{inf, inf, inf}, {-inf, -inf, -inf}}); };
    behavior->add(SmartReference<Control>(box.get()));
    behavior->add(nullptr);
  }
  r_panel.add(SmartReference<Control>(drawer("Behavior", behavior).get()));
  r_panel.add(nullptr);
}

}  // namespace orvo
