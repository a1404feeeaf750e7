#include "app/libraryload.h"

#include <string>

#include "app/editor.h"
#include "app/libraryassetkinds.h"
#include "app/mainmenu.h"
#include "core/actionnames.h"
#include "core/cursor.h"
#include "core/log.h"
#include "core/path.h"
#include "core/preferences.h"
#include "app/librarywindow.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layertreeops.h"
#include "library/librarynode.h"
#include "material/materialfile.h"
#include "resource/resource.h"
#include "resource/skyboxresource.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/skyboxsceneobject.h"
#include "viewport/materialassignment.h"

namespace orvo {

namespace {

std::string expandedLibraryFile(const std::string& p_path) {
  std::string path = p_path;
  pathExpandMacros(path);
  return path;
}

}  // namespace

int applySkyToScene(Scene* p_scene, SmartReference<SkyBoxResource> p_sky, SceneObject* p_start) {
  SceneObject* object = p_start ? p_start : (p_scene && p_scene->root ? p_scene->root.get() : nullptr);
  if (!object || !p_sky) return 0;
  int taken = 0;
  if (object->getTypeCode() == fourCC("SKYO") && !(object->flags & SOF_HIDDEN)) {
    auto* sky = static_cast<SkyBoxSceneObject*>(object);
    sky->clearLightChildren();
    sky->setSky(p_sky);
    ++taken;
  }
  // A copy: nothing below changes the child list, but a sky's own lights were just removed.
  const std::vector<SmartReference<SceneObject>> children = object->getChildren();
  for (const SmartReference<SceneObject>& child : children) taken += applySkyToScene(p_scene, p_sky, child.get());
  return taken;
}

bool loadLibraryEntry(Library::Node* p_entry) {
  if (!p_entry) return false;
  Library* library = editorLibrary();
  if (!p_entry->hasValidContents()) {
    if (p_entry->isUser) {
      // The user's files are theirs: nothing is deleted, nothing loaded.
      std::string file;
      if (!entryMainFile(p_entry, file)) file = Library::nodeContentsFolder(p_entry);
      logError("asset %s is incomplete: %s", p_entry->name.c_str(), file.c_str());
    } else if (library) {
      // A first-party asset goes back to not downloaded and comes again on the next download.
      library->remove(p_entry, kLibraryPayload);
    }
    return false;
  }
  if (!p_entry->installed) return false;

  if (currentProject()) {
    if (p_entry->kind == kAssetMaterial || p_entry->kind == kAssetSmartMaterial) {
      std::string file;
      if (!entryMainFile(p_entry, file)) return false;
      // Under its root macro, as the scene then names the layer's material and textures: the
      // saved scene finds them again after the library folder moved.
      if (p_entry->kind == kAssetMaterial) return MaterialAssignment::applyLibraryMaterial(file);
      return MaterialAssignment::applyLibrarySmartMaterial(file);
    }
  }

  CursorScope wait(CURSOR_WAIT);
  if (p_entry->kind == kAssetUnknown && library) upgradeUnknownEntry(*library, p_entry);
  std::string file;
  if (!entryMainFile(p_entry, file)) return false;
  const std::string path = expandedLibraryFile(file);
  Editor* editor = Editor::Main;

  switch (p_entry->kind) {
    case kAssetScene: {
      MainMenu* menu = mainMenu();
      if (menu && !menu->confirmUnsavedChanges("Open Scene", "opening another scene")) return true;
      if (editor) editor->loadScene(path, 1, true, false);
      return true;
    }
    case kAssetObject:
      // Read under its root macro, as a library material is: the textures beside the model are
      // named by the macro, and the saved scene finds them again after the library folder moved.
      if (editor) editor->importModel(file);
      return true;
    default:
      break;
  }

  // Files the asset names relative to its folder are named under the root macro too.
  ResourceFolderGuard folder(Library::nodeContentsFolder(p_entry));
  switch (p_entry->kind) {
    case kAssetMaterial: {
      // Read under its root macro, so that the material's textures are named by it too and the
      // saved scene finds them again after the library folder moved. A file that does not read
      // as a material makes none: say so, or the load did nothing without a word.
      const Resource* before = findResource(p_entry->name.c_str());
      SmartReference<MaterialResource> material = loadMaterial(p_entry->name.c_str(), file.c_str(), true);
      if (!material)
        logError("library material %s could not be read from %s", p_entry->name.c_str(), path.c_str());
      else if (material.get() != before)
        // A material of the scene like one made in the palette: its own step, named as a
        // library material dropped on the palette names it.
        setPendingActionNameIfNone("Import Material (" + p_entry->name + ")");
      return true;
    }
    case kAssetSky:
      // Named with its root macro, as the scene then stores it: the scene finds the sky again
      // after the library folder moved, and the missing-resource locator knows it for a library
      // asset it can download.
      if (SmartReference<SkyBoxResource> sky = getSkyBoxResource(file.c_str())) {
        // The step is named as the sky panel names a sky file taken into the sky.
        if (applySkyToScene(editor ? editor->getScene() : nullptr, sky, nullptr) > 0)
          setPendingActionNameIfNone("Modify Sky Light Settings");
        else
          logWarning("sky %s was not applied: the scene has no visible sky object", p_entry->name.c_str());
        sky = SmartReference<SkyBoxResource>();
        evictUnusedResources(RESOURCE_SKYBOX);
      }
      return true;
    case kAssetSmartMaterial:
    case kAssetSmartMask:
    case kAssetBrush:
      // Nothing happens without a current texture project; the result is not the load's. A
      // brush taken by the edited paint layer brings the layer painting tool up.
      if (applyPresetToProject(p_entry->kind, file, p_entry->name) && p_entry->kind == kAssetBrush)
        pendingToolRequest() = fourCC("LPNT");
      return true;
    default:
      // Textures are not applied anywhere by loading.
      return true;
  }
}

void refreshLibraryWindows() {
  Editor* editor = Editor::Main;
  if (!editor) return;
  std::vector<SmartReference<LibraryWindow>> windows;
  for (const auto& [name, window] : editor->getWindows())
    if (window && window->typeCode() == LibraryWindow::kTypeCode)
      windows.emplace_back(static_cast<LibraryWindow*>(window.get()));
  for (const SmartReference<LibraryWindow>& window : windows) {
    if (!window->getLibrary()) window->library = editor->library.get();
    window->resetView();
  }
}

void applyLibraryFolders() {
  // The server is the run's setting (the command line's or the preference's, chosen when the
  // library started): new folders do not change which server, or whether any, is asked.
  const std::string host = Library::serverHost();
  const int32_t port = Library::serverPort();
  Library::setupPaths(preferences().useAssetLibraryStagingServer);
  Library::setServerAddress(host.empty() ? std::string("none") : host + ":" + std::to_string(port));
  if (Library* library = editorLibrary()) library->refreshIndex();
  refreshLibraryWindows();
}

}  // namespace orvo
