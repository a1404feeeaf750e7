/*
 * Builds the main menu bar and ties its rows to editor, scene, layer, material and render
 * commands. build() creates the bar and adds rows through a small helper, which wraps each command
 * so that a paint stroke in progress is finished first. Checked and dimmed states are stored as
 * queries over current state, so most rows need no update when that state changes. The
 * recent-files, workspace and plugin submenus are kept as members because their rows are filled
 * separately from the fixed ones. Close requests of the main frame and exits asked for by scripts
 * also pass through here, and confirmUnsavedChanges() decides whether unsaved work lets them
 * proceed.
 */
#include "app/mainmenu.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/editor.h"
#include "app/exporterwindow.h"
#include "app/librarycreateasset.h"
#include "app/librarywindow.h"
#include "app/mainmenucommands.h"
#include "app/materialmenucommands.h"
#include "app/sceneaddcommands.h"
#include "app/scripthost.h"
#include "core/filestream.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/headlessmode.h"
#include "core/log.h"
#include "core/path.h"
#include "core/preferences.h"
#include "core/framelayout.h"
#include "gui/input.h"
#include "gui/layerchannels.h"
#include "gui/shell.h"
#include "gui/textlayout.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "layers/effect.h"
#include "layers/layerproject.h"
#include "layers/layertypecatalogue.h"
#include "paint/layerpainter.h"
#include "scene/scene.h"
#include "tools/vptoolpaintbase.h"
#include "viewport/viewport.h"
#include "viewport/viewportlink.h"

namespace orvo {

namespace {

// Modifier bits of a shortcut; PLAIN marks a key pressed alone.
constexpr uint16_t SHIFT = 0x1, CTRL = 0x2, PLAIN = 0x4000;
// The widest label of an "Open Recent" row, in GUI units.
constexpr float kRecentLabelWidth = 800.0f;

// The key of that name in the key table; 0 (no key) for an unknown name.
int32_t keyNamed(const char* p_name) {
  // The search starts at 1 because 0 is the "no key" result. It compares whole names with case, so
  // the spelling must match the key table exactly: "Return" and "return" are different names here.
  for (int32_t k = 1; k < Input::kKeyCount; ++k)
    if (std::strcmp(Input::keyName(k), p_name) == 0) return k;
  return 0;
}

// Both a null name and a name the table lacks give key 0, so a misspelt key raises no error. For
// example, keys(SHIFT | CTRL, "S") stores modifiers 0x1 | 0x2 = 0x3 and the table index of "S".
KeyCombo keys(uint16_t p_modifiers, const char* p_key) {
  KeyCombo combo;
  combo.modifiers = p_modifiers;
  combo.key = p_key ? keyNamed(p_key) : 0;
  return combo;
}

// The int is the row argument that enabled checks receive. It is ignored because the answer is the
// same for all rows that need a current project.
bool projectCurrent(int) { return activeLayerProject() != nullptr; }

// "Select > None": the paint target's selection dropped; nothing to drop names no step.
void paintDeselectCommand() {
  // The project asked here is the painter's target, while the row's enabled check asks for the
  // active layer project. The row can therefore be enabled with nothing selected, and the command
  // then does nothing.
  const LayerProject* project = LayerPainter::getTargetProject();
  if (project && project->selectionTexture) VPToolPaintBase::deselect();
}

bool never(int) { return false; }

// Rows of a menu under construction.
class Rows {
 public:
  // Keeps a reference to the menu, not a copy, so the menu must exist for as long as rows are
  // added. The helper itself may go out of scope afterwards: the stored commands do not refer to
  // it.
  explicit Rows(Menu& r_menu) : m_menu(r_menu) {}

