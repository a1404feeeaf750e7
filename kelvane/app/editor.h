// The editor: the application object that lives for the whole run (Editor::Main), with the
// program's named windows, the current scene and its undo histories, the per-pass update and
// event delivery, the scene file commands and the autosave timer. The main frame's first
// set-up (its geometry, the frame itself, its background and title) is part of it too.
//
// Call flow of one run:
//   new Editor          the hidden main frame (when a desktop is installed)
//   createWindows       the scene, the histories, every named window under its fixed name, the
//                       first new scene, the autosave folder and the idle autosave timer
//   loadScene/newScene  the first scene; offerCrashRecovery when the last run left its lock
//   each pass           update, dispatchEvents, afterInput, finishUndoTiming (and the autosave
//                       timer's tick)
//
// Does not (yet): trace backends, the asset library, plugins and the native progress windows:
// their subsystems land later, and
// windows whose classes do not exist yet are plain Windows with their table's title, sizes and
// flags under their fixed names.
//
// Main thread only; nothing is locked.
//
// Main frame geometry, from the primary monitor's work area (pixels) and scale s, in single
// precision and truncated toward zero:
//   x = workWidth * 0.1, y = workHeight * 0.1 (from the screen's origin)
//   height = workHeight / s * 0.8
//   width = min(workWidth / s * 0.8, height * 1.8): never wider than 1.8 times its height
// A saved placement replaces it when remembered, at least 200 x 200 and on some monitor.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/recentfiles.h"
#include "app/updatewindow.h"
#include "core/smartreference.h"
#include "denoise/denoisefactory.h"
#include "gui/desktop.h"
#include "material/materialanimator.h"
#include "renderer/tracebackend.h"
#include "viewport/colorsampler.h"

namespace orvo {

class Library;

class AutosaveTimer;
class CopyPayload;
class FrameLayout;
class History;
class HistoryExtra;
class Input;
class Scene;
class SceneObject;
class UIFrame;
class Window;
class WindowDock;
class WorkspaceBar;
struct FrameState;

struct MainFrameGeometry {
  int32_t x = 0, y = 0;           // screen pixels
  int32_t width = 0, height = 0;  // GUI units
};

MainFrameGeometry mainFrameGeometry(const MonitorInfo& p_primary);
// The rectangle overlaps some monitor's work area by at least 20 pixels on each axis (and its
// size is not negative).
bool isRectOnAnyMonitor(const Desktop& p_desktop, int32_t p_x, int32_t p_y, int32_t p_width, int32_t p_height);
// A saved placement that replaces the computed one: remembered, both sides at least 200, on a
// monitor.
bool savedPlacementUsable(const Desktop& p_desktop, bool p_remember, int32_t p_x, int32_t p_y, int32_t p_width,
                          int32_t p_height);
// The saved placement with its size cut to the span of all monitors' work areas (in GUI units
// at the primary monitor's scale): a size no screen can show, as a damaged preferences file may
// hold, would make a window the system refuses or cannot draw.
MainFrameGeometry fitToDesktop(const Desktop& p_desktop, const MainFrameGeometry& p_placement);
// A saved restore rectangle (screen pixels) that a maximized main window may return to: both
// sides at least 200 and no larger than the monitors' span, on a monitor. Any other one would
// put the restored window off every screen (a monitor since removed) or make it larger than
// they are; the frame then keeps its own.
bool savedRestoreRectUsable(const Desktop& p_desktop, int32_t p_x, int32_t p_y, int32_t p_width, int32_t p_height);

// Creates the main frame on the installed desktop: geometry (the saved placement of the
// preferences when usable), the frame (borders 3, no caption strip of its own, sRGB back
// buffers), hidden at once, "editorframe.tga" as its root's background and the title
// kMainFrameTitle. Null without a desktop.
UIFrame* createMainFrame();

// "Pellivar Kelvane " and the version as --version prints it.
extern const char* const kMainFrameTitle;
constexpr uint32_t kAppVersion = 4064;

// The fixed names of the windows createWindows makes, in creation order.
extern const char* const kEditorWindowNames[32];

// Which histories a commit recorded a step in.
struct HistoryCommit {
  bool scene = false;
  bool cameras = false;
  bool objects = false;
};

// Open modes of loadScene.
enum SceneOpenMode : int32_t { SCENE_OPEN_NORMAL = 0, SCENE_OPEN_TEMPLATE = 1, SCENE_OPEN_AUTOSAVE = 2 };
// Kinds of saveScene.
enum SceneSaveKind : int32_t { SCENE_SAVE_NORMAL = 0, SCENE_SAVE_TEMPLATE = 1, SCENE_SAVE_AUTOSAVE = 2 };

class Editor : public MaterialAnimatorObserver {
 public:
  static Editor* Main;

