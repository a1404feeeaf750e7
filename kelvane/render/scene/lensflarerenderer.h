// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// LensFlareRenderer: the flares and ghosts of the frame's bright lights, drawn into the current
// output.
//
// STAND-IN until the lens-flare renderer lands: it draws nothing.
#pragma once

namespace cpr {
class Texture;
}

namespace orvo {

class Scene;
struct SceneRenderOptions;

class LensFlareRenderer {
 public:
  void render(Scene& p_scene, const SceneRenderOptions& p_options, cpr::Texture* p_depth);
};

}  // namespace orvo
