// Layer thumbnails: the content and mask thumbnails of a layer subtree rendered for the channel
// the Layers window shows. The project's thumbnail renderer does the GPU work through the
// operations below; this walk decides what each layer shows.
#pragma once

#include "core/smartreference.h"
#include "layers/bufferpool.h"

namespace orvo {

class Effect;
class Layer;

class LayerThumbnailRenderer {
 public:
  virtual ~LayerThumbnailRenderer() = default;
  // The effect alone for the channel through a blend stage (mode, opacity): a pooled buffer,
  // or none.
  virtual SmartReference<BufferPool::Buffer> renderEffectAlone(Effect& r_effect, int p_channel, int p_blendMode,
                                                               float p_opacity) = 0;
  // Copies a buffer's texture into another, converting colour when p_convert is set.
  virtual void copyTexture(const BufferPool::Buffer& p_source, BufferPool::Buffer& r_target, bool p_convert) = 0;
  // Gives a pooled buffer back and clears the reference.
  virtual void recycleBuffer(SmartReference<BufferPool::Buffer>& r_buffer) = 0;
  virtual void fillBuffer(BufferPool::Buffer& r_buffer, const float p_rgba[4]) = 0;
  // The channel's default buffer; none when the renderer has none.
  virtual const BufferPool::Buffer* defaultBuffer(int p_channel) = 0;
  // Composites the layer's mask stack into its mask result (the layer-stack evaluation).
  virtual void compositeMaskStack(Layer& r_layer) = 0;
  // Releases the project's temporary input-map textures.
  virtual void releaseInputMapTextures() = 0;
};

// Renders the thumbnails of the layer and everything below it for the channel ("RENDERTHUMB").
void renderLayerThumbnails(LayerThumbnailRenderer& r_renderer, Layer& r_layer, int p_channel);

}  // namespace orvo
