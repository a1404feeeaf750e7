// kvtool gui run: the run's scene, shared by the viewport and tool commands: a new scene with
// the editor's standard guides, made on first use, or the one "scene FILE" loaded. The
// viewports see it as the editor's current scene.
#pragma once

#include <string>

namespace orvo {
class MaterialWindow;
class MaterialSurfaceEditor;
class AutoWindow;
class Editor;
class Outline;
class Scene;
class Window;
}

namespace kvtool {

struct RunState;
orvo::Scene& runScene(RunState& r_state);
// Names the strip controls of every registered scene viewport (VIEWPORT.camera ...) and drops
// the names of viewports that are gone (kvtool_gui_run_layouts.cpp).
void nameViewportStrips(RunState& r_state);

// The x of displayed row I's label in the outline's own space (kvtool_gui_run_outline.cpp).
float rowLabelX(orvo::Outline& r_outline, int p_row, int p_depth);

// The run's editor over its main frame and scene, made on first use (null without a main
// frame); its history steps are pushed by "commit" (kvtool_gui_run_scenewindow.cpp).
orvo::Editor* runEditor(RunState& r_state);
orvo::Editor* runEditorIfAny();
// The editor follows a scene that replaced the run's scene: a fresh history, the panels rebuilt.
void runSceneReplaced(RunState& r_state);
// The editor's named windows "scene" and "history", made and registered on first use; null for
// other names (r_error set when the window cannot be made).
bool isEditorWindowName(const std::string& p_name);
orvo::Window* runEditorWindow(RunState& r_state, const std::string& p_name, std::string& r_error);
// The Keyframes window over the editor's scene (kvtool_gui_run_keyframes.cpp).
orvo::Window* makeKeyframesWindow(orvo::Editor& r_editor);
// "commit": the editor's history push of the pending step, printed as pushed=0|1.
std::string runHistoryCommit(RunState& r_state);
// Names the controls of the scene window's object panel "props" as object panels are named
// (kvtool_gui_run_objpanel.cpp).
void nameScenePanel(RunState& r_state);
// Builds every added object panel whose object left the scene (an undo or redo read it back as
// a new object) again for the object with its uid.
void followRevertedPanels(RunState& r_state);
// Names a panel's drawers and controls as object panels are named (NAME/DRAWER/LABEL ...).
void namePanelControls(RunState& r_state, const std::string& p_panel, orvo::AutoWindow& r_window);
// Names the Materials window's palette material.palette and its toolbar buttons material.ICON
// (kvtool_gui_run_materials.cpp).
void nameMaterialWindow(RunState& r_state, orvo::MaterialWindow& r_window);
// Names a placed material surface editor's row controls NAME/N/mode ... as "add surfaceeditor"
// names its own (kvtool_gui_run_surfaceeditor.cpp).
void nameSurfaceEditorRows(RunState& r_state, const std::string& p_name, orvo::MaterialSurfaceEditor& r_editor);

}  // namespace kvtool
