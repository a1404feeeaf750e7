// kvtool vp: the viewport tool framework without a window.
//   vp tool [--toolbar CODE,...] [OP...]
//     A tool slot and the toolbar's tool entries: the codes of --toolbar (default the transform
//     and the area-selection sets), each tool made by the factory or, for a code the factory
//     does not make yet, by a placeholder of that code. Ops, one line each:
//       alloc:CODE        -> "alloc CODE=CODE NAME" or "alloc CODE=null" (the log line on stderr)
//       make:T:CODE       -> "made T": a recording tool named T with that code joins the toolbar
//       drop:T            -> "dropped T": the toolbar and the tool lose T's references
//       select:T|none     -> "current=T|-": the toolbar's selection sequence with T
//       push:T|empty      -> "push=true|false"; pop -> "pop=true|false"
//       state             -> "slot current=T|- saved=T|-", then per made tool
//                            "tool T active=0|1 activations=N settings=K" (K numbers the
//                            settings records, 0 for none: same record, same K)
//       shortcut:KEY[,KEY...][:MASK]  -> "shortcut=CODE|0": those keys pressed in one pass with
//                            exactly MASK held; the toolbar's shortcut handling, then the
//                            editor's application of the pending switch
//       sets              -> "transform=... area=... paint=..."
//       log               -> "log=..." the recording tools' calls since the last log
//                            (T.NAME[:ARG], comma-joined) and the posted tool-change events
//                            (event.ToolChange:OLD:NEW)
//   vp view [--size WxH] [--fov F] [--aspect A] [--ortho H] [--near N] [--far F]
//           [--world M0,...,M15] OP...
//     One camera view (the record's defaults, then the options; --ortho makes it orthographic
//     with that height). Ops, one line each, floats "%.9g":
//       focal:FOV -> "focal=MM" (FOV 0: the view's own)   setfocal:MM -> "fov=DEG" (kept)
//       aspect -> "aspect=A"   unproject:PX:PY -> "unproject=X,Y,Z"
//       toscreen:X:Y:Z -> "toscreen=SX,SY,SZ,W"   hash -> "hash=0x%016llx"
//       rayplane:OX:OY:OZ:DX:DY:DZ:NX:NY:NZ:PX:PY:PZ -> "rayplane=X,Y,Z" or "rayplane=none"
//       segment:PX:PY:PZ:AX:AY:AZ:BX:BY:BZ -> "segment=D,T"
//   vp units OP...
//     The length-unit table. Ops, one line each: parse:TEXT -> "unit=I"; factor:FROM:TO ->
//     "factor=F" ("%.9g"); names -> eight lines "I NAME ABBR METRES".
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/eventqueue.h"
#include "gui/input.h"
#include "kvtool.h"
#include "kvtool_recordingtool.h"
#include "scene/fourcc.h"
#include "scene/vptool.h"
#include "viewport/cameraviewops.h"
#include "viewport/eventtoolchange.h"
#include "viewport/toolbartools.h"
#include "viewport/toolsettingswindow.h"
#include "viewport/vpguidemisc.h"
#include "viewport/vptoolfactory.h"

namespace kvtool {
// kvtool_vppanel.cpp: the Transform panel's callbacks on a scene.
int runVpPanel(const Args& p_args);
}  // namespace kvtool

