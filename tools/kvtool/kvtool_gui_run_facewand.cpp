// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool gui run: the face, UV-island, mesh and wand selection tools (tool LPFS|LPUS|LPCS|WAND
// over 5.17's paint target).
//   print wand     -> wand={"tolerance", "contiguous", "space", "selectFrom", "sample": [4], "armed"}
//                     (space "UV" or "3D"; null fields without a current wand)
//   print marked   -> marked={"OBJ": [triangles], ...}: the face tool's marked triangles per mesh
//                     object (by name)
//   print hovered  -> hovered={"object": name or null, "triangles": [...]}
//   selectset also takes tolerance, contiguous, space, selectFrom, doubleClick and entireMesh.
//   paintchannel N -> the paint target project's active channel (1 Normal, 2 Color, ...)
//   paintlayer TAG -> a layer of that effect type added above the selected one and selected
#include "kvtool_gui_run_facewand.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "paint/layerpainter.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "tools/vptoolpaintselectface.h"
#include "tools/vptoolpaintwand.h"

namespace kvtool {

namespace {

using orvo::SmartReference;

// The cast gives null both when the slot holds no tool and when the tool is of another kind, so
// callers test the result before using it.
template <class Tool>
Tool* currentTool(RunState& r_state) {
  SmartReference<orvo::VPTool> current = runScene(r_state).toolSlot.currentTool();
  return dynamic_cast<Tool*>(current.get());
}

// Quotes and backslashes get a backslash in front and control characters are dropped, so a name
// containing a line break still prints on one line: a"b becomes "a\"b".
std::string quoted(const std::string& p_text) {
  std::string out = "\"";
  for (char c : p_text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would compare
    // as negative and be dropped with the control characters.
    if (static_cast<unsigned char>(c) >= 0x20) out.push_back(c);
  }
  return out + "\"";
}

// The set iterates in ascending order, so equal selections print the same text: 7 and 2 give [2,
// 7], and an empty set gives [].
std::string triangleList(const std::set<uint32_t>& p_triangles) {
  std::string out = "[";
  for (uint32_t t : p_triangles) {
    if (out.size() > 1) out += ", ";
    out += std::to_string(t);
  }
  return out + "]";
}

std::string printWand(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print wand";
  orvo::VPToolPaintWand* wand = currentTool<orvo::VPToolPaintWand>(r_state);
  // Having no wand is an answer here, not an error: the line is printed with null fields, while
  // print marked and print hovered fail without their tool.
  if (!wand) {
    r_state.print(
        "wand={\"tolerance\": null, \"contiguous\": null, \"space\": null, \"selectFrom\": null, \"sample\": null, "
        "\"armed\": null}");
    return "";
  }
  const orvo::WandSettings& s = wand->wandSettings();
  r_state.print("wand={\"tolerance\": " + runNum(s.tolerance) + ", \"contiguous\": " + runBool(s.contiguous) +
                ", \"space\": \"" + (s.space ? "3D" : "UV") + "\", \"selectFrom\": " + std::to_string(s.selectFrom) +
                ", \"sample\": [" + runNum(wand->sample[0]) + ", " + runNum(wand->sample[1]) + ", " +
                runNum(wand->sample[2]) + ", " + runNum(wand->sample[3]) + "], \"armed\": " + runBool(wand->armed) +
                "}");
  return "";
}

std::string printMarked(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print marked";
  orvo::VPToolPaintSelectFace* face = currentTool<orvo::VPToolPaintSelectFace>(r_state);
  if (!face) return "print marked: the current tool is no face selection tool";
  std::string line = "marked={";
  for (const auto& entry : face->markedTriangles) {
    // The opening text "marked={" is 8 characters long, so a longer line already holds an entry
    // and needs a separator. Changing that text means changing this number.
    if (line.size() > 8) line += ", ";
    line += quoted(entry.first ? entry.first->name : std::string()) + ": " + triangleList(entry.second);
  }
  r_state.print(line + "}");
  return "";
}

std::string printHovered(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print hovered";
  orvo::VPToolPaintSelectFace* face = currentTool<orvo::VPToolPaintSelectFace>(r_state);
  if (!face) return "print hovered: the current tool is no face selection tool";
  // A missing mesh prints a bare null, which stays distinct from an object whose name is "null",
  // since names are quoted.
  r_state.print("hovered={\"object\": " + (face->hoveredMesh ? quoted(face->hoveredMesh->name) : std::string("null")) +
                ", \"triangles\": " + triangleList(face->hoveredTriangles) + "}");
  return "";
}

std::string runPaintChannel(RunState&, const Tokens& p_t) {
  int channel = 0;
  // The length test comes first because p_t[1] exists only if it passes. Channel 0 is refused, and
  // kLayerChannels is itself out of range, so the highest accepted channel is one below it.
  if (p_t.size() != 2 || !runInt(p_t[1], channel) || channel < 1 || channel >= orvo::kLayerChannels)
    return "paintchannel N (1 Normal, 2 Color, ...)";
  orvo::LayerProject* project = orvo::LayerPainter::getTargetProject();
  if (!project) return "paintchannel: no paint target (paint SCENE SIZE)";
  project->setActiveChannel(channel);
  return "";
}

std::string runPaintLayer(RunState&, const Tokens& p_t) {
  // The tag must be exactly four characters, which is checked before effectTag converts it.
  if (p_t.size() != 2 || p_t[1].size() != 4) return "paintlayer TAG";
  orvo::LayerProject* project = orvo::LayerPainter::getTargetProject();
  if (!project) return "paintlayer: no paint target (paint SCENE SIZE)";
  if (!project->addLayerOfType(orvo::effectTag(p_t[1].c_str()))) return "paintlayer: no layer of type " + p_t[1];
  return "";
}

}  // namespace

// The caller needs both results: true alone means only that the field name was recognised. r_error
// is never cleared here, so it must come in empty for an empty string to mean that the value was
// stored.
bool selectSetFaceWandField(orvo::VPToolPaintSelect* p_tool, const std::string& p_field, double p_value,
                            std::string& r_error) {
  const bool wandField = p_field == "tolerance" || p_field == "contiguous" || p_field == "space" ||
                         p_field == "selectFrom";
  const bool faceField = p_field == "doubleClick" || p_field == "entireMesh";
  if (!wandField && !faceField) return false;
  // NaN and infinities become 0 before anything is stored. std::clamp would pass NaN through, and
  // converting that to an integer is undefined; NaN would also count as nonzero and switch the
  // flags on. An infinite tolerance therefore ends up as 0, not 100.
  if (!std::isfinite(p_value)) p_value = 0.0;
  if (wandField) {
    auto* wand = dynamic_cast<orvo::VPToolPaintWand*>(p_tool);
    if (!wand) {
      r_error = "selectset: the current tool has no " + p_field;
      return true;
    }
    orvo::WandSettings& s = wand->wandSettings();
    // Out-of-range values are pulled to the nearest limit rather than refused: 250 is stored as
    // 100 and -5 as 0.
    if (p_field == "tolerance") s.tolerance = float(std::clamp(p_value, 0.0, 100.0));
    if (p_field == "contiguous") s.contiguous = p_value != 0.0;
    if (p_field == "space") s.space = p_value != 0.0;
    // The conversion truncates after clamping, so 0.7 selects 0 and only 1 or more selects 1. The
    // flags above differ: 0.7 turns them on.
    if (p_field == "selectFrom") s.selectFrom = int32_t(std::clamp(p_value, 0.0, 1.0));
    return true;
  }
  auto* face = dynamic_cast<orvo::VPToolPaintSelectFace*>(p_tool);
  if (!face) {
    r_error = "selectset: the current tool has no " + p_field;
    return true;
  }
  orvo::PaintSelectFaceSettings& s = face->faceSettings();
  // Clamping comes before truncation, so 1.9 is stored as 1 and 7 as 2.
  if (p_field == "doubleClick") s.doubleClickAction = int32_t(std::clamp(p_value, 0.0, 2.0));
  if (p_field == "entireMesh") s.selectEntireMesh = p_value != 0.0;
  return true;
}

// The handlers are local to this source, so these registrations are what ties them to their words.
// A print handler receives "print" as token 0 and its own word as token 1, hence the size of 2
// they check.
KVTOOL_GUI_RUN_COMMAND("paintchannel", runPaintChannel);
KVTOOL_GUI_RUN_COMMAND("paintlayer", runPaintLayer);
KVTOOL_GUI_RUN_PRINT("wand", printWand);
KVTOOL_GUI_RUN_PRINT("marked", printMarked);
KVTOOL_GUI_RUN_PRINT("hovered", printHovered);

}  // namespace kvtool
