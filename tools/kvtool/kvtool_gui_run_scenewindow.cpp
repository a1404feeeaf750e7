// kvtool gui run: the editor's scene and history windows over the run's scene, its undo history,
// and drops on their controls.
//   window scene|history ..., show scene|history   the editor's named windows (made on first use,
//                                  with the editor over the run's main frame and scene)
//   commit                         the editor's history push of the pending step: pushed=0|1
//   undo, redo                     the editor's history step: current=N
//   print pending                  pending=TEXT (the name the next step takes) or pending=null
//   print history                  history={"page", "rows": [{"label", "selected", "dimmed"}...],
//                                  "restore": enabled}
//   dragdrop KIND ARG ONTO         KIND material (ARG a material of the scene, else a new one),
//                                  library:K (ARG a path, asset kind K), libraries (ARG
//                                  path,path,... of sky assets), files (ARG path,...); ONTO a
//                                  control or row:I of scene.outline; prints drop=true|false
// Names: scene.outline, scene.treebox, scene.propsbox, the buttons scene.ICON (scene.scenenewlight,
// scene.delete ...), history.rows, history.scene, history.camera, history.restore. The scene
// window's object panel is the object panel "props" (kvtool_gui_run_objpanel.cpp).
//
// The run's editor records a history step only on "commit": its controls' commit requests stay
// the run's own counting (print commits), so a script decides where every step ends.
#include <memory>
#include <string>
#include <vector>

#include "app/editor.h"
#include "app/layerswindowfactory.h"
#include "layerui/layereffectwindow.h"
#include "tools/painteffecteditor.h"
#include "app/historyoutline.h"
#include "app/historywindow.h"
#include "app/librarywindow.h"
#include "app/sceneoutlinecontrol.h"
#include "app/scenewindow.h"
#include "core/actionnames.h"
#include "editor/dragpayloadmaterial.h"
#include "editor/materialpalette.h"
#include "editor/materialpaletteselection.h"
#include "editor/materialwindow.h"
#include "gui/button.h"
#include "gui/dragpayloadfiles.h"
#include "gui/dragpayloadlibrary.h"
#include "gui/dragstate.h"
#include "gui/editorservices.h"
#include "gui/scrollbox.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "kvtool_gui_run.h"
#include "tools/brusheditor.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_gui_run_layerdrops.h"
#include "kvtool_guitarget.h"
#include "material/materialresource.h"
#include "scene/history.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/sceneoutline.h"
#include "viewport/viewportlink.h"

