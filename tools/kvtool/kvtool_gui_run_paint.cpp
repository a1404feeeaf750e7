// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool gui run: the paint tools over a texture project with one paint layer.
//   paint SCENE SIZE     SCENE becomes the run's scene ("scene SCENE") and a SIZE x SIZE texture
//                        project over its meshes, its paint layer the painter's target, with the paint effect's
//                        layer painter, eraser, flood-fill and gradient tools (then "tool LPNT|LPER|FLFL|GRDT"
//                        selects them)
//   selectall, deselect  the paint base's "Select All" and "Deselect"
//   print fill           -> fill={"tolerance", "inProgress"}
//   print gradienttool   -> gradienttool={"start": [x, y], "end": [x, y], "dragging", "guard"}
//   print stencil        -> stencil={"enabled", "angle", "scale": [x, y], "offset": [x, y]}
//                           (the current tool slot's: 2 with the flood fill, else 1)
//   print paintmask      -> paintmask=null|[w, h, mean]
//   paintimage CHANNEL FILE.png   the paint layer's channel (0 Mask, 1 Normal, 2 Color, ...) set
//                        from the picture (its top row v = 1), which must have the project's size
// Every pass hands the main frame's input to a current paint tool's shortcuts, as the toolbar
// does each frame in the application.
#include "kvtool_gui_run_paint.h"

#include <cstdio>
#include <memory>
#include <string>

#include "cpr/pixelformat.h"
#include "gui/uiframe.h"
#include "imagefile/imagefile.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "scene/scene.h"
#include "gui/windowregistry.h"
#include "layerui/filleditor.h"
#include "tools/paintpassshared.h"
#include "kvtool_painttoolproject.h"
#include "paint/effectpaint.h"
#include "paint/layerpainter.h"
#include "scene/sceneobject.h"
#include "scene/submeshsceneobject.h"
#include "layers/layerproject.h"
#include "tools/painttooltarget.h"
#include "tools/vptoolpaintfloodfill.h"
#include "tools/layerpaintertools.h"
#include "tools/vptoollayerpainter.h"
#include "tools/gradienteditor.h"
#include "tools/vptoolpaintgradient.h"

namespace kvtool {

namespace {

using orvo::SmartReference;

struct PaintState {
  ~PaintState() {
    fill.reset();
    gradient.reset();
    painter.reset();
    eraser.reset();
    project.reset();
    orvo::PaintPassShared::releaseShared();
  }
  std::unique_ptr<PaintToolProject> project;
  SmartReference<orvo::VPToolPaintFloodFill> fill;
  SmartReference<orvo::VPToolPaintGradient> gradient;
  // The paint effect's layer painter and eraser, made from its tool list.
  SmartReference<orvo::VPToolLayerPainter> painter, eraser;
};

std::string number(float p_value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.6g", double(p_value));
  return text;
}

std::string runPaint(RunState& r_state, const Tokens& p_t) {
  int size = 0;
  if (p_t.size() != 3 || !runInt(p_t[2], size) || size < 1 || size > 4096) return "paint SCENE SIZE (1..4096)";
  const std::string problem = runGuiRunCommand(r_state, {"scene", p_t[1]});
  if (!problem.empty()) return problem;
  PaintState& state = r_state.ext<PaintState>();
  state.fill.reset();
  state.gradient.reset();
  state.painter.reset();
  state.eraser.reset();
  state.project.reset();
  state.project = std::make_unique<PaintToolProject>();
  std::vector<orvo::SubMeshSceneObject*> subMeshes;
  runScene(r_state).visitSceneObjects([&](orvo::SceneObject& r_object) {
    if (r_object.getTypeCode() == orvo::fourCC("SMHO")) subMeshes.push_back(static_cast<orvo::SubMeshSceneObject*>(&r_object));
  });
  const std::string made = state.project->make(uint32_t(size), uint32_t(size), subMeshes,
                                               1u << orvo::PaintToolTarget::CHANNEL_COLOR);
  if (!made.empty()) return "paint: " + made;
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  if (!state.project->fill(orvo::PaintToolTarget::CHANNEL_COLOR, grey)) return "paint: the composite textures cannot be made";
  // The current project, as the Layers window makes the selected one: the tools' settings
  // windows edit its selected paint layer.
  orvo::setCurrentProject(state.project->project.get());
  // The fill editor window the layers window keeps, under which the flood fill builds its panel.
  if (!orvo::FillEditor::find()) orvo::WindowRegistry::registerWindow("filleditor", SmartReference<orvo::Window>(new orvo::FillEditor()));
  if (!orvo::GradientEditor::find())
    orvo::WindowRegistry::registerWindow("gradienteditor", SmartReference<orvo::Window>(new orvo::GradientEditor()));
  state.fill = new orvo::VPToolPaintFloodFill();
  state.gradient = new orvo::VPToolPaintGradient();
  std::vector<orvo::EffectToolRequest> requests;
  state.project->paint->collectTools(requests);
  for (const orvo::EffectToolRequest& request : requests) {
    orvo::VPTool* tool = orvo::makeLayerPainterTool(request.code);
    if (!tool) continue;
    SmartReference<orvo::VPToolLayerPainter>& into = request.code == orvo::fourCC("LPER") ? state.eraser : state.painter;
    into = static_cast<orvo::VPToolLayerPainter*>(tool);
  }
  orvo::VPToolLayerPainter::installTangentWrap();
  orvo::connectBrushEditor();
  return "";
}

PaintState* paintState(RunState& r_state) {
  PaintState& state = r_state.ext<PaintState>();
  return state.project ? &state : nullptr;
}

std::string runSelectAll(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 1) return "selectall";
  if (!paintState(r_state)) return "selectall: no paint target (paint SCENE SIZE)";
  orvo::VPToolPaintBase::selectAll();
  return "";
}

std::string runDeselect(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 1) return "deselect";
  if (!paintState(r_state)) return "deselect: no paint target (paint SCENE SIZE)";
  orvo::VPToolPaintBase::deselect();
  return "";
}

