/*
 * Carries out the main menu's rows. Scene-level commands get the editor from the MainMenu passed
 * in, and texture commands fetch the active LayerProject themselves. Most commands follow one
 * path: fetch the target, leave quietly when it is missing, ask the user where something could be
 * lost, hand the work to the editor, scene, outline or project, then raise the scene's generation
 * or refresh the layers window. The bool functions without side effects answer the rows' check and
 * dim queries from that same live state. Anything to be kept must be stored before quitCommand
 * reaches quickExit.
 */
#include "app/mainmenucommands.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/autosave.h"
#include "app/autosavetimer.h"
#include "app/cprcallbacks.h"
#include "app/editor.h"
#include "app/mainmenu.h"
#include "app/systemreport.h"
#include "bake/bakersceneobject.h"
#include "core/actionnames.h"
#include "core/cursor.h"
#include "core/eventqueue.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/headlessmode.h"
#include "core/knownfolders.h"
#include "core/log.h"
#include "core/path.h"
#include "core/preferences.h"
#include "finalrender/renderobjectrender.h"
#include "gui/autowindow.h"
#include "gui/clipboard.h"
#include "gui/guidraw.h"
#include "gui/shell.h"
#include "gui/uiframe.h"
#include "gui/workspacebar.h"
#include "resource/resource.h"
#include "cpr/render.h"
#include "gui/layerchannels.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layertreeops.h"
#include "layerui/layerrowmenu.h"
#include "layerui/newlayerwindow.h"
#include "paint/layerpainter.h"
#include "scene/fourcc.h"
#include "scene/rendersceneobject.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/sceneoutline.h"
#include "scene/scenetraceable.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"
#include "resource/shadercompilercache.h"

