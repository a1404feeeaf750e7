// Rendering one layer alone through a temporary layer renderer.
#include "layers/layerpreview.h"

#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "gui/layerpaintsupport.h"
#include "image/imageops.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerstackevaluation.h"

namespace orvo {

ImageHandle renderLayerImage(Layer* p_layer, int p_channel) {
  if (!p_layer || !cpr::Render::isInitialized()) return nullptr;
  SmartReference<Layer> hold(p_layer);
  LayerProject* project = p_layer->getProject();
  if (!project) return nullptr;
  const int channel = p_layer->isInMaskStack() ? 0 : p_channel;
  if (channel < 0 || channel >= kLayerChannels) return nullptr;
  const int32_t width = project->mapOptions.projectWidth, height = project->mapOptions.projectHeight;
  if (width < 1 || height < 1) return nullptr;
  ImageHandle image;
  {
    LayerRenderer renderer;
    renderer.project = project;
    if (!renderer.setSize(width, height)) return nullptr;
    const bool visible = p_layer->visible;
    p_layer->visible = true;
    SmartReference<BufferPool::Buffer> result = compositeLayer(renderer, nullptr, *p_layer, channel, false);
    p_layer->visible = visible;
    if (result) {
      // A constant result stands for an image of its colour.
      if (!result->hasGpuTexture()) {
        SmartReference<BufferPool::Buffer> filled = renderer.acquireChannelBuffer(channel);
        if (filled) renderer.fillBuffer(*filled, result->constantColor);
        result = filled;
      }
      if (result && result->texture) image = LayerPaintSupport::textureToImage(result->texture.get(), false);
      renderer.recycleBuffer(result);
    }
    renderer.releaseBuffers();
  }
  if (!hasLevels(image)) return nullptr;
  if (image->format() == cpr::RG8 || image->format() == cpr::RG16) image = convertImageFormat(image, cpr::R8);
  if (hasLevels(image) && image->format() != cpr::BGRA8) image = convertImageFormat(image, cpr::BGRA8);
  return hasLevels(image) ? image : nullptr;
}

}  // namespace orvo
