// One layer rendered alone, for previews and for the bitmap that goes with copied layers.
#pragma once

#include "image/image.h"

namespace orvo {

class Layer;

// The layer composited alone (forced visible) at its project's map size, as a BGRA8 image; the
// Mask channel for a layer inside a mask stack, else p_channel. None without a layer, a project
// or a GPU device.
ImageHandle renderLayerImage(Layer* p_layer, int p_channel);

}  // namespace orvo
