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

LayerProject* activeLayerProject() { return nullptr; }

int32_t layerProjectChannelMask(const LayerProject*) { return -1; }

}  // namespace orvo
