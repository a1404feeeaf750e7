// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool gui run: the layer painter over the paint target of "paint SCENE SIZE".
//   painttool paint|erase   the paint layer's painter or eraser made the current tool
//   brushset FIELD VALUE    the current tool slot's brush: size, alignment (0-4), sizeSpace (0, 1),
//                           spacing, color (R,G,B: the slot's colour on every channel), stencil
//                           (an image file: the stencil's texture); the brush editor, when
//                           there is one, reloads from the slot
//   savemap CHANNEL FILE.png   the paint layer's texture of the channel (display name, lower
//                           case) or the project's composite (composite:NAME), into the run's
//                           output folder
//   print brushhit          -> brushhit={"uv": [4], "normal": [3], "position": [3], "subMesh",
//                              "frame": [16], "valid", "from3D"}
//   print painter           -> painter={"lineMode", "lineDirection": [2], "anchor": [2],
//                              "stencilAdjust", "pendingToggle", "hasLastPoint", "lastPoint": [4],
//                              "erase", "strokes", "points"} (the current painter tool, else the
//                              painter; strokes begun and points added since the run began)
//   print editorhome        -> editorhome={"parent": "toolsettings" | "stack" | "other" | "none",
//                              "host": "toolsettings" | "other" | "none", "children": N times the
//                              editor is a child of a control in any frame or of "toolsettings",
//                              "items": N times "toolsettings" lists it, "stacks": N stacks holding it}
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "gui/uiframe.h"
#include "gui/guiroot.h"
#include "gui/windowregistry.h"
#include "gui/windowstack.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_paint.h"
#include "kvtool_gui_run_scene.h"
#include "layers/layerproject.h"
#include "layers/projectchannels.h"
#include "paint/effectpaint.h"
#include "paint/layerpainter.h"
#include "paintsupport/layerpaintsupport.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "resource/textureresource.h"
#include "tools/brusheditor.h"
#include "tools/vptoollayerpainter.h"

