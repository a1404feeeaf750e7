// kvtool gui run: the Baker Offset and Baker Skew tools over the run's scene. Their strokes go
// to the map editor as in the program and are also recorded, so checks can read them:
//   tool BAKO|BAKS OBJ      (kvtool_gui_run_tools.cpp) the tool of a target group's tool list,
//                           painting through the recorder. Making one registers the run's map
//                           editor, the window "bakepainter", with the frame manager answering
//                           for its visibility (activation shows it; show/hide bakepainter; its
//                           brush through "scenecmd editor brush ...")
//   print brush             -> brush={"center": [3], "radius", "cursor": [4]} (the shared 3D
//                              brush and the selected target group's brush-cursor record)
//   print bakepaint         -> bakepaint=[...] the painter's calls since the last print:
//                              "paintUV:U:V:P0:P1:MODE:TARGET", "paintBrush3D", "commitStroke",
//                              "begin:offset|skew", "finish"
//   print bakeguide         -> bakeguide={"solid", "wire", "paint", "skew"}: the baker guide's
//                              draws in the last frame (cage surface and wireframe, paint
//                              display, skew lines), all 0 without the guide
#include <cstdio>
#include <string>
#include <vector>

#include "bake/bakercagestroke.h"
#include "bake/bakerdestinationsceneobject.h"
#include "bake/bakerpaintwindow.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "tools/vpguidebaker.h"
#include "tools/vptoolbaker.h"
#include "tools/vptoolbakeroffset.h"
#include "tools/vptoolbakerskew.h"
#include "viewport/vptoolfactory.h"

namespace kvtool {

namespace {

std::string number(float p_value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.9g", p_value);
  return text;
}

// Forwards every call to the map editor and notes the painting ones.
struct RecordingBakerPainter : orvo::BakerCagePainter {
  void paintUV(float p_u, float p_v, float p_start, float p_end, int p_kind, int p_entry) override {
    calls.push_back("paintUV:" + number(p_u) + ":" + number(p_v) + ":" + number(p_start) + ":" + number(p_end) +
                    ":" + std::to_string(p_kind) + ":" + std::to_string(p_entry));
    BakerCagePainter::paintUV(p_u, p_v, p_start, p_end, p_kind, p_entry);
  }
  void paintBrush3D(const float p_center[3], float p_radius, float p_size, int p_kind, int p_entry) override {
    calls.push_back("paintBrush3D");
    BakerCagePainter::paintBrush3D(p_center, p_radius, p_size, p_kind, p_entry);
  }
  void commitStroke(orvo::BakerDestinationSceneObject* p_destination) override {
    calls.push_back("commitStroke");
    BakerCagePainter::commitStroke(p_destination);
  }
  void begin(int p_which, orvo::BakerDestinationSceneObject* p_destination) override {
    calls.push_back(p_which ? "begin:skew" : "begin:offset");
    BakerCagePainter::begin(p_which, p_destination);
  }
  void finish(orvo::BakerDestinationSceneObject* p_destination) override {
    calls.push_back("finish");
    BakerCagePainter::finish(p_destination);
  }
  std::vector<std::string> calls;
};

RecordingBakerPainter& recorder() {
  static RecordingBakerPainter s_painter;
  return s_painter;
}

// The run's Baker Map Editor as the editor makes it: registered as "bakepainter", shown and
// hidden by the frame manager, its tool requests going to the tool bar's pending tool.
void registerBakePainter() {
  if (orvo::WindowRegistry::findWindow("bakepainter")) return;
  orvo::SmartReference<orvo::BakerPaintWindow> window(new orvo::BakerPaintWindow());
  window->setName("bakepainter");
  orvo::WindowRegistry::registerWindow("bakepainter", orvo::SmartReference<orvo::Window>(window.get()));
  orvo::setBakerPaintWindow(window.get());
  orvo::BakerPaintWindowHooks hooks;
  hooks.isVisible = [] { return orvo::UIFrame::isWindowVisible("bakepainter"); };
  hooks.show = [] {
    if (orvo::Window* known = orvo::WindowRegistry::findWindow("bakepainter"))
      orvo::UIFrame::showWindow(orvo::SmartReference<orvo::Window>(known));
  };
  hooks.requestTool = [](uint32_t p_code) { orvo::setPendingToolType(p_code); };
  orvo::setBakerPaintWindowHooks(hooks);
}

const bool s_installed = [] {
  orvo::installBakerGuide();
  orvo::setBakerCageToolMaker([](int p_which) -> orvo::VPTool* {
    if (orvo::UIFrame::getMainFrame()) registerBakePainter();
    if (p_which == 0) return new orvo::VPToolBakerOffset(&recorder());
    return new orvo::VPToolBakerSkew(&recorder());
  });
  return true;
}();

std::string printBrush(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print brush";
  const float* c = orvo::VPToolBaker::brushCenter;
  float cursor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if (orvo::BakerDestinationSceneObject* destination = orvo::selectedBakerDestination(&runScene(r_state)))
    for (int k = 0; k < 4; ++k) cursor[k] = destination->paintCursor[k];
  std::string line = "brush={\"center\": [" + number(c[0]) + ", " + number(c[1]) + ", " + number(c[2]) +
                     "], \"radius\": " + number(orvo::VPToolBaker::brushRadius) + ", \"cursor\": [";
  for (int k = 0; k < 4; ++k) line += (k ? ", " : "") + number(cursor[k]);
  r_state.print(line + "]}");
  return "";
}

std::string printBakePaint(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print bakepaint";
  std::string line = "bakepaint=[";
  for (size_t i = 0; i < recorder().calls.size(); ++i) line += (i ? ", \"" : "\"") + recorder().calls[i] + "\"";
  recorder().calls.clear();
  r_state.print(line + "]");
  return "";
}

std::string printBakeGuide(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print bakeguide";
  orvo::VPGuideBaker::Counts counts;
  for (const orvo::SmartReference<orvo::VPGuide>& guide : runScene(r_state).viewportGuides)
    if (guide && guide->getTypeCode() == orvo::fourCC("BAKE")) counts = static_cast<orvo::VPGuideBaker*>(guide.get())->lastCounts;
  r_state.print("bakeguide={\"solid\": " + std::to_string(counts.solid) + ", \"wire\": " + std::to_string(counts.wire) +
                ", \"paint\": " + std::to_string(counts.paint) + ", \"skew\": " + std::to_string(counts.skew) + "}");
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_PRINT("brush", printBrush);
KVTOOL_GUI_RUN_PRINT("bakeguide", printBakeGuide);
KVTOOL_GUI_RUN_PRINT("bakepaint", printBakePaint);

}  // namespace kvtool