namespace {

using orvo::SmartReference;
using orvo::VPTool;

std::vector<std::string> s_log;

// Logs "NAME.CALL" to the verb's log.
kvtool::RecordingTool::Sink logAs(const std::string& p_name) {
  return [p_name](const char* p_call) { s_log.push_back(p_name + "." + p_call); };
}

// The recording tool, also logging the toolbar's shortcut handling; a placeholder tool (not
// logged) passes its calls to no one.
class RecordingTool : public kvtool::RecordingTool {
 public:
  RecordingTool(const std::string& p_name, uint32_t p_code, bool p_logged)
      : kvtool::RecordingTool(p_name, p_code, p_logged ? logAs(p_name) : Sink()) {}
  void handleShortcuts(const orvo::Input& p_input) override {
    note("handleShortcuts");
    VPTool::handleShortcuts(p_input);
  }
};

std::string codeList(const std::vector<uint32_t>& p_codes) {
  std::string text;
  for (uint32_t code : p_codes) {
    if (!text.empty()) text += ',';
    text += orvo::fourCCText(code);
  }
  return text;
}

int keyIndex(const std::string& p_name) {
  for (int i = 1; i < orvo::Input::kKeyCount; ++i)
    if (p_name == orvo::Input::keyName(i)) return i;
  return -1;
}

class ToolRun {
 public:
  int run(const kvtool::Args& p_args) {
    std::string toolbarCodes;
    std::vector<uint32_t> codes;
    if (kvtool::option(p_args, "--toolbar", toolbarCodes)) {
      for (const std::string& text : kvtool::splitAt(toolbarCodes, ',')) {
        uint32_t code = 0;
        if (!kvtool::parseToolCode(text, code)) return kvtool::fail("vp tool: --toolbar takes four-letter codes: " + text);
        codes.push_back(code);
      }
    } else {
      codes = orvo::transformToolSet();
      codes.insert(codes.end(), orvo::areaSelectionToolSet().begin(), orvo::areaSelectionToolSet().end());
    }
    m_toolbar.slot = &m_slot;
    m_toolbar.settingsWindow = m_settings.get();
    for (uint32_t code : codes) {
      VPTool* tool = orvo::isFactoryToolType(code) ? VPTool::AllocByType(code) : nullptr;
      if (!tool) tool = new RecordingTool(orvo::fourCCText(code), code, false);
      m_toolbar.tools.emplace_back(tool);
    }
    for (size_t i = 1; i < p_args.size(); ++i) {
      if (p_args[i] == "--toolbar") {
        ++i;
        continue;
      }
      if (!op(p_args[i])) return 1;
    }
    orvo::discardEvents();
    // The slot lets go of its tools before the toolbar.
    m_slot.saved.release();
    m_slot.current.release();
    return 0;
  }

 private:
  RecordingTool* named(const std::string& p_name) {
    auto found = m_tools.find(p_name);
    if (found == m_tools.end()) {
      kvtool::fail("vp tool: no tool named " + p_name);
      return nullptr;
    }
    return found->second.get();
  }

  std::string nameOf(const SmartReference<VPTool>& p_tool) const {
    if (!p_tool) return "-";
    return p_tool->getName();
  }

  // Takes the tool-change events into the log.
  void collectEvents() {
    while (SmartReference<orvo::Event> event = orvo::takeEvent()) {
      if (auto* change = dynamic_cast<orvo::EventToolChange*>(event.get()))
        s_log.push_back("event.ToolChange:" + (change->previousType ? orvo::fourCCText(change->previousType) : std::string("0")) +
                        ":" + (change->requestedType ? orvo::fourCCText(change->requestedType) : std::string("0")));
    }
  }

