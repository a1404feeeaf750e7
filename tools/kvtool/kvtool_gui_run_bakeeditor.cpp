// kvtool gui run: the Baker Map Editor as a panel control, so that checks can drive its canvas:
//   add bakeeditor NAME W H     the run's map editor, registered as the process's editor when
//                               none is, added to the current panel at W x H; its canvas is the
//                               control NAME.canvas (move, press, wheel … reach it)
//   bakeopen OBJ offset|skew    the destination OBJ of the run's scene loads that map into it
//   print bakeeditor            -> bakeeditor={"zoom", "pan": [u, v], "brush": [size, flow, value],
//                                  "cursor": [4] (the loaded destination's paint cursor)}
//   print bakemap U V           -> bakemap=N, the current map's 16-bit texel at (U, V)
#include <algorithm>
#include <string>

#include "bake/bakerdestinationsceneobject.h"
#include "bake/bakerpaintsurface.h"
#include "bake/bakerpaintwindow.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "scene/fourcc.h"
#include "scene/scene.h"

namespace kvtool {

namespace {

using orvo::SmartReference;

// A box of the panel's layout holding the editor at its whole size (a window laid out in a panel
// would get only its controls' height).
struct EditorHolder : orvo::Control {
  void setQuad(const orvo::GUIQuad& p_quad) override {
    orvo::Control::setQuad(p_quad);
    for (const SmartReference<orvo::Control>& child : getChildren())
      child->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, p_quad.width(), p_quad.height()));
  }
};

// The run's editor; emptied when the run ends, before the device goes.
struct BakeEditorState {
  ~BakeEditorState() {
    if (!window) return;
    window->clear();
    if (orvo::getBakerPaintWindow() == window.get()) orvo::setBakerPaintWindow(nullptr);
  }
  SmartReference<orvo::BakerPaintWindow> window;
};

std::string addBakeEditor(RunState& r_state, const Tokens& p_t) {
  float w = 0.0f, h = 0.0f;
  if (p_t.size() != 5 || !runFloat(p_t[3], w) || !runFloat(p_t[4], h) || w <= 0.0f || h <= 0.0f)
    return "add bakeeditor NAME W H";
  BakeEditorState& state = r_state.ext<BakeEditorState>();
  if (state.window) return "add bakeeditor: the run has its editor already";
  state.window = new orvo::BakerPaintWindow();
  if (!orvo::getBakerPaintWindow()) orvo::setBakerPaintWindow(state.window.get());
  state.window->shown = true;
  state.window->rebuildControls();
  SmartReference<EditorHolder> holder(new EditorHolder);
  holder->addChild(SmartReference<orvo::Control>(state.window.get()));
  holder->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, w, h));
  r_state.controls[p_t[2] + ".canvas"] = SmartReference<orvo::Control>(state.window->canvas.get());
  return r_state.addToPanel(p_t[2], SmartReference<orvo::Control>(holder.get()));
}

std::string runBakeOpen(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3 || (p_t[2] != "offset" && p_t[2] != "skew")) return "bakeopen OBJ offset|skew";
  BakeEditorState& state = r_state.ext<BakeEditorState>();
  if (!state.window || orvo::getBakerPaintWindow() != state.window.get()) return "bakeopen: no add bakeeditor line";
  orvo::SceneObject* object = runScene(r_state).findObjectByPath(p_t[1]);
  if (!object || object->getTypeCode() != orvo::fourCC("BKDO")) return "bakeopen: no destination '" + p_t[1] + "'";
  static_cast<orvo::BakerDestinationSceneObject*>(object)->openMapEditor(p_t[2] == "offset" ? 0 : 1);
  return state.window->entries.empty() ? "bakeopen: the editor loaded no map" : "";
}

std::string printBakeEditor(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print bakeeditor";
  const orvo::BakerPaintWindow* window = r_state.ext<BakeEditorState>().window.get();
  if (!window) return "print bakeeditor: no add bakeeditor line";
  std::string line = "bakeeditor={\"zoom\": " + runNum(window->zoom) + ", \"pan\": [" + runNum(window->panU) + ", " +
                     runNum(window->panV) + "], \"brush\": [" + runNum(window->brushSize) + ", " +
                     runNum(window->brushFlow) + ", " + runNum(window->brushColor[0]) + "], \"cursor\": [";
  for (int k = 0; k < 4; ++k) line += (k ? ", " : "") + runNum(window->paintCursor ? window->paintCursor[k] : 0.0f);
  r_state.print(line + "]}");
  return "";
}

std::string printBakeMap(RunState& r_state, const Tokens& p_t) {
  float u = 0.0f, v = 0.0f;
  if (p_t.size() != 4 || !runFloat(p_t[2], u) || !runFloat(p_t[3], v)) return "print bakemap U V";
  const orvo::BakerPaintWindow* window = r_state.ext<BakeEditorState>().window.get();
  const orvo::BakerPaintEntry* entry = window ? window->currentEntry() : nullptr;
  if (!entry || !entry->map || !orvo::hasLevels(entry->map->image)) return "print bakemap: no map in the editor";
  const orvo::ImageHandle& image = entry->map->image;
  const uint32_t x = std::min(uint32_t(std::max(0.0f, u) * float(image->width())), image->width() - 1);
  const uint32_t y = std::min(uint32_t(std::max(0.0f, v) * float(image->height())), image->height() - 1);
  const auto* texels = reinterpret_cast<const uint16_t*>(image->level(0, 0).data);
  r_state.print("bakemap=" + std::to_string(texels[size_t(y) * image->width() + x]));
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_ADD("bakeeditor", addBakeEditor);
KVTOOL_GUI_RUN_COMMAND("bakeopen", runBakeOpen);
KVTOOL_GUI_RUN_PRINT("bakeeditor", printBakeEditor);
KVTOOL_GUI_RUN_PRINT("bakemap", printBakeMap);

}  // namespace kvtool
