// BackdropRenderer: draws the scene's backdrop list into the current output, each record with
// a picture as a screen rectangle (the backdrop shader pair), blended by its opacity over what
// is there, without depth. backdropRectangle gives the rectangle in clip space.
#pragma once

#include "core/smartreference.h"
#include "cpr/blendstate.h"
#include "cpr/depthstencilstate.h"
#include "resource/shaderresource.h"

namespace orvo {

class Scene;
struct SceneRenderOptions;
struct BackdropRecord;

// The clip-space rectangle (x of the left and right edge, y of the bottom and top edge) of a
// w x h picture in the mode for the frame's options: their output size, the part of the output
// the camera frame covers (frameScaleX/Y) and the lens scale and shift.
void backdropRectangle(int32_t p_mode, float p_width, float p_height, const SceneRenderOptions& p_view, float* r_rect);

class BackdropRenderer {
 public:
  // Requests the shader pair; the states are made at once.
  BackdropRenderer();
  // Draws every listed record with a picture, in list order. Nothing without records or when the
  // shader cannot be used.
  void draw(const SceneRenderOptions& p_view, Scene& p_scene);

 private:
  SmartReference<ShaderResource> m_shader;
  cpr::DepthStencilState m_depthStencil;
  cpr::BlendState m_blend;
};

}  // namespace orvo
