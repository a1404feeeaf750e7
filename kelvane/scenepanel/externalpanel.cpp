// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The external reference's panel: the Transform drawer, "File Reference" (the path, which
// reloads when edited, "..." to choose another file, "Auto-Reload", "Reload", "Replace
// Transforms on Reload" and the minor "Import Options", each of which reloads when switched)
// and, while the file brought animations, "Model Animation" with the animation set's playback
// rows and its "Animation Set Editor".
#include <string>
#include <vector>

#include "core/filetype.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/shell.h"
#include "gui/textbox.h"
#include "scene/externalsceneobject.h"
#include "scenepanel/objectpanels.h"
#include "scenepanel/panelrows.h"

namespace orvo {

namespace {

bool s_fileReferenceOpen = true;
bool s_modelAnimationOpen = true;
bool s_animationSetEditorOpen = false;

ExternalSceneObject& externalOf(SceneObject& r_object) { return static_cast<ExternalSceneObject&>(r_object); }

// A check box on one of the reference's switches; p_reload reloads the file after the switch.
void referenceCheck(AutoWindow& r_window, SmartReference<SceneObject> p_held, const char* p_label, bool* p_value,
                    const char* p_key, bool p_reload) {
  SmartReference<CheckBox> check(new CheckBox(p_label));
  check->trackBoolLambda([p_held, p_value]() { return objectInScene(*p_held) && *p_value; },
                         [p_held, p_value, p_reload](bool p_on) {
                           if (!objectInScene(*p_held)) return;
                           *p_value = p_on;
                           if (p_reload) externalOf(*p_held).reload();
                         });
  check->setTooltip(p_key, false);
  r_window.add(SmartReference<Control>(check.get()));
}

}  // namespace

bool browseExternalReference(ExternalSceneObject& r_object) {
  std::vector<std::string> paths;
  if (!showOpenFileDialog(modelFileTypes(), false, paths) || paths.empty()) return false;
  return r_object.changePath(paths[0]);
}

void placeExternalPanel(SceneObject& r_object, AutoWindow& r_panel) {
  auto* external = dynamic_cast<ExternalSceneObject*>(&r_object);
  if (!external) return;
  placeTransformDrawer(r_object, r_panel);
  SmartReference<SceneObject> held(external);

  SmartReference<AutoWindow> window = r_panel.addSettingsWindow("File Reference", &s_fileReferenceOpen, false);
  if (window) {
    SmartReference<TextBox> path(new TextBox());
    path->trackStringLambda([held]() { return objectInScene(*held) ? externalOf(*held).path : std::string(); },
                            [held](std::string p_path) {
                              if (!objectInScene(*held)) return;
                              // A path naming nothing loadable is refused; the box shows
                              // the kept one again.
                              externalOf(*held).changePath(p_path);
                            });
    path->setTooltip("scene_external_path", false);
    window->add(SmartReference<Control>(path.get()));
    SmartReference<Button> browse(new Button("..."));
    browse->setTooltip("scene_external_browse", false);
    browse->clickCallback = [held](Button*) {
      if (objectInScene(*held)) browseExternalReference(externalOf(*held));
    };
    window->add(SmartReference<Control>(browse.get()));
    window->add(nullptr);
    referenceCheck(*window, held, "Auto-Reload", &external->autoReload, "scene_external_autoreload", false);
    window->addStretchSpace();
    SmartReference<Button> reload(new Button("Reload"));
    reload->setTooltip("scene_external_reload", false);
    reload->clickCallback = [held](Button*) {
      if (objectInScene(*held)) externalOf(*held).reload();
    };
    window->add(SmartReference<Control>(reload.get()));
    window->add(nullptr);
    referenceCheck(*window, held, "Replace Transforms on Reload", &external->replaceTransformsOnReload,
                   "scene_external_replacetransforms", false);
    window->addStretchSpace();
    window->add(nullptr);
    // The import options open and close with "File Reference".
    SmartReference<AutoWindow> options = window->addSettingsWindow("Import Options", &s_fileReferenceOpen, true, 1);
    if (options) {
      referenceCheck(*options, held, "Import Meshes", &external->importMeshes, "scene_external_meshlightcam", true);
      options->addStretchSpace();
      referenceCheck(*options, held, "Import Materials", &external->importMaterials, "scene_external_meshlightcam", true);
      options->add(nullptr);
      referenceCheck(*options, held, "Import Lights", &external->importLights, "scene_external_meshlightcam", true);
      options->addStretchSpace();
      referenceCheck(*options, held, "Import Cameras", &external->importCameras, "scene_external_meshlightcam", true);
      options->add(nullptr);
      options->layout();
    }
    window->layout();
  }

  AnimationSet& set = external->getAnimationSet();
  if (!set.hasImportedAnimations() || !external->getAnimator()) return;
  SmartReference<AutoWindow> animation = r_panel.addSettingsWindow("Model Animation", &s_modelAnimationOpen, false);
  if (!animation) return;
  set.buildPanel(*external->getAnimator(), *animation);
  SmartReference<AutoWindow> editor =
      animation->addSettingsWindow("Animation Set Editor", &s_animationSetEditorOpen, true, 1);
  if (editor) {
    set.buildCustomPanel(*editor);
    editor->layout();
  }
  animation->layout();
}

}  // namespace orvo