  // Makes the hidden main frame when a desktop is installed (none otherwise: tools and tests),
  // installs the GUI's editor services and the material animators' observer, and becomes Main.
  Editor();
  ~Editor() override;
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  // Once, right after construction: see the file comment. p_traceChoice is the command line's
  // trace-backend choice (0 generic, 1 DXR, 2 the preference).
  void createWindows(int32_t p_traceChoice = 2);

  Scene* getScene() const { return scene.get(); }
  UIFrame* getMainFrame() const { return m_mainFrame; }

  // ---- Registry (names compared byte by byte) ----
  Window* findWindow(const std::string& p_name) const;
  // Takes the reference; the window is inserted only when the name is free (an existing entry
  // keeps its window), and is given the name either way.
  void registerWindow(const std::string& p_name, SmartReference<Window> p_window);
  void unregisterWindow(const std::string& p_name);
  // Schedules the frame that docks the window for destruction and unregisters the name; nothing
  // when no frame docks it.
  void destroyWindow(const std::string& p_name);
  // Queues the window's destruction for the next update.
  void destroyWindowLater(const std::string& p_name) { pendingWindowDestroys.push_back(p_name); }
  void destroyCreateAssetWindowLater() { destroyWindowLater("createasset"); }
  void toggleWindow(const std::string& p_name);
  bool isWindowVisible(const std::string& p_name) const;
  bool isWindowShown(const Window* p_window) const;
  bool toggleBar(const std::string& p_name);
  bool isBarVisible(const std::string& p_name) const;
  const std::map<std::string, SmartReference<Window>>& getWindows() const;

  // ---- Per-pass work ----
  void update();
  // Every queued event: first to the scene's objects, then to every window (name order) and its
  // controls. Events posted meanwhile are delivered in the same call, after the queued ones.
  void dispatchEvents();
  // After the scene was replaced as a whole: selection restored, tools and title refreshed,
  // EventSceneChange posted.
  void notifySceneChanged(bool p_loaded);
  void hideResourceLocator();
  // The open resource locator shown again, modal, when its frame went while it waits for the
  // user (a workspace applied meanwhile destroys it with the other floating frames).
  void keepResourceLocatorShown();

  // ---- Undo (editorundo.cpp) ----
  // The scene history (200 steps), the cameras' (200 steps each) and every object's sub-state
  // history; createWindows makes them, tools that drive a scene of their own call it alone.
  void createHistories();
  HistoryCommit commitHistory(bool p_force, bool p_keepStamp);
  // The pass's commit decision from the active frame's input.
  void afterInput(const Input& p_input);
  void afterInput(bool p_anyButtonDown, bool p_leftDown, bool p_moved, bool p_released);
  // What plugins changed outside any interaction of the user's (a periodic update, the focus
  // regained, a script given on the command line or opened) recorded as a step of its own; no
  // release ends such a change. Left to the release when a mouse button is held.
  void commitPluginChanges();
  // -1 undo, +1 redo, other values jump; 0 reads the current step back. True when a step was
  // read back into the scene.
  bool stepHistory(int32_t p_delta);
  // The step of that index read back (a row chosen in the History window), counted once what
  // is still pending (paint work, a named action) became a step of its own, which moves the
  // current index; an index past the newest step reads the newest.
  bool stepHistoryTo(int32_t p_index);
  // Painting work still under way (a brush stroke whose button is still held, a fill or a
  // gradient still dragged) finished and recorded as its own step, before an action that
  // replaces or removes what it paints (an undo, a delete, a new or opened scene, quitting).
  void finishPaintWork();
  bool stepCameraHistory(int32_t p_delta);
  void finishUndoTiming();
  void resetHistory();
  // History::recordScene: the scene written into the history; true when a step was recorded.
  bool recordScene();
  // The scene written over the current step: a change that makes no undo step of its own.
  bool foldSceneIntoCurrentStep();

