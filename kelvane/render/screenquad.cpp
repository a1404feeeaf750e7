/*
 * Clears the current output and draws six vertices as two triangles under a null blend state and a
 * no-cull raster state, both popped at the end; the caller binds its shader beforehand.
 */
#include "render/screenquad.h"

#include "cpr/rasterstate.h"
#include "cpr/render.h"

namespace orvo {

void drawClearedScreenQuad() {
  cpr::RasterStateDesc rasterDesc;
  rasterDesc.cullMode = cpr::CULL_NONE;
  cpr::RasterState raster;
  raster.create(rasterDesc);
  cpr::Render::pushBlendState(nullptr);
  cpr::Render::pushRasterState(&raster);
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL | cpr::Render::CLEAR_DEPTH | cpr::Render::CLEAR_STENCIL, 0.0f, 0.0f,
                     0.0f, 0.0f, 1.0f, 0);
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  cpr::Render::draw(6);
  cpr::Render::popRasterState();
  cpr::Render::popBlendState();
}

}  // namespace orvo
