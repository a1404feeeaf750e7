// GradientStasisPayload: the built lookup textures of a gradient set, parked in the stasis
// locker while an effect is re-created (by undo, for example), so that the new effect adopts
// them instead of rebuilding up to 24 texture pairs.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "layers/projectchannels.h"
#include "resource/textureresource.h"

namespace orvo {

class GradientStasisPayload : public SmartReferenceObject {
 public:
  struct Entry {
    bool singleChannel = false;  // the channel's output had fewer than three components
    uint64_t hash = 0;           // the gradient's hash (offset basis) the textures belong to
    SmartReference<TextureResource> linearTexture;  // null: the entry is empty
    SmartReference<TextureResource> srgbTexture;
  };
  Entry entries[kProjectChannels];
};

}  // namespace orvo