namespace kvtool {

namespace {

namespace LP = orvo::LayerPainter;

std::string number(float p_value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.6g", double(p_value));
  return text;
}

std::string list(const float* p_values, int p_count) {
  std::string text = "[";
  for (int i = 0; i < p_count; ++i) text += (i ? ", " : "") + number(p_values[i]);
  return text + "]";
}

std::string quoted(const std::string& p_text) {
  std::string out = "\"";
  for (char c : p_text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string lower(std::string p_text) {
  for (char& c : p_text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return p_text;
}

constexpr const char* kNoTarget = "no paint target (paint SCENE SIZE)";

std::string runPaintTool(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2 || (p_t[1] != "paint" && p_t[1] != "erase")) return "painttool paint|erase";
  if (!paintLayerTool(r_state, false)) return std::string("painttool: ") + kNoTarget;
  return runGuiRunCommand(r_state, {"tool", p_t[1] == "paint" ? "LPNT" : "LPER"});
}

std::string runBrushSet(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "brushset size|alignment|sizeSpace|spacing|color|stencil VALUE";
  orvo::EffectPaint* paint = LP::targetPaintEffect();
  if (!paintLayerTool(r_state, false) || !paint) return std::string("brushset: ") + kNoTarget;
  orvo::PaintToolSettings& slot = paint->currentSlot();
  orvo::BrushSettings& brush = slot.brush;
  const std::string& field = p_t[1];
  // The editor edits a copy of slot 0; a slot written here is the one it must show.
  auto syncEditor = [] {
    if (orvo::BrushEditor* editor = orvo::BrushEditor::find()) editor->syncFromActiveLayer();
  };
  if (field == "color") {
    float rgb[3];
    if (std::sscanf(p_t[2].c_str(), "%f,%f,%f", &rgb[0], &rgb[1], &rgb[2]) != 3)
      return "brushset color R,G,B";
    for (int c = 0; c < 24; ++c) slot.material.setChannelColor(c, rgb[0], rgb[1], rgb[2]);
    return "";
  }
  if (field == "stencil") {
    std::string error;
    orvo::SmartReference<orvo::TextureResource> texture =
        orvo::getTextureResource(p_t[2].c_str(), cpr::TextureDesc(), 0, false, &error);
    if (!texture) return "brushset stencil: " + p_t[2] + ": " + error;
    brush.stencil.texture = texture;
    brush.validate();
    syncEditor();
    return "";
  }
  float value = 0.0f;
  if (!runFloat(p_t[2], value)) return "brushset " + field + ": a number";
  if (field == "size") {
    brush.tip.param(orvo::BRUSH_SIZE).value = value;
  } else if (field == "spacing") {
    brush.tip.param(orvo::BRUSH_SPACING).value = value;
  } else if (field == "alignment") {
    if (value < 0 || value > 4 || value != float(int(value))) return "brushset alignment 0..4";
    brush.projection.mode = uint8_t(value);
  } else if (field == "sizeSpace") {
    if (value != 0.0f && value != 1.0f) return "brushset sizeSpace 0|1";
    brush.projection.sizeSpace = uint8_t(value);
  } else {
    return "brushset: no field '" + field + "' (size, alignment, sizeSpace, spacing, color, stencil)";
  }
  brush.validate();
  syncEditor();
  return "";
}

std::string runSaveMap(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "savemap CHANNEL FILE.png";
  orvo::EffectPaint* paint = LP::targetPaintEffect();
  orvo::LayerProject* project = LP::getTargetProject();
  if (!paint || !project) return std::string("savemap: ") + kNoTarget;
  std::string name = lower(p_t[1]);
  const bool composite = name.rfind("composite:", 0) == 0;
  if (composite) name = name.substr(10);
  int channel = -1;
  for (int c = 0; c < 24 && channel < 0; ++c)
    if (const char* display = orvo::projectChannelName(c))
      if (lower(display) == name) channel = c;
  if (channel < 0) return "savemap: no channel '" + p_t[1] + "'";
  paint->syncImages();
  orvo::SmartReference<orvo::TextureResource> texture;
  if (composite) {
    if (project->channelBuffers[channel]) texture = project->channelBuffers[channel]->texture;
  } else {
    texture = paint->getChannelTexture(channel);
  }
  if (!texture) return "savemap: the channel '" + p_t[1] + "' has no texture";
  const std::string path = !p_t[2].empty() && p_t[2][0] == '/' ? p_t[2] : r_state.outDir + "/" + p_t[2];
  std::string error;
  if (!orvo::LayerPaintSupport::saveTexture(path, texture.get(), &error)) return "savemap: " + error;
  return "";
}

std::string printBrushHit(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print brushhit";
  if (!paintLayerTool(r_state, false)) return std::string("print brushhit: ") + kNoTarget;
  const orvo::LayerPainterInput& in = orvo::layerPainterInput();
  const orvo::PaintSample& hit = in.hit;
  const float uv[4] = {hit.uv.x, hit.uv.y, hit.uv.z, hit.uv.w};
  const float normal[3] = {hit.normal.x, hit.normal.y, hit.normal.z};
  const float position[3] = {hit.position.x, hit.position.y, hit.position.z};
  r_state.print("brushhit={\"uv\": " + list(uv, 4) + ", \"normal\": " + list(normal, 3) + ", \"position\": " +
                list(position, 3) + ", \"subMesh\": " + (hit.subMesh ? quoted(hit.subMesh->name) : std::string("null")) +
                ", \"frame\": " + list(hit.frame.m, 16) + ", \"valid\": " + runBool(in.hitValid) +
                ", \"from3D\": " + runBool(in.hitFrom3D) + "}");
  return "";
}

std::string printPainter(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print painter";
  orvo::VPToolLayerPainter* tool = paintLayerTool(r_state, false);
  if (!tool) return std::string("print painter: ") + kNoTarget;
  orvo::SmartReference<orvo::VPTool> current = runScene(r_state).toolSlot.currentTool();
  if (current && current.get() == paintLayerTool(r_state, true)) tool = paintLayerTool(r_state, true);
  const orvo::LayerPainterInput& in = orvo::layerPainterInput();
  orvo::Vector4 last = {0, 0, 0, 0};
  orvo::VPToolLayerPainter::lastStrokePoint(last);
  const float lastPoint[4] = {last.x, last.y, last.z, last.w};
  r_state.print("painter={\"lineMode\": " + runBool(tool->lineMode) + ", \"lineDirection\": " +
                list(tool->lineDirection, 2) + ", \"anchor\": " + list(tool->lineAnchor, 2) + ", \"stencilAdjust\": " +
                runBool(tool->stencilAdjustMode) + ", \"pendingToggle\": " + runBool(tool->pendingStencilToggle) +
                ", \"hasLastPoint\": " + runBool(in.hasLastPoint) + ", \"lastPoint\": " + list(lastPoint, 4) +
                ", \"erase\": " + runBool(tool->erase) + ", \"strokes\": " + std::to_string(in.strokesBegun) +
                ", \"points\": " + std::to_string(in.pointsAdded) + "}");
  return "";
}

// Where the brush editor lives: its parent, its host and how often controls hold it, so that a
// check sees it shown once, inside the tool settings while a layer painting tool is current.
std::string printEditorHome(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print editorhome";
  orvo::BrushEditor* editor = orvo::BrushEditor::find();
  if (!editor) return "print editorhome: no brush editor";
  orvo::Window* settings = orvo::WindowRegistry::findWindow("toolsettings");
  std::vector<orvo::Control*> tops;
  for (orvo::UIFrame* f : orvo::UIFrame::getOpenFrames())
    if (f && f->getRoot()) tops.push_back(f->getRoot());
  if (settings) tops.push_back(settings);
  int children = 0, stacks = 0;
  std::vector<orvo::Control*> seen;
  std::vector<orvo::Control*> walk = tops;
  while (!walk.empty()) {
    orvo::Control* c = walk.back();
    walk.pop_back();
    if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
    seen.push_back(c);
    if (auto* stack = dynamic_cast<orvo::WindowStack*>(c))
      for (const orvo::SmartReference<orvo::Window>& w : stack->getWindows())
        if (w.get() == editor) ++stacks;
    for (const orvo::SmartReference<orvo::Control>& child : c->getChildren()) {
      if (child.get() == editor) ++children;
      if (child) walk.push_back(child.get());
    }
  }
  int items = 0;
  if (auto* panel = dynamic_cast<orvo::AutoWindow*>(settings))
    for (const orvo::SmartReference<orvo::Control>& item : panel->items)
      if (item.get() == editor) ++items;
  orvo::Control* parent = editor->parentControl();
  const char* parentKind = !parent ? "none"
                           : parent == settings ? "toolsettings"
                           : dynamic_cast<orvo::WindowStack*>(parent) ? "stack"
                                                                       : "other";
  const orvo::Window* host = editor->host();
  const char* hostKind = !host ? "none" : host == settings ? "toolsettings" : "other";
  r_state.print(std::string("editorhome={\"parent\": \"") + parentKind + "\", \"host\": \"" + hostKind +
                "\", \"children\": " + std::to_string(children) + ", \"items\": " + std::to_string(items) +
                ", \"stacks\": " + std::to_string(stacks) + "}");
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_COMMAND("painttool", runPaintTool);
KVTOOL_GUI_RUN_COMMAND("brushset", runBrushSet);
KVTOOL_GUI_RUN_COMMAND("savemap", runSaveMap);
KVTOOL_GUI_RUN_PRINT("brushhit", printBrushHit);
KVTOOL_GUI_RUN_PRINT("painter", printPainter);
KVTOOL_GUI_RUN_PRINT("editorhome", printEditorHome);

}  // namespace kvtool
