// What a texture project parks in the stasis locker for an undo step: its input slots, the
// channel hashes its two compositors last composited, its channel thumbnails, the hashes
// of the thumbnails it last queued and the channels' average colours. Held by reference, so the buffers survive the step.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "layers/bufferpool.h"
#include "layers/inputmap.h"
#include "layers/projectchannels.h"

namespace orvo {

class LPStasisPayload : public SmartReferenceObject {
 public:
  static constexpr int kSlots = INPUT_MAP_MAX_ENUM;

  InputMap inputMaps[kSlots];
  bool hasCompositorL = false;
  bool hasCompositorF = false;
  uint64_t channelHashesL[kProjectChannels] = {};
  uint64_t channelHashesF[kProjectChannels] = {};
  SmartReference<BufferPool::Buffer> thumbnails[kProjectChannels];
  uint64_t lastActiveThumbnailHash = 0;
  uint64_t lastMaskThumbnailHash = 0;
  uint32_t pendingLayerThumbnails = 0xffffff;
  // Per channel: the sums and count of its average colour, and whether they were computed.
  uint32_t averageSums[kProjectChannels][4] = {};
  int32_t averageStates[kProjectChannels] = {};
};

}  // namespace orvo
