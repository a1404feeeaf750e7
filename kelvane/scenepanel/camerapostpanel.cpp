// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The camera panel's "Post Effect" drawer: loading, saving and presets of the whole post effect,
// and the windows "Color", "Sharpen", "Bloom", "Vignette" and "Grain". Every control of the five
// windows that edits a setting offers on a right click the setting's reset and its window's
// reset; a right click elsewhere in a window (or on "Curves...") offers the window's alone.
// A reset copies the fields from a PostEffect made at that moment and nothing else, and leaves the
// keys of the animated properties over those fields alone; the step the click then makes takes
// the window's undo label, as the window's own edits do.
#include <string>
#include <vector>

#include "core/actionnames.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/path.h"
#include "editor/curvewindow.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/colorpicker.h"
#include "gui/contextmenu.h"
#include "gui/listbox.h"
#include "gui/shell.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "gui/uiframe.h"
#include "render/posteffect.h"
#include "render/posteffectfile.h"
#include "scene/camerasceneobject.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scenepanel/camerapanel.h"
#include "scenepanel/panelrows.h"

namespace orvo {

namespace {

bool s_postOpen = true;
bool s_colorOpen = true;
bool s_sharpenOpen = true;
bool s_bloomOpen = true;
bool s_vignetteOpen = true;
bool s_grainOpen = true;

// Copies some fields of the first record (a fresh default) into the second.
using PostCopy = void (*)(const PostEffect&, PostEffect&);

void copyScalar(const float (&p_from)[4], float (&r_to)[4]) { r_to[3] = p_from[3]; }
void copyColor(const float (&p_from)[4], float (&r_to)[4]) {
  for (int k = 0; k < 3; ++k) r_to[k] = p_from[k];
}
void copyWhole(const float (&p_from)[4], float (&r_to)[4]) {
  for (int k = 0; k < 4; ++k) r_to[k] = p_from[k];
}

// One reset: the item's label and what it copies.
struct Reset {
  const char* label;
  PostCopy copy;
};

// The undo label of the settings window a control sits in ("Modify Color Settings").
std::string undoLabelOf(const Control& p_control) {
  for (const Control* c = &p_control; c; c = c->getParent().get())
    if (!c->getUndoLabel().empty()) return c->getUndoLabel();
  return std::string();
}

// The step the reset makes is named as the window's own edits are: the menu is a popup outside
// the panel, so no control of the window names it otherwise.
void runReset(SmartReference<SceneObject> p_held, PostCopy p_copy, const std::string& p_undoLabel) {
  if (!objectInScene(*p_held)) return;
  const PostEffect fresh;
  p_copy(fresh, static_cast<CameraSceneObject&>(*p_held).postEffect);
  if (!p_undoLabel.empty()) setDefaultActionNameIfNone(p_undoLabel);
  noteControlEdit();
}

void addResetItem(ContextMenu& r_menu, SmartReference<SceneObject> p_held, const Reset& p_reset,
                  const std::string& p_undoLabel) {
  const PostCopy copy = p_reset.copy;
  r_menu.addItem(p_reset.label, [p_held, copy, p_undoLabel](Control*) { runReset(p_held, copy, p_undoLabel); });
}

// The hooks: a control's own menu (the setting's item, then the window's), the items added to a
// box's or swatch's own menu, and a window's menu. A hook belongs to its control and goes with
// it, so it may keep the control's address.
void hookBuilder(Control& r_control, OwnedCallback<ContextMenu*()>& r_hook, SmartReference<SceneObject> p_held,
                 const Reset& p_setting, const Reset& p_window) {
  Control* control = &r_control;
  r_hook.set([control, p_held, p_setting, p_window]() -> ContextMenu* {
    auto* menu = new ContextMenu;
    const std::string label = undoLabelOf(*control);
    addResetItem(*menu, p_held, p_setting, label);
    addResetItem(*menu, p_held, p_window, label);
    return menu;
  });
}

void hookExtender(Control& r_control, OwnedCallback<void(ContextMenu*)>& r_hook, SmartReference<SceneObject> p_held,
                  const Reset& p_setting, const Reset& p_window) {
  Control* control = &r_control;
  r_hook.set([control, p_held, p_setting, p_window](ContextMenu* r_menu) {
    if (!r_menu) return;
    const std::string label = undoLabelOf(*control);
    addResetItem(*r_menu, p_held, p_setting, label);
    addResetItem(*r_menu, p_held, p_window, label);
  });
}

void hookWindow(AutoWindow& r_window, SmartReference<SceneObject> p_held, const Reset& p_window) {
  Control* window = &r_window;
  r_window.contextMenuBuilder.set([window, p_held, p_window]() -> ContextMenu* {
    auto* menu = new ContextMenu;
    addResetItem(*menu, p_held, p_window, undoLabelOf(*window));
    return menu;
  });
}

// A slider and its box over a post-effect float, both carrying the setting's reset.
void addPostSlider(AutoWindow& r_window, SmartReference<SceneObject> p_held, const char* p_label, float* p_value,
                   float p_minimum, float p_maximum, float p_power, float p_pivot, const char* p_key, bool p_boxKey,
                   const Reset& p_setting, const Reset& p_window) {
  Slider* slider = r_window.addNew<Slider>(p_label);
  slider->setRange(p_minimum, p_maximum);
  slider->setExponent(p_power);
  if (p_pivot > p_minimum) slider->setCenter(p_pivot);
  trackObjectFloat(*slider, p_held, p_value);
  slider->setTooltip(p_key, false);
  slider->setSceneChangeMode(2);
  hookBuilder(*slider, slider->contextMenuBuilder, p_held, p_setting, p_window);
  TextBox* box = r_window.addNew<TextBox>();
  trackObjectFloat(*box, p_held, p_value);
  if (p_boxKey) box->setTooltip(p_key, false);
  box->setSceneChangeMode(2);
  hookExtender(*box, box->contextMenuExtender, p_held, p_setting, p_window);
}

// A colour swatch over the first three floats of a colour-and-scalar field.
void addPostSwatch(AutoWindow& r_window, SmartReference<SceneObject> p_held, const char* p_title, float* p_rgb,
                   const char* p_key, const Reset& p_setting, const Reset& p_window) {
  ColorPicker* swatch = r_window.addNew<ColorPicker>(p_title);
  swatch->bindColor(p_rgb);
  ColorSampleSource source;
  source.label = p_title;
  swatch->setSampleSource(source);
  swatch->setTooltip(p_key, false);
  // The swatch writes the camera's colour directly; the callback holds the camera, so the
  // colour outlives the swatch.
  swatch->changeCallback = [p_held](Control*) {};
  hookExtender(*swatch, swatch->contextMenuExtender, p_held, p_setting, p_window);
}

ListBox* addPostList(AutoWindow& r_window, SmartReference<SceneObject> p_held, const char* p_label,
                     std::initializer_list<const char*> p_items, int32_t* p_value, const char* p_key,
                     const Reset& p_setting, const Reset& p_window) {
  ListBox* list = r_window.addNew<ListBox>(p_label);
  for (const char* item : p_items) list->addLabel(item);
  trackObjectInt(*list, p_held, p_value);
  list->setTooltip(p_key, false);
  hookBuilder(*list, list->contextMenuBuilder, p_held, p_setting, p_window);
  return list;
}

// ---- The resets ----

#define POST_COPY(...) [](const PostEffect& d, PostEffect& e) { __VA_ARGS__; }

const Reset kColorWindow = {"Reset Color Values", [](const PostEffect& d, PostEffect& e) {
                              e.toneMap = d.toneMap;
                              copyWhole(d.brightness, e.brightness);
                              copyWhole(d.contrast, e.contrast);
                              copyWhole(d.bias, e.bias);
                              copyWhole(d.saturation, e.saturation);
                              e.highlights = d.highlights;
                              e.shadows = d.shadows;
                              e.midtones = d.midtones;
                              e.clarity = d.clarity;
                              // The curves with the lookup texture the fresh record baked for them.
                              e.colorCurves.master = d.colorCurves.master;
                              e.colorCurves.red = d.colorCurves.red;
                              e.colorCurves.green = d.colorCurves.green;
                              e.colorCurves.blue = d.colorCurves.blue;
                              e.colorCurves.lut = d.colorCurves.lut;
                            }};
const Reset kSharpenWindow = {"Reset Sharpen Values", POST_COPY(e.sharpen = d.sharpen; e.sharpenLimit = d.sharpenLimit)};
const Reset kBloomWindow = {"Reset Bloom Values",
                            POST_COPY(copyWhole(d.bloomColor, e.bloomColor); e.bloomSize = d.bloomSize)};
const Reset kVignetteWindow = {"Reset Vignette Values",
                               POST_COPY(copyWhole(d.vignette, e.vignette); e.vignetteCurve = d.vignetteCurve)};
const Reset kGrainWindow = {"Reset Grain Values", [](const PostEffect& d, PostEffect& e) {
                              e.filmGrainMode = d.filmGrainMode;
                              e.filmGrainPreview = d.filmGrainPreview;
                              e.filmGrainIntensity = d.filmGrainIntensity;
                              e.filmGrainTilingMode = d.filmGrainTilingMode;
                              e.filmGrainDirtIntensity = d.filmGrainDirtIntensity;
                              e.filmGrainDirtDensity = d.filmGrainDirtDensity;
                              e.filmGrainDirtSize = d.filmGrainDirtSize;
                            }};

void openCurveWindow(SmartReference<SceneObject> p_held, Control& r_button) {
  CurveWindow* window = getCurveWindow();
  if (!window || !p_held || !objectInScene(*p_held)) return;
  ColorCurveSet& set = static_cast<CameraSceneObject&>(*p_held).postEffect.colorCurves;
  window->bind(&set.red, &set.green, &set.blue, &set.master);
  // The curves are settings of the window the button sits in: their edits take its undo label
  // ("Modify Color Settings"), as its sliders' edits do.
  std::string label;
  for (SmartReference<Control> c(&r_button); c && label.empty(); c = c->getParent())
    label = c->getUndoLabel();
  window->setUndoLabel(label.c_str());
  // The camera is found again by its uid at each use: an undo or redo rebuilds the scene's
  // objects, and the window must go on editing the camera the scene holds, not the one the
  // click was made on (whose curves no view, file or later undo would see again).
  const SmartReference<Scene> scene(p_held->getScene());
  const uint64_t uid = p_held->uid;
  const auto camera = [scene, uid]() -> CameraSceneObject* {
    SceneObject* found = scene ? scene->findObjectById(uid) : nullptr;
    return found && found->getTypeCode() == fourCC("CAMO") ? static_cast<CameraSceneObject*>(found) : nullptr;
  };
  window->onChange = [camera]() {
    if (CameraSceneObject* now = camera()) now->postEffect.colorCurves.updateLUT();
  };
  window->bindingSource = [camera](Spline** r_curves) {
    CameraSceneObject* now = camera();
    if (!now) return false;
    ColorCurveSet& curves = now->postEffect.colorCurves;
    r_curves[0] = &curves.red;
    r_curves[1] = &curves.green;
    r_curves[2] = &curves.blue;
    r_curves[3] = &curves.master;
    return true;
  };
  UIFrame::showWindow(SmartReference<Window>(window));
}

void placeColorWindow(CameraSceneObject& r_camera, SmartReference<SceneObject> p_held, AutoWindow& r_post) {
  SmartReference<AutoWindow> window = r_post.addSettingsWindow("Color", &s_colorOpen, false, 1);
  if (!window) return;
  AutoWindow& w = *window;
  PostEffect& post = r_camera.postEffect;
  const Reset& all = kColorWindow;
  hookWindow(w, p_held, all);

  addPostList(w, p_held, "Tone Mapping", {"Linear", "Reinhard", "Hejl", "ACES"}, &post.toneMap,
              "scene_camera_post_tonemapping", {"Reset Tone Mapping", POST_COPY(e.toneMap = d.toneMap)}, all);
  w.addStretchSpace();
  Button* curves = w.addNew<Button>("Curves...");
  curves->setCompact(true);
  curves->setTooltip("scene_camera_post_curves", false);
  // The curve window edits this camera's four colour curves; each edit rebuilds the lookup.
  // The change callback holds the camera, so the bound curves live as long as the binding.
  curves->clickCallback = [p_held](Button* p_button) { openCurveWindow(p_held, *p_button); };
  w.add(nullptr);

  addPostSlider(w, p_held, "Exposure", &post.brightness[3], 0.0f, 100.0f, 4.0f, 0.0f, "scene_camera_post_exposure",
                true, {"Reset Exposure", POST_COPY(copyScalar(d.brightness, e.brightness))}, all);
  addPostSwatch(w, p_held, "Exposure", post.brightness, "scene_camera_post_exposure_color",
                {"Reset Exposure", POST_COPY(copyColor(d.brightness, e.brightness))}, all);
  w.add(nullptr);
  addPostSlider(w, p_held, "Highlights", &post.highlights, -1.0f, 1.0f, 1.0f, 0.0f, "scene_camera_post_highlights",
                false, {"Reset Highlights", POST_COPY(e.highlights = d.highlights)}, all);
  w.add(nullptr);
  addPostSlider(w, p_held, "Midtones", &post.midtones, -1.0f, 1.0f, 1.0f, 0.0f, "scene_camera_post_midtones", false,
                {"Reset Midtones", POST_COPY(e.midtones = d.midtones)}, all);
  w.add(nullptr);
  addPostSlider(w, p_held, "Shadows", &post.shadows, -1.0f, 1.0f, 1.0f, 0.0f, "scene_camera_post_shadows", false,
                {"Reset Shadows", POST_COPY(e.shadows = d.shadows)}, all);
  w.add(nullptr);
  addPostSlider(w, p_held, "Clarity", &post.clarity, -1.0f, 1.0f, 1.0f, 0.0f, "scene_camera_post_clarity", false,
                {"Reset Clarity", POST_COPY(e.clarity = d.clarity)}, all);
  w.add(nullptr);
  addPostSlider(w, p_held, "Contrast", &post.contrast[3], 0.0f, 2.0f, 3.0f, 1.0f, "scene_camera_post_contrast", true,
                {"Reset Contrast", POST_COPY(copyScalar(d.contrast, e.contrast))}, all);
  addPostSwatch(w, p_held, "Contrast", post.contrast, "scene_camera_post_contrast_color",
                {"Reset Contrast", POST_COPY(copyColor(d.contrast, e.contrast))}, all);
  w.add(nullptr);
  addPostSlider(w, p_held, "Contrast Center", &post.bias[3], 0.0f, 1.0f, 1.0f, 0.0f,
                "scene_camera_post_contrastcenter", true,
                {"Reset Contrast Center", POST_COPY(copyScalar(d.bias, e.bias))}, all);
  addPostSwatch(w, p_held, "Contrast Center", post.bias, "scene_camera_post_contrastcenter_color",
                {"Reset Contrast Center", POST_COPY(copyColor(d.bias, e.bias))}, all);
  w.add(nullptr);
  addPostSlider(w, p_held, "Saturation", &post.saturation[3], 0.0f, 4.0f, 3.0f, 0.0f, "scene_camera_post_saturation",
                true, {"Reset Saturation", POST_COPY(copyScalar(d.saturation, e.saturation))}, all);
  addPostSwatch(w, p_held, "Post Saturation", post.saturation, "scene_camera_post_saturation_color",
                {"Reset Saturation", POST_COPY(copyColor(d.saturation, e.saturation))}, all);
  w.add(nullptr);
  w.layout();
}

void placeSharpenWindow(CameraSceneObject& r_camera, SmartReference<SceneObject> p_held, AutoWindow& r_post) {
  SmartReference<AutoWindow> window = r_post.addSettingsWindow("Sharpen", &s_sharpenOpen, false, 1);
  if (!window) return;
  PostEffect& post = r_camera.postEffect;
  hookWindow(*window, p_held, kSharpenWindow);
  addPostSlider(*window, p_held, "Strength", &post.sharpen, 0.0f, 10.0f, 3.0f, 0.0f,
                "scene_camera_post_sharpen_strength", true, {"Reset Strength", POST_COPY(e.sharpen = d.sharpen)},
                kSharpenWindow);
  window->add(nullptr);
  addPostSlider(*window, p_held, "Limit", &post.sharpenLimit, 0.0f, 1.0f, 1.0f, 0.0f, "scene_camera_post_sharpen_limit",
                true, {"Reset Limit", POST_COPY(e.sharpenLimit = d.sharpenLimit)}, kSharpenWindow);
  window->add(nullptr);
  window->layout();
}

void placeBloomWindow(CameraSceneObject& r_camera, SmartReference<SceneObject> p_held, AutoWindow& r_post) {
  SmartReference<AutoWindow> window = r_post.addSettingsWindow("Bloom", &s_bloomOpen, false, 1);
  if (!window) return;
  PostEffect& post = r_camera.postEffect;
  hookWindow(*window, p_held, kBloomWindow);
  addPostSlider(*window, p_held, "Brightness", &post.bloomColor[3], 0.0f, 10.0f, 5.0f, 0.0f,
                "scene_camera_post_bloom_brightness", true,
                {"Reset Brightness", POST_COPY(copyScalar(d.bloomColor, e.bloomColor))}, kBloomWindow);
  addPostSwatch(*window, p_held, "Post Bloom", post.bloomColor, "scene_camera_post_bloom_color",
                {"Reset Brightness", POST_COPY(copyColor(d.bloomColor, e.bloomColor))}, kBloomWindow);
  window->add(nullptr);
  addPostSlider(*window, p_held, "Size", &post.bloomSize, 0.0f, 0.5f, 1.0f, 0.0f, "scene_camera_post_bloom_size", true,
                {"Reset Size", POST_COPY(e.bloomSize = d.bloomSize)}, kBloomWindow);
  window->add(nullptr);
  window->layout();
}

void placeVignetteWindow(CameraSceneObject& r_camera, SmartReference<SceneObject> p_held, AutoWindow& r_post) {
  SmartReference<AutoWindow> window = r_post.addSettingsWindow("Vignette", &s_vignetteOpen, false, 1);
  if (!window) return;
  PostEffect& post = r_camera.postEffect;
  hookWindow(*window, p_held, kVignetteWindow);
  addPostSlider(*window, p_held, "Strength", &post.vignette[3], 0.0f, 2.0f, 2.0f, 0.0f,
                "scene_camera_post_vignette_strength", true,
                {"Reset Strength", POST_COPY(copyScalar(d.vignette, e.vignette))}, kVignetteWindow);
  addPostSwatch(*window, p_held, "Vignette Color", post.vignette, "scene_camera_post_vignette_color",
                {"Reset Strength", POST_COPY(copyColor(d.vignette, e.vignette))}, kVignetteWindow);
  window->add(nullptr);
  addPostSlider(*window, p_held, "Softness", &post.vignetteCurve, 0.0f, 1.0f, 0.5f, 0.0f,
                "scene_camera_post_vignette_softness", true,
                {"Reset Softness", POST_COPY(e.vignetteCurve = d.vignetteCurve)}, kVignetteWindow);
  window->add(nullptr);
  window->layout();
}

void placeGrainWindow(CameraSceneObject& r_camera, SmartReference<SceneObject> p_held, AutoWindow& r_post) {
  SmartReference<AutoWindow> window = r_post.addSettingsWindow("Grain", &s_grainOpen, false, 1);
  if (!window) return;
  AutoWindow& w = *window;
  PostEffect& post = r_camera.postEffect;
  const Reset& all = kGrainWindow;
  hookWindow(w, p_held, all);
  addPostList(w, p_held, "Mode", {"Off", "Film", "Digital"}, &post.filmGrainMode, "scene_camera_post_film_grain_mode",
              {"Reset Mode", POST_COPY(e.filmGrainMode = d.filmGrainMode)}, all);
  w.addStretchSpace();
  CheckBox* preview = w.addNew<CheckBox>("Animated Preview");
  trackObjectBool(*preview, p_held, &post.filmGrainPreview);
  preview->setTooltip("scene_camera_post_film_grain_animated_preview", false);
  hookBuilder(*preview, preview->contextMenuBuilder, p_held,
              {"Reset Animated Preview", POST_COPY(e.filmGrainPreview = d.filmGrainPreview)}, all);
  w.add(nullptr);
  addPostSlider(w, p_held, "Grain Intensity", &post.filmGrainIntensity, 0.0f, 1.0f, 2.0f, 0.0f,
                "scene_camera_post_film_grain_grain_intensity", true,
                {"Reset Grain Intensity", POST_COPY(e.filmGrainIntensity = d.filmGrainIntensity)}, all);
  addPostList(w, p_held, nullptr, {"Fine", "Medium", "Coarse"}, &post.filmGrainTilingMode,
              "scene_camera_post_film_grain_tiling_mode",
              {"Reset Tiling Mode", POST_COPY(e.filmGrainTilingMode = d.filmGrainTilingMode)}, all);
  w.add(nullptr);
  addPostSlider(w, p_held, "Dirt Intensity", &post.filmGrainDirtIntensity, 0.0f, 1.0f, 1.0f, 0.0f,
                "scene_camera_post_film_grain_dirt_intensity", true,
                {"Reset Dirt Intensity", POST_COPY(e.filmGrainDirtIntensity = d.filmGrainDirtIntensity)}, all);
  w.add(nullptr);
  addPostSlider(w, p_held, "Dirt Density", &post.filmGrainDirtDensity, 0.0f, 50.0f, 1.0f, 0.0f,
                "scene_camera_post_film_grain_dirt_density", true,
                {"Reset Dirt Density", POST_COPY(e.filmGrainDirtDensity = d.filmGrainDirtDensity)}, all);
  w.add(nullptr);
  addPostSlider(w, p_held, "Dirt Size", &post.filmGrainDirtSize, 0.0f, 1.0f, 1.0f, 0.0f,
                "scene_camera_post_film_grain_dirt_size", true,
                {"Reset Dirt Size", POST_COPY(e.filmGrainDirtSize = d.filmGrainDirtSize)}, all);
  w.add(nullptr);
  w.layout();
}

#undef POST_COPY

}  // namespace

bool readCameraPostEffect(CameraSceneObject& r_camera, const std::string& p_path) {
  // The text is checked before anything is taken: a cut-off, inflated or foreign file changed the
  // curves read before its fault and reset the rest.
  if (!readPostEffectFile(p_path, r_camera.postEffect)) {
    logError("cannot read the post effect file '%s'", p_path.c_str());
    return false;
  }
  return true;
}

void placeCameraPostDrawer(CameraSceneObject& r_camera, AutoWindow& r_panel) {
  SmartReference<AutoWindow> window = r_panel.addSettingsWindow("Post Effect", &s_postOpen, false, 0);
  if (!window) return;
  AutoWindow& w = *window;
  SmartReference<SceneObject> held(&r_camera);
  const FileTypeSet postFiles(FILE_TYPE_QXPOST);

  Button* load = w.addNew<Button>("Load...");
  load->setCompact(true);
  load->setTooltip("scene_camera_post_load", false);
  load->clickCallback = [held, postFiles](Button*) {
    std::vector<std::string> chosen;
    if (showOpenFileDialog(postFiles, false, chosen) && !chosen.empty() && objectInScene(*held))
      readCameraPostEffect(static_cast<CameraSceneObject&>(*held), chosen[0]);
  };
  Button* save = w.addNew<Button>("Save...");
  save->setCompact(true);
  save->setTooltip("scene_camera_post_save", false);
  save->clickCallback = [held, postFiles](Button*) {
    std::string path;
    if (!objectInScene(*held) || !showSaveFileDialog(path, postFiles, held->name.c_str(), nullptr)) return;
    if (!Stringable::writeToFile(static_cast<CameraSceneObject&>(*held).postEffect, path.c_str()))
      logError("cannot write the post effect file '%s'", path.c_str());
  };
  w.addStretchSpace();

  // "Default", a separator, then the presets shipped with the program; the list never keeps a
  // selection.
  auto presets = std::make_shared<std::vector<std::string>>();
  listFolder("data/post", postFiles, *presets);
  ListBox* list = w.addNew<ListBox>("Presets");
  list->addLabel("Default");
  list->menu()->addSeparator();
  for (const std::string& path : *presets) list->addLabel(pathStripExtension(pathFileName(path.c_str()).c_str()).c_str());
  list->setTooltip("scene_camera_post_presets", false);
  list->onChange = [held, presets](Control* p_sender) {
    auto* box = static_cast<ListBox*>(p_sender);
    const int index = box->selectedIndex();
    if (objectInScene(*held)) {
      auto& camera = static_cast<CameraSceneObject&>(*held);
      if (index >= 2 && size_t(index - 2) < presets->size())
        readCameraPostEffect(camera, (*presets)[size_t(index - 2)]);
      else
        camera.postEffect.reset();
    }
    box->clearSelection();
  };
  w.add(nullptr);

  placeColorWindow(r_camera, held, w);
  placeSharpenWindow(r_camera, held, w);
  placeBloomWindow(r_camera, held, w);
  placeVignetteWindow(r_camera, held, w);
  placeGrainWindow(r_camera, held, w);
  w.layout();
}

}  // namespace orvo
