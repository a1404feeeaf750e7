// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool gui run: the paint-selection tools (tool LPMS|LPME|LPPS|LPPL over 5.17's paint target).
//   savemask FILE.png        the project's selection mask as an 8-bit grey PNG, top row = v 1
//                            (written into the --out folder; nothing without a mask)
//   print paintselect        -> paintselect={"tool", "working": [w, h] or null, "needsClear",
//                               "isolation", "feather", "aa", "shadowing", "add", "subtract",
//                               then "corners" (polygon and lasso), "bleedPasses", "featherPass"}
//   selectset FIELD VALUE    a field of the current selection tool's settings record: feather,
//                            aa, shadowing, falloff, maxAngle (feather kept within 0..512), or
//                            isolation (0..1); the face and wand tools' fields too
//                            (kvtool_gui_run_facewand.cpp)
//   print adjust DX DY VALUE MIN MAX   -> adjust=V (adjustValueByDrag)
// Every pass hands the focused frame's input to a current selection tool's shortcuts, as the
// toolbar does each frame in the application.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gui/uiframe.h"
#include "image/image.h"
#include "imagefile/imagefile.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_facewand.h"
#include "kvtool_gui_run_scene.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "tools/painttooltarget.h"
#include "tools/vptoolpaintselect.h"
#include "tools/vptoolpaintselect3d.h"
#include "tools/vptoolpaintselectpoly.h"