  // ---- Scene files (editorscenefile.cpp) ----
  bool loadScene(const std::string& p_path, int32_t p_mode, bool p_allowLocator, bool p_noRecentFile);
  void finishSceneLoad(const std::string& p_path, bool p_asTemplate, bool p_noRecentFile);
  bool saveScene(const std::string& p_path, int32_t p_kind, bool p_noRecentFile);
  void newScene(bool p_keepSkies);
  // A running sampling run's client is told it was cancelled and the run ends (scene opened or
  // made, workspace applied).
  void cancelColorSampler();
  // The title "NAME | Pellivar Kelvane VERSION" (the product alone for an empty name); a
  // scene with unsaved changes shows "*" after its name ("Untitled*" when it has none).
  void setWindowTitle(const std::string& p_name);
  // The title set again when the scene became changed or unchanged since it was last set.
  void refreshWindowTitle();
  // The main frame's title as last set (also without a main frame).
  const std::string& getWindowTitle() const { return m_windowTitle; }
  // The scene differs from its file (or, never saved, from how it was created): the current
  // undo step is not the one last saved or loaded. Undo or redo onto that step makes it
  // unchanged again.
  bool isSceneDirty() const;
  // The current steps of the scene's history and of its objects' sub-state histories become
  // the ones the file holds.
  void markSceneSaved();
  // The path added to the recent files (the main menu's list) and saved to "recent.txt".
  void addRecentFile(const std::string& p_path);
  const RecentFiles& getRecentFiles() const { return m_recentFiles; }

  // ---- Model import and dropped files (editorimport.cpp) ----
  // The model file as a new top object of the scene: a group holding what the loaders made, or
  // an external reference with importModelsAsReferences. Named after the file without its
  // extension, selected, posed at time 0; the viewports frame it when the scene had no meshes;
  // the timeline goes back to frame 0. Null when nothing could be loaded: then the scene, the
  // selection, the pending label and the timeline are as they were.
  SmartReference<SceneObject> importModel(const std::string& p_path);
  // The main frame's file-drop action: model files are imported, scene files opened after the
  // unsaved-changes question, Python scripts run after a question. False for other files.
  // r_failed (when given) is set when the file was taken but did not open: a model that does
  // not load, a scene that cannot be read (a "no" to a question is not a failure).
  bool dropFileHandler(const std::string& p_path, bool* r_failed = nullptr);
  // A file that reached the main frame with no control under the pointer taking it: the drop
  // handler's, or an error naming it when the handler has no use for it (a glTF or USDZ file,
  // a text file), so the drop is never met with silence. The handler's answer; r_failed as
  // the handler sets it.
  bool dropFileOnMainFrame(const std::string& p_path, bool* r_failed = nullptr);

  // ---- Scene-object clipboard (editorclipboard.cpp) ----
  // The selected objects (not the root, nothing flagged no-copy) with their subtrees as
  // "SceneObjects" and the materials they use as "SceneObject-Deps"; the number copied.
  // Nothing happens for an empty selection.
  uint32_t copySelectedObjects();
  // The resources the objects' subtrees use, each once: materials with their text, textures
  // with their reference text; materials the cache does not know are left out.
  std::unique_ptr<CopyPayload> buildDependencyPayload(const std::vector<SmartReference<SceneObject>>& p_objects,
                                                      const char* p_type);
  // The object's settings as "SceneObject-Props" (nothing for an empty selection).
  void copySelectedObjectProperties(SceneObject* p_object);
  // The clipboard's objects before the target among its siblings (appended to the root
  // without a target or with the root), named uniquely and selected; the objects pasted. A
  // payload that does not read whole pastes nothing.
  std::vector<SmartReference<SceneObject>> pasteObjects(SceneObject* p_target);
  // The clipboard's settings onto every selected object of the same kind; the number changed.
  uint32_t pasteObjectProperties();
  // A copy of every selected object right after it, named uniquely and selected; the copies.
  std::vector<SmartReference<SceneObject>> duplicateSelectedObjects();
  // A copy named NAME + " Copy" right after the object, posed at the current time; null for
  // the root or a no-copy object.
  SmartReference<SceneObject> duplicateObject(SceneObject* p_object);

  // ---- Files changed on disk (editorreload.cpp) ----
  // Watched textures, auto-reloading external models and baker quick-loader meshes whose files
  // changed are reloaded; objects a reload removed leave the selection; one EventResourceChange
  // when anything was reloaded.
  void reloadUserExternals();
  // The main frame gained the keyboard: the reload when either reload preference is on. True
  // when it ran.
  bool mainFrameFocusGained();
  struct ReloadCounts {
    uint32_t textures = 0;  // texture reloads that rebuilt their texture
    uint32_t models = 0;    // external models and quick-loader entries reloaded
  };
  // What the last reloadUserExternals reloaded.
  ReloadCounts lastReload;

