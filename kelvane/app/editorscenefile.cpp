// The editor's scene file commands: open, save (normal, as the template, autosave) and new,
// with what each does to the undo history, the resource cache, the resource folder, the title,
// the recent files and the log.
//
// Saves never write the file in place: the scene goes to a temporary file beside it that
// replaces the old file only once it is whole on disk, so a failed or killed save leaves the
// previous file as it was.
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/autosave.h"
#include "app/autosavetimer.h"
#include "app/editor.h"
#include "app/mainmenu.h"
#include "core/cursor.h"
#include "core/eventqueue.h"
#include "core/filestream.h"
#include "core/filenamecomponent.h"
#include "core/filesystem.h"
#include "core/log.h"
#include "core/missingfiles.h"
#include "core/path.h"
#include "core/preferences.h"
#include "core/safefilewriter.h"
#include "core/serializer.h"
#include "gui/progresswindow.h"
#include "gui/shell.h"
#include "imagefile/imagefile.h"
#include "import/alembic/alembicreader.h"
#include "layers/layerproject.h"
#include "layers/paintersceneobject.h"
#include "layerui/textureprojectpanel.h"
#include "material/materialcreate.h"
#include "paintsupport/layerpaintsupport.h"
#include "resource/resource.h"
#include "resource/texturereference.h"
#include "resource/texturestatistics.h"
#include "scene/documentsceneobject.h"
#include "scene/history.h"
#include "scene/sceneoutline.h"
#include "scene/historyextra.h"
#include "scene/rendersceneobject.h"
#include "scene/scene.h"

namespace orvo {

namespace {

constexpr int kWaitCursor = 9;

constexpr const char* kUnreadableScene =
    "This scene file could not be read. Check to make sure this is a valid Pellivar Kelvane scene file.";

// Compiled shader programs and skies that only the cache holds. The open keeps them over its
// read, so that the new scene finds again what it shares with the old one (the default
// material's programs, the default sky) instead of compiling and loading it anew; whatever the
// new scene does not use is evicted once it is loaded.
std::vector<SmartReference<Resource>> holdReusableResources() {
  std::vector<SmartReference<Resource>> held;
  SmartReference<ResourceCacheIterator> iterator;
  while (Resource* resource = nextResource(iterator)) {
    const uint32_t code = resource->typeCode();
    if (code == RESOURCE_SHADER || code == RESOURCE_CODE || code == RESOURCE_SKYBOX)
      held.emplace_back(resource);
  }
  return held;
}

// The resource folder an autosave was written against ("pathPrev" of its header); empty when
// the file names none. The stream is left at its start.
std::string autosaveResourceFolder(FileStream& r_file) {
  std::string folder;
  {
    Serializer serializer(&r_file, STREAM_SCENE_FILE);
    Serializer::ReadBlock block("SHeader", serializer);
    if (block.found()) block.readBlockString("pathPrev", &folder);
  }
  r_file.seek(0);
  return folder;
}

std::string fileNameOf(const std::string& p_path) {
  const size_t slash = p_path.find_last_of('/');
  return slash == std::string::npos || slash + 1 >= p_path.size() ? p_path : p_path.substr(slash + 1);
}

// The longest file name the file systems the program writes to take, in bytes.
constexpr size_t kLongestFileName = 255;

bool isFloatingPointFormat(uint32_t p_format) {
  return p_format == cpr::RGBA_FLOAT16 || p_format == cpr::RGBA_FLOAT32 || p_format == cpr::R_FLOAT16 ||
         p_format == cpr::RG_FLOAT16 || p_format == cpr::R_FLOAT32 || p_format == cpr::RG_FLOAT32 ||
         p_format == cpr::R11G11B10_FLOAT;
}

// For the length of a scene write, textures a plugin made in memory (its createTexture) get
// files so that the scene keeps them, while those the program makes itself are left alone:
// "texture_N.png" (".exr" for floating-point pixels) in the folder "<scene name>_textures"
// beside the scene file, N the first number with neither file there yet, so no file already
// there is replaced. A texture that cannot be written stays "nil" in the scene, with a warning
// that it will be missing. An autosave names the file a save wrote, wherever, and writes one
// only for a texture that has none yet: beside the scene file it stands for, where the next
// save finds it, and beside the autosave for an untitled scene.
class UnnamedTextureFiles {
 public:
  UnnamedTextureFiles(const std::string& p_scenePath, bool p_autosave, const std::string& p_adoptFolder) {
    const std::string scene = pathMakeAbsolute(p_scenePath.c_str());
    std::string folder = pathFolder(scene.c_str());
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    // A scene name near the longest a file name can be is cut to leave room for the suffix.
    constexpr const char* kSuffix = "_textures";
    const std::string stem = pathStripExtension(pathFileName(scene.c_str()).c_str());
    m_folder = folder + "/" + fileNamePart(stem, kLongestFileName - std::strlen(kSuffix)) + kSuffix;
    setUnnamedTextureWriter([this](const TextureResource& p_texture) { return write(p_texture); }, m_folder,
                            p_autosave, p_adoptFolder);
  }
  ~UnnamedTextureFiles() { clearUnnamedTextureWriter(); }
  UnnamedTextureFiles(const UnnamedTextureFiles&) = delete;
  UnnamedTextureFiles& operator=(const UnnamedTextureFiles&) = delete;

