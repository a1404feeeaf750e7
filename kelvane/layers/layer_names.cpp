// Blend-mode and colour-tag names, the Layers window's row colours, and the layer-stack
// evaluation's profiling zones.
#include <mutex>

#include "core/numbertext.h"
#include "core/profiler.h"
#include "gui/layerchannels.h"
#include "image/srgb.h"
#include "layers/layer.h"

namespace orvo {

namespace {

// The position is the mode number used elsewhere, such as 4 for Replace, so entries cannot be
// reordered freely. If kBlendModeCount grew without a new name, the last entry would be null and
// blendModeFromName would compare against it.
constexpr const char* kBlendModeNames[kBlendModeCount] = {
    "Standard", "Normal", "Add", "Normal Detail", "Replace", "Multiply", "Overlay", "Screen",
    "Lighten", "Darken", "Color Dodge", "Color Burn", "Linear Burn", "Fade Replace", "Pass-Thru"};

constexpr const char* kColorTagNames[8] = {"Gray", "Red", "Orange", "Yellow", "Green", "Cyan", "Blue", "Purple"};

// Group row first, layer row second.
constexpr const char* kRowColors[8][2] = {
    {"#4D4D4D", "#404040"}, {"#5E5050", "#524545"}, {"#5E564E", "#524B45"}, {"#5e5c50", "#525045"},
    {"#505e50", "#455245"}, {"#505e5d", "#455251"}, {"#50505e", "#454552"}, {"#5c505e", "#4f4552"}};

struct RowColorTable {
  float rgba[8][2][4];
};

const RowColorTable& rowColorTable() {
  // Built on the first call and only once, even when several threads arrive together, as the
  // language guarantees for a local static.
  static const RowColorTable s_table = [] {
    RowColorTable table{};
    for (int tag = 0; tag < 8; ++tag) {
      for (int kind = 0; kind < 2; ++kind) {
        float* rgba = table.rgba[tag][kind];
        parseHexColor(kRowColors[tag][kind], rgba[0], rgba[1], rgba[2], rgba[3]);
        // Only red, green and blue are converted; alpha is not gamma-encoded and stays as parsed.
        for (int i = 0; i < 3; ++i) rgba[i] = srgbToLinear(rgba[i]);
      }
    }
    return table;
  }();
  return s_table;
}

}  // namespace

const char* blendModeName(int p_mode) { return p_mode >= 0 && p_mode < kBlendModeCount ? kBlendModeNames[p_mode] : ""; }

int blendModeFromName(const std::string& p_name) {
  for (int mode = 0; mode < kBlendModeCount; ++mode) {
    if (p_name == kBlendModeNames[mode]) return mode;
  }
  // An unknown name gives one past the last mode, which blendModeName answers with an empty
  // string. The match is exact, including case.
  return kBlendModeCount;
}

const char* colorTagName(int p_tag) { return p_tag >= 0 && p_tag < 8 ? kColorTagNames[p_tag] : kColorTagNames[0]; }

void colorTagRowColor(int p_tag, bool p_isGroup, float r_rgba[4]) {
  // A tag out of range falls back to gray, as in colorTagName.
  const int tag = p_tag >= 0 && p_tag < 8 ? p_tag : 0;
  const float* rgba = rowColorTable().rgba[tag][p_isGroup ? 0 : 1];
  for (int i = 0; i < 4; ++i) r_rgba[i] = rgba[i];
}

LayerProfileSwitches& layerProfileSwitches() {
  static LayerProfileSwitches s_switches;
  return s_switches;
}

void layerMaskScopeBegin() { profileScopeBegin(generalProfiler(), "Mask"); }
void layerMaskScopeEnd() { profileScopeEnd(generalProfiler(), false); }

// layerScopeEnd reads the switches again to decide how many zones to close, so they must not
// change between the two calls.
void layerScopeBegin(const Layer& p_layer, int p_channel) {
  if (layerProfileSwitches().layerZones) profileScopeBegin(generalProfiler(), p_layer.name.c_str());
  if (layerProfileSwitches().channelZones) profileScopeBegin(generalProfiler(), channelName(p_channel));
}

void layerScopeEnd() {
  if (layerProfileSwitches().channelZones) profileScopeEnd(generalProfiler(), false);
  if (layerProfileSwitches().layerZones) profileScopeEnd(generalProfiler(), false);
}

// These two zones open whatever the switches say, so layerInputScopeEnd closes two without asking.
void layerInputScopeBegin(int p_channel) {
  profileScopeBegin(generalProfiler(), channelName(p_channel));
  profileScopeBegin(generalProfiler(), "Input");
}

void layerInputScopeEnd() {
  profileScopeEnd(generalProfiler(), false);
  profileScopeEnd(generalProfiler(), false);
}

}  // namespace orvo
