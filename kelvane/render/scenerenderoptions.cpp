// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "render/scenerenderoptions.h"

#include <algorithm>
#include <cmath>

#include "render/upscalerruntime.h"

namespace orvo {

const char* sceneViewModeName(uint32_t p_mode) {
  // Entries follow the enumerator order, so index 5 gives "Alpha Mask". A string too many fails to
  // compile, but one too few leaves a null pointer at the end.
  static const char* const kNames[VIEW_MODE_COUNT] = {
      "Full Quality",        "Draft Quality",       "Gray",               "Untextured",         "Wireframe",
      "Alpha Mask",          "Depth",               "Incidence",          "Normals",            "Position",
      "Material ID",         "Object ID",           "Albedo",             "Emissive",           "Gloss",
      "Metalness",           "Reflectivity",        "Roughness",          "Transparency",       "Ambient Occlusion",
      "Lighting (Direct)",   "Lighting (Indirect)", "Diffuse (Complete)", "Diffuse (Direct)",   "Diffuse (Indirect)",
      "Specular (Complete)", "Specular (Direct)",   "Specular (Indirect)"};
  return p_mode < VIEW_MODE_COUNT ? kNames[p_mode] : "";
}

const LightingViewFlags* ComponentViewSettings::flagsOf(uint32_t p_viewMode) const {
  // Record order differs from mode order, so each pair is spelled out: mode 22 is record 0, mode
  // 20 record 1. Modes 21 and 26 have no record and give null.
  switch (p_viewMode) {
    case VIEW_DIFFUSE_COMPLETE:
      return &lightingFlags[LIGHTING_FLAGS_DIFFUSE_COMPLETE];
    case VIEW_LIGHTING_DIRECT:
      return &lightingFlags[LIGHTING_FLAGS_LIGHTING_DIRECT];
    case VIEW_DIFFUSE_DIRECT:
      return &lightingFlags[LIGHTING_FLAGS_DIFFUSE_DIRECT];
    case VIEW_SPECULAR_COMPLETE:
      return &lightingFlags[LIGHTING_FLAGS_SPECULAR_COMPLETE];
    case VIEW_DIFFUSE_INDIRECT:
      return &lightingFlags[LIGHTING_FLAGS_DIFFUSE_INDIRECT];
    case VIEW_SPECULAR_INDIRECT:
      return &lightingFlags[LIGHTING_FLAGS_SPECULAR_INDIRECT];
    default:
      return nullptr;
  }
}

float& viewChangeTimer() {
  // Starts at 0, so the automatic upscaling mode takes the view as just changed at start-up.
  static float s_milliseconds = 0.0f;
  return s_milliseconds;
}

float heldApertureRatio(float p_ratio) {
  // The negated test also catches NaN, which compares false with everything. Past it, 250 becomes
  // 100 and 0.001 becomes 0.01.
  if (!(p_ratio > 0.0f)) return 1.0f;
  return std::clamp(p_ratio, 0.01f, 100.0f);
}

bool UpscalerSettings::isActive() const {
  const bool wanted = mode == 1 || (mode == 2 && viewChangeTimer() <= 500.0f);
  return wanted && kind == 1 && preset != 0 && isStreamlineInitialized() && isDLSSSupported();
}

float SceneRenderOptions::heldShadowBias() const {
  // std::clamp does not turn NaN into one of its bounds, so it is caught first.
  if (std::isnan(shadowBias)) return 0.0f;
  return std::clamp(shadowBias, 0.0f, 1e4f);
}

}  // namespace orvo
