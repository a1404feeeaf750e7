// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ShadowRender: the shadow maps of the frame's lights and the screen-space shadow texture the
// lighting pass reads, one layer per shadow-mask light.
//
// STAND-IN until the shadow renderer lands: it casts no shadows. It only makes the
// screen-space shadow layers exist for the frame's shadow-mask lights and clears every one to
// white (fully lit), so that the lighting pass reads "lit" wherever it looks.
#pragma once

namespace orvo {

class FrameBacking;
class Scene;
class SceneRenderContext;
struct SceneRenderOptions;

class ShadowRender {
 public:
  void render(const SceneRenderOptions& p_options, Scene& p_scene, SceneRenderContext& r_context,
              FrameBacking& r_backing);
};

}  // namespace orvo
