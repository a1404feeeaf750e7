#include "app/editor.h"
#include "gui/framegui.h"
#include "gui/guiclock.h"
#include "tools/brusheditor.h"
#include "tools/gradienteditor.h"
#include "app/mainmenu.h"
#include "app/scenewindow.h"
#include "app/scripthost.h"
#include "app/viewportcontextcommands.h"
#include "app/librarycreateasset.h"
#include "library/library.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/autosavetimer.h"
#include "buildinfo.h"
#include "core/actionnames.h"
#include "core/event.h"
#include "core/eventdispatch.h"
#include "core/eventqueue.h"
#include "core/heappolicy.h"
#include "core/log.h"
#include "editor/animationsetpanel.h"
#include "editor/dragpayloadmaterial.h"
#include "editor/materialpalette.h"
#include "editor/materialpaletteselection.h"
#include "editor/materialpanel.h"
#include "editor/materialwindow.h"
#include "editor/timelineeditor.h"
#include "gui/control.h"
#include "gui/desktop.h"
#include "gui/editorservices.h"
#include "gui/window.h"
#include "gui/windowregistry.h"
#include "import/fbx/fbxreader.h"
#include "import/modelloadoptions.h"
#include "paint/layerpainter.h"
#include "scenepanel/componentviewsettingswindow.h"
#include "scenepanel/objectpanels.h"
#include "layerui/newlayerwindow.h"
#include "layerui/textureprojectpanel.h"
#include "scene/history.h"
#include "paint/brushsymmetrysettings.h"
#include "layers/layerproject.h"
#include "material/materialresource.h"
#include "material/texturepreview.h"
#include "scene/historyextra.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneoutline.h"
#include "scene/sceneevents.h"
#include "scene/submeshsceneobject.h"
#include "trace/traceablescene.h"
#include "viewport/colorsamplerinputframe.h"
#include "viewport/toolbar.h"
#include "viewport/viewportlink.h"
#include "viewport/vptooltransformsceneobjectselector.h"

#include "gui/framegui.h"
#include "gui/guidraw.h"
#include "gui/guiclock.h"
#include "gui/guiroot.h"
#include "gui/statusbar.h"
#include "finalrender/renderobjectrender.h"
#include "app/materialassignmentpalette.h"
#include "app/materialsurfacehooks.h"
#include "gui/shell.h"
#include "gui/uiframe.h"
#include "scene/rendersceneobject.h"
#include "core/preferences.h"

