// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// FogRenderer: the scene's volumetric fog, drawn into the current output.
//
// STAND-IN until the fog renderer lands: it draws nothing.
#pragma once

namespace orvo {

class Scene;
class SceneRenderContext;

class FogRenderer {
 public:
  void render(SceneRenderContext& r_context, Scene& p_scene);
};

}  // namespace orvo
