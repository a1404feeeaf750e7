// Rasterizing a layer: what it renders becomes the content of a new paint effect.
#include <algorithm>
#include <utility>

#include "core/actionnames.h"
#include "core/log.h"
#include "cpr/render.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/layerstackevaluation.h"
#include "layers/effectfactory.h"
#include "layers/formatstage.h"
#include "layers/paintlayercontent.h"
#include "layers/projectchannels.h"

namespace orvo {

namespace {

// A layer composited over no backing is blended over the channel's empty colour (transparent
// black; the flat normal on Normal), so its colour carries its coverage. Paint content keeps
// colour and alpha apart and is blended by its alpha again: the colour is divided back out
// (a Replace pass that undoes the coverage; on the CPU for a constant).
SmartReference<BufferPool::Buffer> straightenComposite(LayerRenderer& r_renderer,
                                                       SmartReference<BufferPool::Buffer> p_result, int p_channel) {
  const float flat[4] = {0.5f, 0.5f, 1.0f, 0.0f};
  const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const float* base = p_channel == 1 ? flat : zero;
  if (!p_result->hasGpuTexture()) {
    float* color = p_result->constantColor;
    if (color[3] > 0.0f)
      for (int i = 0; i < 3; ++i) color[i] = (color[i] - base[i] * (1.0f - color[3])) / color[3];
    return p_result;
  }
  SmartReference<BufferPool::Buffer> target = r_renderer.acquireBuffer(p_result->description);
  if (!target) return p_result;
  LayerRenderPass pass(p_channel, p_result->description.format, target->description.format);
  pass.blendStage.sourcePremultiplied = true;
  std::copy(base, base + 4, pass.blendStage.sourceBase);
  if (!r_renderer.compositeTexture(*target, p_result->gpuTexture(), pass, nullptr)) {
    r_renderer.recycleBuffer(target);
    return p_result;
  }
  r_renderer.recycleBuffer(p_result);
  return target;
}

}  // namespace

uint32_t LayerProject::rasterizeChannels(const Layer& p_layer) const {
  if (p_layer.isMask() || (p_layer.parent && p_layer.parent->isInMaskStack())) return 1u;
  // The Mask channel alone is no map: a layer's colours would all be dropped.
  return (channelMask & 0xfffffeu) ? channelMask & 0xffffffu : 0u;
}

SmartReference<Layer> LayerProject::rasterizeLayer(Layer* p_layer, bool p_withChildren) {
  if (!p_layer) return nullptr;
  SmartReference<Layer> layer(p_layer);
  const uint32_t channels = rasterizeChannels(*layer);
  if (!channels) {
    logError("cannot rasterize %s: the texture project has no map enabled, so its content would be lost",
             layer->name.c_str());
    return nullptr;
  }
  setPendingActionNameIfNone("Rasterize Layer");
  if (!cpr::Render::isInitialized()) {
    logError("rasterizing layer %s needs a GPU device", layer->name.c_str());
    return layer;
  }
  const int32_t width = mapOptions.projectWidth, height = mapOptions.projectHeight;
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
    // Composited in the live compositor's buffer forms, so the result is what the user saw; the
    // paint effect then takes it into its full-resolution channel textures. (Those hold another
    // form for "RGB 16-bit (sRGB)", in which some adjustments took the values for linear ones.)
    for (int c = 0; c < kLayerChannels; ++c) renderer.channelFormatOverrides[uint32_t(c)] = channelBufferDesc(c, 1).format;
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
      // A layer's own content with children over it is drawn as it is, not over the empty colour.
      bool childOverContent = false;
      for (const SmartReference<Layer>& child : layer->children)
        if (layer->contentEffect && child->visible && child->affectsChannel(c, true)) childOverContent = true;
      if (!childOverContent) result = straightenComposite(renderer, result, c);
      if (!result->hasGpuTexture()) result->allocate(width, height);
      // The paint effect keeps a colour channel's colour encoded, as it paints it; a map stored
      // linear gives its values decoded.
      if (result->texture && isColorChannel(c) && FormatStage::storesPlainLinearColor(result->description.format)) {
        ChannelFormat encoded = result->description.format;
        encoded.manualSRGB = true;
        SmartReference<BufferPool::Buffer> kept = renderer.acquireSizedBuffer(encoded, result->width(), result->height());
        if (kept && kept->hasGpuTexture()) {
          renderer.copyBuffer(*kept, *result);
          renderer.recycleBuffer(result);
          result = kept;
        } else if (kept) {
          renderer.recycleBuffer(kept);
        }
      }
      if (result->texture) paint->setChannelFromBuffer(c, result.get());
      renderer.recycleBuffer(result);
    }
    renderer.releaseBuffers();
  }
  if (!p_withChildren) children.swap(layer->children);

  layer->setContentEffect(made);
  paint->updateMaskState();
  followProjectChannels(*layer);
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
