// Editor::createWindows: the objects that must exist before any scene is opened, and every
// named window under its fixed name.
#include <cstring>

#include "app/autosave.h"
#include "app/layerswindowfactory.h"
#include "app/sceneaddcommands.h"
#include "app/scenewindow.h"
#include "app/sceneoutlinecontrol.h"
#include "layers/paintersceneobject.h"
#include "layerui/newlayerwindow.h"
#include "layerui/layereffectwindow.h"
#include "layerui/filleditor.h"
#include "layerui/layerrowmenu.h"
#include "layerui/mapsettingswindow.h"
#include "layerui/savepresetwindow.h"
#include "paint/effectpaint.h"
#include "viewport/layerpaintersurface.h"
#include "viewport/viewportcanvas.h"
#include "app/auxiliarywindows.h"
#include "app/autosavetimer.h"
#include "app/editor.h"
#include "app/historywindow.h"
#include "app/mainmenu.h"
#include "app/scripthost.h"
#include "app/scenewindow.h"
#include "app/sceneoutlinecontrol.h"
#include "bake/bakerpaintwindow.h"
#include "core/actionnames.h"
#include "core/log.h"
#include "core/preferences.h"
#include "denoise/denoisefactory.h"
#include "editor/materialwindow.h"
#include "gui/autowindow.h"
#include "gui/guiroot.h"
#include "gui/pickerwindow.h"
#include "gui/statusbar.h"
#include "gui/textureboxwindows.h"
#include "gui/titlebar.h"
#include "gui/uiframe.h"
#include "gui/window.h"
#include "gui/windowregistry.h"
#include "gui/workspacebar.h"
#include "paint/layerpainter.h"
#include "paint/layerpaintercursor.h"
#include "scene/history.h"
#include "paint/brushsymmetrysettings.h"
#include "paint/gbuffer.h"
#include "scene/historyextra.h"
#include "scene/scene.h"
#include "scene/sceneoutline.h"
#include "scene/sceneobject.h"
#include "scenepanel/bakerconfigurewindow.h"
#include "scenepanel/componentviewsettingswindow.h"
#include "scenepanel/bakermapsettingswindow.h"
#include "tools/paintselecttools.h"
#include "tools/vptoolpaintselect.h"
#include "tools/layerpaintertools.h"
#include "tools/brusheditor.h"
#include "tools/gradienteditor.h"
#include "tools/painteffecteditor.h"
#include "tools/painttooltarget.h"
#include "tools/vptoolpaintbase.h"
#include "tools/vptoolbaker.h"
#include "trace/traceablescene.h"
#include "trace/tracebackendchoice.h"
#include "viewport/colorsamplerinputframe.h"
#include "viewport/scenetools.h"
#include "viewport/standardguides.h"
#include "viewport/vpguidetexturepreview.h"
#include "material/texturepreview.h"
#include "viewport/vptoolfactory.h"
#include "app/exporterwindow.h"
#include "editor/animatedpropertyeditor.h"
#include "editor/curvewindow.h"
#include "editor/timelineeditor.h"
#include "viewport/toolbar.h"
#include "viewport/toolsettingswindow.h"

