// An offscreen square target for drawing one material pass: RGBA float colour with a depth
// buffer, a two-sided raster state, the default depth test, and one white texel standing for
// the renderer's screen textures (lit shadows, no scene occlusion, no reflection mask).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cpr/depthstencilstate.h"
#include "cpr/output.h"
#include "cpr/rasterstate.h"
#include "cpr/renderbuffer.h"
#include "cpr/texture.h"

namespace orvo {
class SceneRenderContext;
}

namespace kvtool {

class PassTarget {
 public:
  PassTarget() = default;
  PassTarget(const PassTarget&) = delete;
  PassTarget& operator=(const PassTarget&) = delete;
  // Leaves the library's state unbound and waits for the GPU.
  ~PassTarget();

  // Makes the target, the states and the white textures and points the context's screen
  // textures at them; false with what could not be made in r_error.
  bool create(uint32_t p_size, orvo::SceneRenderContext& r_context, std::string& r_error);
  // Binds the target, clears it to the colour (depth to 1) and sets the depth test, no blending.
  void begin(float p_alpha);
  const cpr::RasterState* twoSided() const { return &m_twoSided; }
  // The target's pixels, rows bottom-up.
  bool read(std::vector<float>& r_pixels);

 private:
  uint32_t m_size = 0;
  cpr::Texture m_color;
  cpr::RenderBuffer m_depth;
  cpr::Output m_output;
  cpr::RasterState m_twoSided;
  cpr::DepthStencilState m_depthState;
  cpr::Texture m_white;
  cpr::Texture m_whiteLayers;  // the shadow mask is an array of layers
};

}  // namespace kvtool
