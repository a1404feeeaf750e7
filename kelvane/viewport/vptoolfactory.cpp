// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vptoolfactory.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/log.h"
#include "gui/input.h"
#include "scene/fourcc.h"
#include "scene/vptool.h"
#include "viewport/toolbartools.h"
#include "viewport/vptooltransform.h"

namespace orvo {

namespace {

// Looks tools up by four-letter code in one fixed table, builds them, and turns key presses into
// tool switches. A second array of constructors runs parallel to the table, so one row index
// serves both; registration fills it and AllocByType reads it. A shortcut is resolved to a code
// from the current tool and what the toolbar holds. A switch can also wait in a single pending
// code, which applyPendingToolType consumes. Code 0 stands for no tool throughout.
struct ToolTypeRow {
  uint32_t code;
  const char* name;
  bool factory;  // made by AllocByType
};

// Every tool's code and display name; a shared code (XFRM, ROT8) lists its first class.
constexpr ToolTypeRow kToolTypes[] = {
    {fourCC("XFRM"), "Transform", true},         {fourCC("TRSL"), "Translation", true},
    {fourCC("ROT8"), "Rotation", true},          {fourCC("SCLE"), "Scale", true},
    {fourCC("SLCT"), "Selection", true},         {fourCC("SASL"), "Area Select", false},
    {fourCC("SASM"), "Marquee Select", true},    {fourCC("SASE"), "Ellipse Select", true},
    {fourCC("LAPS"), "Polygon Select", true},    {fourCC("LAPL"), "Lasso Select", true},
    {fourCC("BSYM"), "Symmetry", false},         {fourCC("LCON"), "LightController", true},
    {fourCC("LPMS"), "Marquee Select", true},    {fourCC("LPME"), "Ellipse Select", true},
    {fourCC("LPPS"), "Polygon Select", true},    {fourCC("LPPL"), "Lasso Select", true},
    {fourCC("LPFS"), "Face Select", true},       {fourCC("LPUS"), "UV Island Select", true},
    {fourCC("LPCS"), "Mesh Select", true},       {fourCC("WAND"), "Wand", true},
    {fourCC("PCLR"), "PickColor", false},        {fourCC("FOCU"), "Focus", false},
    {fourCC("CENT"), "Center", false},           {fourCC("CAMR"), "Camera", false},
    {fourCC("LPNT"), "Paint", false},            {fourCC("LPER"), "Erase", false},
    {fourCC("FLFL"), "FloodFill", false},        {fourCC("GRDT"), "Gradient", false},
    {fourCC("PTRS"), "Translation", false},      {fourCC("PROT"), "Rotation", false},
    {fourCC("PSCL"), "Scale", false},            {fourCC("BAKO"), "Baker Offset", false},
    {fourCC("BAKS"), "Baker Skew", false},
};
// Derived from the table and also sizes the constructor array, so a new row gets its constructor
// entry without another edit.
constexpr size_t kToolTypeCount = sizeof(kToolTypes) / sizeof(kToolTypes[0]);

// The constructors of the factory's codes, filled as the tools are built (the transform
// family, the area-selection tools, the light controller and the paint-selection tools come
// with their own libraries).
VPToolConstructor s_constructors[kToolTypeCount] = {};

// Linear search by code. On a miss r_index is left untouched, so callers must test the returned
// row before using the index.
const ToolTypeRow* rowOf(uint32_t p_code, size_t* r_index = nullptr) {
  for (size_t i = 0; i < kToolTypeCount; ++i)
    if (kToolTypes[i].code == p_code) {
      if (r_index) *r_index = i;
      return &kToolTypes[i];
    }
  return nullptr;
}

// Holds one request: a later set replaces an earlier one that has not been applied yet.
uint32_t s_pendingToolType = 0;

// Packs key and modifiers into one number that shortcutToolCode splits again with % and /. This
// works because a key index stays below kKeyCount. With mask 0 the value is the key index itself,
// while Ctrl+W lands above every unmodified key. The letter must be a capital.
constexpr uint32_t keyValue(char p_letter, uint32_t p_mask) {
  return uint32_t(Input::KEY_A + (p_letter - 'A')) + uint32_t(Input::kKeyCount) * p_mask;
}

}  // namespace

// Registering a code again replaces its constructor, and a null p_make empties the entry, after
// which AllocByType returns null for it.
bool setToolConstructor(uint32_t p_code, VPToolConstructor p_make) {
  size_t index = 0;
  const ToolTypeRow* row = rowOf(p_code, &index);
  if (!row || !row->factory) return false;
  s_constructors[index] = p_make;
  return true;
}

// True does not promise a tool: AllocByType also needs a registered constructor.
bool isFactoryToolType(uint32_t p_code) {
  const ToolTypeRow* row = rowOf(p_code);
  return row && row->factory;
}

// Names are not unique, for example ROT8 and PROT both give "Rotation", so a name cannot be mapped
// back to a code.
const char* toolTypeName(uint32_t p_code) {
  const ToolTypeRow* row = rowOf(p_code);
  return row ? row->name : nullptr;
}

VPTool* VPTool::AllocByType(uint32_t p_code) {
  // The tool families of this library register on first use.
  registerTransformTools();
  size_t index = 0;
  const ToolTypeRow* row = rowOf(p_code, &index);
  // An unknown code, a row not marked factory and a row still without a constructor all fall
  // through to the same warning and null.
  if (row && row->factory && s_constructors[index]) return s_constructors[index]();
  const std::string letters = fourCCText(p_code);
  logWarning("VPToolType %s not accounted for in AllocByType", letters.c_str());
  return nullptr;
}

const std::vector<uint32_t>& transformToolSet() {
  static const std::vector<uint32_t> s_set = {fourCC("SLCT"), fourCC("TRSL"), fourCC("ROT8"), fourCC("SCLE"),
                                              fourCC("XFRM")};
  return s_set;
}

const std::vector<uint32_t>& areaSelectionToolSet() {
  static const std::vector<uint32_t> s_set = {fourCC("SASM"), fourCC("SASE"), fourCC("LAPL"), fourCC("LAPS")};
  return s_set;
}

const std::vector<uint32_t>& paintSelectionToolSet() {
  static const std::vector<uint32_t> s_set = {fourCC("LPMS"), fourCC("LPME"), fourCC("LPPL"), fourCC("LPPS"),
                                              fourCC("LPFS"), fourCC("LPUS"), fourCC("LPCS"), fourCC("WAND")};
  return s_set;
}

const std::vector<ToolShortcut>& toolShortcuts() {
  // Built once, on the first call; the lambda lets the list be sorted before it becomes const. The
  // key values are all distinct, so the sorted order is unambiguous.
  static const std::vector<ToolShortcut> s_map = [] {
    std::vector<ToolShortcut> map = {
        {keyValue('S', 0), {fourCC("LPMS"), fourCC("SASM"), fourCC("LPME"), fourCC("SASE")}},
        {keyValue('L', 0), {fourCC("LPPL"), fourCC("LAPL"), fourCC("LPPS"), fourCC("LAPS")}},
        {keyValue('O', 0), {fourCC("LPFS"), fourCC("LPUS"), fourCC("LPCS"), fourCC("BAKO"), fourCC("LCON")}},
        {keyValue('I', 0), {fourCC("BAKS")}},
        {keyValue('W', MODIFIER_CTRL), {fourCC("WAND")}},
        {keyValue('B', 0), {fourCC("LPNT")}},
        {keyValue('F', 0), {fourCC("FLFL")}},
        {keyValue('G', 0), {fourCC("GRDT")}},
        {keyValue('Q', 0), {fourCC("SLCT")}},
        {keyValue('W', 0), {fourCC("PTRS"), fourCC("TRSL")}},
        {keyValue('E', 0), {fourCC("LPER"), fourCC("PROT"), fourCC("ROT8")}},
        {keyValue('R', 0), {fourCC("PSCL"), fourCC("SCLE")}},
        {keyValue('T', 0), {fourCC("XFRM")}},
    };
    // Ascending key value: of two keys pressed in one pass, the lower value decides.
    std::sort(map.begin(), map.end(),
              [](const ToolShortcut& a, const ToolShortcut& b) { return a.keyValue < b.keyValue; });
    return map;
  }();
  return s_map;
}

// If several shortcuts are pressed together, the answer == 0 tests keep the first one found, which
// has the lowest key value.
uint32_t shortcutToolCode(const Input& p_input, uint32_t p_current, const std::function<bool(uint32_t)>& p_holds) {
  uint32_t answer = 0;
  for (const ToolShortcut& shortcut : toolShortcuts()) {
    const int32_t key = int32_t(shortcut.keyValue % uint32_t(Input::kKeyCount));
    const uint32_t mask = shortcut.keyValue / uint32_t(Input::kKeyCount);
    if (!p_input.isKeyComboPressed(key, mask)) continue;
    // The next offered code after the current one, else the first offered one: repeated
    // presses cycle through the codes the toolbar holds.
    bool passed = false;
    for (uint32_t code : shortcut.codes) {
      // Tested before passed is set, so the current code is never its own successor. With SASM and
      // SASE held, S goes from SASM to SASE.
      if (passed && answer == 0 && p_holds(code)) answer = code;
      if (code == p_current) passed = true;
    }
    // Wraps around, or starts the cycle when the current tool is not in it: from SASE, S returns
    // to SASM. If the current tool is the only one held, its own code is the answer.
    for (uint32_t code : shortcut.codes)
      if (answer == 0 && p_holds(code)) answer = code;
  }
  return answer;
}

uint32_t VPTool::toolTypeForShortcut(const Input& p_input, const ToolbarTools& p_toolbar) {
  uint32_t current = 0;
  // Without a slot or a current tool, current stays 0, which matches no listed code, so the key's
  // first held code wins.
  if (p_toolbar.slot) {
    SmartReference<VPTool> tool = p_toolbar.slot->currentTool();
    if (tool) current = tool->getTypeCode();
  }
  return shortcutToolCode(p_input, current, [&p_toolbar](uint32_t p_code) { return p_toolbar.holdsToolType(p_code); });
}

uint32_t getPendingToolType() { return s_pendingToolType; }

void setPendingToolType(uint32_t p_code) { s_pendingToolType = p_code; }

void applyPendingToolType(uint32_t p_current, const std::function<bool(uint32_t)>& p_holds,
                          const std::function<void(uint32_t)>& p_select) {
  const uint32_t pending = s_pendingToolType;
  if (pending == 0) return;
  if (pending != p_current && p_holds(pending)) p_select(pending);
  // Cleared after p_select has run, so a code set during that callback does not survive into the
  // next pass.
  s_pendingToolType = 0;
}

}  // namespace orvo