std::string runPaintImage(RunState& r_state, const Tokens& p_t) {
  int channel = -1;
  if (p_t.size() != 3 || !runInt(p_t[1], channel) || channel < 0 || channel >= 24) return "paintimage CHANNEL FILE.png";
  PaintState* state = paintState(r_state);
  if (!state) return "paintimage: no paint target (paint SCENE SIZE)";
  std::string reason;
  orvo::ImageHandle image = orvo::loadImageFile(p_t[2].c_str(), true, &reason);
  if (!orvo::hasLevels(image)) return "paintimage: cannot load '" + p_t[2] + "': " + reason;
  orvo::PaintToolTarget* target = orvo::PaintToolTarget::active();
  if (!target || image->width() != target->width() || image->height() != target->height())
    return "paintimage: '" + p_t[2] + "' is not of the project's size";
  if (!state->project->load(channel, image)) return "paintimage: the channel cannot hold '" + p_t[2] + "'";
  return "";
}

std::string printFill(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print fill";
  PaintState* state = paintState(r_state);
  if (!state) return "print fill: no paint target (paint SCENE SIZE)";
  r_state.print("fill={\"tolerance\": " + number(state->fill->settings().tolerance) +
                ", \"inProgress\": " + runBool(state->fill->fillInProgress != 0) + "}");
  return "";
}

std::string printGradientTool(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print gradienttool";
  PaintState* state = paintState(r_state);
  if (!state) return "print gradienttool: no paint target (paint SCENE SIZE)";
  const orvo::VPToolPaintGradient& g = *state->gradient;
  r_state.print("gradienttool={\"start\": [" + number(g.startPoint[0]) + ", " + number(g.startPoint[1]) +
                "], \"end\": [" + number(g.endPoint[0]) + ", " + number(g.endPoint[1]) +
                "], \"dragging\": " + runBool(g.dragging != 0) + ", \"guard\": " + std::to_string(g.releaseGuard) + "}");
  return "";
}

