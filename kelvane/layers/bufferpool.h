// STAND-IN for the layer renderer's buffer pool until the layer renderer lands: a pooled buffer
// is its description and, while it has a texture, the texture's first component as CPU floats
// (row by row); without a texture it is its constant colour. This is the least the layer tree's
// mask caches, thumbnails and stasis payloads need: they hold buffers by reference and read
// their size, format and values. The compositor fills them.
#pragma once

#include <cstdint>
#include <vector>

#include "core/smartreference.h"
#include "image/channelformat.h"

namespace orvo {

class BufferPool {
 public:
  struct Description {
    int32_t width = 0;
    int32_t height = 0;
    ChannelFormat format;
    bool mipChain = false;
  };

  class Buffer : public SmartReferenceObject {
   public:
    explicit Buffer(const Description& p_description) : description(p_description) {}

    // Creates the texture at the description's size (cleared to the constant colour's first
    // component) when there is none; a size of 0 stays without texture.
    void allocate();
    bool hasTexture() const { return !texels.empty(); }
    int32_t width() const { return description.width; }
    int32_t height() const { return description.height; }
    // Bytes the texture would hold on the GPU (0 without texture); block-compressed formats
    // count half a byte per texel.
    uint64_t byteSize() const;

    Description description;
    float constantColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool inUse = false;
    bool hasContent = false;
    std::vector<float> texels;  // width x height values while the buffer has a texture
  };

  static SmartReference<Buffer> create(const Description& p_description) {
    return SmartReference<Buffer>(new Buffer(p_description));
  }
};

}  // namespace orvo
