// One layer rendered alone, for previews and for the bitmap that goes with copied layers.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "image/image.h"

namespace orvo {

class Layer;
class LayerProject;
class TextureResource;

// The part of the map a preview shows, in texels; an empty extent means the whole map.
struct LayerPreviewRegion {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t width() const { return x1 > x0 ? x1 - x0 : 0; }
  int32_t height() const { return y1 > y0 ? y1 - y0 : 0; }
  bool hasExtent() const { return width() > 0 && height() > 0; }
};

// One layer alone for one channel (resolved as resolveEditChannel does): with p_maskView and a
// channel other than Mask the project's composited channel; a paint layer's own channel
// texture for a whole-map preview; else a render at the region's size (a square of the map's
// height over the viewport undersampling without extent). None without a project or channel.
SmartReference<TextureResource> renderLayerPreview(Layer* p_layer, int p_channel, bool p_maskView,
                                                   const LayerPreviewRegion& p_region);
// The first selected layer of the current project (its root without a selection).
SmartReference<TextureResource> renderSelectedLayerPreview(int p_channel, bool p_maskView,
                                                           const LayerPreviewRegion& p_region);
// Keeps r_texture a preview of the edited layer: renders again only when the key of what the
// preview shows changed (then true).
bool updateLayerPreview(SmartReference<TextureResource>& r_texture, uint64_t& r_key, int p_channel, bool p_maskView,
                        const LayerPreviewRegion& p_region);
// Draws the UV islands of the project's linked meshes into the target in the colour; false when
// the project has no valid paint geometry to draw from.
bool drawUVMask(TextureResource& r_target, const LayerProject& p_project, const float p_rgba[4]);

// The layer composited alone (forced visible) at its project's map size, as a BGRA8 image; the
// Mask channel for a layer inside a mask stack, else p_channel. None without a layer, a project
// or a GPU device.
ImageHandle renderLayerImage(Layer* p_layer, int p_channel);

}  // namespace orvo
