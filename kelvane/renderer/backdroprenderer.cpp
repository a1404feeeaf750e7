#include "renderer/backdroprenderer.h"

#include <cmath>

#include "cpr/render.h"
#include "render/scenerenderoptions.h"
#include "scene/backdropsceneobject.h"
#include "scene/scene.h"
#include "resource/shaderresource.h"

namespace orvo {

void backdropRectangle(int32_t p_mode, float p_width, float p_height, const SceneRenderOptions& p_view, float* r_rect) {
  // Frame space [0, 1] x [0, 1]: uMin, uMax, vMin, vMax.
  float r[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  const float frameW = float(p_view.width) * p_view.frameScaleX * p_view.lensScale[0];
  const float frameH = float(p_view.height) * p_view.frameScaleY * p_view.lensScale[1];
  if (p_mode != BACKDROP_STRETCH) {
    // Half the picture's size relative to the frame.
    const float m = p_width / frameW * 0.5f;
    const float o = p_height / frameH * 0.5f;
    const bool wider = p_width / p_height > frameW / frameH;
    const bool fillHeight = (p_mode == BACKDROP_FILL && wider) || (p_mode == BACKDROP_FIT && !wider);
    const bool fillWidth = (p_mode == BACKDROP_FILL && !wider) || (p_mode == BACKDROP_FIT && wider);
    if (fillHeight) {
      const float half = m * frameH / p_height;
      r[0] = 0.5f - half;
      r[1] = 0.5f + half;
    } else if (fillWidth) {
      const float half = o * frameW / p_width;
      r[2] = 0.5f - half;
      r[3] = 0.5f + half;
    } else if (p_mode == BACKDROP_CENTER) {
      r[0] = 0.5f - m;
      r[1] = 0.5f + m;
      r[2] = 0.5f - o;
      r[3] = 0.5f + o;
    }
  }
  const float fx = p_view.frameScaleX, fy = p_view.frameScaleY;
  for (int i = 0; i < 2; ++i) {
    const float x = 2.0f * (fx * r[i] + (1.0f - fx) * 0.5f) - 1.0f;
    const float y = 2.0f * (fy * r[2 + i] + (1.0f - fy) * 0.5f) - 1.0f;
    r_rect[i] = (x + p_view.lensShift[0]) * p_view.lensScale[0];
    r_rect[2 + i] = (y + p_view.lensShift[1]) * p_view.lensScale[1];
  }
}

BackdropRenderer::BackdropRenderer() {
  // Not drawn by a default first frame: compiled when first used, or after the first present.
  DeferredShaderCompiles deferred;
  m_shader = getShaderResource("data/shader/scene/backdrop.vert", "data/shader/scene/backdrop.frag");
  cpr::DepthStencilStateDesc depth;
  depth.depthTest = 0;
  depth.depthWrite = 0;
  m_depthStencil.create(depth);
  cpr::BlendStateDesc blend;
  blend.blendEnable = 1;
  blend.srcColor = cpr::BLEND_ONE;
  blend.dstColor = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  blend.srcAlpha = cpr::BLEND_ONE;
  blend.dstAlpha = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  m_blend.create(blend);
}

void BackdropRenderer::draw(const SceneRenderOptions& p_view, Scene& p_scene) {
  if (p_scene.backdrops.empty() || !m_shader) return;
  if (!m_shader->waitForShader()) {
    // A shader that failed to build is not tried again every frame.
    m_shader = nullptr;
    return;
  }
  cpr::Render::setShader(&m_shader->shader());
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::pushDepthStencilState(&m_depthStencil);
  cpr::Render::pushBlendState(&m_blend);
  for (const BackdropRecord* record : p_scene.backdrops) {
    if (!record || !record->image) continue;
    const cpr::TextureDesc& desc = record->image->desc();
    float rect[4];
    backdropRectangle(record->mode, float(desc.width), float(desc.height), p_view, rect);
    cpr::Render::setTexture("tImage", &record->image->texture());
    cpr::Render::setVec4Array("uRect", rect, 1);
    // The opacity is a coverage: a value typed past 0..1 (kept as typed) draws as the nearer
    // end, never as a picture brighter than itself that takes light away from the view behind.
    cpr::Render::setFloat("uAlpha", std::fmin(std::fmax(record->alpha, 0.0f), 1.0f));
    cpr::Render::setFloat("uUseAlpha", record->alphaEnabled ? 1.0f : 0.0f);
    cpr::Render::draw(6);
  }
  cpr::Render::popBlendState();
  cpr::Render::popDepthStencilState();
}

}  // namespace orvo
