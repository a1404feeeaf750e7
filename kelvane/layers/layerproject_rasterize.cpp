// Rasterizing a layer: what it renders becomes the content of a new paint effect.
#include <utility>

#include "core/actionnames.h"
#include "core/log.h"
#include "cpr/render.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerstackevaluation.h"
#include "layers/effectfactory.h"
#include "layers/paintlayercontent.h"

namespace orvo {

SmartReference<Layer> LayerProject::rasterizeLayer(Layer* p_layer, bool p_withChildren) {
  if (!p_layer) return nullptr;
  SmartReference<Layer> layer(p_layer);
  setPendingActionNameIfNone("Rasterize Layer");
  if (!cpr::Render::isInitialized()) {
    logError("rasterizing layer %s needs a GPU device", layer->name.c_str());
    return layer;
  }
  const int32_t width = mapOptions.projectWidth, height = mapOptions.projectHeight;
  // A layer in a mask renders the Mask channel only.
  const bool inMask = layer->isMask() || (layer->parent && layer->parent->isInMaskStack());
  const uint32_t channels = inMask ? 1u : channelMask;

  // The layer's own blend mode, opacity and masks stay on it and apply to the new content, so
  // the render takes the layer's content as it is, without them (else they would count twice).
  int32_t modes[kLayerChannels];
  float opacities[kLayerChannels];
  std::copy(layer->blendMode, layer->blendMode + kLayerChannels, modes);
  std::copy(layer->channelOpacity, layer->channelOpacity + kLayerChannels, opacities);
  const float multiplier = layer->opacityMultiplier;
  const bool visible = layer->visible;
  std::vector<SmartReference<Layer>> children;
  if (!p_withChildren) children.swap(layer->children);  // rendered alone

  SmartReference<Effect> made = createEffect(effectTag("PINT"), nullptr);
  SmartReference<PaintLayerContent> paint(dynamic_cast<PaintLayerContent*>(made.get()));
  if (!paint) {
    logError("layers cannot be rasterized: the paint layer content is not available");
    return nullptr;
  }
  {
    LayerRenderer renderer;
    renderer.project = this;
    renderer.setSize(width, height);
    for (int c = 0; c < kLayerChannels; ++c) renderer.channelFormatOverrides[uint32_t(c)] = channelBufferDesc(c, 2).format;
    for (int c = 0; c < kLayerChannels; ++c) {
      if (!(channels & (1u << c))) continue;
      renderer.resetState();
      layer->blendMode[c] = 0;
      layer->channelOpacity[c] = 1.0f;
      layer->opacityMultiplier = 1.0f;
      layer->visible = true;
      SmartReference<BufferPool::Buffer> result = compositeLayer(renderer, nullptr, *layer, c, true);
      layer->blendMode[c] = modes[c];
      layer->channelOpacity[c] = opacities[c];
      layer->opacityMultiplier = multiplier;
      layer->visible = visible;
      if (!result) continue;  // the channel stays empty
      if (!result->hasGpuTexture()) result->allocate(width, height);
      if (result->texture) paint->setChannelFromBuffer(c, result.get());
      renderer.recycleBuffer(result);
    }
    renderer.releaseBuffers();
  }
  if (!p_withChildren) children.swap(layer->children);

  layer->setContentEffect(made);
  paint->updateMaskState();
  if (p_withChildren) {
    for (const SmartReference<Layer>& child : layer->children) child->parent = nullptr;
    layer->children.clear();
  }
  for (int c = 0; c < kLayerChannels; ++c)
    if (layer->blendMode[c] == 14) layer->blendMode[c] = 0;
  pendingLayerThumbnails |= 0xffffffu;
  dirty = true;
  return layer;
}

}  // namespace orvo