  bool op(const std::string& p_op) {
    const std::vector<std::string> parts = kvtool::splitAt(p_op, ':');
    const std::string& verb = parts[0];
    uint32_t code = 0;
    if (verb == "alloc" && parts.size() == 2 && kvtool::parseToolCode(parts[1], code)) {
      SmartReference<VPTool> tool(VPTool::AllocByType(code));
      if (tool)
        std::printf("alloc %s=%s %s\n", parts[1].c_str(), orvo::fourCCText(tool->getTypeCode()).c_str(), tool->getName());
      else
        std::printf("alloc %s=null\n", parts[1].c_str());
    } else if (verb == "make" && parts.size() == 3 && kvtool::parseToolCode(parts[2], code)) {
      if (parts[1].empty() || parts[1] == "-" || parts[1] == "none" || parts[1] == "empty")
        return kvtool::fail("vp tool: make needs a tool name: " + p_op) == 0;
      SmartReference<RecordingTool> tool(new RecordingTool(parts[1], code, true));
      m_tools[parts[1]] = tool;
      m_toolbar.tools.emplace_back(tool.get());
      std::printf("made %s\n", parts[1].c_str());
    } else if (verb == "drop" && parts.size() == 2) {
      RecordingTool* tool = named(parts[1]);
      if (!tool) return false;
      for (SmartReference<VPTool>& entry : m_toolbar.tools)
        if (entry.get() == tool) entry.release();
      m_tools.erase(parts[1]);
      std::printf("dropped %s\n", parts[1].c_str());
    } else if (verb == "select" && parts.size() == 2) {
      VPTool* tool = nullptr;
      if (parts[1] != "none" && !(tool = named(parts[1]))) return false;
      m_toolbar.selectTool(tool);
      collectEvents();
      std::printf("current=%s\n", nameOf(m_slot.current).c_str());
    } else if (verb == "push" && parts.size() == 2) {
      SmartReference<VPTool> tool;
      if (parts[1] != "empty") {
        tool = named(parts[1]);
        if (!tool) return false;
      }
      std::printf("push=%s\n", m_slot.pushTemporaryTool(std::move(tool)) ? "true" : "false");
    } else if (verb == "pop" && parts.size() == 1) {
      std::printf("pop=%s\n", m_slot.popTemporaryTool() ? "true" : "false");
    } else if (verb == "state" && parts.size() == 1) {
      std::printf("slot current=%s saved=%s\n", nameOf(m_slot.current).c_str(), nameOf(m_slot.saved).c_str());
      for (const auto& entry : m_tools) {
        const RecordingTool& tool = *entry.second;
        int record = 0;
        if (tool.typeSettings) {
          auto found = m_records.find(tool.typeSettings);
          if (found == m_records.end()) found = m_records.emplace(tool.typeSettings, int(m_records.size()) + 1).first;
          record = found->second;
        }
        std::printf("tool %s active=%d activations=%d settings=%d\n", tool.name.c_str(), tool.active ? 1 : 0,
                    tool.activationCount, record);
      }
    } else if (verb == "shortcut" && (parts.size() == 2 || parts.size() == 3)) {
      orvo::Input input;
      long long mask = 0;
      if (parts.size() == 3 && (!kvtool::parseInt(parts[2], mask) || mask < 0 || mask > 15))
        return kvtool::fail("vp tool: a modifier mask is 0 to 15: " + p_op) == 0;
      static const int kModifierKeys[4] = {orvo::Input::KEY_SHIFT, orvo::Input::KEY_CTRL, orvo::Input::KEY_ALT,
                                           orvo::Input::KEY_CMD};
      for (int bit = 0; bit < 4; ++bit)
        if (mask & (1 << bit)) input.key(kModifierKeys[bit]).down = 1;
      for (const std::string& name : kvtool::splitAt(parts[1], ',')) {
        const int key = keyIndex(name);
        if (key < 0) return kvtool::fail("vp tool: unknown key " + name) == 0;
        input.key(key).down = 1;
        input.key(key).pressed = 1;
      }
      m_toolbar.handleShortcuts(input);
      const uint32_t pending = orvo::getPendingToolType();
      std::printf("shortcut=%s\n", pending ? orvo::fourCCText(pending).c_str() : "0");
      m_toolbar.applyPendingToolType();
      collectEvents();
    } else if (verb == "sets" && parts.size() == 1) {
      std::printf("transform=%s area=%s paint=%s\n", codeList(orvo::transformToolSet()).c_str(),
                  codeList(orvo::areaSelectionToolSet()).c_str(), codeList(orvo::paintSelectionToolSet()).c_str());
    } else if (verb == "log" && parts.size() == 1) {
      std::string text;
      for (const std::string& call : s_log) {
        if (!text.empty()) text += ',';
        text += call;
      }
      s_log.clear();
      std::printf("log=%s\n", text.c_str());
    } else {
      return kvtool::fail("vp tool: unknown op " + p_op) == 0;
    }
    return true;
  }

