#include "scenepanel/painterexportpreview.h"

#include <algorithm>
#include <cmath>

#include "cpr/render.h"
#include "gui/guidraw.h"
#include "layers/layerproject.h"
#include "layers/projectchannels.h"

namespace orvo {

namespace {

// Sources of the four slots by packing type (indices into the map's sources; -1 white).
const int32_t kPreviewSlots[6][4] = {{0, 0, 0, -1}, {0, 0, 0, 1}, {0, 0, 0, 0}, {0, 1, 2, -1}, {0, 1, 2, 3}, {0, 0, 0, 0}};
const char* const kPreviewSlotNames[4] = {"tChannelR", "tChannelG", "tChannelB", "tChannelA"};

}  // namespace

PainterExportPreview::PainterExportPreview() {
  previewShader = getShaderResource("data/shader/paint/assetpreview.vert", "data/shader/paint/assetpreview.frag");
  fallbackTexture = getTextureResource("data/texture/white.tga", cpr::TextureDesc(), 0, true);
}

PainterExportPreview::~PainterExportPreview() {
  fallbackTexture = nullptr;
  previewShader = nullptr;
}

int32_t PainterExportPreview::slotSource(int32_t p_type, int32_t p_slot) {
  if (p_type < 0 || p_type > 5 || p_slot < 0 || p_slot > 3) return -1;
  return kPreviewSlots[p_type][p_slot];
}

PainterExportPreview::Binding PainterExportPreview::bindingFor(const OutputMapDef& p_map, const LayerProject* p_project) {
  Binding b;
  for (int32_t slot = 0; slot < 4; ++slot) {
    const int32_t entry = slotSource(p_map.type, slot);
    const int32_t channel = entry < 0 ? -1 : p_map.channels[entry];
    const bool usable = channel >= 0 && channel < kProjectChannels && p_project &&
                        p_project->getChannelTexture(uint32_t(channel)).get() != nullptr;
    b.slots[slot] = usable ? channel : -1;
  }
  const int32_t t = p_map.type;
  if (t == 0 || t == 3) {
    b.swizzleRGB = 1;
  } else if (t == 1 || t == 4) {
    b.swizzleRGB = 1;
    b.swizzleAlpha = b.slots[3] >= 0 ? 1 : 0;
  } else {
    b.swizzleRGBA = 1;
  }
  return b;
}

void PainterExportPreview::viewportFor(float p_left, float p_top, float p_right, float p_bottom, float p_rootHeight,
                                       float p_scale, int32_t (&r_viewport)[4]) {
  // Measured from the root's top edge, y down.
  const float top = p_rootHeight - p_top;
  const float width = std::max(1.0f, p_right - p_left);
  const float height = std::max(1.0f, p_top - p_bottom);
  int32_t x = int32_t(p_left * p_scale), y = int32_t(top * p_scale);
  int32_t w = int32_t(width * p_scale), h = int32_t(height * p_scale);
  x = std::max(x, 0);
  w = std::max(w, 0);
  if (y < 0) {
    h = std::max(h + y, 0);
    y = 0;
  }
  r_viewport[0] = x;
  r_viewport[1] = y;
  r_viewport[2] = w;
  r_viewport[3] = h;
}

void PainterExportPreview::drawSelf() {
  LayerProject* project = currentProject();
  if (!project) return;
  GUIDraw::flush();

  // The control's rectangle in root space and the root's height.
  float left = 0.0f, top = quad.height();
  Control::toRoot(this, left, top);
  float right = quad.width(), bottom = 0.0f;
  Control::toRoot(this, right, bottom);
  const Control* root = this;
  while (root->parentControl()) root = root->parentControl();
  const float scale = GUIDraw::getScale() > 0.0f ? GUIDraw::getScale() : 1.0f;
  Binding binding = bindingFor(outputMap, project);
  viewportFor(left, top, right, bottom, root->getQuad().height(), scale, binding.viewport);

  if (!previewShader || !previewShader->waitForShader() || !previewShader->shader().valid(false)) {
    // A shader that failed to compile is dropped, so that a later control asks again.
    previewShader = nullptr;
    return;
  }
  const cpr::Rect saved = cpr::Render::getViewport();
  const int32_t outputHeight = cpr::Render::getOutputRect().height;
  // cpr viewports are given from the bottom left of the output.
  const cpr::Rect viewport{binding.viewport[0], outputHeight - binding.viewport[1] - binding.viewport[3],
                           binding.viewport[2], binding.viewport[3]};
  cpr::Render::setViewport(viewport);
  cpr::Render::setShader(&previewShader->shader());
  cpr::Render::setInt("uSwizzleRGBA", binding.swizzleRGBA);
  cpr::Render::setInt("uSwizzleRGB", binding.swizzleRGB);
  cpr::Render::setInt("uSwizzleAlpha", binding.swizzleAlpha);
  SmartReference<TextureResource> bound[4];
  int32_t linear[4] = {0, 0, 0, 0};
  for (int32_t slot = 0; slot < 4; ++slot) {
    bound[slot] = binding.slots[slot] >= 0 ? project->getChannelTexture(uint32_t(binding.slots[slot])) : fallbackTexture;
    cpr::Render::setTexture(kPreviewSlotNames[slot], bound[slot] ? &bound[slot]->texture() : nullptr);
    linear[slot] = bound[slot] && !bound[slot]->desc().sRGB ? 1 : 0;
  }
  cpr::Render::setInt4Array("uLinearChannels", linear, 1);
  cpr::Render::pushBlendState(nullptr);
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  if (viewport.width > 0 && viewport.height > 0) cpr::Render::draw(3);
  cpr::Render::popBlendState();
  cpr::Render::setViewport(saved);
  cpr::Render::setShader(nullptr);
  binding.drawn = true;
  lastBinding = binding;
}

}  // namespace orvo