  // ---- Crash recovery (autosave.cpp) ----
  // At start-up, when autosaves are on: the autosave named by the last run's lock is offered
  // and, on yes, opened. With p_keepScene (a headless run that opened a scene named on the
  // command line, or a run of a script named there) nothing replaces the scene: the lock is
  // kept and the path logged.
  void offerCrashRecovery(bool p_keepScene = false);

  // ---- News and update check ----
  // Creates the news window "update" (when there is none yet), which starts the check against
  // p_host; each update polls it, and a window that is closed after its check ended is dropped.
  void startNewsCheck(const std::string& p_host);
  SmartReference<UpdateWindow> newsWindow;

  // ---- Workspaces (editorworkspaces.cpp) ----
  // The pending workspace actions (pendingWorkspaceAction), run by the next update.
  enum WorkspaceAction : int32_t {
    WORKSPACE_NONE = 0,
    WORKSPACE_RESET = 1,
    WORKSPACE_DELETE = 2,
    WORKSPACE_SWITCH = 3,
    WORKSPACE_RESET_ALL = 4,
  };
  // Captures the main frame, the floating frames, the material window, the viewport containers
  // and the library windows into the workspace file of the name; false, with a warning saying
  // why, when the file could not be written.
  bool saveWorkspace(const std::string& p_name);
  // Replaces the docks and floating frames by the workspace's arrangement (the default one,
  // written under the name, when its file is missing, broken or of another version); then
  // activeWorkspace is the name. Only from the update: it destroys the docks GUI callbacks
  // belong to.
  void applyWorkspace(const std::string& p_name);
  // Every registered viewport container drops its tree and is unregistered.
  void destroyViewportContainers();
  // The deferred operations: the last request before an update wins.
  void requestResetWorkspace(const std::string& p_name);
  void requestDeleteWorkspace(const std::string& p_name);
  void requestApplyWorkspace(const std::string& p_name);
  void requestResetDefaultWorkspaces();
  // The current arrangement as "Workspace N" with the first free N, made active. When it cannot
  // be written nothing changes but the warning.
  void addWorkspace();
  // The current arrangement saved under the new name, then the old file deleted. An empty or
  // refused name, an old name without file, or the name of another workspace (refused with a
  // warning; the tab keeps its name) does nothing.
  void renameWorkspace(const std::string& p_old, const std::string& p_new);
  // Run by the update (actions 2, 1, 4); a name without file does nothing.
  void deleteWorkspace(const std::string& p_name);
  void resetWorkspace(const std::string& p_name);
  // The workspace folder emptied and filled with the shipped workspaces ("Classic" applied), or
  // with a single "Default" when none is shipped. The reset start-up asks for keeps the user's
  // workspaces instead (resetKeepsUserWorkspaces).
  void resetDefaultWorkspaces();
  // Start-up: the shipped set for an empty folder or one holding an older workspace, else the
  // active workspace; requested for the first update.
  void chooseStartWorkspace();
  void runPendingWorkspaceAction();
  // The registered "workspacebar" when it is a workspace bar, else null.
  WorkspaceBar* workspaceBar() const;
  // The bar's operations go to this editor.
  void bindWorkspaceBar(WorkspaceBar& r_bar);
  // UIFrame::showWindow of the named window; focusWindow also brings its frame forward and
  // gives it the keyboard; hideWindow hides it in its dock.
  void showWindow(const std::string& p_name);
  void focusWindow(const std::string& p_name);
  void hideWindow(const std::string& p_name);

  // ---- Auxiliary windows (editorauxwindows.cpp) ----
  // The about window: made and registered as "about" when none is; then closed (its frame
  // destroyed, the name unregistered) when it is visible, else shown in a floating frame of its
  // own without caption or border.
  void toggleAboutWindow();
  // After a scene read with files missing: the resource locator shown as the modal window with
  // the scene-open command's continue and cancel actions. False (nothing shown) without a
  // locator, without a main frame or in a headless run.
  bool showResourceLocatorFor(const std::string& p_path, int32_t p_mode, bool p_noRecentFile,
                              const std::string& p_keptResourceFolder);

  // ---- Tools and tests ----
  // Makes p_scene the current scene (tools that drive a scene without createWindows).
  void setScene(SmartReference<Scene> p_scene);
  // Set in the pass where playback reached the end of the range and stopped; the caller clears it.
  bool playbackEnded = false;
  // The animation pass for the current scene.
  void updateAnimation(float p_frameDelta);

  // ---- MaterialAnimatorObserver ----
  void displacementGroupsChanged(MaterialAnimator& p_animator) override;
  void propertiesRelinked(MaterialAnimator& p_animator) override;

