// The editor's model import and the main frame's file-drop action.
//
// The file becomes a group of copied objects, or with importModelsAsReferences one external
// reference that keeps the file linked. An import is one undo step ("Import Model: NAME" unless a label is pending). A load that
// fails, or one that yields nothing, changes nothing: the new objects are not attached before
// the load succeeded, and materials a reader registered before it failed are dropped again, so
// the scene, its saved material list, the selection, the pending label, the uid counter and
// the timeline stay as they were.
#include <string>
#include <vector>

#include "app/editor.h"
#include "app/mainmenu.h"
#include "app/scripthost.h"
#include "core/actionnames.h"
#include "core/cursor.h"
#include "core/filetype.h"
#include "core/headlessmode.h"
#include "core/log.h"
#include "core/path.h"
#include "core/preferences.h"
#include "gui/shell.h"
#include "gui/window.h"
#include "import/modelimporter.h"
#include "resource/resourcecheckpoint.h"
#include "scene/camerasceneobject.h"
#include "scene/documentsceneobject.h"
#include "scene/externalsceneobject.h"
#include "scene/fourcc.h"
#include "scene/objectpayload.h"
#include "scene/scene.h"
#include "scene/sceneoutline.h"
#include "scene/sceneposing.h"
#include "scene/transformsceneobject.h"
#include "viewport/viewportscene.h"