namespace orvo {

const char* const kEditorWindowNames[32] = {
    "preferences",   "newlayersview",   "material",          "mainmenu",       "scene",
    "timeline",      "animprops",       "console",           "bakepainter",    "colorpicker",
    "grayscalepicker", "colorsampleroverlay", "componentviewsettings", "texturepreview", "textureoptions",
    "performance",   "history",         "bakermapsettings",  "bakerconfig",    "curve",
    "exporterwindow", "layereffect",    "brusheditor",       "filleditor",     "gradienteditor",
    "paintmapoptions", "savepreset",    "toolsettings",      "resourcelocator", "workspacebar",
    "statusbar",     "toolbar",
};

// The run's Layers window: it reads the editor's scene, selects through the scene window's
// outline (the selected texture-project object's project becomes the current one) and adds
// projects as the add menu does.
SmartReference<Window> makeLayersWindow() {
  LayersWindowHooks hooks;
  hooks.scene = []() -> Scene* { return Editor::Main ? Editor::Main->getScene() : nullptr; };
  hooks.selectObject = [](SceneObject* p_object) {
    if (!Editor::Main || !p_object) return;
    auto* sceneWindow = dynamic_cast<SceneWindow*>(Editor::Main->findWindow("scene"));
    SceneOutlineControl* outline = sceneWindow ? sceneWindow->getOutline() : nullptr;
    // Without a scene window the pick still becomes the scene's selection: the object selected
    // before it would otherwise take its project back once a scene window shows its panel.
    if (outline) outline->selectObject(p_object, false, false);
    else if (Scene* scene = Editor::Main->getScene()) SceneOutline(*scene).selectObject(p_object, false, false);
    if (auto* painter = dynamic_cast<PainterSceneObject*>(p_object))
      if (painter->project()) setCurrentProject(painter->project());
  };
  hooks.addProject = []() {
    if (!Editor::Main) return;
    // The new object is selected, and a selected texture-project object's project is current.
    SmartReference<SceneObject> made = addTextureProjectObject(*Editor::Main);
    if (auto* painter = dynamic_cast<PainterSceneObject*>(made.get()))
      if (painter->project()) setCurrentProject(painter->project());
  };
  SmartReference<NewLayerWindow> window(new NewLayerWindow(hooks));
  window->setPreferredWidth(306);
  window->setPreferredHeight(250);
  // Where the window starts until a layout docks it.
  window->setQuad(GUIQuad::rect(950, 400, 1230, 740));
  layersWindowLookup() = []() -> NewLayerWindow* {
    return Editor::Main ? dynamic_cast<NewLayerWindow*>(Editor::Main->findWindow("newlayersview")) : nullptr;
  };
  return SmartReference<Window>(window.get());
}

namespace {

// What a window is given at creation. Sizes of 0 keep the window's own; flags: which of the
// three docking flags (movable, fixed, dockable) are cleared.
enum ClearedFlags { KEEP_FLAGS = 0, CLEAR_FIRST_TWO = 1, CLEAR_ALL = 2 };
struct WindowSetup {
  const char* title;
  float minWidth, minHeight;
  float width, height;
  ClearedFlags cleared;
};

// STAND-IN: the windows whose classes land with their subsystems are plain Windows with this
// title and these settings. Titles the table leaves to the class are the window's name in words.
WindowSetup setupOf(const char* p_name) {
  static const struct {
    const char* name;
    WindowSetup setup;
  } table[] = {
      {"material", {"Materials", 0, 0, 0, 0, KEEP_FLAGS}},
      {"scene", {"Scene", 0, 0, 0, 0, KEEP_FLAGS}},
      {"colorsampleroverlay", {"ColorSamplerOverlay", 50, 50, 50, 50, CLEAR_ALL}},
      {"componentviewsettings", {"Render Pass Settings", 225, 20, 225, 250, CLEAR_ALL}},
      {"history", {"History", 0, 0, 0, 0, KEEP_FLAGS}},
      {"toolsettings", {"Tool Settings", 300, 180, 300, 180, KEEP_FLAGS}},
      {"workspacebar", {"Workspaces", 0, 0, 0, 24, KEEP_FLAGS}},
  };
  for (const auto& row : table)
    if (std::strcmp(row.name, p_name) == 0) return row.setup;
  return WindowSetup{p_name, 0, 0, 0, 0, KEEP_FLAGS};
}

// The run's one Baker Map Editor; its visibility is the frame manager's and its tool requests
// go to the tool bar's pending tool.
SmartReference<Window> makeBakerPaintWindow() {
  SmartReference<BakerPaintWindow> painter(new BakerPaintWindow());
  setBakerPaintWindow(painter.get());
  BakerPaintWindowHooks hooks;
  hooks.isVisible = []() { return UIFrame::isWindowVisible("bakepainter"); };
  hooks.show = []() {
    if (BakerPaintWindow* window = getBakerPaintWindow()) UIFrame::showWindow(SmartReference<Window>(window));
  };
  hooks.requestTool = [](uint32_t p_code) { setPendingToolType(p_code); };
  setBakerPaintWindowHooks(hooks);
  return SmartReference<Window>(painter.get());
}

SmartReference<Window> makeWindow(const char* p_name) {
  if (std::strcmp(p_name, "newlayersview") == 0) return makeLayersWindow();
  if (std::strcmp(p_name, "layereffect") == 0) {
    ToolBar::toolChangedHook = []() { rebuildLayerSettings(); };
    // A paint layer places its paint surface window there.
    installPaintEffectEditor();
    return SmartReference<Window>(new LayerEffectWindow());
  }
  if (SmartReference<Window> auxiliary = makeAuxiliaryWindow(p_name)) return auxiliary;
  // The colour fields' picker windows are the pickers' own: a field opens the one of its kind.
  if (std::strcmp(p_name, "colorpicker") == 0) return SmartReference<Window>(PickerWindow::getColorPicker());
  if (std::strcmp(p_name, "grayscalepicker") == 0) return SmartReference<Window>(PickerWindow::getGrayscalePicker());
  // The shared windows that exist already: the texture box's two, made by their owner.
  if (std::strcmp(p_name, "texturepreview") == 0) {
    TextureBoxPreview* preview = texturePreviewWindow();
    preview->movable = preview->fixed = false;
    return SmartReference<Window>(preview);
  }
  if (std::strcmp(p_name, "textureoptions") == 0) return SmartReference<Window>(textureOptionsWindow());
  if (std::strcmp(p_name, "toolsettings") == 0) return SmartReference<Window>(new ToolSettingsWindow());
  if (std::strcmp(p_name, "filleditor") == 0) return SmartReference<Window>(new FillEditor());
  if (std::strcmp(p_name, "gradienteditor") == 0) return SmartReference<Window>(new GradientEditor());
  if (std::strcmp(p_name, "savepreset") == 0) {
    // Tool presets saved to disk show their options here first.
    installToolPresetOptionsWindow();
    return SmartReference<Window>(new SavePresetWindow(true));
  }
  if (std::strcmp(p_name, "brusheditor") == 0) {
    // Resetting a layer's tools from its row menu reloads the editor too.
    layerRowMenuHooks().reloadBrushEditor = []() { syncBrushEditor(); };
    return SmartReference<Window>(new BrushEditor());
  }
  if (std::strcmp(p_name, "paintmapoptions") == 0) {
    MapSettingsWindow* options = mapSettingsWindow();
    options->clearDockingFlags();
    return SmartReference<Window>(options);
  }
  if (std::strcmp(p_name, "exporterwindow") == 0) return SmartReference<Window>(new ExporterWindow());
  if (std::strcmp(p_name, "material") == 0)
    return SmartReference<Window>(new MaterialWindow([]() -> Scene* { return Editor::Main ? Editor::Main->getScene() : nullptr; }));
  if (std::strcmp(p_name, "timeline") == 0)
    return SmartReference<Window>(new TimelineEditor([]() -> Scene* { return Editor::Main ? Editor::Main->getScene() : nullptr; }));
  if (std::strcmp(p_name, "animprops") == 0)
    return SmartReference<Window>(
        new AnimatedPropertyEditor([]() -> Scene* { return Editor::Main ? Editor::Main->getScene() : nullptr; }));
  if (std::strcmp(p_name, "curve") == 0) {
    SmartReference<CurveWindow> curves(new CurveWindow());
    setCurveWindow(curves.get());
    return SmartReference<Window>(curves.get());
  }
  if (std::strcmp(p_name, "workspacebar") == 0) return SmartReference<Window>(new WorkspaceBar());
  if (std::strcmp(p_name, "colorsampleroverlay") == 0) return SmartReference<Window>(ColorSamplerInputFrame::instance());
  if (std::strcmp(p_name, "toolbar") == 0) {
    registerSceneTools();
    registerPaintSelectTools();
    installLayerPainterTools();
    installBakerTools();
    return SmartReference<Window>(new ToolBar());
  }
  if (std::strcmp(p_name, "statusbar") == 0) return SmartReference<Window>(new StatusBar());
  if (std::strcmp(p_name, "bakerconfig") == 0) return SmartReference<Window>(new BakerConfigureWindow());
  if (std::strcmp(p_name, "bakermapsettings") == 0) return SmartReference<Window>(new BakerMapSettingsWindow());
  if (std::strcmp(p_name, "bakepainter") == 0) return makeBakerPaintWindow();
  if (std::strcmp(p_name, "componentviewsettings") == 0) return SmartReference<Window>(new ComponentViewSettingsWindow());
  // A shared picker window that its owner made before keeps its place in the registry.
  if (Window* existing = WindowRegistry::findWindow(p_name)) return SmartReference<Window>(existing);
  const WindowSetup s = setupOf(p_name);
  SmartReference<Window> window(new Window(s.title));
  if (s.minWidth > 0) window->setMinWidth(s.minWidth);
  if (s.minHeight > 0) window->setMinHeight(s.minHeight);
  if (s.width > 0) window->setPreferredWidth(s.width);
  if (s.height > 0) window->setPreferredHeight(s.height);
  if (s.cleared == CLEAR_ALL) window->clearDockingFlags();
  if (s.cleared == CLEAR_FIRST_TWO) window->movable = window->fixed = false;
  return window;
}

}  // namespace

void Editor::createWindows(int32_t p_traceChoice) {
  Preferences& prefs = preferences();
  // 1.
  registerWindow(kEditorWindowNames[0], makeWindow(kEditorWindowNames[0]));
  // 2. The run's one trace backend; every scene made while it exists owns a traceable scene
  //    on it. Without one (logged) scenes have none and ray tracing stays off.
  traceBackend = createTraceBackend(p_traceChoice);
  installTraceableScenes(traceBackend);
  // Texture projects build the paint geometry of their linked meshes.
  installLinkedGBuffers();
  // The layer painter: its one-time set-up, and a finished stroke records an undo step. The
  // hooks outlive this editor: they reach the editor of the moment, and none once it is gone.
  LayerPainter::initialize();
  LayerPainter::state().commitHook = [](const char* p_name) {
    if (!Editor::Main) return;
    if (p_name) setPendingActionNameIfNone(p_name);
    Editor::Main->commitHistory(true, false);
  };
  // A tool switched while it paints (its shortcut typed, the button held) records that paint
  // first, as a "Paint" step of its own.
  ToolBar::toolLeavingHook = []() {
    if (Editor::Main) Editor::Main->finishPaintWork();
  };
  // Frame Brush turns the camera of the active scene viewport.
  LayerPainter::cursorState().activeCamera = []() { return activeViewportCamera(); };
  // Escape over the texture canvas clears the paint selection as the paint tools do.
  ViewportCanvas::deselectAction() = [] { VPToolPaintBase::deselect(); };
  // The canvas's selection outline tints the selection as strongly as the paint tools do: the
  // selection tools' "Isolation".
  LayerPainterSurface::maskOpacitySource() = []() { return clampIsolation(paintSelectIsolation); };
  // 3.
  if (!isGPUDenoiseSupported()) logWarning("GPU denoising is not supported on this machine");
  // 4. The scene.
  scene = new Scene(true);
  // Brush symmetry attached to an object follows that object of the editor's scene.
  symmetryAttachmentSource().objectWorldTransform = [this](uint64_t p_id, matrix& r_world) {
    SceneObject* object = p_id && getScene() ? getScene()->findObjectById(p_id) : nullptr;
    if (!object) return false;
    r_world = object->getWorldTransform();
    return true;
  };
  // 5. The baker guide's maker comes with the baker tools.
  installBakerTools();
  addStandardGuides(*scene);
  //    A material texture field's viewport-preview button toggles this scene's texture preview.
  setTexturePreviewAction([this](const TexturePreviewRequest& p_request) {
    if (getScene()) toggleMaterialTexturePreview(*getScene(), p_request);
  });
  // 6. The undo histories.
  createHistories();
  // 7. The asset library joins with its subsystem.
  // 8. Files dropped on the main frame.
  if (m_mainFrame) {
    if (GUIRoot* root = m_mainFrame->getRoot()) root->dropCallback.set([this](const char* p_path) {
        if (p_path) dropFileOnMainFrame(p_path);
      });
  }
  // 9. Rows 2 to 4; the main menu's recent files.
  loadRecentFiles(m_recentFiles);
  for (int i = 1; i <= 2; ++i) registerWindow(kEditorWindowNames[i], makeWindow(kEditorWindowNames[i]));
  registerWindow("mainmenu", SmartReference<Window>(new MainMenu(*this)));
  // 10. Rows 5 to 29.
  registerWindow("scene", SmartReference<Window>(new SceneWindow(*this)));
  registerWindow("history", SmartReference<Window>(new HistoryWindow(*this)));
  for (int i = 4; i <= 28; ++i) registerWindow(kEditorWindowNames[i], makeWindow(kEditorWindowNames[i]));
  // 11. The bars.
  for (int i = 29; i <= 31; ++i) registerWindow(kEditorWindowNames[i], makeWindow(kEditorWindowNames[i]));
  if (WorkspaceBar* bar = workspaceBar()) bindWorkspaceBar(*bar);
  if (m_mainFrame) {
    if (GUIRoot* root = m_mainFrame->getRoot()) {
      if (Window* menu = findWindow("mainmenu")) root->setTitleBar(SmartReference<Control>(new TitleBar(SmartReference<Control>(menu))));
      root->addTopBar(SmartReference<Window>(findWindow("workspacebar")));
      root->addTopBar(SmartReference<Window>(findWindow("toolbar")));
      root->addBottomBar(SmartReference<Window>(findWindow("statusbar")));
    }
  }
  // 12. The plugin menu: the host fills it from the plugin folders.
  if (ScriptHost* host = scriptHost())
    if (MainMenu* menu = dynamic_cast<MainMenu*>(findWindow("mainmenu")))
      if (menu->pluginsMenu) host->fillPluginMenu(*menu->pluginsMenu);
  // 13.
  if (!prefs.workspaceBar) toggleBar("workspacebar");
  if (!prefs.statusBar) toggleBar("statusbar");
  // 14. The first new scene, the autosave folder and the idle timer.
  newScene(true);
  initAutosaveFolder();
  removeLeftoverSaves();
  autosaveTimer = std::make_unique<AutosaveTimer>();
  // The status bar's autosave line reads the timer and the preference at every draw.
  StatusBar::autosaveSource = [this] {
    StatusBar::AutosaveFigures figures;
    figures.enabled = isAutosaveEnabled();
    if (autosaveTimer) {
      figures.state = autosaveTimer->state;
      figures.failed = autosaveTimer->failed;
      figures.dueTime = autosaveTimer->deadline;
    }
    figures.now = autosaveClockSeconds();
    return figures;
  };
}

}  // namespace orvo