namespace orvo {

namespace {

// The wait cursor's shape.
constexpr int kWaitCursor = 9;

// Row 34 of the file-type table: scene files.
FileTypeSet sceneFileTypes() { return FileTypeSet(uint8_t(34)); }

// The confirmation boxes of revert and the templates: OK goes ahead (also in a headless run,
// where the box answers at once).
bool confirm(const char* p_caption, const char* p_text) {
  // The box reports OK as 1; every other result counts as a refusal.
  return messageBox(MESSAGE_BOX_OK_CANCEL, p_text, p_caption) == 1;
}

// The workspace bar's tab order into the preferences, then the active workspace's file.
void storeWorkspaceState(Editor& r_editor) {
  // Without a workspace bar the stored tab order is left alone, and the workspace file is still
  // written.
  if (WorkspaceBar* bar = r_editor.workspaceBar()) bar->storeOrder();
  r_editor.saveWorkspace(preferences().activeWorkspace);
}

// The active viewport if it is a scene viewport, else null. The type code is compared first, which
// is what makes the static_cast valid; callers treat null as nothing to do.
ViewportScene* activeSceneViewport() {
  Viewport* viewport = getActiveViewport();
  return viewport && viewport->typeCode() == ViewportScene::kTypeCode ? static_cast<ViewportScene*>(viewport)
                                                                       : nullptr;
}

void bumpStamp(Editor& r_editor) {
  if (Scene* scene = r_editor.getScene()) ++scene->generation;
}

// The maker's pages.
const char* const kHelpPages[3] = {
    "https://www.pellivar.com/kelvane/tutorials",
    "https://www.pellivar.com/kelvane/support",
    "https://www.pellivar.com/kelvane/python-api",
};

// The channel cycling order of "Previous Map" and "Next Map".
const int32_t kMapOrder[24] = {2, 11, 5, 4, 3, 6, 1, 12, 7, 10, 8, 9, 13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 20, 0};

// The range test must come before the shift, because shifting by a negative count or by 32 and
// more is undefined. With p_set 0x24 (channels 2 and 5), channel 5 gives true, channel 3 false,
// and 24, the value for no channel, false.
bool present(uint32_t p_set, int32_t p_channel) { return p_channel >= 0 && p_channel < 24 && ((p_set >> p_channel) & 1u); }

// The active channel's place in the order; 24 when it is not a channel of the set (the cycling
// then starts over from the first, or the last, present channel).
int32_t orderPosition(uint32_t p_set, int32_t p_channel) {
  // With p_set 0x24 and channel 5 the result is 2, since the order starts 2, 11, 5. Channel 11 is
  // absent from that set and gives 24, although the order lists it.
  if (!present(p_set, p_channel)) return 24;
  for (int32_t i = 0; i < 24; ++i)
    if (kMapOrder[i] == p_channel) return i;
  // Not reached for a present channel, because kMapOrder lists each channel from 0 to 23 once.
  // Keep it complete when reordering: a channel left out could never be reached by cycling.
  return 24;
}

}  // namespace

// ---- File and templates ----

void newSceneCommand(MainMenu& r_menu) {
  Editor& editor = r_menu.getEditor();
  // Asked before anything is touched, so a cancelled prompt leaves the current scene as it was.
  if (!r_menu.confirmUnsavedChanges("New Scene", nullptr)) return;
  // The template is tried only when the preference is 1. A template that fails to load falls
  // through to a plain new scene, so the command still gives the user one.
  if (preferences().newScenePref == 1 &&
      editor.loadScene(getTemplateScenePath(), SCENE_OPEN_TEMPLATE, true, false))
    return;
  editor.newScene(false);
  UIFrame::hideWindow("exporterwindow");
}

void openSceneCommand(MainMenu& r_menu) {
  Editor& editor = r_menu.getEditor();
  if (!r_menu.confirmUnsavedChanges("Open", nullptr)) return;
  std::vector<std::string> paths;
  if (!showOpenFileDialog(sceneFileTypes(), false, paths) || paths.empty()) return;
  const std::string& path = paths.front();
  // The autosave folder depends on the scene open now, so it is worked out before loadScene
  // replaces that scene. A scene never saved, or no scene at all, asks with an empty path.
  const std::string backups = getAutosaveFolder(editor.getScene() ? editor.getScene()->filePath : std::string());
  // A path that begins with the backup folder is opened as an autosave. The empty test is needed
  // because an empty prefix matches every path, which would turn each normal open into an autosave
  // open.
  const bool inBackups = !backups.empty() && path.compare(0, backups.size(), backups) == 0;
  editor.loadScene(path, inBackups ? SCENE_OPEN_AUTOSAVE : SCENE_OPEN_NORMAL, true, false);
  UIFrame::hideWindow("exporterwindow");
}

void openRecentCommand(MainMenu& r_menu, int32_t p_index) {
  Editor& editor = r_menu.getEditor();
  const std::vector<std::string>& paths = editor.getRecentFiles().paths;
  if (p_index < 0 || static_cast<size_t>(p_index) >= paths.size()) return;
  // Copied, because paths refers to the editor's live list, and the prompt (which may save) or the
  // load could change that list while the path is still needed.
  const std::string path = paths[p_index];
  if (!r_menu.confirmUnsavedChanges("Open Recent", nullptr)) return;
  // The beep is the command's own sign of failure. The exporter window is hidden either way.
  if (!editor.loadScene(path, SCENE_OPEN_NORMAL, true, false)) errorBeep();
  UIFrame::hideWindow("exporterwindow");
}

bool saveSceneCommand(MainMenu& r_menu) {
  Editor& editor = r_menu.getEditor();
  Scene* scene = editor.getScene();
  if (!scene) return false;
  // Two cases lead to the file dialog: a scene without a path, and a write to its known path that
  // failed. The empty test comes first, so saveScene is not called with an empty path here. The
  // result is then that of the dialog route, which is what the unsaved-changes prompt depends on.
  if (scene->filePath.empty() || !editor.saveScene(scene->filePath, SCENE_SAVE_NORMAL, false))
    return saveSceneAsCommand(r_menu);
  // Reached only after a successful write; a failed or cancelled save leaves the workspace file
  // alone.
  storeWorkspaceState(editor);
  return true;
}

bool saveSceneAsCommand(MainMenu& r_menu) {
  Editor& editor = r_menu.getEditor();
  Scene* scene = editor.getScene();
  if (!scene) return false;
  const std::string current = scene->filePath;
  // Splits the current path into a suggested name and folder. "/work/car" has its last slash at 5,
  // so the name is "car". A path without a slash, or one ending in a slash, is suggested whole,
  // which also keeps substr from giving an empty name.
  const size_t slash = current.find_last_of('/');
  const std::string name =
      slash == std::string::npos ? current : (slash + 1 < current.size() ? current.substr(slash + 1) : current);
  const std::string folder = pathFolder(current.c_str());
  std::string path;
  // A cancelled dialog counts as not saved, so a caller that asked about unsaved changes stops
  // instead of dropping them.
  if (!showSaveFileDialog(path, sceneFileTypes(), name.c_str(), folder.c_str())) return false;
  if (!editor.saveScene(path, SCENE_SAVE_NORMAL, false)) {
    logError("cannot write to scene file '%s'", path.c_str());
    return false;
  }
  storeWorkspaceState(editor);
  return true;
}

void saveBackupCommand(MainMenu& r_menu) {
  // Nothing is written here: the autosave timer is told that it is due. Without a timer the
  // command does nothing.
  if (r_menu.getEditor().autosaveTimer) r_menu.getEditor().autosaveTimer->forceDue();
}

void revertSceneCommand(MainMenu& r_menu) {
  Editor& editor = r_menu.getEditor();
  // Has its own question instead of the unsaved-changes prompt, because saving at this point would
  // overwrite the very version to go back to.
  if (!confirm("Revert Scene", "Revert the scene to the last saved version? Any unsaved changes will be lost.")) return;
  // A copy, since the load replaces the scene that owns the path and the error message below still
  // needs it.
  const std::string path = editor.getScene() ? editor.getScene()->filePath : std::string();
  if (!editor.loadScene(path, SCENE_OPEN_NORMAL, true, false))
    logError("could not revert to file \"%s\"", path.c_str());
  UIFrame::hideWindow("exporterwindow");
}

void importModelsCommand(MainMenu& r_menu) {
  std::vector<std::string> paths;
  if (!showOpenFileDialog(modelFileTypes(), true, paths)) return;
  // The dialog allows several files; they are imported one by one in the order it returned them.
  for (const std::string& path : paths) r_menu.getEditor().importModel(path);
}

bool quitCommand(MainMenu& r_menu) {
  Editor& editor = r_menu.getEditor();
  // The only way back to the caller. Past this point the process ends, so the steps below must all
  // stand before quickExit.
  if (!r_menu.confirmUnsavedChanges("Quit", "quitting")) return false;
  Preferences& prefs = preferences();
  if (WorkspaceBar* bar = editor.workspaceBar()) bar->storeOrder();
  // With no main frame, or with the preference off, the window values saved earlier stay in the
  // preferences unchanged.
  if (UIFrame* main = UIFrame::getMainFrame(); main && prefs.rememberDimensions) {
    int32_t x = 0, y = 0, w = 0, h = 0;
    bool maximized = false;
    main->getPlacement(x, y, w, h, maximized);
    prefs.windowX = x;
    prefs.windowY = y;
    prefs.windowMaximized = maximized;
    // The stored size is that of the client area; the w and h filled in by getPlacement are not
    // used.
    prefs.windowWidth = main->getClientWidth();
    prefs.windowHeight = main->getClientHeight();
    // A maximized window also has a normal rectangle to return to, which is asked for separately.
    // Otherwise the restore values are the current ones: a window at 100, 50 with a client area of
    // 1280 by 720 stores those four numbers twice.
    if (maximized) {
      main->getRestoreRect(prefs.windowRestoreX, prefs.windowRestoreY, prefs.windowRestoreWidth,
                           prefs.windowRestoreHeight);
    } else {
      prefs.windowRestoreX = prefs.windowX;
      prefs.windowRestoreY = prefs.windowY;
      prefs.windowRestoreWidth = prefs.windowWidth;
      prefs.windowRestoreHeight = prefs.windowHeight;
    }
  }
  // Must follow storeOrder and the window values above, since both only change the preferences in
  // memory.
  savePreferences(prefs);
  editor.saveWorkspace(prefs.activeWorkspace);
  deleteInstanceLock();
  // The compiled-shader cache's files still being written reach the disk.
  ShaderCompilerCache::finishWrites();
  quickExit(0);
}

void setTemplateSceneCommand(MainMenu& r_menu) {
  if (!confirm("Template Scene",
               "Do you wish to save a copy of the current scene as the default template? This will overwrite any "
               "existing template scene."))
    return;
  r_menu.getEditor().saveScene(getTemplateScenePath(), SCENE_SAVE_TEMPLATE, false);
  preferences().newScenePref = 1;
}

void clearTemplateSceneCommand(MainMenu&) {
  if (!confirm("Clear Template Scene", "Do you wish to clear the template scene? This operation cannot be undone."))
    return;
  deleteFile(getTemplateScenePath().c_str());
  Preferences& prefs = preferences();
  // Both preferences can point at the template just deleted: 2 for the start scene, 1 for a new
  // scene. Those values go back to 0 and any other choice is kept.
  if (prefs.sceneStartPref == 2) prefs.sceneStartPref = 0;
  if (prefs.newScenePref == 1) prefs.newScenePref = 0;
}

// ---- Edit, View and Scene ----

void toggleSelectionHiddenCommand(MainMenu& r_menu) {
  Scene* scene = r_menu.getEditor().getScene();
  if (!scene) return;
  // A copy of the references keeps the objects alive and the list steady while setHidden runs.
  const std::vector<SmartReference<SceneObject>> selection = scene->selection;
  bool hide = false;
  // One visible object is enough to hide them all, so a mixed selection ends up in one state. With
  // two hidden and one visible, hide is true; only when all are hidden does the command show them.
  for (const SmartReference<SceneObject>& object : selection) hide = hide || !(object->flags & SOF_HIDDEN);
  for (const SmartReference<SceneObject>& object : selection) object->setHidden(hide, true);
  ++scene->generation;
  setPendingActionNameIfNone(hide ? "Hide Selection" : "Show Selection");
}

void showAllCommand(MainMenu& r_menu) {
  Editor& editor = r_menu.getEditor();
  Scene* scene = editor.getScene();
  if (!scene) return;
  // Changes not yet recorded become their own step first, so that only the shown objects join
  // the current step.
  editor.commitHistory(false, false);
  scene->visitSceneObjects([](SceneObject& r_object) {
    if (r_object.flags & SOF_HIDDEN) r_object.setHidden(false, true);
  });
  // The shown objects are recorded in the current history step instead of opening a new one, which
  // is why the commit above has to come first.
  editor.foldSceneIntoCurrentStep();
}

void deselectCommand(MainMenu& r_menu) {
  // While the paint target's project holds a paint selection the key belongs to the paint "Select > None",
  // which clears that; the object selection is cleared only without one.
  const LayerProject* project = LayerPainter::getTargetProject();
  if (project && project->selectionTexture) return;
  Scene* scene = r_menu.getEditor().getScene();
  if (scene) SceneOutline(*scene).selectObject(nullptr, false, false);
}

void toggleSelectionLockCommand(MainMenu& r_menu) {
  Scene* scene = r_menu.getEditor().getScene();
  if (!scene) return;
  SceneOutline outline(*scene);
  // Copied, because locking goes through the outline, which could change the live selection during
  // the loop.
  const std::vector<SmartReference<SceneObject>> selection = scene->selection;
  for (const SmartReference<SceneObject>& object : selection) {
    // Each object is switched by its own flag, unlike hiding, so a mixed selection swaps its
    // states. The step's name comes from the first object when none was pending: locked first,
    // unlocked second gives "Unlock Object".
    if (object->flags & SOF_LOCKED) {
      setPendingActionNameIfNone("Unlock Object");
      outline.unlockObject(object.get());
    } else {
      setPendingActionNameIfNone("Lock Object");
      outline.lockObject(object.get());
    }
  }
}

void undoCameraCommand(MainMenu& r_menu) { r_menu.getEditor().stepCameraHistory(-1); }

void redoCameraCommand(MainMenu& r_menu) { r_menu.getEditor().stepCameraHistory(1); }

void showPreferencesCommand(MainMenu& r_menu) {
  Window* window = r_menu.getEditor().findWindow("preferences");
  if (!window) return;
  UIFrame::showWindow(SmartReference<Window>(window));
  // Only an AutoWindow can size itself to its content; any other window type is just shown.
  if (AutoWindow* panel = dynamic_cast<AutoWindow*>(window)) panel->sizeToContent(true, false);
}

void frameSelectionCommand(MainMenu&, bool p_wholeScene) {
  // Without a viewport nothing changes: a name set then would label the next, unrelated step.
  Viewport* viewport = getActiveViewport();
  if (!viewport) return;
  setPendingActionNameIfNone(p_wholeScene ? "Frame Scene" : "Frame Selection");
  if (p_wholeScene) viewport->frameAll();
  else viewport->frameSelection();
}

void stepViewModeCommand(int32_t p_step) {
  Viewport* viewport = getActiveViewport();
  if (!viewport) return;
  // Only the sign of p_step counts, so 2 also moves a single mode forward.
  if (p_step > 0) viewport->nextViewMode();
  else if (p_step < 0) viewport->previousViewMode();
  else viewport->resetViewMode();
}

void maximizeViewportCommand() {
  Viewport* viewport = getActiveViewport();
  // toggleMaximize is a callable that may be unset, so both the viewport and the callable are
  // tested before the call.
  if (viewport && viewport->toggleMaximize) viewport->toggleMaximize();
}

void toggleGuidesCommand(MainMenu& r_menu) {
  ViewportScene* viewport = activeSceneViewport();
  if (!viewport) return;
  viewport->showGuides = !viewport->showGuides;
  bumpStamp(r_menu.getEditor());
}

bool guidesShown() {
  ViewportScene* viewport = activeSceneViewport();
  // False without an active scene viewport, so the row shows no check mark then.
  return viewport && viewport->showGuides;
}

void setSelectionDisplayCommand(int32_t p_value) {
  if (ViewportScene* viewport = activeSceneViewport()) viewport->selectionBehavior = p_value;
}

bool selectionDisplayIs(int32_t p_value) {
  ViewportScene* viewport = activeSceneViewport();
  return viewport && viewport->selectionBehavior == p_value;
}

void fullScreenCommand() {
  if (UIFrame* main = UIFrame::getMainFrame()) main->toggleFullscreen();
}

// ---- Render, Window and Help ----

void toggleOpenWhenDoneCommand() {
  Preferences& prefs = preferences();
  prefs.autoOpenRenders = !prefs.autoOpenRenders;
  savePreferences(prefs);
}

void renderViewportCommand(MainMenu& r_menu, bool p_toClipboard) {
  // The wait cursor is tied to this scope and ends with it, on the early return too.
  CursorScope wait(kWaitCursor);
  Scene* scene = r_menu.getEditor().getScene();
  if (!scene || !scene->render) return;
  // The clipboard render passes false where the file render passes the "Open When Done"
  // preference, as it leaves no file to open.
  if (p_toClipboard) renderCamera(*scene->render, 2, 0, false, nullptr, 0, true, true);
  else renderCamera(*scene->render, 1, 0, preferences().autoOpenRenders, nullptr, 0, true, true);
}

void renderAllCommand(MainMenu& r_menu, bool p_videos) {
  CursorScope wait(kWaitCursor);
  Scene* scene = r_menu.getEditor().getScene();
  if (!scene || !scene->render) return;
  if (p_videos) renderVideos(*scene->render, preferences().autoOpenRenders, true);
  else renderImages(*scene->render, preferences().autoOpenRenders, true);
}

void bakeAllCommand(MainMenu& r_menu) {
  CursorScope wait(kWaitCursor);
  Scene* scene = r_menu.getEditor().getScene();
  if (!scene) return;
  // Parents before their children, children in order; collected first, so that a bake that
  // changes the tree does not disturb the walk.
  std::vector<SmartReference<SceneObject>> bakers;
  // The type filter is what makes the static_cast in the loop valid. The references keep every
  // baker alive even if an earlier bake removes it from the tree.
  scene->collectObjectsOfType(bakers, fourCC("BAKO"));
  // The bakes give the high-poly meshes their own material copies: one undo step of this name.
  if (!bakers.empty()) setPendingActionNameIfNone("Bake All");
  for (const SmartReference<SceneObject>& object : bakers) {
    BakeOptions options;
    options.writeFiles = true;
    options.quickPreview = false;
    options.brushMask = nullptr;
    options.interactive = true;
    static_cast<BakerSceneObject&>(*object).bake(options);
  }
}

void toggleRayTracingCommand(MainMenu& r_menu) {
  Scene* scene = r_menu.getEditor().getScene();
  if (!scene || !scene->render) return;
  setDefaultActionNameIfNone("Modify Ray Tracing Settings");
  scene->render->options.rayTracing = !scene->render->options.rayTracing;
  ++scene->generation;
}

bool rayTracingOn(const MainMenu& r_menu) {
  Scene* scene = r_menu.getEditor().getScene();
  return scene && scene->render && scene->render->options.rayTracing;
}

void selectRenderObjectCommand(MainMenu& r_menu) {
  Scene* scene = r_menu.getEditor().getScene();
  if (scene && scene->render) SceneOutline(*scene).selectObject(scene->render, false, false);
}

void toggleBarCommand(MainMenu& r_menu, const char* p_name) {
  Editor& editor = r_menu.getEditor();
  // When toggleBar reports failure, the preferences stay as they are.
  if (!editor.toggleBar(p_name)) return;
  // The visibility is read back after the toggle, so the preference holds the bar's actual state.
  // It changes in memory only; quitCommand is one place that writes it to disk.
  const bool shown = editor.isBarVisible(p_name);
  if (std::strcmp(p_name, "workspacebar") == 0) preferences().workspaceBar = shown;
  else if (std::strcmp(p_name, "statusbar") == 0) preferences().statusBar = shown;
}

// An index outside 0 to 2 gives an empty string, which fails the https test in
// openHelpPageCommand, so no page opens.
const char* helpPageAddress(int32_t p_page) { return p_page >= 0 && p_page < 3 ? kHelpPages[p_page] : ""; }

void openHelpPageCommand(int32_t p_page) {
  const char* address = helpPageAddress(p_page);
  // Only the maker's https pages are handed to the desktop.
  if (std::strncmp(address, "https://", 8) == 0) openWebPage(address);
}

void sendFeedbackCommand() {
  const std::string report = systemInformationReport(nullptr);
  // Copied before the question, so the report is on the clipboard even when the user declines the
  // mail.
  copyTextToClipboard(report.c_str());
  // A headless run skips the box and goes straight on to sendFeedbackEmail.
  if (!isHeadlessMode() &&
      messageBox(MESSAGE_BOX_OK_CANCEL,
                 "Your system details have been copied to the clipboard.\n\nWould you like to open your default "
                 "email client to write Pellivar an email containing this report?",
                 "Send Feedback") != 1)
    return;
  // The mail goes to the fixed support address as a mailto: link (sendFeedbackEmail builds it).
  sendFeedbackEmail(report);
}

void loadGuiSkinCommand() {
  std::string folder;
  if (!showFolderDialog(folder, "Select a folder containing a GUI skin", nullptr)) return;
  CursorScope wait(kWaitCursor);
  // "/skins/dark/" becomes "/skins/dark". The size test keeps a lone "/" from becoming an empty
  // path.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // The re-skin logs its start and its end.
  reskinGUI(folder.c_str());
}

void reloadGuiCommand() {
  CursorScope wait(kWaitCursor);
  // Held in a string of its own, so the argument stays valid while reskinGUI replaces the skin.
  const std::string folder = currentSkinFolder();
  reskinGUI(folder.c_str());
}

void reloadShadersCommand(MainMenu& r_menu) {
  CursorScope wait(kWaitCursor);
  logInfo("reloading shaders...");
  // The held code resources are released before the reload, so that it does not work from the old
  // ones.
  releaseResourcesOfType(RESOURCE_CODE);
  reloadShaderResources();
  logInfo("shader reload complete");
  Scene* scene = r_menu.getEditor().getScene();
  // Shaders are reloaded even without a scene; only the trace reset and the generation need one.
  if (!scene) return;
  scene->markTraceDirty();
  ++scene->generation;
}

void clearTraceableSceneCommand(MainMenu& r_menu) {
  Scene* scene = r_menu.getEditor().getScene();
  if (!scene || !scene->getTraceableScene()) return;
  logInfo("clearing traceable scene...");
  scene->getTraceableScene()->invalidate();
}

void viewLogCommand() {
  const std::string folder = userDataFolder();
  // Without this test an empty folder would make the path "/log.txt", at the root of the file
  // system.
  if (folder.empty()) return;
  openWithShell((folder + "/log.txt").c_str());
}

// A null label is replaced by an empty string, because formatting a null pointer with %s is
// undefined.
void notAvailableCommand(const char* p_label) { logWarning("%s is not available yet", p_label ? p_label : ""); }

// ---- Texture ----

int32_t nextMapChannel(uint32_t p_channelSet, int32_t p_active) {
  // With channels 2, 5 and 7 present (0xA4) and 5 active, the place is 2; the scan passes 4, 3, 6,
  // 1 and 12 and returns 7. From 7 nothing present follows, so the second loop wraps to 2. An
  // active channel outside the set skips the first loop and also gives 2. A lone present channel
  // returns itself.
  const int32_t at = orderPosition(p_channelSet, p_active);
  if (at < 24)
    for (int32_t i = at + 1; i < 24; ++i)
      if (present(p_channelSet, kMapOrder[i])) return kMapOrder[i];
  for (int32_t i = 0; i < 24; ++i)
    if (present(p_channelSet, kMapOrder[i])) return kMapOrder[i];
  return 24;
}

int32_t previousMapChannel(uint32_t p_channelSet, int32_t p_active) {
  // The mirror of nextMapChannel. With 0xA4 and 5 active, the scan goes back over 11 to 2. From 2,
  // at place 0, the first loop has nothing to visit and the second starts at the end of the order,
  // giving 7.
  const int32_t at = orderPosition(p_channelSet, p_active);
  if (at < 24)
    for (int32_t i = at - 1; i >= 0; --i)
      if (present(p_channelSet, kMapOrder[i])) return kMapOrder[i];
  for (int32_t i = 23; i >= 0; --i)
    if (present(p_channelSet, kMapOrder[i])) return kMapOrder[i];
  return 24;
}

void addLayerMaskCommand() {
  LayerProject* project = activeLayerProject();
  if (!project) return;
  project->addLayer(effectTag("PINT"), true);
  refreshLayersWindow();
}

void deleteLayerMasksCommand() {
  LayerProject* project = activeLayerProject();
  if (!project) return;
  project->deleteSelectedMasks();
  refreshLayersWindow();
}

void addLayerOfTypeCommand(uint32_t p_tag) {
  LayerProject* project = activeLayerProject();
  if (!project) return;
  project->addLayerOfType(p_tag);
  refreshLayersWindow();
}

void stepMapCommand(int32_t p_step) {
  LayerProject* project = activeLayerProject();
  if (!project) return;
  const int32_t active = project->activeChannelForSelection();
  project->setActiveChannel(p_step > 0 ? nextMapChannel(project->channelMask, active)
                                       : previousMapChannel(project->channelMask, active));
  refreshLayersWindow();
}

void setLayerColorCommand(int32_t p_tag) {
  LayerProject* project = activeLayerProject();
  // The range is checked before the cast to uint8_t, which would otherwise turn 256 into tag 0.
  if (!project || p_tag < 0 || p_tag > 7) return;
  for (const SmartReference<Layer>& layer : project->selection)
    if (layer) layer->setColorTagRecursive(uint8_t(p_tag));
  setPendingActionNameIfNone("Set Layer Color");
  refreshLayersWindow();
}

bool layerColorIs(int32_t p_tag) {
  const LayerProject* project = activeLayerProject();
  // The size is tested before front(), which is undefined on an empty selection.
  return project && project->selection.size() == 1 && project->selection.front() &&
         project->selection.front()->colorTag == p_tag;
}

void groupLayersCommand() {
  LayerProject* project = activeLayerProject();
  if (!project) return;
  project->addGroup(true);
  refreshLayersWindow();
}

void ungroupLayerCommand() {
  LayerProject* project = activeLayerProject();
  // The row's query is repeated here, so a direct call obeys the same rule as the menu.
  if (!project || !canUngroupLayer()) return;
  project->ungroup();
  refreshLayersWindow();
}

bool canUngroupLayer() {
  const LayerProject* project = activeLayerProject();
  if (!project || project->selection.size() != 1) return false;
  const Layer* layer = project->selection.front().get();
  return layer && !layer->contentEffect && layer->children.size() > 1;
}

void duplicateLayersCommand() {
  LayerProject* project = activeLayerProject();
  if (!project) return;
  project->duplicateSelection();
  // Sets the low 24 bits, as many as there are map channels, and keeps bits that were already
  // pending.
  project->pendingLayerThumbnails |= 0xffffffu;
  refreshLayersWindow();
}

void deleteLayersCommand() {
  LayerProject* project = activeLayerProject();
  if (!project) return;
  // Each deletion changes the live selection: the layers are taken first.
  const std::vector<SmartReference<Layer>> selected = project->selection;
  for (const SmartReference<Layer>& layer : selected) project->deleteLayer(layer.get());
  // Runs once after the whole batch, not between deletions, while the copied references still hold
  // the removed layers.
  project->validate();
  refreshLayersWindow();
}

void rasterizeCommand(int32_t p_what) {
  LayerProject* project = activeLayerProject();
  if (!project || !canRasterize(p_what)) return;
  if (p_what == 2) {
    // The mask stack is rendered on the device; without one nothing may change.
    if (!cpr::Render::isInitialized()) {
      // Returns before the mask stack or the layers window is touched, so the log line is the only
      // effect.
      logError("merge failed: no GPU device to render the result");
      return;
    }
    rasterizeMaskStack(project->firstSelected());
  } else {
    rasterizeSafely(*project, project->firstSelected(), p_what == 1);
  }
  refreshLayersWindow();
}

bool canRasterize(int32_t p_what) {
  const LayerProject* project = activeLayerProject();
  // A missing project is passed on as null to the query functions; no test is made here.
  if (p_what == 0) return canRasterizeSelection(project);
  if (p_what == 1) return canRasterizeWithChildren(project);
  return canRasterizeMask(project);
}

void mergeLayersCommand() {
  LayerProject* project = activeLayerProject();
  if (!project) return;
  mergeSelectionSafely(*project);
  refreshLayersWindow();
}

bool canMergeLayers() { return canMergeSelection(activeLayerProject()); }

// ---- Naming ----

std::string uniqueObjectName(const Scene& p_scene, const char* p_format) {
  // A name without a number to choose is taken as it stands.
  if (!std::strstr(p_format, "%i")) return p_format;
  char buffer[256];
  for (int n = 1;; ++n) {
    // With "Light 1" and "Light 3" taken, "Light %i" gives "Light 2": gaps are filled first.
    // snprintf cuts a longer result to fit the buffer, and the cut name is the one looked up and
    // returned.
    std::snprintf(buffer, sizeof buffer, p_format, n);
    if (!p_scene.findObjectByName(buffer)) return buffer;
  }
}

}  // namespace orvo
