// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vpguidewatermark.h"

#include <algorithm>
#include <cmath>

#include "cpr/render.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"
#include "scene/rendersceneobject.h"
#include "scene/scene.h"

namespace orvo {

// Works out where the watermark lands in a view and draws it there as one blended quad.
// drawUIOverlay first checks the scene's render settings, then calls ready, which loads the image,
// shader and quad once, and then computeStamp, which needs the loaded image's dimensions.
// computeStamp and stampColors depend on nothing but their arguments; their results reach the
// shader as uniforms, so the same vertex buffer serves every size and position.
bool VPGuideWatermark::computeStamp(float p_outputWidth, float p_outputHeight, float p_frameScaleX,
                                    float p_frameScaleY, uint32_t p_imageWidth, uint32_t p_imageHeight,
                                    float p_size, float p_x, float p_y, Stamp& r_stamp) {
  const float W = p_outputWidth, H = p_outputHeight;
  if (!(W > 0.0f && H > 0.0f) || !std::isfinite(W) || !std::isfinite(H)) return false;
  if (!std::isfinite(p_size) || !std::isfinite(p_x) || !std::isfinite(p_y)) return false;
  if (!std::isfinite(p_frameScaleX) || !std::isfinite(p_frameScaleY)) return false;
  const float size = std::clamp(p_size, 0.0f, 1.0f);
  const float a = float(p_imageWidth), b = float(p_imageHeight);
  // The output's own sides decide which is shorter, and that side is then scaled to the frame:
  // 1920 x 1080 with frame scales of 1 gives 1080.
  const float m = W < H ? W * p_frameScaleX : H * p_frameScaleY;
  float w = a, h = b;
  // This test also keeps the division by b below away from zero.
  if (p_imageWidth > 1 && p_imageHeight > 1) {
    const float s = std::trunc(m) * size;
    h = std::trunc(s);
    // Derived from the untruncated s, not from h, to stay closer to the image's proportions: with
    // s = 250.25 and a 400 x 100 image, h is 250 and w is 1001, not 1000.
    w = std::trunc(s * a / b);
  }
  const float frameW = W * p_frameScaleX, frameH = H * p_frameScaleY;
  r_stamp.width = int32_t(w);
  r_stamp.height = int32_t(h);
  // Equals (frameW - w) * (2 * p_x - 1), floored, over W. With W = frameW = 1920 and w = 1080, p_x
  // = 0 gives -840 / 1920 = -0.4375, which puts the left edge at -1; 0.5 centres the stamp and 1
  // mirrors the first case. Device coordinates span 2 across W pixels, so the floor works in steps
  // of half a pixel.
  r_stamp.centerX = std::floor((w - frameW) * (1.0f - p_x) + (frameW - w) * p_x) / W;
  r_stamp.centerY = std::floor((h - frameH) * (1.0f - p_y) + (frameH - h) * p_y) / H;
  return true;
}

void VPGuideWatermark::stampColors(bool p_dark, bool p_twoTone, float (&r_color)[4], float (&r_color2)[4]) {
  static constexpr float kLight[4] = {1, 1, 1, 0.7f}, kLightTwo[4] = {1, 0, 0.0625f, 0.7f};
  static constexpr float kDark[4] = {0, 0, 0, 0.95f}, kDarkTwo[4] = {0.25f, 0, 0.015625f, 0.7f};
  const float* first = p_dark ? kDark : kLight;
  // Without two tones both outputs get the same colour, so the shader can be given two colours in
  // every mode.
  const float* second = p_twoTone ? (p_dark ? kDarkTwo : kLightTwo) : first;
  std::copy(first, first + 4, r_color);
  std::copy(second, second + 4, r_color2);
}

VPGuideWatermark::VPGuideWatermark() {
  cpr::BlendStateDesc blend;
  blend.blendEnable = 1;
  blend.srcColor = blend.srcAlpha = cpr::BLEND_SRC_ALPHA;
  blend.dstColor = blend.dstAlpha = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  m_blend.create(blend);
  cpr::DepthStencilStateDesc depth;
  depth.depthTest = 1;
  depth.depthTestFunc = cpr::COMPARE_LESS;
  depth.depthWrite = 0;
  m_depth.create(depth);
}

VPGuideWatermark::~VPGuideWatermark() {
  // The layout was created from the quad buffer, so it goes first.
  m_layout.destroy();
  m_quad.destroy();
  m_blend.destroy();
  m_depth.destroy();
}

bool VPGuideWatermark::ready() {
  // The flag is set before the loading and never cleared, so a failed load is not tried again on
  // each frame; ready then keeps returning false.
  if (!m_loaded) {
    // Loaded at the first stamp: scenes without a watermark make no GPU objects for it.
    m_loaded = true;
    cpr::TextureDesc desc;
    desc.sRGB = 1;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = cpr::WRAP_CLAMP;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = cpr::FILTER_LINEAR;
    desc.mipLevels = 1;
    m_image = getTextureResource("data/gui/viewport/watermark.zpic", desc, 0, true);
    m_shader = getShaderResource("data/shader/ui/watermark.vert", "data/shader/ui/watermark.frag");
    // Two triangles over -1..1 in both axes, two floats to a vertex, six vertices in all.
    const float quad[12] = {-1, -1, 1, 1, -1, 1, -1, -1, 1, -1, 1, 1};
    cpr::BufferDesc quadDesc;
    quadDesc.data = quad;
    quadDesc.size = sizeof(quad);
    // The layout needs both the buffer and a finished shader. If either fails it is not created,
    // and the valid() test at the end reports that.
    if (m_quad.create(quadDesc) && m_shader && m_shader->waitForShader()) {
      cpr::VertexLayoutDesc layout;
      layout.add(0, cpr::ATTRIB_FORMAT_FLOAT2, 0);
      m_layout.createFromVertexBuffer(layout, &m_shader->shader(), &m_quad);
    }
  }
  return m_image && m_shader && m_shader->waitForShader() && m_layout.valid();
}

void VPGuideWatermark::drawUIOverlay(const VPDrawRecord& p_view) {
  const RenderSceneObject* render = p_view.scene ? p_view.scene->render : nullptr;
  if (!render || !render->watermarkEnabled) return;
  if (!p_view.finalRender && render->hideLogo) return;
  const cpr::Rect& output = cpr::Render::getViewport();
  const float W = float(output.width), H = float(output.height);
  Stamp stamp;
  // The order matters: m_image may be null until ready returns true, and || evaluates the
  // arguments of computeStamp only after that. Its success also guarantees that W and H are above
  // zero for the divisions below.
  if (!ready() || !computeStamp(W, H, p_view.frameScaleX, p_view.frameScaleY, m_image->desc().width,
                                m_image->desc().height, render->watermarkSize, render->watermarkPosition[0], render->watermarkPosition[1], stamp))
    return;
  cpr::Render::pushBlendState(&m_blend);
  cpr::Render::pushDepthStencilState(&m_depth);
  cpr::Render::setShader(&m_shader->shader());
  cpr::Render::setVertexLayout(&m_layout);
  const float position[4] = {stamp.centerX, stamp.centerY, 0.0f, 1.0f};
  // The quad and device coordinates both span 2, so the plain ratio is the right scale: 1080 /
  // 1920 = 0.5625 stretches the quad to 1.125 of 2, which is 1080 pixels.
  const float basisX[2] = {float(stamp.width) / W, 0.0f}, basisY[2] = {0.0f, float(stamp.height) / H};
  float color[4], color2[4];
  stampColors(render->watermarkDark, render->watermarkColored, color, color2);
  cpr::Render::setVec4Array("uPosition", position, 1);
  cpr::Render::setVec2Array("uBasisX", basisX, 1);
  cpr::Render::setVec2Array("uBasisY", basisY, 1);
  cpr::Render::setVec4Array("uColor", color, 1);
  cpr::Render::setVec4Array("uColor2", color2, 1);
  cpr::Render::setTexture("tImage", &m_image->texture());
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  cpr::Render::draw(6);
  cpr::Render::popBlendState();
  cpr::Render::popDepthStencilState();
}

}  // namespace orvo
