// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Block compression of GPU texture regions: a region of a texture already on the GPU into a
// region of a BC4 or BC5 texture, by a compute shader writing block rows into a work buffer and
// one buffer-to-texture copy, without a round trip to the CPU. (Whole CPU images are compressed
// by bc/blockcompression.h; neither path falls back to the other.)
//
// A BlockCompressor is built on the caller's stack for one or a few compressions. Its four
// compute programs ("data/shader/editor/compressBC4.comp", "compressBCQev.comp",
// "compressBC5.comp", "rebuild16.comp") are requested at construction, so they compile in the
// background; BC4 runs compressBC4, BC5 compressBCQev. The work buffer is made on demand and
// reused while it is large enough.
//
// The current output and shader are restored after each compression. Main thread only.
#pragma once

#include <cstdint>

#include "cpr/buffer.h"
#include "resource/shaderresource.h"
#include "resource/textureregion.h"

namespace orvo {

class BlockCompressor {
 public:
  BlockCompressor();
  ~BlockCompressor();
  BlockCompressor(const BlockCompressor&) = delete;
  BlockCompressor& operator=(const BlockCompressor&) = delete;

  // Compresses p_width x p_height texels from p_source into p_destination, whose texture must
  // be BC4 (BC5). -1 stands for the destination texture's full width or height. False, with
  // nothing done, when either region is not valid for the size, the source is a 2D array
  // texture, the destination has the wrong format or the program did not compile.
  bool compressBC4(const TextureRegion& p_destination, const TextureRegion& p_source, int32_t p_width = -1,
                   int32_t p_height = -1);
  bool compressBC5(const TextureRegion& p_destination, const TextureRegion& p_source, int32_t p_width,
                   int32_t p_height);
  bool compressBC5(const TextureRegion& p_destination, const TextureRegion& p_source) {
    return compressBC5(p_destination, p_source, -1, -1);
  }
  // One channel of p_source (0 red, 1 green) into its half of every BC5 block of the full
  // destination; the other half is copied as the work buffer holds it, i.e. as the last
  // compression of this size wrote it. Red is fitted for a green that holds red's error: its
  // end points leave the narrowest spread of errors rather than the smallest largest one.
  bool compressBC5Channel(const TextureRegion& p_destination, const TextureRegion& p_source, int32_t p_channel);

  // The work buffer of the last compression: block rows of 4 x workRowPitch() bytes, as they
  // were copied into the destination (tools read the blocks back from it).
  cpr::Buffer& workBuffer() { return m_work; }
  uint32_t workRowPitch() const { return m_rowPitch; }

 private:
  // p_channels: 1 red, 2 green, 3 both (BC5 only).
  bool compress(bool p_bc5, const TextureRegion& p_destination, const TextureRegion& p_source, int32_t p_width,
                int32_t p_height, int32_t p_channels = 3);

  SmartReference<ShaderResource> m_shaders[4];  // BC4, BCQev, BC5, rebuild16
  cpr::Buffer m_work;
  uint64_t m_workSize = 0;
  uint32_t m_rowPitch = 0;  // bytes per texel row of the last compression
};

}  // namespace orvo
