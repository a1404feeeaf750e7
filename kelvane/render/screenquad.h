// One pass over the whole current output with a quad the bound vertex shader places from the
// vertex index alone: no vertex layout, no culling and no blending.
#pragma once

namespace orvo {

// Clears the current output (colour 0, depth 1, stencil 0), then draws the quad's six vertices
// with the bound shader; the blend and raster states are as they were afterwards.
void drawClearedScreenQuad();

}  // namespace orvo