namespace orvo {

const char* const kMainFrameTitle = "Pellivar Kelvane " KV_VERSION_STRING;

MainFrameGeometry mainFrameGeometry(const MonitorInfo& p_primary) {
  const float s = p_primary.scale > 0.0f ? p_primary.scale : 1.0f;
  const float workWidth = static_cast<float>(p_primary.workWidth);
  const float workHeight = static_cast<float>(p_primary.workHeight);
  MainFrameGeometry g;
  g.x = static_cast<int32_t>(workWidth * 0.1f);
  g.y = static_cast<int32_t>(workHeight * 0.1f);
  const float height = workHeight / s * 0.8f;
  g.height = static_cast<int32_t>(height);
  g.width = static_cast<int32_t>(std::min(workWidth / s * 0.8f, height * 1.8f));
  return g;
}

bool isRectOnAnyMonitor(const Desktop& p_desktop, int32_t p_x, int32_t p_y, int32_t p_width, int32_t p_height) {
  if (p_width < 0 || p_height < 0) return false;
  for (uint32_t i = 0; i < p_desktop.monitorCount(); ++i) {
    const MonitorInfo m = p_desktop.monitor(i);
    // In 64 bits: a saved rectangle near the int32 limit must not wrap around onto a monitor.
    const int64_t x = p_x, y = p_y, right = int64_t(m.workX) + m.workWidth, bottom = int64_t(m.workY) + m.workHeight;
    if (x + p_width >= m.workX + 20LL && x <= right - 20 && y + p_height >= m.workY + 20LL && y <= bottom - 20) return true;
  }
  return false;
}

bool savedPlacementUsable(const Desktop& p_desktop, bool p_remember, int32_t p_x, int32_t p_y, int32_t p_width,
                          int32_t p_height) {
  return p_remember && p_width >= 200 && p_height >= 200 && isRectOnAnyMonitor(p_desktop, p_x, p_y, p_width, p_height);
}

namespace {

// The rectangle in pixels around all monitors' work areas.
void desktopBounds(const Desktop& p_desktop, int64_t& r_left, int64_t& r_top, int64_t& r_right, int64_t& r_bottom) {
  r_left = INT64_MAX, r_top = INT64_MAX, r_right = INT64_MIN, r_bottom = INT64_MIN;
  for (uint32_t i = 0; i < p_desktop.monitorCount(); ++i) {
    const MonitorInfo m = p_desktop.monitor(i);
    r_left = std::min<int64_t>(r_left, m.workX);
    r_top = std::min<int64_t>(r_top, m.workY);
    r_right = std::max<int64_t>(r_right, int64_t(m.workX) + m.workWidth);
    r_bottom = std::max<int64_t>(r_bottom, int64_t(m.workY) + m.workHeight);
  }
}

// The width and height in pixels of that rectangle.
void desktopSpan(const Desktop& p_desktop, int64_t& r_width, int64_t& r_height) {
  int64_t left = 0, top = 0, right = 0, bottom = 0;
  desktopBounds(p_desktop, left, top, right, bottom);
  r_width = right - left;
  r_height = bottom - top;
}

// The start of a span of LENGTH pixels moved, as little as it takes, inside [LOW, HIGH].
int32_t keepInside(int32_t p_start, int64_t p_length, int64_t p_low, int64_t p_high) {
  int64_t start = std::min<int64_t>(p_start, p_high - p_length);
  start = std::max<int64_t>(start, p_low);
  return int32_t(start);
}

}  // namespace

MainFrameGeometry fitToDesktop(const Desktop& p_desktop, const MainFrameGeometry& p_placement) {
  if (p_desktop.monitorCount() == 0) return p_placement;
  int64_t left = 0, top = 0, right = 0, bottom = 0;
  desktopBounds(p_desktop, left, top, right, bottom);
  const float scale = p_desktop.monitor(0).scale > 0.0f ? p_desktop.monitor(0).scale : 1.0f;
  MainFrameGeometry fitted = p_placement;
  fitted.width = int32_t(std::min<int64_t>(fitted.width, int64_t(double(right - left) / scale)));
  fitted.height = int32_t(std::min<int64_t>(fitted.height, int64_t(double(bottom - top) / scale)));
  // Saved on a larger screen (or a monitor since removed), the window is moved back until it
  // lies wholly inside the screens: its far edges, status bar included, stay reachable.
  fitted.x = keepInside(fitted.x, int64_t(double(fitted.width) * scale), left, right);
  fitted.y = keepInside(fitted.y, int64_t(double(fitted.height) * scale), top, bottom);
  return fitted;
}

bool savedRestoreRectUsable(const Desktop& p_desktop, int32_t p_x, int32_t p_y, int32_t p_width, int32_t p_height) {
  if (p_width < 200 || p_height < 200 || !isRectOnAnyMonitor(p_desktop, p_x, p_y, p_width, p_height)) return false;
  int64_t spanWidth = 0, spanHeight = 0;
  desktopSpan(p_desktop, spanWidth, spanHeight);
  return p_width <= spanWidth && p_height <= spanHeight;
}

UIFrame* createMainFrame() {
  Desktop* desktop = getDesktop();
  if (!desktop) return nullptr;
  // Step 2: the geometry from the primary monitor.
  const MonitorInfo primary = desktop->monitor(0);
  const MainFrameGeometry g = mainFrameGeometry(primary);
  MainFrameGeometry placed = g;
  // Step 3: the saved placement.
  const Preferences& prefs = preferences();
  if (savedPlacementUsable(*desktop, prefs.rememberDimensions, prefs.windowX, prefs.windowY, prefs.windowWidth,
                           prefs.windowHeight)) {
    const MainFrameGeometry saved{prefs.windowX, prefs.windowY, prefs.windowWidth, prefs.windowHeight};
    placed = fitToDesktop(*desktop, saved);
  }
  // The GUI's drawing resources come up with the first frame, at the primary monitor's scale.
  if (!GUIDraw::isInitialized()) initGUI(primary.scale);
  // Step 4: the frame.
  FrameDesc desc;
  desc.x = placed.x;
  desc.y = placed.y;
  desc.width = placed.width;
  desc.height = placed.height;
  desc.flags[0] = 1;
  desc.flags[1] = 0;  // not exclusive full screen
  desc.flags[2] = 1;  // sRGB back buffers
  desc.flags[3] = 1;  // pop-up style
  desc.hasCaption = 0;  // the main frame has a title bar of its own
  desc.borderX = 3;
  desc.borderY = 3;
  desc.renders = 1;
  desc.platformFlag = 1;
  desc.nativeOnly = 0;
  UIFrame* frame = UIFrame::create(desc);
  if (!frame && (placed.x != g.x || placed.y != g.y || placed.width != g.width || placed.height != g.height)) {
    // The saved placement is only a wish: a window the system refuses there opens where a
    // first run would put it.
    logWarning("WARNING: the saved window placement %dx%d at %d,%d cannot be used; the default placement is taken",
               placed.width, placed.height, placed.x, placed.y);
    desc.x = g.x;
    desc.y = g.y;
    desc.width = g.width;
    desc.height = g.height;
    frame = UIFrame::create(desc);
  }
  if (!frame) return nullptr;
  frame->setHidden(true);
  // Step 5: the background.
  if (GUIRoot* root = frame->getRoot()) root->setBackgroundImage(loadControlImageSRGB("editorframe.tga"));
  // Step 6: the title.
  frame->setTitle(kMainFrameTitle);
  return frame;
}

// ---- The editor object ----

Editor* Editor::Main = nullptr;

void setPendingHistoryLabel(const std::string& p_label) { setPendingActionName(p_label); }

Editor::Editor() {
  // Scene opens, undo steps and imports free and allocate blocks of tens of MiB again and again.
  keepFreedHeapMemory();
  // A program has one main frame: one that exists already (a tool's) is the editor's.
  m_mainFrame = UIFrame::getMainFrame() ? UIFrame::getMainFrame() : createMainFrame();
  EditorServices& services = editorServices();
  services.commitHistory = [this](bool p_force, bool) { commitHistory(p_force, false); };
  services.requestCommit = [this] { commitRequested = true; };
  // A change made outside the views (a picker edit, a sample taken): the scene's change stamp
  // advances so that the views show it, and the step is recorded where its interaction ends
  // (a release, OK, a menu closing) rather than at once: one step per gesture, not per motion.
  services.addSceneModification = [this] {
    if (scene) ++scene->generation;
  };
  services.update = [this] { update(); };
  // The quit command: the main frame is asked to close, and the program's loop ends the run.
  services.quit = [] { UIFrame::requestMainFrameClose(); };
  setMaterialAnimatorObserver(this);
  // Library::createUserAsset opens the Create Asset window.
  installUserAssetWindowMaker();
  installDenoiseBackendSlots(&denoiseBackends);
  // The viewports view the editor's current scene.
  viewportLink().currentScene = [this] { return scene.get(); };
  viewportLink().traceBackend = [this] { return traceBackend.get(); };
  // Model files dropped on a scene viewport are imported as the editor imports them; material
  // swatches dragged there are recognised by their payload.
  viewportLink().importModel = [this](const std::string& p_path) { return bool(importModel(p_path)); };
  // The scene viewport's context menu runs the editor's add, group and import commands.
  installViewportContextCommands(this);
  viewportLink().materialPayload = [](const DragPayload& p_payload, SmartReference<MaterialResource>& r_material) {
    const auto* swatch = dynamic_cast<const DragPayloadMaterial*>(&p_payload);
    if (swatch) r_material = swatch->material;
    return swatch != nullptr;
  };
  ColorSampler::install(&colorSampler);
  // A second click on a sub-mesh that is already the only selection picks its material in the
  // material palette.
  const auto selectPaletteMaterial = [](SceneObject* p_object) {
    if (auto* subMesh = dynamic_cast<SubMeshSceneObject*>(p_object)) setPaletteSelectedMaterial(subMesh->getMaterial().get());
  };
  VPToolTransform::SceneObjectSelector::selectPaletteMaterial = selectPaletteMaterial;
  // The viewport menu's "Select Material" picks the palette entry named as the clicked
  // sub-mesh's material (the entry is dimmed while this is empty).
  viewportLink().selectMaterial = [](SceneObject* p_object) {
    auto* subMesh = dynamic_cast<SubMeshSceneObject*>(p_object);
    auto* window = dynamic_cast<MaterialWindow*>(WindowRegistry::findWindow("material"));
    MaterialPalette* palette = window ? window->getPalette() : nullptr;
    SmartReference<MaterialResource> material = subMesh ? subMesh->getMaterial() : SmartReference<MaterialResource>();
    if (palette && material && material->name()) palette->selectMaterialByName(material->name());
  };
  viewportLink().sceneWindow = [this]() -> Window* { return dynamic_cast<SceneWindow*>(findWindow("scene")); };
  // Materials and animation sets build their property panels through the editor library, scene
  // objects through the object panels.
  installMaterialPanels();
  installObjectPanels();
  installTextureProjectPanel();
  reloadModifiedTexturesHook() = []() {
    if (Editor::Main) Editor::Main->reloadUserExternals();
  };
  installAnimationSetPanels();
  // "Import From Model" in a model's animation drawer reads the chosen FBX file's clips; their
  // keys stay in the file's units, as the model's own clips do.
  setAnimationImportReader([](const std::string& p_file, ImportedAnimationSet& r_set) {
    ModelLoadOptions options;
    return FBXReader::loadAnimationFile(p_file.c_str(), options, r_set);
  });
  installMaterialSurfaceHooks();
  // Drops on the model assign materials through the Materials window's palette (whichever
  // window is registered as "material" at the time of the drop).
  installMaterialAssignmentPalette(true);
  // Final renders deliver the editor's events while they move the scene in time; the render
  // object asks for a new output path through a message box and the save dialog, and closing
  // it hides its render pass settings window.
  renderObjectHooks().dispatchEvents = [this] { dispatchEvents(); };
  // Every file a render writes is named in the log and on the status bar; the frames are drawn
  // again after the render even when none of them has the focus, so the bar shows it at once.
  renderObjectHooks().written = [](const std::string& p_path) {
    logInfo("rendered %s", p_path.c_str());
    StatusBar::notice = "rendered " + p_path;
    forceRedraws(2);
  };
  RenderSceneObject::setOutputPathChooser([](const char* p_question, const FileTypeSet& p_types,
                                             const char* p_defaultName, std::string& r_path) {
    return messageBox(MESSAGE_BOX_YES_NO, p_question, "") == 1 && showSaveFileDialog(r_path, p_types, p_defaultName, nullptr);
  });
  RenderSceneObject::setDestroyHook([] { closeComponentViewSettingsWindow(); });
  Main = this;
}

Editor::~Editor() {
  if (Main == this) Main = nullptr;
  // Cancels and waits for every download first, so that no worker outlives the editor.
  library.reset();
  renderObjectHooks() = RenderObjectHooks();
  RenderSceneObject::setOutputPathChooser(nullptr);
  RenderSceneObject::setDestroyHook(nullptr);
  colorSampler.stopIfActive();
  ColorSampler::install(nullptr);
  VPToolTransform::SceneObjectSelector::selectPaletteMaterial = nullptr;
  viewportLink().selectMaterial = nullptr;
  viewportLink().sceneWindow = nullptr;
  ColorSamplerInputFrame::releaseInstance();
  viewportLink().currentScene = nullptr;
  viewportLink().traceBackend = nullptr;
  viewportLink().importModel = nullptr;
  installViewportContextCommands(nullptr);
  viewportLink().materialPayload = nullptr;
  // The palette route of drops finds the Materials window on each drop and holds nothing of
  // this editor: it stays installed for the editor that follows.
  editorServices() = EditorServices();
  if (materialAnimatorObserver() == this) setMaterialAnimatorObserver(nullptr);
  StatusBar::autosaveSource = nullptr;
  StatusBar::notice.clear();
  // The timer's end deletes the lock file (a run that ends through its editor ended cleanly).
  autosaveTimer.reset();
  WindowRegistry::clearWindows();
  pendingWorkspaceName.clear();
  pendingWindowDestroys.clear();
  objectHistory = nullptr;
  cameraHistory = nullptr;
  history = nullptr;
  symmetryAttachmentSource().objectWorldTransform = Function<bool(uint64_t, matrix&)>();
  setTexturePreviewAction(TexturePreviewAction());
  scene = nullptr;
  installDenoiseBackendSlots(nullptr);
  denoiseBackends = DenoiseBackendSlots();
  // Scenes made after this editor get no traceable scene on its backend.
  if (traceBackend) installTraceableScenes(nullptr);
  traceBackend = nullptr;
}

void Editor::setScene(SmartReference<Scene> p_scene) { scene = std::move(p_scene); }

Window* Editor::findWindow(const std::string& p_name) const { return WindowRegistry::findWindow(p_name.c_str()); }

void Editor::registerWindow(const std::string& p_name, SmartReference<Window> p_window) {
  if (!p_window) return;
  p_window->setName(p_name);
  // The first window under a name keeps it; a window not inserted goes with the last reference.
  if (!WindowRegistry::findWindow(p_name.c_str())) WindowRegistry::registerWindow(p_name, p_window);
}

void Editor::unregisterWindow(const std::string& p_name) { WindowRegistry::unregisterWindow(p_name); }

void Editor::destroyWindow(const std::string& p_name) {
  UIFrame* frame = UIFrame::findFrameOfWindow(p_name);
  if (!frame) return;
  UIFrame::scheduleDestroy(frame);
  unregisterWindow(p_name);
}

void Editor::toggleWindow(const std::string& p_name) {
  if (findWindow(p_name)) WindowRegistry::toggleWindow(p_name.c_str());
}

bool Editor::isWindowVisible(const std::string& p_name) const { return UIFrame::isWindowVisible(p_name); }

bool Editor::isWindowShown(const Window* p_window) const {
  return p_window && UIFrame::isWindowVisible(p_window->getName());
}

bool Editor::toggleBar(const std::string& p_name) {
  UIFrame* main = UIFrame::getMainFrame();
  GUIRoot* root = main ? main->getRoot() : nullptr;
  if (!root || !findWindow(p_name)) return false;
  root->toggleBar(p_name);
  return true;
}

bool Editor::isBarVisible(const std::string& p_name) const {
  UIFrame* main = UIFrame::getMainFrame();
  GUIRoot* root = main ? main->getRoot() : nullptr;
  return root && root->isBarShown(p_name.c_str());
}

const std::map<std::string, SmartReference<Window>>& Editor::getWindows() const { return WindowRegistry::windows(); }

void Editor::update() {
  const double now = guiCurrentTime();
  // 1. The colour sampler follows the cursor.
  colorSampler.update();
  // 2. A pending workspace action; the code is cleared below.
  if (pendingWorkspaceAction != WORKSPACE_NONE) runPendingWorkspaceAction();
  // The start workspace is applied on the first pass, after a scene named on the command line
  // was read and its missing files put before the user.
  keepResourceLocatorShown();
  // 3. The main frame regained the keyboard focus in this pass: files changed meanwhile.
  const bool focusGained = m_mainFrame && m_mainFrame->hasFocusGained();
  if (focusGained && !m_focusGainSeen) {
    mainFrameFocusGained();
    // Plugins hear of it only where textures are reloaded on focus.
    if (preferences().autoTextureReload)
      if (ScriptHost* host = scriptHost(); host && host->focusRegained()) commitPluginChanges();
  }
  m_focusGainSeen = focusGained;
  // 4-9. Plugins get their periodic update; the painting engine's frame; the tool bar applies
  //      a pending tool switch; the Layers window follows the current project; the main menu's
  //      workspace entries follow the workspace files.
  if (ScriptHost* host = scriptHost(); host && host->frameUpdate(now)) commitPluginChanges();
  // The layer painter's frame: composite upkeep, buffers, the splot budget.
  LayerPainter::updateFrame();
  // Texture projects run the work filed since the last frame, except while the animation plays.
  if (!scene || !scene->timeline.playing) processLayerProjectUpdates();
  if (mainMenuRefreshPending) {
    if (MainMenu* menu = mainMenu()) menu->refreshWorkspaceMenu();
    mainMenuRefreshPending = false;
  }
  if (ToolBar* toolbar = dynamic_cast<ToolBar*>(findWindow("toolbar"))) {
    // A new or opened scene has no current tool yet: the bar builds its list for it.
    if (toolbar->scene != scene.get()) ToolBar::toolsChanged = true;
    toolbar->scene = scene.get();
    toolbar->update();
  }
  // The Layers window's frame runs in its own animation while it is shown; while it is not, the
  // painting target and the Layer Settings window still follow a project or layer selected
  // elsewhere (the outline, a plugin).
  if (NewLayerWindow* layers = dynamic_cast<NewLayerWindow*>(findWindow("newlayersview")))
    if (!isWindowShown(layers)) layers->followSelection();
  if (newsWindow) {
    newsWindow->poll();
    if (!newsWindow->checkPending() && newsWindow->isClosed()) {
      unregisterWindow("update");
      newsWindow = nullptr;
    }
  }
  // The brush shortcuts act once per frame, whether the brush editor is shown or not, on the keys
  // of the frame that has the keyboard; not while typing into a control that takes the keyboard.
  if (BrushEditor* brushEditor = BrushEditor::find()) {
    UIFrame* frame = UIFrame::findActiveFrame();
    if (!frame) frame = m_mainFrame ? m_mainFrame : UIFrame::getMainFrame();
    if (frame && !focusTakesTypedKeys()) {
      // A digit that is part of a main-menu shortcut runs that command alone.
      const MainMenu* menu = mainMenu();
      const bool menuShortcut = menu && menu->getMenuBar() && menu->getMenuBar()->hasShortcutPressed(frame->getInput());
      brushEditor->processHotkeys(frame->getInput(), guiFrameTime(), menuShortcut);
    }
  }
  // The gradient editor's X key likewise, while the gradient tool is active.
  if (GradientEditor* gradientEditor = GradientEditor::find()) {
    UIFrame* frame = m_mainFrame ? m_mainFrame : UIFrame::getMainFrame();
    if (frame && !focusTakesTypedKeys()) gradientEditor->processFrameInput(frame->getInput());
  }
  // 10.
  pendingWorkspaceAction = 0;
  // 11. Undo timing and the deferred verification pass.
  if (m_undoTimingActive && m_t1 > m_t2) {
    m_t2 = now;
    logInfo("Post-Undo Update:  %.2f ms", float((m_t2 - m_t1) * 1000.0));
  }
  if (m_deferredVerificationPending) {
    m_deferredVerificationPending = false;
    setHistoryVerificationPass(true);
    recordScene();
    setHistoryVerificationPass(false);
  }
  // 12. The asset library finishes its downloads and shows their progress.
  if (library) library->poll();
  // 13. Windows queued for destruction.
  while (!pendingWindowDestroys.empty()) {
    const std::string name = pendingWindowDestroys.front();
    pendingWindowDestroys.pop_front();
    destroyWindow(name);
  }
  // 14.
  msSinceSceneChange += guiFrameTime() * 1000.0f;
  m_lastUpdateTime = now;
}

namespace {

// Every registered window and its controls, in name order. The windows are taken afresh for
// each event, so that a handler may register or drop windows.
class RegisteredWindowsReceiver : public EventReceiver {
 public:
  void handleEvent(Event& p_event) override {
    std::vector<SmartReference<Window>> windows;
    for (const auto& entry : WindowRegistry::windows()) windows.push_back(entry.second);
    for (const SmartReference<Window>& window : windows) Control::broadcastEvent(window.get(), &p_event);
  }
};

}  // namespace

void Editor::dispatchEvents() {
  RegisteredWindowsReceiver windows;
  EventReceiver* const receivers[] = {&windows};
  orvo::dispatchEvents(scene.get(), receivers);
}

void Editor::notifySceneChanged(bool p_loaded) {
  // 1. The hovered control loses its hover.
  clearHover();
  // 2. A scene read from a file holds other objects: the scene window's panel, placed for an
  //    object of the scene it replaced, shows the new scene's selection instead. (A revert
  //    puts its selection back itself, and a new scene selects its document.)
  if (p_loaded && scene && findWindow("scene")) SceneOutline(*scene).selectionChanged();
  // 3-4. The material window's selection and the tool bar join with their subsystems.
  //      Plugins' wrappers of the old scene die and their onSceneLoaded runs.
  if (ScriptHost* host = scriptHost()) host->sceneReplaced();
  // 5. The title from the scene's file path.
  std::string name;
  if (scene) {
    const std::string& path = scene->filePath;
    const size_t slash = path.find_last_of('/');
    name = slash == std::string::npos || slash + 1 >= path.size() ? path : path.substr(slash + 1);
  }
  setWindowTitle(name);
  // 6.
  postEvent(SmartReference<Event>(new EventSceneChange(p_loaded)));
}

void Editor::hideResourceLocator() {
  if (!closeResourceLocatorPending) return;
  UIFrame::hideWindow("resourcelocator");
  closeResourceLocatorPending = false;
}

void Editor::setWindowTitle(const std::string& p_name) {
  m_titleName = p_name;
  m_titleDirty = isSceneDirty();
  std::string name = p_name;
  if (m_titleDirty) name = (name.empty() ? std::string("Untitled") : name) + "*";
  m_windowTitle = name.empty() ? std::string(kMainFrameTitle) : name + " | " + kMainFrameTitle;
  if (!m_mainFrame) return;
  m_mainFrame->setTitle(m_windowTitle.c_str());
  // The frame draws its own caption, so the title bar beside the menus is where the user reads
  // which file the scene is; a scene without one is untitled.
  if (GUIRoot* root = m_mainFrame->getRoot()) root->setTitleText(name.empty() ? std::string("Untitled") : name);
}

void Editor::refreshWindowTitle() {
  if (isSceneDirty() != m_titleDirty) setWindowTitle(m_titleName);
}

void Editor::startLibrary(const std::string& p_server) {
  const Preferences& prefs = preferences();
  const bool staging = prefs.useAssetLibraryStagingServer;
  Library::setupPaths(staging);
  // The asset server lies outside the program: its address is a setting, and a run without one
  // works offline with the two folders.
  const std::string& server =
      !p_server.empty() ? p_server : staging ? prefs.libraryStagingServer : prefs.libraryServer;
  if (server.empty()) {
    Library::setServerAddress("none");
  } else if (!Library::setServerAddress(server)) {
    logError("library server '%s' is not host[:port] or none; the library stays offline", server.c_str());
    Library::setServerAddress("none");
  }
  if (!library) library = std::make_unique<Library>();
  library->refreshIndex();
  if (preferences().libraryAutoUpdate) library->updateAll();
}

void Editor::startNewsCheck(const std::string& p_host) {
  if (newsWindow) return;
  newsWindow = new UpdateWindow(p_host);
  registerWindow("update", SmartReference<Window>(newsWindow.get()));
}

void Editor::updateAnimation(float p_frameDelta) {
  SmartReference<Scene> current(scene);
  if (!current) return;
  // Automatic keying sees every edit of the pass here, before the scene's update below takes the
  // edited values as the ones it last wrote.
  if (auto* timeline = dynamic_cast<TimelineEditor*>(WindowRegistry::findWindow("timeline")))
    if (timeline->getParent()) timeline->keyEditedProperties();
  // The material the Materials window shows has its edits at a keyed frame written into the key,
  // as the selected objects have.
  if (current->updateAnimation(p_frameDelta, paletteSelectedMaterial())) playbackEnded = true;
}

void Editor::displacementGroupsChanged(MaterialAnimator&) {
  if (scene) makeDisplacedMeshesDynamic(*scene);
}

// The animated-property editor rebuilds its explorer here once it exists.
void Editor::propertiesRelinked(MaterialAnimator&) {}

}  // namespace orvo
