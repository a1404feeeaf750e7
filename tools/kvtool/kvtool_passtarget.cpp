/*
 * Sets up an offscreen target for a draw and reads the result back as floats. create() has to
 * succeed first; then begin() binds and clears the target, the caller draws, and read() copies the
 * pixels out. create() also lends the render context pointers to textures held here, so the object
 * must outlive drawing with that context.
 */
#include "kvtool_passtarget.h"

#include "cpr/render.h"
#include "render/scenerendercontext.h"

namespace kvtool {

PassTarget::~PassTarget() {
  // Members are destroyed after this body, so they are unbound while they still exist.
  cpr::Render::setShader(nullptr);
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setRasterState(nullptr);
  cpr::Render::setDepthStencilState(nullptr);
  cpr::Render::setOutput(nullptr);
  cpr::Render::finish(0);
}

bool PassTarget::create(uint32_t p_size, orvo::SceneRenderContext& r_context, std::string& r_error) {
  m_size = p_size;
  cpr::TextureDesc colorDesc;
  // The colour size is narrowed to 16 bits, so p_size must not exceed 65535.
  colorDesc.width = colorDesc.height = uint16_t(p_size);
  colorDesc.format = cpr::RGBA_FLOAT32;
  colorDesc.renderTarget = 1;
  cpr::RenderBufferDesc depthDesc;
  depthDesc.width = depthDesc.height = p_size;
  depthDesc.pixelFormat = cpr::DEPTH24_STENCIL8;
  if (!m_color.create(colorDesc, nullptr, 0) || !m_depth.create(depthDesc) ||
      !m_output.createFromTexture(&m_color, &m_depth)) {
    r_error = "cannot make the render target";
    return false;
  }
  cpr::RasterStateDesc twoSidedDesc;
  twoSidedDesc.cullMode = cpr::CULL_NONE;
  if (!m_twoSided.create(twoSidedDesc) || !m_depthState.create(cpr::DepthStencilStateDesc())) {
    r_error = "cannot make the render states";
    return false;
  }
  const uint32_t whiteTexel = 0xffffffffu;
  cpr::TextureDesc layersDesc;
  layersDesc.type = cpr::TEXTURE_ARRAY;
  if (!m_white.createWithData(cpr::TextureDesc(), &whiteTexel) ||
      !m_whiteLayers.createWithData(layersDesc, &whiteTexel)) {
    r_error = "cannot make a texture";
    return false;
  }
  r_context.occlusionTexture = r_context.reflectionMaskTexture = &m_white;
  r_context.shadowMaskTexture = &m_whiteLayers;
  return true;
}

void PassTarget::begin(float p_alpha) {
  cpr::Render::setOutput(&m_output);
  cpr::Render::setViewport(cpr::Rect{0, 0, int32_t(m_size), int32_t(m_size)});
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL | cpr::Render::CLEAR_DEPTH, 0, 0, 0, p_alpha, 1.0f, 0);
  cpr::Render::setDepthStencilState(&m_depthState);
  cpr::Render::setBlendState(nullptr);
}

bool PassTarget::read(std::vector<float>& r_pixels) {
  // Four floats per texel: a size of 256 gives 256 * 256 * 4 = 262144 values, zeroed before the
  // copy.
  r_pixels.assign(size_t(m_size) * m_size * 4, 0.0f);
  return cpr::Render::copyOutputToMemory(r_pixels.data(), cpr::Rect{0, 0, int32_t(m_size), int32_t(m_size)}, 0);
}

}  // namespace kvtool
