// drawTextureOverOutput: a texture drawn over the whole current output as one GUI quad, for
// read-backs and previews that turn a texture into pixels.
#pragma once

#include <cstdint>

namespace cpr {
class Texture;
}

namespace orvo {

// Draws p_texture over the current output of p_width x p_height pixels with GUI program
// p_program, copied rather than blended, in colour (p_gain, p_gain, p_gain, 1) and with texture
// coordinates 0 to p_uvExtent on both axes. The three matrices are set for the draw and put back,
// the matrix mode included; the output, its clear and the texture's sampler are the caller's.
// The GUI drawer must be initialised.
void drawTextureOverOutput(const cpr::Texture* p_texture, int p_program, int32_t p_width, int32_t p_height,
                           float p_uvExtent = 1.0f, float p_gain = 1.0f);

}  // namespace orvo