  SmartReference<Scene> scene;
  // The one eyedropper; the GUI's colour clients reach it once the editor installed it.
  ColorSampler colorSampler;
  // The run's trace backend (null when none could be made): made by createWindows.
  SmartReference<TraceBackend> traceBackend;
  // The weak references of the shared denoise backends, installed in the denoise factory for
  // the editor's life; the factory fills them.
  DenoiseBackendSlots denoiseBackends;
  SmartReference<History> history;
  SmartReference<HistoryExtra> cameraHistory;
  SmartReference<HistoryExtra> objectHistory;
  uint64_t lastSeenSceneStamp = 0;
  std::unique_ptr<AutosaveTimer> autosaveTimer;
  // The asset library, for the whole run; polled in every update. Made with the editor, filled
  // by the start-up's index refresh (startLibrary).
  std::unique_ptr<Library> library;
  // Sets the library's folders and server up and refreshes its index. The server is p_server
  // when given ("host[:port]" or "none"), else the libraryServer preference (libraryStagingServer
  // with the staging preference); without one the library works offline.
  void startLibrary(const std::string& p_server = std::string());
  std::deque<std::string> pendingWindowDestroys;
  // History commits since the scene was last saved, loaded or created.
  uint32_t changeCount = 0;
  // Undo and redo steps over the same span: each changes the scene as a commit does.
  uint32_t historyStepCount = 0;
  // What the autosave counts as changes: commits, undo and redo steps. An undo after a save
  // leaves changeCount at 0 while the scene no longer matches its file, and must be autosaved.
  uint32_t autosaveChangeCount() const { return changeCount + historyStepCount; }
  bool workspaceApplied = false;
  bool mainMenuRefreshPending = false;
  bool closeResourceLocatorPending = false;
  bool historyCommitPending = false;
  bool restartHistoryOnSave = false;
  // Raised by the GUI (a value chosen through a dialog, a menu command): the next afterInput
  // commits at once.
  bool commitRequested = false;
  int32_t pendingWorkspaceAction = 0;
  std::string pendingWorkspaceName;
  // Set by start-up with its reset to the shipped workspaces, cleared by every other request of
  // that reset: the user's usable workspaces of other names stay, every other file of the folder
  // is kept aside as ".NAME.json.bad".
  bool resetKeepsUserWorkspaces = false;
  // Milliseconds since the scene last changed (progressive renderers read it).
  float msSinceSceneChange = 0.0f;

 private:
  bool readHistoryStep(int32_t p_delta);
  // stepHistory (a delta) and stepHistoryTo (an index, p_toIndex).
  bool revertHistory(int32_t p_value, bool p_toIndex);
  // Workspaces: the registered window of a name, made when missing (a container, a library
  // window or an empty window of the stack's size).
  SmartReference<Window> workspaceWindow(const std::string& p_name, float p_width, float p_height);
  void applyWindowState(const FrameLayout& p_layout, Window& r_window, bool& r_matchedContainer);
  // The frame's columns into the dock; false when no column holds a row.
  bool buildDockColumns(WindowDock& r_dock, const FrameLayout& p_layout, const FrameState& p_frame, bool p_main,
                        std::vector<std::string>* r_fallbackTabs);
  void openWorkspaceFrame(const FrameLayout& p_layout, const FrameState& p_frame);
  void recreateDefaultWorkspace();

  UIFrame* m_mainFrame = nullptr;
  std::string m_windowTitle = kMainFrameTitle;
  std::string m_titleName;
  bool m_titleDirty = false;
  // Between an autosave's read and finishSceneLoad: the scene file the autosave was made from.
  bool m_recoveringAutosave = false;
  std::string m_recoveredScenePath;
  RecentFiles m_recentFiles;
  double m_lastUpdateTime = -1.0;
  // The focus flag as the last update saw it: the reload runs once per regained focus.
  bool m_focusGainSeen = false;
  // Undo timing with the verification preference.
  double m_t0 = 0.0, m_t1 = 0.0, m_t2 = 0.0;
  bool m_undoTimingActive = false;
  bool m_deferredVerificationPending = false;
  std::string m_undoTimingLabel;
  // The resource folder the main history's steps are written and read against: the one current
  // when its first step was recorded. A save into another folder moves the resource folder but
  // not this one, so that the relative paths the earlier steps hold still name their files.
  std::string m_historyFolder;
};

// The pending label of the next undo step (the pending action name).
void setPendingHistoryLabel(const std::string& p_label);

}  // namespace orvo
