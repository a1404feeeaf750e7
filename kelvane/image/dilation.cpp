// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "image/dilation.h"

#include <cstring>

namespace orvo {

namespace {

// Fills uncovered texels from nearby covered ones in two steps linked by an array of packed
// offsets. computeDilationOffsets sweeps the image forward and backward, letting a texel inherit
// the offset of a neighbour that already leads to a covered texel. dilateImage then follows those
// offsets and copies colour within the same image, so the array must belong to an image of the
// same size. Both steps decide coverage through isCovered and work on level 0 of layer 0.
constexpr uint32_t kUnreached = 0x0FFFFFFFu;

bool supportedFormat(uint32_t p_format) {
  return p_format == cpr::BGRA8 || p_format == cpr::RGBA16 || p_format == cpr::RGBA_FLOAT32;
}

bool isCovered(uint32_t p_format, const uint8_t* p_pixel) {
  switch (p_format) {
    case cpr::BGRA8: return p_pixel[3] != 0;
    case cpr::RGBA16: return p_pixel[6] != 0 || p_pixel[7] != 0;
    default: {
      float alpha;
      std::memcpy(&alpha, p_pixel + 12, 4);
      return alpha > 0.0f;
    }
  }
}

inline uint32_t cityBlock(int32_t p_dx, int32_t p_dy) {
  return uint32_t(p_dx < 0 ? -p_dx : p_dx) + uint32_t(p_dy < 0 ? -p_dy : p_dy);
}

}  // namespace

std::vector<uint32_t> computeDilationOffsets(ImageHandle p_image) {
  std::vector<uint32_t> offsets;
  if (!hasLevels(p_image) || !supportedFormat(p_image->format())) return offsets;
  const ImageLevel& level = p_image->level(0, 0);
  const uint32_t w = level.width, h = level.height;
  const uint32_t format = p_image->format();
  const uint32_t size = cpr::bitsPerPixel(format) / 8;
  const size_t count = size_t(w) * h;
  // Offset 0 unpacks to (0, 0), which dilateImage skips, so covered and unreached texels need no
  // separate marker.
  offsets.assign(count, 0);
  // Distance of each texel's current candidate; kUnreached until a covered texel reaches it.
  // Only reached neighbours pass their offsets on, so an uncovered texel never settles on a
  // path that ends at another uncovered texel.
  std::vector<uint32_t> distance(count, kUnreached);
  for (size_t i = 0; i < count; ++i) {
    if (isCovered(format, level.data + i * size)) distance[i] = 0;
  }

  auto consider = [&](size_t p_texel, size_t p_neighbour, int32_t p_stepX, int32_t p_stepY) {
    if (distance[p_neighbour] == kUnreached) return;
    // The neighbour's offset counts from the neighbour, so the step towards it is added: if the
    // left neighbour holds (-2, 0), this texel reaches the same source with (-3, 0).
    const int32_t dx = dilationOffsetX(offsets[p_neighbour]) + p_stepX;
    const int32_t dy = dilationOffsetY(offsets[p_neighbour]) + p_stepY;
    const uint32_t d = cityBlock(dx, dy);
    // kUnreached exceeds every distance possible in an image of at most 16384 per side, so a
    // texel's first candidate is accepted whatever its length.
    if (d <= distance[p_texel]) {  // ties go to the later candidate
      distance[p_texel] = d;
      offsets[p_texel] = packDilationOffset(dx, dy);
    }
  };

  // Forward: rows from the bottom up, columns left to right; candidates below and left.
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      // Distance 0 marks a covered texel, which must keep its (0, 0) offset.
      if (distance[i] == 0) continue;
      if (y > 0) consider(i, i - w, 0, -1);
      if (x > 0) consider(i, i - 1, -1, 0);
    }
  }
  // Backward: rows from the top down, columns right to left; candidates above and right.
  for (uint32_t y = h; y-- > 0;) {
    for (uint32_t x = w; x-- > 0;) {
      const size_t i = size_t(y) * w + x;
      if (distance[i] == 0) continue;
      if (y + 1 < h) consider(i, i + w, 0, 1);
      if (x + 1 < w) consider(i, i + 1, 1, 0);
    }
  }
  return offsets;
}

bool dilateImage(ImageHandle p_image, const std::vector<uint32_t>& p_offsets, int32_t p_maxDistance,
                 bool p_makeOpaque) {
  if (p_maxDistance <= 0) return true;
  if (!hasLevels(p_image) || !supportedFormat(p_image->format())) return false;
  ImageLevel& level = p_image->level(0, 0);
  const uint32_t w = level.width, h = level.height;
  if (p_offsets.size() != size_t(w) * h) return false;
  const uint32_t format = p_image->format();
  const uint32_t size = cpr::bitsPerPixel(format) / 8;
  // Alpha is the last of four equal channels, so colour takes 3 of 4, 6 of 8 or 12 of 16 bytes.
  const uint32_t colourBytes = size / 4 * 3;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      const int32_t dx = dilationOffsetX(p_offsets[i]);
      const int32_t dy = dilationOffsetY(p_offsets[i]);
      const uint32_t d = cityBlock(dx, dy);
      if (d == 0 || d > uint32_t(p_maxDistance)) continue;
      const int64_t tx = int64_t(x) + dx, ty = int64_t(y) + dy;
      if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
      const uint8_t* source = level.data + (size_t(ty) * w + size_t(tx)) * size;
      // With offsets computed from this image, a source is a covered texel whose own offset is (0,
      // 0). The loop therefore never overwrites a source, and copying in place gives the same
      // result in any texel order.
      if (!isCovered(format, source)) continue;
      uint8_t* target = level.data + i * size;
      std::memcpy(target, source, colourBytes);
      if (p_makeOpaque) {
        if (format == cpr::BGRA8) {
          target[3] = 255;
        } else if (format == cpr::RGBA16) {
          target[6] = target[7] = 255;
        } else {
          const float one = 1.0f;
          std::memcpy(target + 12, &one, 4);
        }
      }
    }
  }
  return true;
}

}  // namespace orvo
