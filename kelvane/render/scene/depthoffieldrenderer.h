// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// DepthOfFieldRenderer: the lens blur of the frame, from a colour and a depth texture into an
// output (and, for frames with alpha, a second colour and output).
//
// STAND-IN until the depth-of-field renderer lands: it draws nothing, leaving the colour as
// it is.
#pragma once

namespace cpr {
class Output;
class Texture;
}

namespace orvo {

class Scene;
struct SceneRenderOptions;

class DepthOfFieldRenderer {
 public:
  void render(Scene& p_scene, const SceneRenderOptions& p_options, cpr::Texture* p_color, cpr::Texture* p_depth,
              cpr::Output* p_output, cpr::Texture* p_extraColor, cpr::Output* p_extraOutput, float p_frameScaleY);
};

}  // namespace orvo
