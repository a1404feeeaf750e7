// What a texture project parks in the stasis locker for an undo step: its input slots, the
// channel hashes its two compositors last composited, its channel thumbnails, the hashes
// of the thumbnails it last queued and the average colours it measured lately. Held by reference, so
// the buffers survive the step.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/smartreference.h"
#include "layers/bufferpool.h"
#include "layers/inputmap.h"
#include "layers/projectchannels.h"

namespace orvo {

// A channel's average colour: the sums of its measured texels in 1/255 and their count.
struct ProjectAverageColor {
  uint32_t sums[4] = {0, 0, 0, 1};
  int32_t state = 0;  // 1: measured on the channel's map
  // The channel hash of the map measured (state 1), so that an undo tells whether a
  // measurement made after its step still stands for the map it gives back.
  uint64_t measuredHash = 0;
  // The colour a read file stored, written back as read while the channel is not measured.
  bool hasStored = false;
  float stored[4] = {0, 0, 0, 1};
};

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
  // Per channel its average colour as it was, and the average colours measured lately, each
  // with its channel (the project's list).
  ProjectAverageColor averages[kProjectChannels];
  std::vector<std::pair<int, ProjectAverageColor>> measuredAverages;
};

}  // namespace orvo
