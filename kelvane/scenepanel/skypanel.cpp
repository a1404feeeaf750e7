// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The sky's panel: "Sky Light" (a new sky from an image or a sky file, export to a sky file,
// the sky's brightness, the brightness of its child lights, importance sampling, rotation and
// the sky-light editor)
// and "Backdrop" (what the background shows; the blur rows only for the blurred sky).
#include <string>
#include <vector>

#include "core/cursor.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/path.h"
#include "editor/skyboxlighteditor.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/colorpicker.h"
#include "gui/listbox.h"
#include "gui/shell.h"
#include "gui/spinner.h"
#include "gui/textbox.h"
#include "resource/resource.h"
#include "resource/skyboxresource.h"
#include "scene/skyboxsceneobject.h"
#include "scenepanel/objectpanels.h"
#include "scenepanel/panelrows.h"

namespace orvo {

namespace {

// Builds the two sections shown for a sky object and carries out their file actions. placeSkyPanel
// creates the controls; the button, check box and mode callbacks that touch the sky hold a
// reference to it and first check that it is still in the scene. Image and export clicks go
// through a file dialog to chooseSkyImage and exportSky, while the two library buttons call
// handlers registered through setSkyLibrarySaver and setSkyLibraryBrowser. Those handlers have to
// be registered before the panel is placed for their buttons to be enabled. Brightness edits store
// the value first and then refresh the sky.
SkyLibrarySaver& skyLibrarySaver() {
  static SkyLibrarySaver saver;
  return saver;
}

// The function-local static is constructed on first use, so a handler can be registered from
// another file's static initialiser without depending on initialisation order.
SkyLibraryBrowser& skyLibraryBrowser() {
  static SkyLibraryBrowser browser;
  return browser;
}

// Passed by address to addSettingsWindow, so they have to outlive the panel; one flag per section
// serves whichever sky object is shown.
bool s_skyLightOpen = true;
bool s_skyBackdropOpen = true;

}  // namespace

// "Image...": an image becomes a new sky; a sky file becomes the sky (its lights and visibility
// kept) and idle resources are evicted; anything else is refused.
bool chooseSkyImage(SkyBoxSceneObject& r_sky, const std::string& p_path) {
  // A path without a dot would match any set; it names no file type here.
  const bool typed = pathExtension(p_path.c_str()).size() > 1;
  // An image is left entirely to importImage and its result returned; the eviction below belongs
  // to the sky-file path.
  if (typed && pathHasFileType(p_path.c_str(), imageFileTypes())) return r_sky.importImage(p_path);
  if (typed && pathHasFileType(p_path.c_str(), FileTypeSet(FILE_TYPE_QXSKY))) {
    SmartReference<SkyBoxResource> sky;
    {
      // The inner block limits the wait cursor to the load itself.
      CursorScope wait(CURSOR_WAIT);
      sky = getSkyBoxResource(p_path.c_str());
    }
    if (!sky) return false;
    // Set before the eviction: the other way round, the old sky would still be in use and would be
    // kept. A failed load has already returned, leaving the old sky in place.
    r_sky.setSky(sky);
    // The old sky and what only it held go; the scene's materials stay, used or not.
    evictUnusedResourcesExcept(RESOURCE_MATERIAL);
    return true;
  }
  logError("invalid file type; load a .qxsky file or a panoramic image");
  return false;
}

// "Export...": the sky written to a sky file (the existing file stays intact when the write
// fails).
void setSkyLibrarySaver(SkyLibrarySaver p_saver) { skyLibrarySaver() = std::move(p_saver); }

void setSkyLibraryBrowser(SkyLibraryBrowser p_browser) { skyLibraryBrowser() = std::move(p_browser); }

// Returns false without a message when the object has no sky; a failed write also logs the path.
bool exportSky(SkyBoxSceneObject& r_sky, const std::string& p_path) {
  if (!r_sky.getSky()) return false;
  CursorScope wait(CURSOR_WAIT);
  if (r_sky.saveSkyFile(p_path.c_str())) return true;
  logError("cannot write to sky file '%s'", p_path.c_str());
  return false;
}

void placeSkyPanel(SceneObject& r_object, AutoWindow& r_panel) {
  auto* sky = dynamic_cast<SkyBoxSceneObject*>(&r_object);
  if (!sky) return;
  // Shares ownership with the lambdas below, so the raw sky pointer captured beside it stays valid
  // as long as they exist.
  SmartReference<SceneObject> held(sky);

  SmartReference<AutoWindow> light = r_panel.addSettingsWindow("Sky Light", &s_skyLightOpen, false);
  if (light) {
    SmartReference<Button> image(new Button("Image..."));
    image->setTooltip("scene_sky_image", false);
    image->clickCallback = [held](Button*) {
      // The reference keeps the object alive, not in the scene; a click after its removal must
      // change nothing.
      if (!objectInScene(*held)) return;
      FileTypeSet types = imageFileTypes();
      // The row is added only while the fixed array has room; a full set would leave the sky type
      // out instead of writing past the end.
      if (types.count < kFileTypeSetCapacity) types.rows[types.count++] = FILE_TYPE_QXSKY;
      std::vector<std::string> paths;
      // A cancelled dialog or an empty selection leaves the sky alone; of several paths the first
      // is used.
      if (showOpenFileDialog(types, false, paths) && !paths.empty())
        chooseSkyImage(static_cast<SkyBoxSceneObject&>(*held), paths[0]);
    };
    light->add(SmartReference<Control>(image.get()));
    SmartReference<Button> exporter(new Button("Export..."));
    exporter->setTooltip("scene_sky_export", false);
    exporter->clickCallback = [held](Button*) {
      if (!objectInScene(*held)) return;
      std::string path;
      if (showSaveFileDialog(path, FileTypeSet(FILE_TYPE_QXSKY), held->name.c_str(), nullptr))
        exportSky(static_cast<SkyBoxSceneObject&>(*held), path);
    };
    light->add(SmartReference<Control>(exporter.get()));
    SmartReference<Button> librarySave(new Button("Save..."));
    librarySave->setTooltip("scene_sky_library_export", false);
    // Read once, while the panel is built: a saver registered later enables the button when the
    // panel is next placed. The click tests the handler again, since it may have been cleared by
    // then.
    librarySave->setEnabled(bool(skyLibrarySaver()));
    librarySave->clickCallback = [held](Button*) {
      if (objectInScene(*held) && skyLibrarySaver()) skyLibrarySaver()(static_cast<SkyBoxSceneObject&>(*held));
    };
    light->add(SmartReference<Control>(librarySave.get()));
    SmartReference<Button> library(new Button("Library..."));
    library->setTooltip("scene_sky_presets", false);
    library->setEnabled(bool(skyLibraryBrowser()));
    library->clickCallback = [](Button*) {
      if (skyLibraryBrowser()) skyLibraryBrowser()();
    };
    light->add(SmartReference<Control>(library.get()));
    light->add(nullptr);

    // The value is stored before the refresh so that refreshBrightness works from the new number.
    // The cast holds because the rows using this writer are given the sky itself.
    const ObjectFloatWriter refresh = [](SceneObject& r_sky, float* r_value, float p_new) {
      *r_value = p_new;
      static_cast<SkyBoxSceneObject&>(r_sky).refreshBrightness();
    };
    addSliderRow(*light, held, "Brightness", &sky->brightness, 0.0f, 100.0f, 4.0f, "scene_sky_brightness", refresh);
    addSliderRow(*light, held, "Child-Light Brightness", &sky->childLightBrightness, 0.0f, 100.0f, 4.0f,
                 "scene_sky_childlightbright", refresh);
    SmartReference<CheckBox> sample(new CheckBox("Importance Sample"));
    sample->trackBoolLambda([held, sky]() { return objectInScene(*held) && sky->importanceSample; },
                            [held, sky](bool p_on) {
                              // The setter is used instead of writing importanceSample directly,
                              // so the sky handles the change itself.
                              if (!objectInScene(*held)) return;
                              sky->setImportanceSample(p_on);
                            });
    sample->setTooltip("scene_sky_sample", false);
    light->add(SmartReference<Control>(sample.get()));
    light->add(nullptr);
    SmartReference<Spinner> rotation(new Spinner("Rotation"));
    // Ignores the value pointer: setRotation takes the new angle. The spinner and the number box
    // share this writer, so dragged and typed angles take the same path.
    const ObjectFloatWriter rotate = [](SceneObject& r_sky, float*, float p_new) {
      static_cast<SkyBoxSceneObject&>(r_sky).setRotation(p_new);
    };
    trackObjectFloat(*rotation, held, &sky->rotation, rotate);
    rotation->setStep(3.0f);
    rotation->setDragScale(0.1f, false);
    rotation->setTooltip("scene_sky_rotation", false);
    light->add(SmartReference<Control>(rotation.get()));
    SmartReference<TextBox> rotationBox(new TextBox());
    trackObjectFloat(*rotationBox, held, &sky->rotation, rotate);
    rotationBox->setTooltip("scene_sky_rotation", false);
    light->add(SmartReference<Control>(rotationBox.get()));
    light->add(nullptr);
    SmartReference<SkyBoxLightEditor> editor(new SkyBoxLightEditor());
    editor->setSkyObject(sky);
    editor->setTooltip("scene_sky_lighteditor", false);
    light->add(SmartReference<Control>(editor.get()));
    light->add(nullptr);
    light->layout();
  }

  SmartReference<AutoWindow> backdrop = r_panel.addSettingsWindow("Backdrop", &s_skyBackdropOpen, false);
  if (!backdrop) return;
  SmartReference<ListBox> mode(new ListBox("Mode"));
  // The position in the list is the stored mode: 0 Color, 1 Sky, 2 Blurred Sky, 3 Ambient Sky.
  // Reordering the labels would break the comparison with 2 in enableBlur.
  for (const char* label : {"Color", "Sky", "Blurred Sky", "Ambient Sky"}) mode->addLabel(label);
  mode->setTooltip("scene_sky_backdrop_mode", false);
  backdrop->add(SmartReference<Control>(mode.get()));
  backdrop->add(nullptr);
  SmartReference<ColorPicker> color(new ColorPicker("Color"));
  color->bindColor(sky->backgroundColor);
  ColorSampleSource source;
  source.label = "Background Color";
  color->setSampleSource(source);
  color->setTooltip("scene_sky_backdrop_color", false);
  // The picker writes the sky's colour directly; its callback holds the object.
  color->changeCallback = [held](Control*) {};
  backdrop->add(SmartReference<Control>(color.get()));
  backdrop->add(nullptr);
  addSliderRow(*backdrop, held, "Backdrop Brightness", &sky->backgroundBrightness, 0.0f, 100.0f, 4.0f,
               "scene_sky_backdrop_bright", [](SceneObject& r_sky, float* r_value, float p_new) {
                 *r_value = p_new;
                 static_cast<SkyBoxSceneObject&>(r_sky).refreshBrightness();
               });
  addSliderRow(*backdrop, held, "Backdrop Blur", &sky->blur, 0.0f, 0.1f, 2.0f, "scene_sky_backdrop_blur");
  // Finds the blur row's two controls by counting back from the end, past one trailing item: with
  // 11 items it takes indices 8 and 9. Adding anything between the blur row and this lookup would
  // make enableBlur act on the wrong controls.
  const size_t n = backdrop->items.size();
  Control* blur[2] = {backdrop->items[n - 3].get(), backdrop->items[n - 2].get()};
  auto enableBlur = [sky, blur]() {
    for (Control* control : blur) control->setEnabled(sky->mode == 2);
  };
  // Reports -1 once the sky has left the scene, which matches no label; the setter refuses
  // negative values, so that -1 cannot be written back as a mode.
  mode->trackIntLambda([held, sky]() { return objectInScene(*held) ? sky->mode : -1; },
                       [held, sky, enableBlur](int32_t p_mode) {
                         if (!objectInScene(*held) || p_mode < 0) return;
                         sky->mode = p_mode;
                         enableBlur();
                       });
  // The callback runs on a mode change only, so the starting state has to be set here.
  enableBlur();
  backdrop->layout();
}

}  // namespace orvo
