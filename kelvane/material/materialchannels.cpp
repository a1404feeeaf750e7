// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/materialchannels.h"

#include <cctype>
#include <cstring>
#include <string>

namespace orvo {

namespace {

// Answers questions about a channel index from one constant table: its names, its kind flags and
// its place in lists. Lookups by index check the range first and give a fixed fallback outside it,
// while lookups by name walk the table and return the position found. Project-wide facts come from
// a single shared set of hooks, each with a built-in answer for when it is not installed.
struct ChannelEntry {
  const char* full;
  const char* shortName;
  const char* widths[4];
  uint32_t flags;
};

// The row position is the channel index, so rows cannot be reordered without also changing the
// display order and the literal indices used elsewhere, such as 7, 10 and 12 below. Flags are sums
// of ChannelKind bits: 11 is base, colour and contrast; 13 is base, grayscale and contrast; 25 is
// base, contrast and vector.
const ChannelEntry kChannels[MATERIAL_SURFACE_CHANNELS] = {
    {"Mask", "Mask", {"Mask", "Mask", "Mask", "MA"}, 13},
    {"Normal", "Normal", {"Normal", "Normal", "Norm", "NM"}, 25},
    {"Albedo", "Albedo", {"Albedo", "Albedo", "Albedo", "AL"}, 11},
    {"Specular", "Spec.", {"Specular", "Spec", "Spec", "SP"}, 11},
    {"Gloss", "Gloss", {"Gloss", "Gloss", "Gloss", "GO"}, 13},
    {"Roughness", "Rough", {"Roughness", "Rough", "Rough", "RO"}, 13},
    {"Metalness", "Metal", {"Metalness", "Metal", "Metal", "ME"}, 13},
    {"Ambient Occlusion", "AO", {"Ambient Occlusion", "Amb Occ", "Am Oc", "AO"}, 13},
    {"Cavity", "Cavity", {"Cavity", "Cavity", "Cav", "CV"}, 13},
    {"Transparency", "Transpar.", {"Transparency", "Transpar", "Transp", "TS"}, 13},
    {"Displacement", "Disp.", {"Displacement", "Displace", "Disp", "DI"}, 13},
    {"Albedo (Metal)", "Albedo (m)", {"Albedo(Metal)", "Albedo M", "Alb M", "AM"}, 11},
    {"Bump", "Bump", {"Bump", "Bump", "Bump", "BU"}, 13},
    {"Emissive", "Emiss", {"Emissive", "Emissive", "Emiss", "EM"}, 11},
    {"Scatter", "Scatter", {"Scatter", "Scatter", "Scat", "SC"}, 11},
    {"Transmission Mask", "Transmiss.", {"Transmission Mask", "Trans Msk", "Tr Ma", "TM"}, 13},
    {"Anisotropic Dir.", "Aniso.", {"Anisotropic Dir", "Ansio Dir", "Aniso", "AD"}, 25},
    {"Fuzz", "Fuzz", {"Fuzz", "Fuzz", "Fuzz", "FZ"}, 11},
    {"Sheen", "Sheen", {"Sheen", "Sheen", "Sheen", "SH"}, 11},
    {"Sheen Roughness", "Sheen Ro.", {"Sheen Roughness", "Sheen Ro", "Sh Ro", "SR"}, 13},
    {"Custom", "Custom", {"Custom", "Custom", "Cust", "CU"}, 11},
    {"Refraction Depth", "Ref. Depth", {"Refraction Depth", "Ref Depth", "R Dep", "RD"}, 11},
    {"Glint", "Glint", {"Glint", "Glint", "Glint", "GL"}, 13},
    {"Glint Roughness", "Glint Ro.", {"Glint Roughness", "Glint Ro", "Gl Ro", "GR"}, 13},
};

// Holds each index from 0 to 23 exactly once, starting with the two albedo channels and ending
// with Custom and Mask.
const int kDisplayOrder[MATERIAL_SURFACE_CHANNELS] = {2,  11, 5,  4,  3,  6,  1,  12, 7,  10, 8,  9,
                                                      13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 20, 0};

bool inRange(int p_channel) { return p_channel >= 0 && p_channel < MATERIAL_SURFACE_CHANNELS; }

std::string lowered(const char* p_text) {
  std::string text(p_text ? p_text : "");
  // The cast matters because tolower is undefined for negative values, which a plain char can hold
  // for non-ASCII bytes.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

const char* channelName(int p_channel) { return inRange(p_channel) ? kChannels[p_channel].full : "None"; }

const char* channelShortName(int p_channel) { return inRange(p_channel) ? kChannels[p_channel].shortName : "NA"; }

const char* channelNameForWidth(int p_channel, int p_sizeClass) {
  if (!inRange(p_channel)) return "NA";
  // Out-of-range size classes are clamped rather than refused: for channel 7, class -1 gives
  // "Ambient Occlusion" and class 9 gives "AO".
  if (p_sizeClass < 0) p_sizeClass = 0;
  return kChannels[p_channel].widths[p_sizeClass > 3 ? 3 : p_sizeClass];
}

uint32_t channelKindFlags(int p_channel) { return inRange(p_channel) ? kChannels[p_channel].flags : 0; }

const int* channelDisplayOrder() { return kDisplayOrder; }

int channelFromName(const char* p_name) {
  if (!p_name) return -1;
  for (int c = 0; c < MATERIAL_SURFACE_CHANNELS; ++c)
    if (std::strcmp(kChannels[c].full, p_name) == 0) return c;
  // The alias is tried only after the table, whose own name for channel 7 is "Ambient Occlusion".
  // Short names are not matched.
  return std::strcmp(p_name, "Occlusion") == 0 ? 7 : -1;
}

int channelFromNameNoCase(const char* p_name) {
  if (!p_name) return -1;
  const std::string name = lowered(p_name);
  for (int c = 0; c < MATERIAL_SURFACE_CHANNELS; ++c)
    if (lowered(kChannels[c].full) == name) return c;
  return name == "occlusion" ? 7 : -1;
}

MaterialSurfaceHooks& materialSurfaceHooks() {
  // Created on the first call, so hooks can be installed during static initialisation in any
  // order. Callers get a reference to the one instance and assign its members directly.
  static MaterialSurfaceHooks s_hooks;
  return s_hooks;
}

void channelDefaultValue(int p_channel, float r_rgba[4]) {
  if (materialSurfaceHooks().channelDefault) {
    materialSurfaceHooks().channelDefault(p_channel, r_rgba);
    return;
  }
  // Channels 10 and 12 are Displacement and Bump, whose default is mid grey instead of black.
  const float value = (p_channel == 10 || p_channel == 12) ? 0.5f : 0.0f;
  r_rgba[0] = r_rgba[1] = r_rgba[2] = value;
  r_rgba[3] = 1.0f;
}

bool projectNormalsLeftHanded() {
  return materialSurfaceHooks().leftHandedNormals && materialSurfaceHooks().leftHandedNormals();
}

bool projectUsesMetalWorkflow() {
  // The hook reports the specular workflow, so its answer is negated, and a missing hook yields
  // true.
  return !(materialSurfaceHooks().specularWorkflow && materialSurfaceHooks().specularWorkflow());
}

}  // namespace orvo
