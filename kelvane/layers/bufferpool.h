// The layer renderer's buffer pool. Every intermediate image of layer compositing is a
// BufferPool::Buffer: a GPU texture with a colour output and a load/store output, or, without
// texture, a constant colour standing for an image of that colour. Buffers handed back with
// recycle wait in free lists keyed by their texture description, so a composite of many layers
// reuses a handful of textures.
//
// The layer tree's own caches (mask results, thumbnails, sparse tiles) also keep a CPU copy of
// a buffer's first component in `texels`; create/allocate() make such CPU-side buffers, which
// own no GPU texture.
//
// Main thread only; the pool, its buffers and the process counters are not guarded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/smartreference.h"
#include "cpr/output.h"
#include "cpr/texturedesc.h"
#include "image/channelformat.h"
#include "resource/textureresource.h"

namespace orvo {

class ProjectMemoryReport;

class BufferPool : public SmartReferenceObject {
 public:
  struct Description {
    int32_t width = 0;
    int32_t height = 0;
    ChannelFormat format;
    bool mipChain = false;
    cpr::SamplerDesc sampler;
  };

  class Buffer : public SmartReferenceObject {
   public:
    // With p_gpu a GPU buffer: the texture, its colour output and (where the format allows) its
    // load/store output are created at once, colour (1, 1, 1, 1), returnable. Without, a
    // CPU-side buffer of the layer tree's caches (colour 0, no texture).
    explicit Buffer(const Description& p_description, bool p_gpu = false);
    // A constant-colour buffer: 1 x 1, no texture, not returnable, 0 bytes.
    Buffer(const ChannelFormat& p_format, float p_r, float p_g, float p_b, float p_a);
    ~Buffer() override;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // CPU side: the texels at the description's size, cleared to the constant colour's first
    // component, when there are none; a size of 0 stays without texels.
    void allocate();
    // GPU side: for a buffer without texture, creates the texture and its outputs at this size
    // and clears it to the constant colour. A buffer with a texture is left unchanged.
    void allocate(int32_t p_width, int32_t p_height);
    // Releases the texture and its outputs; the buffer then stands for p_rgba.
    void stripToConstant(const float p_rgba[4]);

    bool hasTexture() const { return bool(texture) || !texels.empty(); }
    bool hasGpuTexture() const { return bool(texture); }
    cpr::Texture* gpuTexture() const { return texture ? &texture->texture() : nullptr; }
    int32_t width() const { return description.width; }
    int32_t height() const { return description.height; }
    // Bytes of the texture: the GPU amount counted into the process total, or for CPU-side
    // buffers what the texels would hold on the GPU (block formats half a byte per texel).
    uint64_t byteSize() const;

    Description description;
    cpr::Output colorOutput;
    cpr::Output loadStoreOutput;
    SmartReference<TextureResource> texture;
    bool returnable = false;
    float constantColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint64_t gpuBytes = 0;

    // CPU-side state of the layer tree's caches.
    bool inUse = false;
    bool hasContent = false;
    std::vector<float> texels;  // width x height values while the buffer has CPU texels

   private:
    void createTexture();
    void releaseTexture();
  };

  // One free list: buffers whose textures share one texture description.
  class FormatPool : public SmartReferenceObject {
   public:
    std::vector<SmartReference<Buffer>> buffers;
  };

  BufferPool() = default;
  ~BufferPool() override { empty(); }
  BufferPool(const BufferPool&) = delete;
  BufferPool& operator=(const BufferPool&) = delete;

  // A CPU-side buffer of the layer tree's caches (no GPU texture).
  static SmartReference<Buffer> create(const Description& p_description) {
    return SmartReference<Buffer>(new Buffer(p_description, false));
  }

  // A free buffer of the description (last in, first out) with the requested channel format, or
  // a new one. A size of 0 or above the device's largest 2D texture is refused with "layer
  // buffer WxH is not supported": the result is then a constant buffer of p_default.
  SmartReference<Buffer> acquire(const Description& p_description, const float p_default[4] = nullptr);
  // Takes the buffer back into its free list; consumes the reference. False for null, not
  // returnable and textureless buffers; true (adding nothing) when it is already there.
  bool recycle(SmartReference<Buffer> p_buffer);
  // Releases every free list and its buffers.
  void empty();
  // Counts the texture of every free buffer under category 3.
  void reportMemory(ProjectMemoryReport& r_report) const;

  // The pool key of a description: FNV-1 over the texture description's sRGB flag (32 bits),
  // pixel format, width and height (16 bits each, low byte first) and mip-level count.
  static uint64_t key(const Description& p_description);
  static cpr::TextureDesc textureDesc(const Description& p_description);
  // Whether the size is one the pool can make; r_message gets the refusal.
  static bool sizeSupported(int32_t p_width, int32_t p_height, std::string* r_message = nullptr);

  // Free buffers in all lists, and in the list of one key.
  size_t freeCount() const;
  size_t freeCount(uint64_t p_key) const;

  // Process-wide: live buffers, the bytes of their textures, textures created so far.
  static int64_t liveBuffers();
  static int64_t liveBytes();
  static uint64_t texturesCreated();

  static constexpr uint32_t kBuckets = 32;

 private:
  struct Entry {
    uint64_t key = 0;
    SmartReference<FormatPool> pool;
  };
  FormatPool& formatPool(uint64_t p_key);
  const FormatPool* findPool(uint64_t p_key) const;

  std::vector<Entry> m_buckets[kBuckets];
};

}  // namespace orvo
