#include "layers/layerthumbnails.h"

#include "core/profiler.h"
#include "layers/layer.h"
#include "layers/layerblendstage.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"

namespace orvo {

namespace {

bool hiddenHere(const Layer& p_layer) {
  const Layer* at = &p_layer;
  for (int steps = 0; at && steps <= kLayerMaxDepth; ++steps) {
    if (!at->visible) return true;
    at = at->parent;
  }
  return false;
}

void fillFrom(LayerThumbnailRenderer& r_renderer, const BufferPool::Buffer& p_source, BufferPool::Buffer& r_target,
              int p_channel) {
  if (p_source.hasTexture()) {
    r_renderer.copyTexture(p_source, r_target, !isColorChannel(p_channel));
  } else if (p_channel == 0) {
    // A mask value is the first component (what follows is its coverage): shown in grey.
    const float v = LayerBlendStage::maskCoverage(p_source.constantColor);
    const float grey[4] = {v, v, v, 1.0f};
    r_renderer.fillBuffer(r_target, grey);
  } else {
    // As a copy converts a texel: a one-value channel shows its value in grey, an encoded
    // colour is decoded into the thumbnail's linear storage.
    float color[4];
    LayerRenderer::convertConstantColor(p_source.constantColor, p_source.description.format,
                                        r_target.description.format, color);
    r_renderer.fillBuffer(r_target, color);
  }
}

}  // namespace

void renderLayerThumbnails(LayerThumbnailRenderer& r_renderer, Layer& r_layer, int p_channel) {
  ProfileScope zone("Layer::RENDERTHUMB");
  const bool inMaskStack = r_layer.isInMaskStack();
  const bool showsContent = inMaskStack ? p_channel == 0 : p_channel != 0;
  if (showsContent && r_layer.contentThumbnail && r_layer.contentEffect && r_layer.parent) {
    if (p_channel >= 0 && p_channel < kLayerChannels && ((r_layer.channelMask >> p_channel) & 1u)) {
      SmartReference<BufferPool::Buffer> result = r_renderer.renderEffectAlone(*r_layer.contentEffect, p_channel, 4, 1.0f);
      if (result) {
        fillFrom(r_renderer, *result, *r_layer.contentThumbnail, p_channel);
        r_renderer.recycleBuffer(result);
      }
    } else if (const BufferPool::Buffer* fallback = r_renderer.defaultBuffer(p_channel)) {
      fillFrom(r_renderer, *fallback, *r_layer.contentThumbnail, p_channel);
    }
  }
  for (SmartReference<Layer>& child : r_layer.children) renderLayerThumbnails(r_renderer, *child, p_channel);
  if (p_channel == 0) {
    for (SmartReference<Layer>& mask : r_layer.masks) renderLayerThumbnails(r_renderer, *mask, p_channel);
    // The regular composite skips hidden layers, so their masks are composited here.
    if (hiddenHere(r_layer)) r_renderer.compositeMaskStack(r_layer);
    if (r_layer.maskThumbnail && r_layer.maskBaseEffect && r_layer.masks.empty() && r_layer.parent) {
      const float value = r_layer.maskBaseValue();
      const float grey[4] = {value, value, value, 1.0f};
      r_renderer.fillBuffer(*r_layer.maskThumbnail, grey);
    }
  }
  if (!r_layer.parent) r_renderer.releaseInputMapTextures();
}

}  // namespace orvo