 private:
  std::string write(const TextureResource& p_texture) {
    std::string error;
    const std::string path = freePath(isFloatingPointFormat(p_texture.desc().format) ? ".exr" : ".png", error);
    bool written = !path.empty();
    if (written && isFloatingPointFormat(p_texture.desc().format)) {
      ImageHandle image = LayerPaintSupport::textureToImage(&p_texture, true);
      written = hasLevels(image) && saveEXRFileWithAlpha(image, path.c_str(), &error);
      if (!hasLevels(image)) error = "the texture could not be read back";
    } else if (written) {
      written = LayerPaintSupport::saveTexture(path, &p_texture, &error);
    }
    if (!written) {
      logWarning("a texture made in memory could not be saved with the scene (%s): it will be missing when the "
                 "scene is opened again",
                 error.c_str());
      return std::string();
    }
    logInfo("texture made in memory saved as %s", path.c_str());
    return path;
  }

  std::string freePath(const char* p_extension, std::string& r_error) {
    if (!createDirectories(m_folder.c_str())) {
      r_error = "cannot create folder " + m_folder;
      return std::string();
    }
    for (uint32_t n = 1; n < 100000; ++n) {
      const std::string base = m_folder + "/texture_" + std::to_string(n);
      if (taken(base + ".png") || taken(base + ".exr")) continue;
      return base + p_extension;
    }
    r_error = "no free file name in " + m_folder;
    return std::string();
  }

  static bool taken(const std::string& p_path) {
    return isFileReadable(p_path.c_str()) || folderExists(p_path.c_str()) || getFileSize(p_path.c_str()) != 0;
  }

  std::string m_folder;
};

// A scene read's progress on the progress window; cancelled once its "Cancel" was pressed.
class WindowReadProgress : public SceneReadProgress {
 public:
  explicit WindowReadProgress(ProgressWindow* p_window) : m_window(p_window) {}
  void setProgress(float p_fraction) override {
    if (m_window) m_window->setProgress(p_fraction);
  }
  bool isCancelled() override { return m_window && m_window->wasCancelled(); }