namespace kvtool {

namespace {

using orvo::SmartReference;

// Null comes back both for an empty tool slot and for a current tool of another class, because
// dynamic_cast passes a null pointer through. The local reference ends on return, so the pointer
// is borrowed: use it at once and do not keep it across a tool change.
orvo::VPToolPaintSelect* currentSelectTool(RunState& r_state) {
  SmartReference<orvo::VPTool> current = runScene(r_state).toolSlot.currentTool();
  return dynamic_cast<orvo::VPToolPaintSelect*>(current.get());
}

// As in the other commands here, an empty return string means success, and any other text is a
// usage line or an error.
std::string runSaveMask(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "savemask FILE.png";
  const std::string& file = p_t[1];
  // The name is joined to the output folder below, so a slash or a dot name would make the path
  // point somewhere other than a file directly in that folder.
  if (file.empty() || file.find('/') != std::string::npos || file == "." || file == "..")
    return "savemask takes a plain file name (it is written into the --out folder)";
  orvo::PaintToolTarget* target = orvo::PaintToolTarget::active();
  if (!target) return "savemask: no paint target (paint SCENE SIZE)";
  const std::vector<uint8_t> bytes = target->selectionMaskBytes();
  // An empty vector means the project has no mask. That is a result and not an error, so the run
  // prints it and writes no file.
  if (bytes.empty()) {
    r_state.print("savemask=none");
    return "";
  }
  // The copy below reads w * h bytes, so the mask has to hold one byte for each pixel of the
  // target at this size.
  const uint32_t w = target->width(), h = target->height();
  orvo::ImageDesc desc;
  desc.width = w;
  desc.height = h;
  desc.format = uint8_t(cpr::R8);
  orvo::ImageHandle image = orvo::createImage(desc);
  if (!image || !image->isAllocated()) return "savemask: no memory for the image";
  // The mask's row 0 is v = 0; the file's first row is the top, v = 1.
  uint8_t* out = static_cast<uint8_t*>(image->level(0, 0).data);
  // Flips the rows: with h = 4, file row 0 takes mask row 3 and file row 3 takes mask row 0.
  // Widening to size_t before multiplying keeps the offset from wrapping at 32 bits. Image rows
  // are taken to lie exactly w bytes apart.
  for (uint32_t y = 0; y < h; ++y) std::memcpy(out + size_t(y) * w, bytes.data() + size_t(h - 1 - y) * w, w);
  const std::string path = r_state.outDir + "/" + file;
  std::string error;
  if (!orvo::saveImageFile(image, path.c_str(), &error)) return "savemask: cannot write '" + path + "': " + error;
  return "";
}

// Builds one JSON object by hand. With no selection tool the basic fields are still present as
// null, while corners, bleedPasses and featherPass are left out.
std::string printPaintSelect(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print paintselect";
  orvo::VPToolPaintSelect* tool = currentSelectTool(r_state);
  std::string line = "paintselect={\"tool\": ";
  if (tool) {
    line += '"';
    line += orvo::fourCCText(tool->getTypeCode());
    line += '"';
  } else {
    line += "null";
  }
  line += ", \"working\": ";
  if (tool && tool->workingSelection) {
    line += '[';
    line += std::to_string(tool->workingSelection->desc().width);
    line += ", ";
    line += std::to_string(tool->workingSelection->desc().height);
    line += ']';
  } else {
    line += "null";
  }
  // Without a tool this is false and not null, unlike the settings further down.
  line += ", \"needsClear\": " + runBool(tool && tool->needsClear);
  // Isolation is a shared value outside the tools' settings records, so it is reported even when
  // no selection tool is current.
  line += ", \"isolation\": " + runNum(orvo::paintSelectIsolation);
  if (tool) {
    const orvo::PaintSelectSettings& s = tool->settings();
    // Only the 3D tools carry viewport shadowing; any other selection tool reports false here.
    auto* tool3D = dynamic_cast<orvo::VPToolPaintSelect3D*>(tool);
    line += ", \"feather\": " + std::to_string(s.feather) + ", \"aa\": " + runBool(s.antiAliased) +
            ", \"shadowing\": " + runBool(tool3D && tool3D->settings3D().viewportShadowing) +
            ", \"add\": " + runBool(tool->addMode) + ", \"subtract\": " + runBool(tool->subtractMode);
    if (auto* poly = dynamic_cast<orvo::VPToolPaintSelectPoly*>(tool)) line += ", \"corners\": " + std::to_string(poly->polygon.points.size());
    line += ", \"bleedPasses\": " + std::to_string(tool->lastBleedPasses) +
            ", \"featherPass\": " + runBool(tool->lastFeatherRan);
  } else {
    line += ", \"feather\": null, \"aa\": null, \"shadowing\": null, \"add\": null, \"subtract\": null";
  }
  r_state.print(line + "}");
  return "";
}

// Accepts the text only if strtod consumes all of it: "12" passes, while "12px" stops at the p and
// fails. The empty check is needed because strtod would leave the end pointer on the terminator
// and the text would pass as 0. "inf" and "nan" do parse, so callers must handle them.
bool parseNumber(const std::string& p_text, double& r_value) {
  if (p_text.empty()) return false;
  char* end = nullptr;
  r_value = std::strtod(p_text.c_str(), &end);
  return end && *end == '\0';
}

std::string runSelectSet(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "selectset FIELD VALUE";
  double value = 0.0;
  if (!parseNumber(p_t[2], value)) return "selectset: '" + p_t[2] + "' is not a number";
  // Handled before the tool lookup, so isolation can be set while no selection tool is current.
  if (p_t[1] == "isolation") {
    orvo::paintSelectIsolation = orvo::clampIsolation(float(value));
    return "";
  }
  orvo::VPToolPaintSelect* tool = currentSelectTool(r_state);
  if (!tool) return "selectset: the current tool is no selection tool";
  orvo::PaintSelectSettings& s = tool->settings();
  const std::string& field = p_t[1];
  if (field == "feather") {
    s.feather = orvo::clampFeather(value);
  } else if (field == "aa") {
    // Any value other than zero switches the flag on, 0.5 included.
    s.antiAliased = value != 0.0;
  } else if (field == "falloff") {
    // Clamped to 0..1, so 1.7 becomes 1 and -2 becomes 0; an infinite or NaN value becomes 0.
    s.falloff = std::isfinite(value) ? float(std::fmin(std::fmax(value, 0.0), 1.0)) : 0.0f;
  } else if (field == "maxAngle") {
    // The lower bound is 0.01, so an angle of 0 is stored as 0.01. A value that is not finite
    // opens the limit fully, to 180.
    s.maxAngle = std::isfinite(value) ? float(std::fmin(std::fmax(value, 0.01), 180.0)) : 180.0f;
  } else if (field == "shadowing") {
    auto* tool3D = dynamic_cast<orvo::VPToolPaintSelect3D*>(tool);
    if (!tool3D) return "selectset: the current tool has no viewport shadowing";
    tool3D->settings3D().viewportShadowing = value != 0.0;
  } else {
    std::string error;
    // A true result means the helper knew the field. Its error text is then the command's result,
    // and an empty one stands for success.
    if (selectSetFaceWandField(tool, field, value, error)) return error;
    return "selectset: no field '" + field +
           "' (feather, aa, shadowing, falloff, maxAngle, isolation, tolerance, contiguous, space, selectFrom, "
           "doubleClick, entireMesh)";
  }
  return "";
}

std::string printAdjust(RunState& r_state, const Tokens& p_t) {
  float dx = 0, dy = 0, value = 0, minimum = 0, maximum = 0;
  if (p_t.size() != 7 || !runFloat(p_t[2], dx) || !runFloat(p_t[3], dy) || !runFloat(p_t[4], value) ||
      !runFloat(p_t[5], minimum) || !runFloat(p_t[6], maximum))
    return "print adjust DX DY VALUE MIN MAX";
  // Written as a negation so that a NaN bound is refused too; equal bounds pass.
  if (!(minimum <= maximum)) return "print adjust: MIN above MAX";
  // The value is adjusted in place, so the line printed next shows the result and not the input.
  orvo::adjustValueByDrag(dx, dy, value, minimum, maximum);
  r_state.print("adjust=" + runNum(value));
  return "";
}

void afterPass(RunState& r_state) {
  orvo::VPToolPaintSelect* tool = currentSelectTool(r_state);
  if (!tool) return;
  // With no active frame the run falls back to its frame named "main"; if that is missing too, the
  // tool gets no input in this pass.
  orvo::UIFrame* frame = orvo::UIFrame::findActiveFrame();
  if (!frame) frame = r_state.findFrame("main");
  if (frame) tool->handleShortcuts(frame->getInput());
}

}  // namespace

KVTOOL_GUI_RUN_COMMAND("savemask", runSaveMask);
KVTOOL_GUI_RUN_PRINT("paintselect", printPaintSelect);
KVTOOL_GUI_RUN_COMMAND("selectset", runSelectSet);
KVTOOL_GUI_RUN_PRINT("adjust", printAdjust);
KVTOOL_GUI_RUN_PASS_HOOK(afterPass);

}  // namespace kvtool