  // Adds a row and remembers its index, so that a following checked() or enabled() applies to it.
  // The command is moved or copied into the stored function, so whatever it captures by reference
  // must live as long as the menu.
  template <class F>
  Rows& item(const char* p_label, F&& p_command, KeyCombo p_shortcut = {}) {
    m_last = m_menu.addItem(p_label, Function<void(Control*)>([command = std::forward<F>(p_command)](Control*) {
                              // A stroke still painting when a command runs (its shortcut typed,
                              // the button held) is its own Paint step first: the command's step
                              // holds only what the command did, and undoing it keeps the paint.
                              if (Editor::Main) Editor::Main->finishPaintWork();
                              // Runs after finishPaintWork(); swapping the two would mix the
                              // unfinished stroke into the command's own undo step.
                              command();
                            }),
                            p_shortcut);
    return *this;
  }
  // A row held until its subsystem lands: dimmed, and its command only says so.
  Rows& held(const char* p_label, KeyCombo p_shortcut = {}) {
    const std::string label = p_label;
    item(p_label, [label] { notAvailableCommand(label.c_str()); }, p_shortcut);
    return enabled(&never);
  }
  Menu* submenu(const char* p_label) {
    Menu* sub = m_menu.addSubmenu(p_label);
    // addSubmenu() returns the new menu rather than an index, so the row's index is taken from the
    // count: with 5 rows after the call it is 4. A following enabled() on this helper then dims
    // the submenu's own row, not the rows inside it.
    m_last = static_cast<int>(m_menu.itemCount()) - 1;
    return sub;
  }
  // Leaves m_last alone, so a checked() or enabled() placed after a separator would still apply to
  // the row before it.
  Rows& separator() {
    m_menu.addSeparator();
    return *this;
  }
  // The query is stored for the row added last and gets an int when asked. A row must have been
  // added first, since m_last is -1 until then.
  template <class F>
  Rows& checked(F&& p_query) {
    m_menu.setItemCheckedQuery(m_last, std::forward<F>(p_query));
    return *this;
  }
  template <class F>
  Rows& enabled(F&& p_query) {
    m_menu.setItemEnabledCheck(m_last, std::forward<F>(p_query));
    return *this;
  }
  int last() const { return m_last; }