namespace orvo {

namespace {

constexpr int kWaitCursor = 9;

// "D/Chair.old.obj" gives "Chair.old".
std::string modelName(const std::string& p_path) { return pathStripExtension(pathFileName(p_path.c_str()).c_str()); }

// The timeline back at its start: playback stopped at speed 1, the range from frame 0, and the
// scene posed at frame 0 when it was elsewhere.
void resetTimeline(Scene& r_scene) {
  Timeline& timeline = r_scene.timeline;
  if (timeline.playing) timeline.setPlaying(false);
  timeline.speed = 1.0f;
  timeline.changed = true;
  timeline.selectedStart = 0;
  if (timeline.frame != 0) {
    timeline.setCurrentFrame(0);
    r_scene.animateToCurrentFrame();
  }
}

// The main menu's unsaved-changes prompt; without a main menu (tools driving a bare editor)
// nobody can be asked and the caller goes on.
bool confirmUnsavedChanges(Editor&, const char* p_caption) {
  MainMenu* menu = mainMenu();
  return !menu || menu->confirmUnsavedChanges(p_caption, nullptr);
}

// An opened Python file runs as a plugin of the host; without one it is reported as not run.
void runPluginScript(const std::string& p_path) {
  int code = 0;
  const bool wasLeaving = exitRequested(code);
  if (ScriptHost* host = scriptHost()) {
    host->runScript(p_path);
    if (Editor::Main) Editor::Main->commitPluginChanges();
    confirmExitAskedByScript(wasLeaving);
  } else
    logWarning("Python is not available: script '%s' was not run", p_path.c_str());
}

}  // namespace

SmartReference<SceneObject> Editor::importModel(const std::string& p_path) {
  if (!scene || !scene->root) return nullptr;
  // A model format nothing here reads is refused with its reason, whichever way it would go.
  if (const char* unreadable = ModelImporter::unreadableFormatMessage(p_path.c_str())) {
    logError("%s", unreadable);
    return nullptr;
  }
  // 1.
  CursorScope wait(kWaitCursor);
  const Preferences& prefs = preferences();
  const std::string keptLabel = pendingActionName();
  const uint64_t keptCounter = scene->uidCounter;
  ResourceCheckpoint checkpoint;
  // 2.
  SmartReference<SceneObject> object;
  bool loaded = false;
  const uint32_t logBefore = logEntryCount();
  if (prefs.importModelsAsReferences) {
    // The file stays linked: the reference loads it below itself and can read it again.
    SmartReference<ExternalSceneObject> external(new ExternalSceneObject(scene.get()));
    loaded = external->loadFile(p_path, true);
    object = SmartReference<SceneObject>(external.get());
  } else {
    SmartReference<GroupSceneObject> group(new GroupSceneObject(scene.get()));
    ModelLoadOptions options;
    options.scene = scene.get();
    options.target = SmartReference<SceneObject>(group.get());
    options.tangentMethod = prefs.defaultTangentMethod;
    if (const DocumentSceneObject* document = scene->document) {
      options.sceneUnits = document->sceneUnits;
      options.importUnits = document->importUnits;
      options.scale = document->scale;
      options.useFileUnits = document->useFileUnits;
    }
    options.ignoreUnits = false;
    options.importMeshes = options.importLights = options.importCameras = options.importAnimation = true;
    options.importMaterials = ModelImporter::importWithMaterials(p_path.c_str());
    options.fullScene = false;
    options.showHiddenObjects = false;
    loaded = bool(ModelImporter::loadFile(p_path.c_str(), options));
    object = SmartReference<SceneObject>(group.get());
  }
  // A reader that fails, or returns its group (or the reference) empty, yielded nothing; the
  // status line (and a script's error) shows why, in the reader's words when it logged an error
  // of its own.
  if (!loaded || object->getChildCount() == 0) {
    bool readerSaid = false;
    LogEntry entry;
    for (uint32_t at = logBefore; at < logEntryCount() && !readerSaid; ++at)
      readerSaid = getLogEntry(at, entry) && entry.level == LOG_ERROR;
    if (!readerSaid) logError("nothing could be imported from %s", p_path.c_str());
    loaded = false;
  }
  // 3.
  const std::string name = modelName(p_path);
  // 4.
  if (!loaded) {
    object = nullptr;
    checkpoint.dropNewMaterials();
    scene->uidCounter = keptCounter;
    setPendingActionName(keptLabel);
    return nullptr;
  }
  // Two imports of one file get two names, as pasted and duplicated objects do.
  object->name = name;
  makeObjectNameUnique(*scene, *object);
  // 5.
  setPendingActionNameIfNone("Import Model: " + object->name);
  // 6.
  std::vector<SmartReference<SceneObject>> meshes;
  scene->collectObjectsOfType(meshes, fourCC("MSHO"));
  // 7.
  scene->root->addChild(object, true);
  // 8.
  SceneOutline(*scene).selectObject(object.get(), false, false);
  // 9. Depth first from a stack: the last entry taken, all its children pushed.
  std::vector<SceneObject*> stack{object.get()};
  while (!stack.empty()) {
    SceneObject* at = stack.back();
    stack.pop_back();
    applyAtTime(*at, 0.0f, true);
    for (const SmartReference<SceneObject>& child : at->getChildren()) stack.push_back(child.get());
  }
  // 10. The scene's first meshes: every scene viewport frames them.
  if (meshes.empty()) {
    const Bounds bounds = scene->computeMeshBounds();
    const float box[6] = {bounds.minimum.x, bounds.minimum.y, bounds.minimum.z,
                          bounds.maximum.x, bounds.maximum.y, bounds.maximum.z};
    for (const auto& entry : getWindows()) {
      auto* viewport = dynamic_cast<ViewportScene*>(entry.second.get());
      if (!viewport) continue;
      if (CameraSceneObject* camera = viewport->getCamera()) camera->frameBounds(box, viewport->framingAspect());
    }
  }
  // 11.
  resetTimeline(*scene);
  // 12.
  ++scene->generation;
  return object;
}

bool Editor::dropFileHandler(const std::string& p_path, bool* r_failed) {
  const char* path = p_path.c_str();
  bool failed = false;
  if (!r_failed) r_failed = &failed;
  *r_failed = false;
  // A model format nothing here reads is refused with its reason.
  if (const char* unreadable = ModelImporter::unreadableFormatMessage(path)) {
    logError("%s", unreadable);
    *r_failed = true;
    return true;
  }
  if (pathHasFileType(path, modelFileTypes())) {
    *r_failed = !importModel(p_path);
    return true;
  }
  if (pathHasFileType(path, FileTypeSet(FILE_TYPE_QXSCENE))) {
    if (confirmUnsavedChanges(*this, "Open Scene")) *r_failed = !loadScene(p_path, SCENE_OPEN_NORMAL, true, false);
    return true;
  }
  if (pathHasFileType(path, FileTypeSet(FILE_TYPE_PY))) {
    // A dropped script is code from anywhere: it runs only when the user says so.
    const std::string question = "Run the Python script '" + p_path + "'?";
    if (isHeadlessMode()) {
      logInfo("the dropped script '%s' was not run (no one to ask)", path);
    } else if (messageBox(MESSAGE_BOX_YES_NO, question.c_str(), "Run Script") == 1) {
      runPluginScript(p_path);
    }
    return true;
  }
  return false;
}

bool Editor::dropFileOnMainFrame(const std::string& p_path, bool* r_failed) {
  if (dropFileHandler(p_path, r_failed)) return true;
  logError("%s was not opened: only model files, scenes and Python scripts can be dropped here", p_path.c_str());
  return false;
}

}  // namespace orvo