 private:
  ProgressWindow* m_window;
};

// The project's export folder, and the panel's copy of it when the panel shows that project.
void setExportFolder(LayerProject& r_project, const std::string& p_folder) {
  const std::string old = r_project.exportPath;
  r_project.exportPath = p_folder;
  const auto* object = dynamic_cast<const PainterSceneObject*>(r_project.owner);
  if (object && textureProjectPanel(*object) && exportSettingsEditCopy().outputPath == old)
    exportSettingsEditCopy().outputPath = p_folder;
}

// The texture projects of a scene just read composite their maps before anything else sees the
// scene (the first frame, a plugin's next call), under a progress window; a scene without
// projects shows none.
void compositeLoadedProjects(Scene& r_scene) {
  bool any = false;
  forEachSceneProject(r_scene, nullptr, [&](LayerProject&) { any = true; });
  if (!any) return;
  std::unique_ptr<ProgressWindow> window = showProgressWindow("Loading Texture Projects...", false);
  requestUpdateAllProjects(r_scene);
  processLayerProjectUpdates([&](float p_fraction) { window->setProgress(p_fraction); });
}

// Each texture project's relative export folder, found from the scene file's folder, made
// relative to the folder the scene is now saved into; the values it had are given back.
std::vector<std::pair<LayerProject*, std::string>> rebaseExportFolders(Scene& r_scene, const std::string& p_newFolder) {
  std::vector<std::pair<LayerProject*, std::string>> kept;
  const std::string oldFolder = pathFolder(r_scene.filePath.c_str());
  if (oldFolder.empty() || p_newFolder.empty() || oldFolder == p_newFolder) return kept;
  forEachSceneProject(r_scene, nullptr, [&](LayerProject& r_project) {
    std::string folder = r_project.exportPath;
    if (folder.empty() || isAbsolutePath(folder.c_str())) return;
    folder = pathMakeRelative(pathMakeAbsolute(folder.c_str(), oldFolder.c_str()).c_str(), p_newFolder.c_str());
    if (!folder.empty() && folder.back() != '/') folder += '/';
    kept.emplace_back(&r_project, r_project.exportPath);
    setExportFolder(r_project, folder);
  });
  return kept;
}

void restoreExportFolders(const std::vector<std::pair<LayerProject*, std::string>>& p_kept) {
  for (const auto& [project, folder] : p_kept) setExportFolder(*project, folder);
}

}  // namespace

void Editor::addRecentFile(const std::string& p_path) {
  if (m_recentFiles.add(p_path)) saveRecentFiles(m_recentFiles);
  if (MainMenu* menu = mainMenu()) menu->refreshRecentMenu();
}

bool Editor::loadScene(const std::string& p_path, int32_t p_mode, bool p_allowLocator, bool p_noRecentFile) {
  if (!scene) return false;
  // 1.
  CursorScope wait(kWaitCursor);
  // 2.
  std::string normalised = p_path;
  for (char& c : normalised)
    if (c == '\\') c = '/';
  // 3. A file that cannot be opened changes nothing.
  FileStream file(p_path.c_str(), FILE_MODE_READ);
  if (!file.isOpen()) {
    if (file.lastError() == kFileNotRegularError)
      logError("%s is not a regular file", p_path.c_str());
    else
      logError("cannot open scene file %s", p_path.c_str());
    return false;
  }
  // 4.
  logInfo("loading scene file %s...", p_path.c_str());
  // A file that is no scene is refused before anything of the open scene is given up: the
  // scene, its undo history and its file stay as they are.
  if (!Scene::hasSceneHeader(&file)) {
    logError("cannot find scene file header (invalid file?)");
    messageBox(MESSAGE_BOX_OK, kUnreadableScene, "Scene Read Error");
    return false;
  }
  Serializer serializer(&file, STREAM_SCENE_FILE);
  // 5.
  const std::string keptFolder = getResourceFolder();
  const std::string folder = pathFolder(normalised.c_str());
  if (!folder.empty()) setResourceFolder(folder.c_str());
  // An autosave opened as one is its scene again: its relative paths (textures, models, bake
  // outputs) are relative to the folder it was written against, the scene's own, not to the
  // autosave folder, and are read and kept against that folder.
  if (p_mode == SCENE_OPEN_AUTOSAVE) {
    const std::string writtenAgainst = autosaveResourceFolder(file);
    if (!writtenAgainst.empty()) setResourceFolder(writtenAgainst.c_str());
  }
  // 6.
  cancelColorSampler();
  // 7. The open scene's undo history stays until the file has been read: its current step,
  //    with the changes not yet recorded, is what a file that cannot be read gives back.
  if (history) commitHistory(false, false);
  const std::string keptPath = scene->filePath;
  const bool keptRestart = restartHistoryOnSave;
  scene->clear();
  discardEvents();
  // The old scene's archives close; the objects read next open theirs again from the files as
  // they are now.
  clearAlembicArchives();
  std::vector<SmartReference<Resource>> reusable = holdReusableResources();
  evictUnusedResources(0);
  clearTextureStatistics();
  // 8.
  restartHistoryOnSave = p_mode == SCENE_OPEN_TEMPLATE;
  // 9-10. The read reports to a progress window whose "Cancel" stops it.
  std::unique_ptr<ProgressWindow> window = showProgressWindow("Loading Scene...", true);
  WindowReadProgress progress(window.get());
  enterSearchPathScope(normalised.c_str());
  const int8_t result = scene->read(serializer, &progress);
  popSearchPathScope();
  // 11.
  if (window && window->wasCancelled()) clearMissingFiles();
  window.reset();
  reusable.clear();
  // 12.
  if (!scene->previousPath.empty()) addSearchPath(scene->previousPath.c_str());
  // Every save but an autosave clears the folder again: the undo steps do not keep it, so that
  // a save changes nothing the history compares.
  scene->previousPath.clear();
  // An autosave opened as one (crash recovery, a file of the autosave folder) belongs to the
  // scene file it was made from, which finishSceneLoad gives it. Any other file opened so (a
  // scene the user keeps there, or beside the current one when autosaves go beside the scene)
  // is itself.
  m_recoveringAutosave = p_mode == SCENE_OPEN_AUTOSAVE && scene->isAutosave;
  m_recoveredScenePath = scene->autosaveSourcePath;
  scene->autosaveSourcePath.clear();
  scene->isAutosave = false;
  // 13.
  if (result > 0 && history) history->clear();
  if (result > 0) {
    if (p_allowLocator && !missingFiles().empty()) {
      if (showResourceLocatorFor(normalised, p_mode, p_noRecentFile, keptFolder)) return true;
      // Nobody can answer a locator (a headless run, no main frame): the missing files are
      // logged and the load finishes with them missing.
      for (const MissingFile& missing : missingFiles())
        logWarning("WARNING: missing file %s", missing.storedPath.c_str());
      clearMissingFiles();
    }
    finishSceneLoad(normalised, p_mode == SCENE_OPEN_TEMPLATE, p_noRecentFile);
    return true;
  }
  // 14.
  setResourceFolder(keptFolder.c_str());
  if (result == 0)
    messageBox(MESSAGE_BOX_OK, kUnreadableScene, "Scene Read Error");
  clearMissingFiles();
  m_recoveringAutosave = false;
  restartHistoryOnSave = keptRestart;
  // The open scene again, as its current undo step holds it; a new scene when even that fails.
  scene->filePath = keptPath;
  if (!history || !readHistoryStep(0)) {
    newScene(false);
    return false;
  }
  scene->filePath = keptPath;
  // Camera placements and outline states come back from their own histories, as after an undo.
  if (cameraHistory) cameraHistory->step(0);
  if (objectHistory) objectHistory->step(0);
  scene->animateToCurrentFrame();
  lastSeenSceneStamp = scene->generation;
  refreshWindowTitle();
  return false;
}

void Editor::finishSceneLoad(const std::string& p_path, bool p_asTemplate, bool p_noRecentFile) {
  // 1. A recovered autosave takes its scene's own file, so that Save writes there and never
  //    into the autosave folder; an autosave of an untitled scene (or one that does not say)
  //    has no file, and Save asks for one.
  const bool recovered = m_recoveringAutosave && !p_asTemplate;
  m_recoveringAutosave = false;
  const std::string path = recovered ? m_recoveredScenePath : p_path;
  if (recovered && path.empty())
    logInfo("the autosave %s names no scene file: Save asks for one", p_path.c_str());
  else if (recovered)
    logInfo("the autosave %s belongs to %s", p_path.c_str(), path.c_str());
  scene->filePath = path;
  // The scene stands at its timeline's time from the start: imported animation places its
  // objects only when posed, so a plugin that exports or renders right after the load would
  // otherwise read them where no frame has them.
  scene->animateToCurrentFrame();
  // 2.
  compositeLoadedProjects(*scene);
  // 3-4.
  notifySceneChanged(true);
  // The old scene's materials went with it; those now cached are the file's, kept also when no
  // object uses them yet (only "Delete Unused Materials" or the next scene drops those).
  evictUnusedResourcesExcept(RESOURCE_MATERIAL);
  // 5.
  if (p_asTemplate) {
    scene->filePath.clear();
    setWindowTitle("");
  } else {
    if (!path.empty()) {
      if (!p_noRecentFile) addRecentFile(path);
      preferences().lastLoadedScene = path;
    }
    changeCount = 0;
    historyStepCount = 0;
  }
  // 6.
  resetHistory();
  // The recovered state is not what its file holds.
  if (recovered && history) {
    history->clearSavedMark();
    refreshWindowTitle();
  }
}

// A sampling run belongs to the scene it started in: its client (a picker editing a field of an
// object of that scene) is told it was cancelled, which puts the start colour back, ends the run
// and closes the picker, before the objects it edits go. A client without a cancel action of its
// own still has its run ended.
void Editor::cancelColorSampler() {
  if (!colorSampler.waitingForInput()) return;
  colorSampler.notifyCancelled();
  colorSampler.stopIfActive();
}

void Editor::newScene(bool p_keepSkies) {
  if (!scene) return;
  // 1.
  if (!p_keepSkies) releaseResourcesOfType(RESOURCE_SKYBOX);
  // 2.
  cancelColorSampler();
  // 3-4.
  scene->resetToDefault();
  if (scene->render) scene->render->watermarkEnabled = preferences().defaultWatermark;
  if (scene->document) {
    scene->document->importUnits = preferences().defaultSceneUnit;
    scene->document->sceneUnits = preferences().defaultSceneUnit;
  }
  // 5-7.
  setWindowTitle("Untitled");
  clearAlembicArchives();
  setResourceFolder("");
  if (history) history->clear();
  evictUnusedResources(0);
  clearTextureStatistics();
  // 8.
  changeCount = 0;
  historyStepCount = 0;
  restartHistoryOnSave = false;
  m_recoveringAutosave = false;
  // 9. The eviction above took the scene's default material too (nothing held it): the cache
  //    keeps it again, so the material palette shows it and new meshes share it.
  createMaterial(nullptr, nullptr, true);
  // 10.
  notifySceneChanged(false);
  // 11.
  if (findWindow("scene") && scene->document) SceneOutline(*scene).selectObject(scene->document, false, false);
  // 12.
  resetHistory();
}

bool Editor::saveScene(const std::string& p_path, int32_t p_kind, bool p_noRecentFile) {
  if (!scene) return false;
  // 1.
  CursorScope wait(kWaitCursor);
  // Changes not yet recorded become their step first, so that the step remembered as saved
  // is the state the file gets; a stroke still painting ends there as a Paint step, its record
  // saved with the texels it laid.
  if (p_kind != SCENE_SAVE_AUTOSAVE) {
    finishPaintWork();
    commitHistory(false, false);
  }
  // The template is a copy: the scene's changes are still not in its own file, and Quit and
  // Open must go on asking about them.
  const bool unsavedBeforeTemplate = p_kind == SCENE_SAVE_TEMPLATE && isSceneDirty();
  // 2. The new file is written beside the old one and replaces it only once it is whole.
  SafeFileWriter file(p_path.c_str());
  if (!file.isOpen()) {
    logError("cannot write scene file '%s': %s", p_path.c_str(), std::strerror(file.lastError() ? file.lastError() : EIO));
    return false;
  }
  // 3.
  logInfo("writing scene file %s...", p_path.c_str());
  Serializer serializer(&file, STREAM_SCENE_FILE);
  // 4-5.
  const std::string keptFolder = getResourceFolder();
  const std::string folder = pathFolder(p_path.c_str());
  if (!folder.empty()) setResourceFolder(folder.c_str());
  if (p_kind == SCENE_SAVE_AUTOSAVE) {
    setResourceFolder(keptFolder.c_str());
    scene->previousPath = keptFolder;
    // The autosave also names the file it stands for (none for an untitled scene), which a
    // recovery gives back.
    scene->autosaveSourcePath = scene->filePath;
    scene->isAutosave = true;
  } else {
    scene->previousPath.clear();
  }
  // 6. An autosave puts texture files beside the scene it stands for, not into the autosave
  // folder, where they would be lost to the scene once the autosave is gone; an untitled scene
  // has only its autosaves to keep them beside.
  // A texture project's export folder given relative to the scene file names the same folder
  // after a save into another folder: it is written, and kept, relative to the new file.
  std::vector<std::pair<LayerProject*, std::string>> rebasedExports;
  if (p_kind == SCENE_SAVE_NORMAL) rebasedExports = rebaseExportFolders(*scene, folder);
  bool written = false;
  {
    const bool autosave = p_kind == SCENE_SAVE_AUTOSAVE;
    std::string textureScene = p_path;
    if (autosave)
      textureScene = !scene->filePath.empty() ? scene->filePath
                                              : pathFolder(p_path.c_str()) + autosaveBaseName(std::string()) + ".qxscene";
    // The files an untitled scene's autosaves wrote go when those autosaves are pruned: a scene
    // recovered from one keeps its own copies.
    std::string adopt = getAutosaveFolder(std::string());
    if (!adopt.empty()) {
      const std::string absolute = pathMakeAbsolute(adopt.c_str());
      const size_t end = absolute.find_last_not_of('/');
      adopt = (end == std::string::npos ? std::string() : absolute.substr(0, end + 1)) + "/" +
              autosaveBaseName(std::string()) + "_textures";
    }
    UnnamedTextureFiles textureFiles(textureScene, autosave, adopt);
    written = scene->write(serializer) && file.commit();
  }
  scene->autosaveSourcePath.clear();
  scene->isAutosave = false;
  if (!written) {
    // The system's reason ("No space left on device") when a write failed; a scene that could
    // not be serialised has none.
    const int error = file.lastError();
    file.discard();
    restoreExportFolders(rebasedExports);
    setResourceFolder(keptFolder.c_str());
    scene->previousPath.clear();
    if (error)
      logError("error while writing scene file '%s': %s", p_path.c_str(), std::strerror(error));
    else
      logError("error while writing scene file '%s'", p_path.c_str());
    return false;
  }
  // 7.
  const std::string previousFile = scene->filePath;
  if (p_kind == SCENE_SAVE_NORMAL) {
    scene->filePath = p_path;
    setWindowTitle(fileNameOf(p_path));
    if (!p_noRecentFile) addRecentFile(p_path);
    preferences().lastLoadedScene = p_path;
    changeCount = 0;
    historyStepCount = 0;
    // A crash from here on loses nothing: the autosave the lock names is older than this file,
    // and offered at the next start it would bring back the older scene under this file's name.
    withdrawInstanceLockAfterSave();
    if (autosaveTimer) {
      autosaveTimer->state = 0;
      autosaveTimer->currentChangeCount = 0;
      autosaveTimer->savedChangeCount = 0;
      autosaveTimer->deadline = 0;
    }
  } else if (p_kind == SCENE_SAVE_TEMPLATE) {
    scene->filePath.clear();
  }
  // 8.
  if (restartHistoryOnSave && p_kind != SCENE_SAVE_AUTOSAVE) {
    restartHistoryOnSave = false;
    if (history) history->clear();
    setPendingHistoryLabel("Initial State");
    recordScene();
    setPendingHistoryLabel("");
  }
  // The objects' sub-state histories are keyed with the scene's path: under a new one they
  // keep what they hold, also for objects deleted meanwhile that an undo brings back.
  if (cameraHistory) cameraHistory->followScenePath(*scene, previousFile);
  if (objectHistory) objectHistory->followScenePath(*scene, previousFile);
  // The file now holds the current steps: undo or redo away from them makes the scene
  // changed.
  if (p_kind != SCENE_SAVE_AUTOSAVE) {
    if (cameraHistory) cameraHistory->record();
    if (objectHistory) objectHistory->record();
    if (!unsavedBeforeTemplate) markSceneSaved();
  }
  // The scene no longer stands for the file it had, so the title names none either (the next
  // Save asks for a name).
  if (p_kind == SCENE_SAVE_TEMPLATE) setWindowTitle("");
  // 9-10.
  scene->previousPath.clear();
  return true;
}

}  // namespace orvo
