// The stasis payload of an EffectMapped math cache: the key and buffer of both cache slots,
// parked across an undo snapshot so that the re-created effect takes them back unrendered.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "layers/bufferpool.h"

namespace orvo {

class MathCachePayload : public SmartReferenceObject {
 public:
  uint64_t keys[2] = {0, 0};
  SmartReference<BufferPool::Buffer> buffers[2];
};

}  // namespace orvo