std::string printStencil(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print stencil";
  PaintState* state = paintState(r_state);
  if (!state) return "print stencil: no paint target (paint SCENE SIZE)";
  SmartReference<orvo::VPTool> current = runScene(r_state).toolSlot.currentTool();
  const uint32_t code = current ? current->getTypeCode() : 0;
  const bool fill = code == orvo::fourCC("FLFL");
  const bool brush = code == orvo::fourCC("LPNT") || code == orvo::fourCC("LPER");
  orvo::PaintToolTarget* target = orvo::PaintToolTarget::active();
  if (!target) return "print stencil: the paint target is gone";
  const orvo::BrushStencilSettings& s = target->toolSlot(brush ? 0 : fill ? 2 : 1).brush.stencil;
  r_state.print("stencil={\"enabled\": " + runBool(s.enabled) + ", \"angle\": " + number(s.rotation) + ", \"scale\": [" +
                number(s.scaleU) + ", " + number(s.scaleV) + "], \"offset\": [" + number(s.offsetX) + ", " +
                number(s.offsetY) + "]}");
  return "";
}

std::string printPaintMask(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print paintmask";
  PaintState* state = paintState(r_state);
  if (!state) return "print paintmask: no paint target (paint SCENE SIZE)";
  orvo::PaintToolTarget* project = orvo::PaintToolTarget::active();
  const std::vector<uint8_t> bytes = project ? project->selectionMaskBytes() : std::vector<uint8_t>();
  if (bytes.empty()) {
    r_state.print("paintmask=null");
    return "";
  }
  double sum = 0;
  for (uint8_t value : bytes) sum += value;
  const double mean = sum / double(bytes.size()) / 255.0;
  r_state.print("paintmask=[" + std::to_string(project->width()) + ", " + std::to_string(project->height()) + ", " +
                number(float(mean)) + "]");
  return "";
}

// The paint tools read their shortcut keys each pass from the frame that has the keyboard
// focus, where the keys go (the main frame's input is let go of when another frame takes it).
void afterPass(RunState& r_state) {
  PaintState* state = paintState(r_state);
  if (!state) return;
  orvo::UIFrame* frame = orvo::UIFrame::findActiveFrame();
  if (!frame) frame = r_state.findFrame("main");
  if (!frame) return;
  SmartReference<orvo::VPTool> current = runScene(r_state).toolSlot.currentTool();
  if (current && (current.get() == state->fill.get() || current.get() == state->gradient.get() ||
                  current.get() == state->painter.get() || current.get() == state->eraser.get()))
    current->handleShortcuts(frame->getInput());
  // The editor's frame runs the painter's upkeep (buffers, composite, splot budget) while a
  // brush tool paints.
  if (current && (current.get() == state->painter.get() || current.get() == state->eraser.get()))
    orvo::LayerPainter::updateFrame();
}

}  // namespace

SmartReference<orvo::VPTool> paintEffectTool(RunState& r_state, uint32_t p_code) {
  PaintState* state = paintState(r_state);
  if (!state) return SmartReference<orvo::VPTool>();
  if (p_code == orvo::fourCC("FLFL")) return SmartReference<orvo::VPTool>(state->fill.get());
  if (p_code == orvo::fourCC("GRDT")) return SmartReference<orvo::VPTool>(state->gradient.get());
  if (p_code == orvo::fourCC("LPNT")) return SmartReference<orvo::VPTool>(state->painter.get());
  if (p_code == orvo::fourCC("LPER")) return SmartReference<orvo::VPTool>(state->eraser.get());
  return SmartReference<orvo::VPTool>();
}

orvo::VPToolLayerPainter* paintLayerTool(RunState& r_state, bool p_erase) {
  PaintState* state = paintState(r_state);
  if (!state) return nullptr;
  return p_erase ? state->eraser.get() : state->painter.get();
}

KVTOOL_GUI_RUN_COMMAND("paint", runPaint);
KVTOOL_GUI_RUN_COMMAND("selectall", runSelectAll);
KVTOOL_GUI_RUN_COMMAND("deselect", runDeselect);
KVTOOL_GUI_RUN_COMMAND("paintimage", runPaintImage);
KVTOOL_GUI_RUN_PRINT("fill", printFill);
KVTOOL_GUI_RUN_PRINT("gradienttool", printGradientTool);
KVTOOL_GUI_RUN_PRINT("stencil", printStencil);
KVTOOL_GUI_RUN_PRINT("paintmask", printPaintMask);
KVTOOL_GUI_RUN_PASS_HOOK(afterPass);

}  // namespace kvtool