 private:
  Menu& m_menu;
  int m_last = -1;
};

// Whether the scene has a file that "Revert..." can read back: an untitled scene, or one whose
// file was deleted or is no longer a regular file, has nothing to revert to.
bool sceneFileReadable(Editor& r_editor) {
  // Opening the file is the test itself, so the answer follows the disk at the moment the query
  // runs and not when the menu was built.
  const Scene* scene = r_editor.getScene();
  if (!scene || scene->filePath.empty()) return false;
  FileStream file(scene->filePath.c_str(), FILE_MODE_READ);
  return file.isOpen();
}

}  // namespace

// Looks the window up by the name the constructor gives it. The result is null when no such window
// is registered or when it has another type, so callers must check it.
MainMenu* mainMenu() { return dynamic_cast<MainMenu*>(WindowRegistry::findWindow("mainmenu")); }

// p_wasLeaving tells that an exit was already under way before the script ran; the user is then
// not asked again. Without a main menu there is nobody to put the question, and the request
// stands.
void confirmExitAskedByScript(bool p_wasLeaving) {
  int code = 0;
  if (p_wasLeaving || !exitRequested(code)) return;
  MainMenu* menu = mainMenu();
  if (menu && !menu->confirmUnsavedChanges("Quit", "quitting")) {
    // A false answer means the user cancelled or the save did not go through, so the pending
    // request is withdrawn; left in place, it would still count as an exit asked for.
    cancelExitRequest();
    logInfo("the program stays open: the exit was cancelled");
  }
}

MainMenu::MainMenu(Editor& r_editor) : Window("Main Menu"), m_editor(r_editor) {
  // mainMenu() finds the window by this exact name, so changing it here means changing the lookup
  // too.
  setName("mainmenu");
  build();
}

MainMenu::~MainMenu() {
  if (menuBar) removeChild(SmartReference<Control>(menuBar.get()));
  menuBar = nullptr;
}

// Keeps the given quad even when there is no bar yet, then places the bar at its own layout size
// against the upper end of the quad. The coordinates are relative to this window: with a quad 40
// high and a bar 24 high, the bar spans 16 to 40.
void MainMenu::setQuad(const GUIQuad& p_quad) {
  quad = p_quad;
  if (!menuBar) return;
  float w = 0.0f, h = 0.0f;
  bool sx = false, sy = false;
  menuBar->getLayoutSize(w, h, sx, sy);
  GUIQuad bar;
  bar.setRect(0.0f, p_quad.height() - h, w, p_quad.height());
  menuBar->setQuad(bar);
}

// Polls the main frame for a close request, so closing the frame takes the same path as the Quit
// row, including its handling of unsaved changes.
void MainMenu::animateSelf() {
  UIFrame* main = UIFrame::getMainFrame();
  if (!main || !main->isCloseRequested()) return;
  // Quit ends the process when it goes ahead; a cancelled quit leaves the program running.
  quitCommand(*this);
  // Reached when the quit did not go ahead. Without clearing the flag, the next call would find it
  // still set and start the quit again.
  main->clearCloseRequested();
}

// Creates a whole new bar and overwrites the submenu pointers, so an earlier bar must be removed
// from the children first, as rebuild() does. The Plugins submenu is left empty here.
void MainMenu::build() {
  menuBar = new MenuBar;
  // Commands that capture this by reference are bound to the Editor object itself, not to the
  // local name, so they stay valid after build() returns for as long as the editor lives.
  Editor& editor = m_editor;

  // ---- File ----
  {
    Rows r(*menuBar->addMenu("File"));
    r.item("New Scene", [this] { newSceneCommand(*this); }, keys(CTRL, "N"));
    r.item("Open Scene...", [this] { openSceneCommand(*this); }, keys(CTRL, "O"));
    // Kept as a member because its rows come from the recent-files list; refreshRecentMenu() fills
    // it at the end of the build and can fill it again later.
    openRecentMenu = r.submenu("Open Recent");
    r.separator();
    r.item("Save Scene", [this] { saveSceneCommand(*this); }, keys(CTRL, "S"));
    r.item("Save Scene As...", [this] { saveSceneAsCommand(*this); }, keys(SHIFT | CTRL, "S"));
    r.item("Save Backup", [this] { saveBackupCommand(*this); }, keys(CTRL, "9"));
    r.item("Revert...", [this] { revertSceneCommand(*this); });
    r.enabled([this](int) { return sceneFileReadable(m_editor); });
    r.separator();
    r.item("Import...", [this] { importModelsCommand(*this); }, keys(CTRL, "I"));
    r.item("Export...", [] { showExporterWindow(false); }, keys(SHIFT | CTRL, "E"));
    r.item("Export Selected...", [] { showExporterWindow(true); });
    r.separator();
    r.item("Save Scene to Library...", [] { saveSceneToLibrary(); });
    r.item("Save Selected Objects to Library...", [] { saveSelectedObjectsToLibrary(true); });
    r.separator();
    r.item("Quit", [this] { quitCommand(*this); }, keys(CTRL, "Q"));
  }

  // ---- Edit ----
  {
    Rows r(*menuBar->addMenu("Edit"));
    r.item("Undo", [&editor] { editor.stepHistory(-1); }, keys(CTRL, "Z"));
    r.item("Redo", [&editor] { editor.stepHistory(1); }, keys(SHIFT | CTRL, "Z"));
    r.separator();
    r.item("Undo Camera", [this] { undoCameraCommand(*this); }, keys(CTRL, "Y"));
    r.item("Redo Camera", [this] { redoCameraCommand(*this); }, keys(SHIFT | CTRL, "Y"));
    r.separator();
    Rows t(*r.submenu("Templates"));
    t.item("Set Template Scene...", [this] { setTemplateSceneCommand(*this); });
    t.item("Clear Template Scene...", [this] { clearTemplateSceneCommand(*this); });
    t.separator();
    t.item("Set Template Material...", [] { setTemplateMaterialCommand(); });
    t.item("Clear Template Material...", [] { clearTemplateMaterialCommand(); });
    pluginsMenu = r.submenu("Plugins");
    // Applies to the Plugins row, the last one added through r. The template rows were added
    // through t, which has its own last index. Without a script host there is nothing to list, so
    // the submenu is dimmed.
    r.enabled([](int) { return scriptHost() != nullptr; });
    r.separator();
    r.item("Preferences...", [this] { showPreferencesCommand(*this); }, keys(CTRL, ","));
  }

  // ---- View ----
  {
    Rows r(*menuBar->addMenu("View"));
    r.item("Hide/Show Selection", [this] { toggleSelectionHiddenCommand(*this); }, keys(CTRL, "H"));
    r.item("Show All", [this] { showAllCommand(*this); });
    r.item("Deselect", [this] { deselectCommand(*this); }, keys(SHIFT | CTRL, "D"));
    r.separator();
    r.item("Frame Selection", [this] { frameSelectionCommand(*this, false); }, keys(CTRL, "F"));
    r.item("Frame Scene", [this] { frameSelectionCommand(*this, true); }, keys(SHIFT | CTRL, "F"));
    r.separator();
    r.item("Next Viewport Mode", [] { stepViewModeCommand(1); }, keys(PLAIN, "."));
    r.item("Previous Viewport Mode", [] { stepViewModeCommand(-1); }, keys(PLAIN, ","));
    r.item("Default Viewport Mode", [] { stepViewModeCommand(0); }, keys(PLAIN, "M"));
    r.item("Maximize Viewport", [] { maximizeViewportCommand(); }, keys(SHIFT, "Space"));
    // Dims the row both when no viewport is active and when the active one cannot change its
    // maximized state, so the shortcut has the same limits.
    r.enabled([](int) {
      const Viewport* viewport = getActiveViewport();
      return viewport && viewport->canToggleMaximize();
    });
    r.separator();
    r.item("Show Guides", [this] { toggleGuidesCommand(*this); }, keys(CTRL, "U"));
    r.checked([](int) { return guidesShown(); });
    Rows s(*r.submenu("Selection Behavior"));
    const char* const displays[3] = {"None", "Selection Highlights", "Selection Outline"};
    // The command uses the loop number while the check uses the row index it is handed. The two
    // agree because these rows are the first in their submenu; a row or separator put before them
    // would shift the check mark.
    for (int32_t i = 0; i < 3; ++i) {
      s.item(displays[i], [i] { setSelectionDisplayCommand(i); });
      s.checked([](int p_index) { return selectionDisplayIs(p_index); });
    }
    r.separator();
    r.item("Full Screen", [] { fullScreenCommand(); }, keys(CTRL, "Return"));
  }

  // ---- Scene ----
  {
    Rows r(*menuBar->addMenu("Scene"));
    Rows a(*r.submenu("Add Object"));
    a.item("Camera", [&editor] { addCameraObject(editor); }, keys(CTRL, "K"));
    a.item("Turntable", [&editor] { addTurntableObject(editor); });
    a.separator();
    Rows l(*a.submenu("Light"));
    l.item("Directional", [&editor] { addLightObject(editor, 0); });
    l.item("Spot", [&editor] { addLightObject(editor, 1); }, keys(CTRL, "L"));
    l.item("Omni", [&editor] { addLightObject(editor, 2); });
    a.item("Sky", [&editor] { addSkyObject(editor); });
    a.item("Fog", [&editor] { addFogObject(editor); });
    a.separator();
    a.item("Backdrop", [&editor] { addBackdropObject(editor); });
    a.item("Shadow Catcher", [&editor] { addShadowCatcherObject(editor); });
    a.separator();
    a.item("Bake Project", [&editor] { addBakerObject(editor); });
    a.item("Texture Project", [&editor] { addTextureProjectObject(editor); });
    r.separator();
    r.item("Group Selection", [&editor] { addGroupObject(editor); }, keys(CTRL, "G"));
    r.item("Duplicate Selection", [&editor] { editor.duplicateSelectedObjects(); }, keys(CTRL, "D"));
    r.item("Lock Selection", [this] { toggleSelectionLockCommand(*this); }, keys(SHIFT, "L"));
  }

  // ---- Texture ----
  // The rows below "New Texture Project" are dimmed while no project is current, also those
  // inside its submenus, so that their shortcuts run nothing either.
  {
    Rows r(*menuBar->addMenu("Texture"));
    r.item("New Texture Project", [&editor] { addTextureProjectObject(editor); });
    r.separator();
    r.item("Add Layer Mask ", [] { addLayerMaskCommand(); }).enabled(&projectCurrent);
    r.item("Delete Layer Mask", [] { deleteLayerMasksCommand(); }, KeyCombo{CTRL, 0}).enabled(&projectCurrent);
    r.separator();
    r.item("Add Paint Layer", [] { addLayerOfTypeCommand(effectTag("PINT")); }).enabled(&projectCurrent);
    r.item("Add Fill Layer", [] { addLayerOfTypeCommand(effectTag("FILL")); }).enabled(&projectCurrent);
    Rows add(*r.submenu("Add Layer"));
    // Dims the "Add Layer" row itself. The rows inside need their own checks as well, since their
    // shortcuts and commands do not depend on the parent row.
    r.enabled(&projectCurrent);
    // The braced list holds its own category objects for the length of the loop, so the references
    // into it are valid while rows are added. The order of the three calls is the order of the
    // submenus.
    for (const LayerTypeCategory& category : {adjustmentLayerTypes(), processorLayerTypes(), proceduralLayerTypes()}) {
      Rows entries(*add.submenu(category.name.c_str()));
      add.enabled(&projectCurrent);
      for (const LayerTypeCategory::Entry& entry : category.entries) {
        // The tag is copied into the command because the entry belongs to the loop's temporary
        // list, which is gone by the time the row is picked.
        const uint32_t tag = entry.tag;
        entries.item(entry.name.c_str(), [tag] { addLayerOfTypeCommand(tag); }).enabled(&projectCurrent);
      }
    }
    r.separator();
    // Shares the comma and period keys with the viewport mode rows; the modifier bits tell them
    // apart, SHIFT here and PLAIN there.
    r.item("Previous Map", [] { stepMapCommand(-1); }, keys(SHIFT, ",")).enabled(&projectCurrent);
    r.item("Next Map", [] { stepMapCommand(1); }, keys(SHIFT, ".")).enabled(&projectCurrent);
    r.separator();
    Rows colors(*r.submenu("Selected Layer Color"));
    r.enabled(&projectCurrent);
    const char* const tags[8] = {"Gray", "Red", "Orange", "Yellow", "Green", "Cyan", "Blue", "Purple"};
    // As with the selection displays, the colour number doubles as the row index, so these eight
    // rows must stay first in the submenu and in this order for the check mark to match.
    for (int32_t i = 0; i < 8; ++i)
      colors.item(tags[i], [i] { setLayerColorCommand(i); })
          .checked([](int p_index) { return layerColorIs(p_index); })
          .enabled(&projectCurrent);
    r.item("Group Layers", [] { groupLayersCommand(); }).enabled(&projectCurrent);
    // Asks whether the selection can be ungrouped rather than merely whether a project is current.
    // The rasterize and merge rows likewise use a check that belongs to their command.
    r.item("Ungroup", [] { ungroupLayerCommand(); }).enabled([](int) { return canUngroupLayer(); });
    r.item("Duplicate Selected Layers", [] { duplicateLayersCommand(); }).enabled(&projectCurrent);
    r.item("Delete Selected Layers", [] { deleteLayersCommand(); }).enabled(&projectCurrent);
    Rows raster(*r.submenu("Rasterize"));
    r.enabled(&projectCurrent);
    // The number passed to rasterizeCommand() and to canRasterize() must be the same in a row, or
    // it would be enabled for one kind of rasterizing and carry out another.
    raster.item("Layer", [] { rasterizeCommand(0); }).enabled([](int) { return canRasterize(0); });
    raster.item("Layer With Children", [] { rasterizeCommand(1); }).enabled([](int) { return canRasterize(1); });
    raster.item("Mask", [] { rasterizeCommand(2); }).enabled([](int) { return canRasterize(2); });
    r.item("Merge Selection", [] { mergeLayersCommand(); }).enabled([](int) { return canMergeLayers(); });
    r.separator();
    Rows select(*r.submenu("Select"));
    r.enabled(&projectCurrent);
    select.item("All", [] { VPToolPaintBase::selectAll(); }, keys(CTRL, "A")).enabled(&projectCurrent);
    // Uses the same keys as "Deselect" in the View menu, but this row is enabled only while a
    // project is current.
    select.item("None", [] { paintDeselectCommand(); }, keys(SHIFT | CTRL, "D")).enabled(&projectCurrent);
  }

  // ---- Material ---- (the Materials window's commands)
  {
    Rows r(*menuBar->addMenu("Material"));
    r.item("New Material", [] { newMaterialCommand(); }, keys(CTRL, "M"));
    r.separator();
    r.item("Import...", [] { importMaterialsCommand(); });
    // Export, duplicate and apply work on the selected material and are dimmed without one.
    // Creating, importing and clearing unused materials need no selection and stay enabled.
    r.item("Export...", [] { exportMaterialCommand(); }).enabled(&materialSelected);
    r.separator();
    r.item("Duplicate Selected", [] { duplicateSelectedMaterialCommand(); }).enabled(&materialSelected);
    r.item("Clear Unused", [] { clearUnusedMaterialsCommand(); }, keys(CTRL, "Backspace"));
    r.separator();
    r.item("Apply to Selection", [] { applyMaterialToSelectionCommand(); }, keys(SHIFT | CTRL, "A"))
        .enabled(&materialSelected);
  }

  // ---- Render ----
  {
    Rows r(*menuBar->addMenu("Render"));
    r.item("Viewport", [this] { renderViewportCommand(*this, false); }, keys(PLAIN, "F10"));
    r.item("Viewport to Clipboard", [this] { renderViewportCommand(*this, true); }, keys(PLAIN, "F9"));
    r.separator();
    r.item("All Images", [this] { renderAllCommand(*this, false); }, keys(PLAIN, "F11"));
    r.item("All Videos", [this] { renderAllCommand(*this, true); }, keys(PLAIN, "F5"));
    r.separator();
    r.item("Bake All", [this] { bakeAllCommand(*this); }, keys(CTRL, "B"));
    r.separator();
    r.item("Open When Done", [] { toggleOpenWhenDoneCommand(); });
    // Reads the preference whenever the menu asks, so the mark stays right even if the setting is
    // changed elsewhere.
    r.checked([](int) { return preferences().autoOpenRenders; });
    r.separator();
    r.item("Use Ray Tracing", [this] { toggleRayTracingCommand(*this); }, keys(CTRL, "R"));
    r.checked([this](int) { return rayTracingOn(*this); });
    r.item("Render Options...", [this] { selectRenderObjectCommand(*this); });
  }

  // ---- Window ----
  {
    Rows r(*menuBar->addMenu("Window"));
    // Adds a row that toggles a window and is checked while that window is visible. r is captured
    // by reference, which holds because the helper is used only inside this block.
    auto panel = [&r, &editor](const char* p_label, const char* p_name) {
      // Copied into a string that both stored functions then own, so neither depends on the
      // pointer passed in.
      const std::string name = p_name;
      r.item(p_label, [&editor, name] { editor.toggleWindow(name); });
      r.checked([&editor, name](int) { return editor.isWindowVisible(name); });
    };
    panel("Scene", "scene");
    panel("Materials", "material");
    panel("History", "history");
    r.separator();
    r.item("Library", [&editor] {
      // Unlike the panel rows this one does not toggle: it shows the window, and only after
      // openLibraryWindow() reports success.
      if (openLibraryWindow("library")) editor.showWindow("library");
    }, keys(SHIFT | CTRL, "L"));
    r.checked([&editor](int) { return editor.isWindowVisible("library"); });
    r.separator();
    panel("Tool Settings", "toolsettings");
    r.separator();
    panel("Layers", "newlayersview");
    panel("Layer Settings", "layereffect");
    r.separator();
    panel("Timeline", "timeline");
    panel("Keyframes", "animprops");
    r.separator();
    r.item("Workspace Bar", [this] { toggleBarCommand(*this, "workspacebar"); });
    r.checked([&editor](int) { return editor.isBarVisible("workspacebar"); });
    r.item("Status Bar", [this] { toggleBarCommand(*this, "statusbar"); });
    r.checked([&editor](int) { return editor.isBarVisible("statusbar"); });
    r.separator();
    // Filled by refreshWorkspaceMenu(), since the names in it can change while the program runs.
    workspaceMenu = r.submenu("Workspace");
  }

  // ---- Help ----
  {
    Rows r(*menuBar->addMenu("Help"));
    r.item("About", [&editor] { editor.toggleAboutWindow(); });
    r.separator();
    r.item("Tutorials", [] { openHelpPageCommand(0); });
    r.item("Support", [] { openHelpPageCommand(1); });
    r.item("Python API Reference", [] { openHelpPageCommand(2); });
    r.separator();
    r.item("Send Feedback...", [] { sendFeedbackCommand(); });
    r.separator();
    Rows d(*r.submenu("Dev"));
    d.item("GUI Skin...", [] { loadGuiSkinCommand(); });
    d.item("Reload GUI", [] { reloadGuiCommand(); });
    d.separator();
    d.item("Reload Shaders", [this] { reloadShadersCommand(*this); }, keys(SHIFT | CTRL, "R"));
    d.item("Performance...", [&editor] { editor.toggleWindow("performance"); }, keys(SHIFT | CTRL, "P"));
    d.item("Clear Traceable Scene", [this] { clearTraceableSceneCommand(*this); });
    d.separator();
    d.item("View Log", [] { viewLogCommand(); });
    d.item("Console...", [&editor] { editor.toggleWindow("console"); }, keys(CTRL, "~"));
  }

  addChild(SmartReference<Control>(menuBar.get()));
  float w = 0.0f, h = 0.0f;
  bool sx = false, sy = false;
  // Measured after the rows are in place, so that the size belongs to the finished bar.
  menuBar->getLayoutSize(w, h, sx, sy);
  GUIQuad q;
  q.setRect(0.0f, 0.0f, w, h);
  // Shrinks the window's own quad to the bar's size. A caller that had already placed the window
  // must set its quad again, which is why rebuild() saves it first.
  setQuad(q);
  refreshRecentMenu();
  refreshWorkspaceMenu();
}

// Replaces the bar with a fresh one while keeping the window where it was. The old bar is removed
// before build() overwrites the pointer to it; otherwise it would remain a child beside the new
// one.
void MainMenu::rebuild() {
  const GUIQuad kept = quad;
  if (menuBar) removeChild(SmartReference<Control>(menuBar.get()));
  build();
  setQuad(kept);
  // The new Plugins submenu starts empty, so the host has to add its entries again. Without a host
  // it stays empty and dimmed.
  if (ScriptHost* host = scriptHost())
    if (pluginsMenu) host->fillPluginMenu(*pluginsMenu);
}

void MainMenu::refreshRecentMenu() {
  if (!openRecentMenu) return;
  openRecentMenu->clear();
  const std::vector<std::string>& paths = m_editor.getRecentFiles().paths;
  // At most as many rows as additions keep: a longer list read from "recent.txt" (one written by
  // hand or by another program) made a submenu taller than the screen, which opened upwards with
  // its newest entries above the screen's top edge. The rest of the list stays as it was.
  for (size_t i = 0; i < paths.size() && i < RecentFiles::kLimit; ++i) {
    // The command keeps the position in the list, not the path, and looks it up when run. The menu
    // must therefore be refreshed whenever the list changes, or a row could open a different file
    // from the one it shows.
    const int32_t index = static_cast<int32_t>(i);
    // A long path is shown with "..." in its middle: the submenu is as wide as its widest label,
    // and one path of a few thousand letters would put every entry off the screen (or make a
    // pop-up too large to open). The row's index still names the stored path.
    const std::string label = elideText(openRecentMenu->getTextStyle(), paths[i], kRecentLabelWidth);
    // If shortening yields an empty label, the full path is used, so the row is not left blank.
    openRecentMenu->addItem((label.empty() ? paths[i] : label).c_str(),
                            Function<void(Control*)>([this, index](Control*) { openRecentCommand(*this, index); }));
  }
}

// Clears and refills the submenu from the workspace names found now, sorted by their bytes, so
// capitals come before small letters. The fixed rows follow the names, and with no names the menu
// starts with the separator.
void MainMenu::refreshWorkspaceMenu() {
  if (!workspaceMenu) return;
  Editor& editor = m_editor;
  workspaceMenu->clear();
  std::vector<std::string> names = listWorkspaceNames();
  std::sort(names.begin(), names.end());
  Rows r(*workspaceMenu);
  for (const std::string& label : names) {
    r.item(label.c_str(), [&editor, label] {
      // Saves the layout under the name still active before asking for the switch. Going from
      // workspace A to B writes A first; after the switch, the active name could already be B and
      // A's latest layout would be lost.
      editor.saveWorkspace(preferences().activeWorkspace);
      editor.requestApplyWorkspace(label);
    });
    // Compares with the active name each time it is asked, so the mark moves after a switch
    // without refilling the menu.
    r.checked([label](int) { return label == preferences().activeWorkspace; });
  }
  r.separator();
  // The active name is read when the row is picked, so this row and "Delete Workspace" act on the
  // workspace in use then, not the one in use when the menu was filled.
  r.item("Reset Workspace", [&editor] { editor.requestResetWorkspace(preferences().activeWorkspace); });
  r.item("Add Workspace", [&editor] { editor.addWorkspace(); });
  r.item("Delete Workspace", [&editor] { editor.requestDeleteWorkspace(preferences().activeWorkspace); });
  r.separator();
  r.item("Reset Default Workspaces", [&editor] { editor.requestResetDefaultWorkspaces(); });
}

void MainMenu::addRecentFile(const std::string& p_path) { m_editor.addRecentFile(p_path); }

// Returns true when the caller may go on and false when it must stop. True does not mean the
// changes were saved: it also covers an unchanged scene, prompts switched off, an answer of No and
// a headless run with no queued answer.
bool MainMenu::confirmUnsavedChanges(const char* p_caption, const char* p_verb) {
  // A stroke still painting is part of the scene asked about: finished and recorded, it makes
  // the scene changed, so that it is not dropped unasked.
  m_editor.finishPaintWork();
  Scene* scene = m_editor.getScene();
  // A playing timeline counts as a change even if the scene is not marked dirty.
  const bool changed = m_editor.isSceneDirty() || (scene && scene->timeline.playing);
  if (!changed || !preferences().unsavedChangesPrompts) return true;
  // With the verb "quitting" the text ends in "save before quitting?"; a null verb gives
  // "continuing".
  const std::string question = std::string("This scene has unsaved changes. Do you wish to save before ") +
                               (p_verb ? p_verb : "continuing") + "?";
  // Nobody can answer: going on without saving keeps the user's file as it is on disk.
  if (isHeadlessMode() && !messageBoxAnswerQueued()) {
    logInfo("%s: %s (No)", p_caption ? p_caption : "", question.c_str());
    return true;
  }
  const int answer = messageBox(MESSAGE_BOX_YES_NO_CANCEL, question.c_str(), p_caption);
  // The answer is negative for Cancel, 0 for No and above 0 for Yes. Cancel has to be told apart
  // from No here, since No lets the caller go on and drop the changes.
  if (answer < 0) return false;
  if (answer == 0) return true;
  // Yes: go on only with the changes saved (a cancelled or failed save keeps the scene open).
  return saveSceneCommand(*this);
}

}  // namespace orvo