  SmartReference<orvo::ToolSettingsWindow> m_settings{new orvo::ToolSettingsWindow()};
  orvo::ToolbarTools m_toolbar;
  orvo::ToolSlot m_slot;
  std::map<std::string, SmartReference<RecordingTool>> m_tools;
  std::map<const orvo::VPToolTypeSettings*, int> m_records;
};

// A finite float, or false.
bool viewFloat(const std::string& p_text, float& r_value) {
  double value = 0.0;
  if (!kvtool::parseDouble(p_text, value) || !std::isfinite(value) || std::fabs(value) > 3.4e38) return false;
  r_value = float(value);
  return true;
}

// The numbers of an op after its verb, exactly p_count of them.
bool viewNumbers(const std::vector<std::string>& p_parts, size_t p_count, float* r_values) {
  if (p_parts.size() != p_count + 1) return false;
  for (size_t i = 0; i < p_count; ++i)
    if (!viewFloat(p_parts[i + 1], r_values[i])) return false;
  return true;
}

std::string num9(float p_value) {
  char buffer[40];
  std::snprintf(buffer, sizeof(buffer), "%.9g", double(p_value));
  return buffer;
}

int runView(const kvtool::Args& p_args) {
  orvo::CameraView view;
  size_t i = 1;
  for (; i < p_args.size() && p_args[i].rfind("--", 0) == 0; i += 2) {
    const std::string& name = p_args[i];
    if (i + 1 >= p_args.size()) return kvtool::fail("vp view: " + name + " needs a value");
    const std::string& value = p_args[i + 1];
    float number = 0.0f;
    if (name == "--size") {
      long long w = 0, h = 0;
      const size_t x = value.find('x');
      if (x == std::string::npos || !kvtool::parseInt(value.substr(0, x), w) ||
          !kvtool::parseInt(value.substr(x + 1), h) || w < 1 || h < 1 || w > 65536 || h > 65536)
        return kvtool::fail("vp view: --size takes WxH, 1 to 65536 each: " + value);
      view.width = uint32_t(w);
      view.height = uint32_t(h);
    } else if (name == "--world") {
      const std::vector<std::string> parts = kvtool::splitAt(value, ',');
      if (parts.size() != 16) return kvtool::fail("vp view: --world takes 16 numbers: " + value);
      for (size_t k = 0; k < 16; ++k)
        if (!viewFloat(parts[k], view.cameraMatrix[k])) return kvtool::fail("vp view: bad number in --world: " + parts[k]);
    } else if (!viewFloat(value, number)) {
      return kvtool::fail("vp view: bad number for " + name + ": " + value);
    } else if (name == "--fov") {
      if (!(number > 0.0f && number < 180.0f)) return kvtool::fail("vp view: --fov lies between 0 and 180: " + value);
      view.fieldOfView = number;
    } else if (name == "--aspect") {
      view.aspect = number;
    } else if (name == "--ortho") {
      if (!(number > 0.0f)) return kvtool::fail("vp view: --ortho takes a height above 0: " + value);
      view.projection = orvo::PROJECTION_ORTHOGRAPHIC;
      view.orthoHeight = number;
    } else if (name == "--near") {
      if (!(number > 0.0f)) return kvtool::fail("vp view: --near takes a distance above 0: " + value);
      view.nearPlane = number;
    } else if (name == "--far") {
      view.farPlane = number;
    } else {
      return kvtool::fail("vp view: unknown option " + name);
    }
  }
  if (i >= p_args.size()) return kvtool::fail("vp view: expected an op");
  for (; i < p_args.size(); ++i) {
    const std::string& op = p_args[i];
    const std::vector<std::string> parts = kvtool::splitAt(op, ':');
    const std::string& verb = parts[0];
    float v[12] = {};
    const auto bad = [&] { return kvtool::fail("vp view: bad op " + op); };
    if (verb == "focal") {
      if (!viewNumbers(parts, 1, v) || v[0] < 0.0f || v[0] >= 180.0f) return bad();
      std::printf("focal=%s\n", num9(orvo::getFocalLength(view, v[0])).c_str());
    } else if (verb == "setfocal") {
      if (!viewNumbers(parts, 1, v) || !(v[0] > 0.0f)) return bad();
      std::printf("fov=%s\n", num9(orvo::setFocalLength(view, v[0])).c_str());
    } else if (verb == "aspect" && parts.size() == 1) {
      std::printf("aspect=%s\n", num9(view.effectiveAspect()).c_str());
    } else if (verb == "unproject") {
      if (!viewNumbers(parts, 2, v)) return bad();
      float r[3];
      orvo::unproject(view, v[0], v[1], r);
      std::printf("unproject=%s,%s,%s\n", num9(r[0]).c_str(), num9(r[1]).c_str(), num9(r[2]).c_str());
    } else if (verb == "toscreen") {
      if (!viewNumbers(parts, 3, v)) return bad();
      const float point[3] = {v[0], v[1], v[2]};
      float r[4];
      orvo::worldToScreen(view, point, r);
      std::printf("toscreen=%s,%s,%s,%s\n", num9(r[0]).c_str(), num9(r[1]).c_str(), num9(r[2]).c_str(),
                  num9(r[3]).c_str());
    } else if (verb == "hash" && parts.size() == 1) {
      std::printf("hash=0x%016llx\n", static_cast<unsigned long long>(orvo::hashCameraView(view)));
    } else if (verb == "rayplane") {
      if (!viewNumbers(parts, 12, v)) return bad();
      const float o[3] = {v[0], v[1], v[2]}, d[3] = {v[3], v[4], v[5]}, n[3] = {v[6], v[7], v[8]},
                  p[3] = {v[9], v[10], v[11]};
      float r[4];
      if (orvo::intersectRayPlane(o, d, n, p, r))
        std::printf("rayplane=%s,%s,%s\n", num9(r[0]).c_str(), num9(r[1]).c_str(), num9(r[2]).c_str());
      else
        std::printf("rayplane=none\n");
    } else if (verb == "segment") {
      if (!viewNumbers(parts, 9, v)) return bad();
      const float p[3] = {v[0], v[1], v[2]}, a[3] = {v[3], v[4], v[5]}, b[3] = {v[6], v[7], v[8]};
      float t = 0.0f;
      const float d = orvo::distanceToSegment(p, a, b, t);
      std::printf("segment=%s,%s\n", num9(d).c_str(), num9(t).c_str());
    } else {
      return bad();
    }
  }
  return 0;
}

// A whole number in the int32 range.
bool parseIndex(const std::string& p_text, long long& r_value) {
  if (p_text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  r_value = std::strtoll(p_text.c_str(), &end, 10);
  return errno == 0 && *end == 0 && r_value >= INT32_MIN && r_value <= INT32_MAX;
}

int runUnits(const kvtool::Args& p_args) {
  if (p_args.size() < 2) return kvtool::fail("vp units: expected an op (parse:TEXT factor:FROM:TO names)");
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& op = p_args[i];
    if (op.compare(0, 6, "parse:") == 0) {
      std::printf("unit=%d\n", orvo::parseLengthUnit(op.c_str() + 6));
    } else if (op.compare(0, 7, "factor:") == 0) {
      const std::vector<std::string> parts = kvtool::splitAt(op, ':');
      long long from = 0, to = 0;
      if (parts.size() != 3 || !parseIndex(parts[1], from) || !parseIndex(parts[2], to))
        return kvtool::fail("vp units: bad op " + op);
      std::printf("factor=%s\n", num9(orvo::lengthUnitFactor(int32_t(from), int32_t(to))).c_str());
    } else if (op == "names") {
      for (int32_t u = 0; u < orvo::kLengthUnitCount; ++u)
        std::printf("%d %s %s %.9g\n", u, orvo::lengthUnitName(u), orvo::lengthUnitAbbreviation(u),
                    orvo::lengthUnitMetres(u));
    } else {
      return kvtool::fail("vp units: bad op " + op);
    }
  }
  return 0;
}

int runVp(const kvtool::Args& p_args) {
  if (p_args.empty()) return kvtool::fail("vp: expected a verb (tool, view, units, panel)");
  if (p_args[0] == "panel") return kvtool::runVpPanel(p_args);
  if (p_args[0] == "tool") {
    ToolRun run;
    return run.run(p_args);
  }
  if (p_args[0] == "view") return runView(p_args);
  if (p_args[0] == "units") return runUnits(p_args);
  return kvtool::fail("vp: unknown verb " + p_args[0]);
}

}  // namespace

KVTOOL_AREA("vp", "vp tool [--toolbar CODE,...] [OP...]  (alloc:CODE make:T:CODE drop:T select:T|none push:T|empty pop\n"
                  "                                    state shortcut:KEY[,KEY...][:MASK] sets log)\n"
                  "vp view [--size WxH] [--fov F] [--aspect A] [--ortho H] [--near N] [--far F] [--world M0,...,M15] OP...\n"
                  "        (focal:FOV setfocal:MM aspect unproject:PX:PY toscreen:X:Y:Z hash rayplane:O3:D3:N3:P3\n"
                  "         segment:P3:A3:B3)\n"
                  "vp units OP...  (parse:TEXT factor:FROM:TO names)\n"
                  "vp panel SCENE OP...  (pivot:OBJ:X:Y:Z move:OBJ:X:Y:Z camtarget:OBJ:0|1)",
            runVp);
