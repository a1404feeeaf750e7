// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// OcclusionRender: the ambient occlusion of the frame, ray traced (with an optional raster
// filter) or screen space, written into the frame backing's AO buffer.
//
// STAND-IN until the occlusion renderer lands: every operation does nothing.
#pragma once

#include <cstdint>

namespace orvo {

class SceneRenderContext;
class TraceBackend;
struct SceneRenderOptions;

class OcclusionRender {
 public:
  // Rebuilds the ray-traced occlusion shaders for the backend and the five-byte trace key.
  void buildTraceShaders(TraceBackend* p_backend, const uint8_t p_key[5]);
  void renderRayTraced(const SceneRenderOptions& p_options, SceneRenderContext& r_context, bool p_filterFollows);
  void filter(const SceneRenderOptions& p_options, SceneRenderContext& r_context);
  void renderScreenSpace(const SceneRenderOptions& p_options, SceneRenderContext& r_context);
};

}  // namespace orvo
