// The editor's reload of files changed on disk: watched textures (autoTextureReload), external
// models and the baker's quick-loader meshes (autoModelReload), each only when its file's
// modification time changed. Runs when the main frame regains the keyboard focus, and after
// other parts of the program wrote files the scene uses.
#include <string>
#include <vector>

#include "app/editor.h"
#include "bake/bakersceneobject.h"
#include "core/cursor.h"
#include "core/eventqueue.h"
#include "core/filesystem.h"
#include "core/log.h"
#include "core/path.h"
#include "core/preferences.h"
#include "paint/layerpainter.h"
#include "gui/uiframe.h"
#include "resource/resource.h"
#include "resource/textureresource.h"
#include "scene/externalsceneobject.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/sceneevents.h"
#include "scene/sceneoutline.h"

namespace orvo {

namespace {

constexpr int kWaitCursor = 9;

// Every object from the root, each before its children, each held while it is visited.
std::vector<SmartReference<SceneObject>> objectsOfType(Scene& r_scene, uint32_t p_code) {
  std::vector<SmartReference<SceneObject>> found;
  r_scene.visitSceneObjects([&](SceneObject& r_object) {
    if (r_object.getTypeCode() == p_code) found.emplace_back(&r_object);
  });
  return found;
}

}  // namespace

bool Editor::mainFrameFocusGained() {
  const Preferences& prefs = preferences();
  if (!prefs.autoTextureReload && !prefs.autoModelReload) return false;
  reloadUserExternals();
  // A model read again is an edit of its own: it becomes its step ("Reload <name>") now.
  // Left for the next commit, it joined the user's next action under its name (the first
  // stroke after opening a scene whose model had changed was recorded as "Reload ..."), and
  // undoing that action took the model back to the old file as well. A stroke under way
  // keeps it: its own commit follows at the release.
  if (lastReload.models > 0 && !LayerPainter::state().strokeInProgress) commitHistory(false, false);
  return true;
}

void Editor::reloadUserExternals() {
  lastReload = ReloadCounts();
  if (!scene) return;
  const Preferences& prefs = preferences();
  SmartReference<EventResourceChange> event(new EventResourceChange());
  // 1. Textures that watch their file, in the cache's order.
  if (prefs.autoTextureReload) {
    CursorScope wait(kWaitCursor);
    std::vector<SmartReference<TextureResource>> watched;
    SmartReference<ResourceCacheIterator> iterator;
    while (Resource* resource = nextResource(iterator)) {
      if (resource->typeCode() != RESOURCE_TEXTURE) continue;
      auto* texture = static_cast<TextureResource*>(resource);
      if (texture->flags() & TEXTURE_FLAG_WATCH) watched.emplace_back(texture);
    }
    // Reloads run after the walk: a reload must not change the cache under the iterator.
    for (const SmartReference<TextureResource>& texture : watched) {
      const std::string path = texture->name() ? texture->name() : "";
      // A changed time is logged and stored, and the texture reloaded.
      if (!path.empty() && texture->checkForModification()) {
        event->texturesChanged = true;
        ++lastReload.textures;
      }
      event->paths.push_back(path);
    }
  }
  // 2. Models.
  if (prefs.autoModelReload) {
    CursorScope wait(kWaitCursor);
    // 2.2 External models whose file is newer than at their last load (a file that cannot be
    //     read has the time 0 and is never newer).
    for (const SmartReference<SceneObject>& object : objectsOfType(*scene, fourCC("EXTO"))) {
      if (static_cast<ExternalSceneObject*>(object.get())->reloadIfChanged()) {
        event->modelsChanged = true;
        ++lastReload.models;
      }
    }
    // 2.3 Bakers: their quick loaders reload the files whose times moved.
    for (const SmartReference<SceneObject>& object : objectsOfType(*scene, fourCC("BAKO"))) {
      if (static_cast<BakerSceneObject*>(object.get())->autoReloadQuickLoader()) {
        event->modelsChanged = true;
        ++lastReload.models;
      }
    }
    // 2.4 Objects a reload took out of the scene leave the selection; the root stays.
    std::vector<SmartReference<SceneObject>>& selection = scene->selection;
    const size_t before = selection.size();
    for (size_t i = 0; i < selection.size();) {
      SceneObject* object = selection[i].get();
      if (object == scene->getRoot() || (object->getParent() && scene->containsObject(object))) {
        ++i;
        continue;
      }
      object->setSelected(false);
      selection.erase(selection.begin() + ptrdiff_t(i));
    }
    if (selection.size() < before) SceneOutline(*scene).selectionChanged();
  }
  // 3.
  if (event->texturesChanged || event->modelsChanged) {
    ++scene->generation;
    postEvent(SmartReference<Event>(event.get()));
  }
}

}  // namespace orvo