namespace kvtool {

// The Layers window's parts of dragdrop (kvtool_gui_run_layers.cpp): the payload of kind
// "layers" and the drop points onto its list.
std::string layersDragPayload(RunState& r_state, const std::string& p_names, orvo::SmartReference<orvo::DragPayload>& r_payload);
std::string layersDropPoint(RunState& r_state, const std::string& p_onto, orvo::Control*& r_target, float& r_x, float& r_y);

namespace {

using orvo::Control;
using orvo::SmartReference;

orvo::Editor* s_editor = nullptr;

struct SceneEditorRun {
  std::unique_ptr<orvo::Editor> editor;
  ~SceneEditorRun() {
    if (!editor) return;
    // The editor's end drops the services it installed: the run's own stay.
    const orvo::EditorServices services = orvo::editorServices();
    const auto currentScene = orvo::viewportLink().currentScene;
    s_editor = nullptr;
    editor.reset();
    orvo::editorServices() = services;
    orvo::viewportLink().currentScene = currentScene;
  }
};

// The scene window's buttons by their tooltip keys, named by their icons.
const struct {
  const char* tooltip;
  const char* icon;
} kButtons[] = {
    {"outline_newmodel", "scenenewmodel"},   {"outline_newlight", "scenenewlight"},
    {"outline_newcamera", "scenenewcamera"}, {"outline_newfog", "scenenewfog"},
    {"outline_newbaker", "scenenewbaker"},   {"outline_newpaintproject", "scenenewpaintproject"},
    {"outline_group", "scenegroup"},         {"outline_duplicate", "sceneduplicate"},
    {"outline_delete", "delete"},
};

void nameSceneWindow(RunState& r_state, orvo::SceneWindow& r_window) {
  r_state.controls["scene.outline"] = SmartReference<Control>(r_window.getOutline());
  r_state.controls["scene.treebox"] = SmartReference<Control>(r_window.getTreeBox());
  r_state.controls["scene.propsbox"] = SmartReference<Control>(r_window.getPropertiesBox());
  for (const SmartReference<Control>& item : r_window.items) {
    if (!item || item->typeCode() != orvo::Button::kTypeCode) continue;
    for (const auto& button : kButtons)
      if (item->getTooltipKey() == button.tooltip) r_state.controls[std::string("scene.") + button.icon] = item;
  }
}

void nameHistoryWindow(RunState& r_state, orvo::HistoryWindow& r_window) {
  r_state.controls["history.rows"] = SmartReference<Control>(r_window.rows.get());
  r_state.controls["history.scene"] = SmartReference<Control>(r_window.sceneButton.get());
  r_state.controls["history.camera"] = SmartReference<Control>(r_window.cameraButton.get());
  r_state.controls["history.restore"] = SmartReference<Control>(r_window.restoreButton.get());
}

std::string needEditor(RunState& r_state, orvo::Editor*& r_editor) {
  r_editor = runEditor(r_state);
  return r_editor ? "" : "the editor needs the main frame (main W H)";
}

orvo::HistoryWindow* historyWindow() {
  return dynamic_cast<orvo::HistoryWindow*>(orvo::WindowRegistry::findWindow("history"));
}

std::string runStep(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 1) return p_t[0] + " takes no arguments";
  orvo::Editor* editor = nullptr;
  std::string problem = needEditor(r_state, editor);
  if (!problem.empty()) return problem;
  editor->stepHistory(p_t[0] == "undo" ? -1 : 1);
  editor->dispatchEvents();
  nameScenePanel(r_state);
  followRevertedPanels(r_state);
  r_state.print("current=" + std::to_string(editor->history->currentIndex()));
  return "";
}

std::string printPending(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print pending";
  const std::string& name = orvo::nextActionName();
  r_state.print(name.empty() ? std::string("pending=null") : "pending=" + name);
  return "";
}

std::string printHistory(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print history";
  orvo::HistoryWindow* window = historyWindow();
  if (!window) return "no history window (show history)";
  window->refresh();
  std::string rows;
  orvo::Outline::Item root, row;
  window->rows->getRoot(root);
  for (unsigned i = 0; window->rows->getChild(root, i, row); ++i) {
    if (!rows.empty()) rows += ", ";
    rows += "{\"label\": " + guiJsonString(row.label ? row.label : "") + ", \"selected\": " + runBool(row.selected) +
            ", \"dimmed\": " + runBool(row.dimmed) + "}";
  }
  const std::string page = guiJsonString(window->cameraPage ? "camera" : "scene");
  r_state.print("history={\"page\": " + page + ", \"rows\": [" + rows +
                "], \"restore\": " + runBool(window->restoreButton->isEnabled()) + "}");
  return "";
}

std::vector<std::string> splitCommas(const std::string& p_text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= p_text.size()) {
    const size_t comma = p_text.find(',', start);
    out.push_back(p_text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

std::string fileStem(const std::string& p_path) {
  const size_t slash = p_path.find_last_of('/');
  std::string name = slash == std::string::npos ? p_path : p_path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The root-space point of displayed row I's label in an outline.
std::string rowPoint(orvo::Outline& r_outline, int p_row, float& r_x, float& r_y) {
  r_outline.animateSelf();
  int depth = -1, index = 0;
  r_outline.visitRows([&](const orvo::Outline::Item&, int p_depth) {
    if (index++ == p_row) depth = p_depth;
  });
  if (depth < 0) return "scene.outline has no displayed row " + std::to_string(p_row);
  const float rh = r_outline.getRowHeight();
  r_x = rowLabelX(r_outline, p_row, depth) + rh + 4.0f;
  r_y = r_outline.getQuad().height() - static_cast<float>(p_row) * rh - rh * 0.5f;
  Control::toRoot(&r_outline, r_x, r_y);
  return "";
}

std::string runDragDrop(RunState& r_state, const Tokens& p_t) {
  std::string layerDrop;
  if (runLayerDragDrop(r_state, p_t, layerDrop)) return layerDrop;
  if (p_t.size() != 4 && !(p_t.size() == 6 && p_t[3] == "hold")) return "dragdrop KIND ARG [hold S] ONTO";
  const std::string& kind = p_t[1];
  const std::string& arg = p_t[2];
  float hold = 0.0f;
  if (p_t.size() == 6 && (!runFloat(p_t[4], hold) || !(hold >= 0.0f) || hold > 60.0f))
    return "dragdrop: hold takes seconds from 0 to 60";
  SmartReference<orvo::DragPayload> payload;
  if (kind == "layers") {
    const std::string problem = layersDragPayload(r_state, arg, payload);
    if (!problem.empty()) return problem;
  } else if (kind == "material") {
    SmartReference<orvo::DragPayloadMaterial> swatch(new orvo::DragPayloadMaterial());
    if (orvo::MaterialPalette* palette = orvo::activeMaterialPalette()) {
      if (palette->findEntryByName(arg) < 0) palette->rebuild();
      const int32_t entry = palette->findEntryByName(arg);
      if (entry >= 0) {
        palette->selectMaterialByName(arg.c_str());
        swatch->material = palette->materials[size_t(entry)]->material;
      }
    }
    std::vector<SmartReference<orvo::MaterialResource>> materials;
    if (orvo::SceneObject* root = runScene(r_state).getRoot()) root->collectMaterials(materials);
    for (const auto& material : materials)
      if (!swatch->material && material && material->name() && std::string(material->name()) == arg)
        swatch->material = material;
    if (!swatch->material) swatch->material = new orvo::MaterialResource();
    swatch->name = arg;
    payload = SmartReference<orvo::DragPayload>(swatch.get());
  } else if (kind.rfind("library:", 0) == 0) {
    int assetKind = 0;
    if (!runInt(kind.substr(8), assetKind)) return "dragdrop library:K: K must be a number";
    SmartReference<orvo::DragPayloadLibrary> asset(new orvo::DragPayloadLibrary());
    asset->assetKind = assetKind;
    asset->path = arg;
    asset->name = fileStem(arg);
    payload = SmartReference<orvo::DragPayload>(asset.get());
  } else if (kind == "libraries") {
    SmartReference<orvo::DragPayloadLibraryMulti> assets(new orvo::DragPayloadLibraryMulti());
    for (const std::string& path : splitCommas(arg)) {
      orvo::DragPayloadLibraryMulti::Entry entry;
      entry.path = path;
      entry.name = fileStem(path);
      entry.assetKind = 3;  // sky assets
      assets->entries.push_back(entry);
    }
    payload = SmartReference<orvo::DragPayload>(assets.get());
  } else if (kind == "files") {
    SmartReference<orvo::DragPayloadFiles> files(new orvo::DragPayloadFiles());
    files->files = splitCommas(arg);
    payload = SmartReference<orvo::DragPayload>(files.get());
  } else {
    return "dragdrop: unknown kind '" + kind + "' (material, library:K, libraries, files, layers)";
  }
  Control* target = nullptr;
  float x = 0.0f, y = 0.0f;
  const std::string& onto = p_t.back();
  if (onto.rfind("layers.list@", 0) == 0) {
    const std::string problem = layersDropPoint(r_state, onto, target, x, y);
    if (!problem.empty()) return problem;
  } else if (onto.rfind("row:", 0) == 0) {
    int row = 0;
    if (!runInt(onto.substr(4), row)) return "dragdrop: row:I takes a number";
    auto* outline = dynamic_cast<orvo::Outline*>(r_state.findControl("scene.outline"));
    if (!outline) return "no scene window (window scene)";
    const std::string problem = rowPoint(*outline, row, x, y);
    if (!problem.empty()) return problem;
    target = outline;
  } else {
    target = r_state.findControl(onto);
    if (!target) return "unknown control '" + onto + "'";
    x = target->getQuad().width() * 0.5f;
    y = target->getQuad().height() * 0.5f;
    Control::toRoot(target, x, y);
  }
  // As a drop at a root-space point: the control there and then its parents are offered the
  // payload, which the drag state carries meanwhile (a hold rests it over the target first).
  orvo::setDragPayload(payload);
  orvo::setLastDragPoint(x, y);
  orvo::setDropTarget(SmartReference<Control>(target));
  if (hold > 0.0f) {
    const double end = r_state.clock.now() + hold - 1e-9;
    while (r_state.clock.now() < end) r_state.pass();
  }
  bool dropped = false;
  for (SmartReference<Control> c(target); c && !dropped; c = c->getParent()) {
    dropped = c->drop(x, y, payload);
  }
  orvo::clearDragState();
  r_state.print("drop=" + runBool(dropped));
  return "";
}

void afterPass(RunState& r_state) {
  if (s_editor) nameScenePanel(r_state);
}

}  // namespace

orvo::Editor* runEditorIfAny() { return s_editor; }

orvo::Editor* runEditor(RunState& r_state) {
  if (s_editor) return s_editor;
  orvo::UIFrame* main = orvo::UIFrame::getMainFrame();
  if (!main || !main->getRoot()) return nullptr;
  // The scene's state is made first, so that it ends after the editor.
  orvo::Scene& scene = runScene(r_state);
  SceneEditorRun& run = r_state.ext<SceneEditorRun>();
  // The editor joins the run: the run keeps its own undo counting and its viewports' scene, the
  // editor's update and event dispatch run in every pass after the run's.
  const orvo::EditorServices services = orvo::editorServices();
  const auto currentScene = orvo::viewportLink().currentScene;
  run.editor = std::make_unique<orvo::Editor>();
  orvo::editorServices() = services;
  orvo::viewportLink().currentScene = currentScene;
  orvo::Editor* editor = run.editor.get();
  s_editor = editor;
  orvo::editorServices().update = [previous = services.update, editor] {
    if (previous) previous();
    editor->update();
    editor->dispatchEvents();
  };
  editor->setScene(SmartReference<orvo::Scene>(&scene));
  editor->createHistories();
  editor->resetHistory();
  return editor;
}

void runSceneReplaced(RunState& r_state) {
  if (!s_editor) return;
  s_editor->setScene(SmartReference<orvo::Scene>(&runScene(r_state)));
  s_editor->notifySceneChanged(true);
  s_editor->resetHistory();
  s_editor->dispatchEvents();
  nameScenePanel(r_state);
}

// The effect editors' named windows ("gradienteditor", "filleditor", "savepreset"), made as the
// editor makes them at start-up.
bool isEffectEditorWindowName(const std::string& p_name);
orvo::SmartReference<orvo::Window> makeEffectEditorWindow(const std::string& p_name);

bool isEditorWindowName(const std::string& p_name) {
  return isEffectEditorWindowName(p_name) || p_name == "scene" || p_name == "history" || p_name == "animprops" || p_name == "material" ||
         p_name == "newlayersview" || p_name == "layereffect" || p_name == "brusheditor" || orvo::LibraryWindow::isLibraryWindowName(p_name);
}

orvo::Window* runEditorWindow(RunState& r_state, const std::string& p_name, std::string& r_error) {
  if (!isEditorWindowName(p_name)) return nullptr;
  if (orvo::Window* known = orvo::WindowRegistry::findWindow(p_name.c_str())) return known;
  orvo::Editor* editor = nullptr;
  r_error = needEditor(r_state, editor);
  if (!editor) return nullptr;
  if (isEffectEditorWindowName(p_name)) {
    editor->registerWindow(p_name.c_str(), makeEffectEditorWindow(p_name));
  } else if (orvo::LibraryWindow::isLibraryWindowName(p_name)) {
    orvo::openLibraryWindow(p_name);
  } else if (p_name == "animprops") {
    SmartReference<orvo::Window> window(makeKeyframesWindow(*editor));
    editor->registerWindow("animprops", window);
  } else if (p_name == "material") {
    SmartReference<orvo::MaterialWindow> window(
        new orvo::MaterialWindow([editor]() -> orvo::Scene* { return editor->getScene(); }));
    editor->registerWindow("material", SmartReference<orvo::Window>(window.get()));
    nameMaterialWindow(r_state, *window);
  } else if (p_name == "newlayersview") {
    editor->registerWindow("newlayersview", orvo::makeLayersWindow());
  } else if (p_name == "layereffect") {
    orvo::installPaintEffectEditor();
    editor->registerWindow("layereffect", SmartReference<orvo::Window>(new orvo::LayerEffectWindow()));
  } else if (p_name == "brusheditor") {
    editor->registerWindow("brusheditor", SmartReference<orvo::Window>(new orvo::BrushEditor()));
  } else if (p_name == "scene") {
    SmartReference<orvo::SceneWindow> window(new orvo::SceneWindow(*editor));
    editor->registerWindow("scene", SmartReference<orvo::Window>(window.get()));
    nameSceneWindow(r_state, *window);
  } else {
    SmartReference<orvo::HistoryWindow> window(new orvo::HistoryWindow(*editor));
    editor->registerWindow("history", SmartReference<orvo::Window>(window.get()));
    nameHistoryWindow(r_state, *window);
  }
  return orvo::WindowRegistry::findWindow(p_name.c_str());
}

std::string runHistoryCommit(RunState& r_state) {
  orvo::Editor* editor = nullptr;
  std::string problem = needEditor(r_state, editor);
  if (!problem.empty()) return problem;
  const orvo::HistoryCommit result = editor->commitHistory(false, false);
  r_state.print(std::string("pushed=") + (result.scene ? "1" : "0"));
  return "";
}

KVTOOL_GUI_RUN_COMMAND("undo", runStep);
KVTOOL_GUI_RUN_COMMAND("redo", runStep);
KVTOOL_GUI_RUN_COMMAND("dragdrop", runDragDrop);
KVTOOL_GUI_RUN_PRINT("pending", printPending);
KVTOOL_GUI_RUN_PRINT("history", printHistory);
KVTOOL_GUI_RUN_PASS_HOOK(afterPass);

}  // namespace kvtool
