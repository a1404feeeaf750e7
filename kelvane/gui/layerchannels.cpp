#include "gui/layerchannels.h"

namespace orvo {

const char* channelName(int p_index) {
  static const char* const kNames[kLayerChannelCount] = {
      "Mask",     "Normal",       "Albedo",       "Specular",          "Gloss",         "Roughness",
      "Metalness", "Ambient Occlusion", "Cavity", "Transparency",      "Displacement",  "Albedo (Metal)",
      "Bump",     "Emissive",     "Scatter",      "Transmission Mask", "Anisotropic Dir.", "Fuzz",
      "Sheen",    "Sheen Roughness", "Custom",    "Refraction Depth",  "Glint",         "Glint Roughness"};
  return p_index >= 0 && p_index < kLayerChannelCount ? kNames[p_index] : "None";
}

namespace {
CurrentProjectQuery g_current = nullptr;
ProjectMaskQuery g_mask = nullptr;
}  // namespace

LayerProject* activeLayerProject() { return g_current ? g_current() : nullptr; }

int32_t layerProjectChannelMask(const LayerProject* p_project) {
  if (!p_project || !g_mask) return -1;
  return int32_t(g_mask(p_project));
}

void setLayerProjectQueries(CurrentProjectQuery p_current, ProjectMaskQuery p_mask) {
  g_current = p_current;
  g_mask = p_mask;
}

}  // namespace orvo
