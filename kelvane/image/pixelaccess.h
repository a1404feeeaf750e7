// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Pixel access to one level of an image: the level's pixels, its plain reader and writer and a
// bilinear sampler; a cube accessor over the six faces; and the direction through a cube
// face's pixel.
//
// An accessor is a plain record pointing into the image's storage. It holds no reference: the
// caller keeps the image alive while the accessor is used. Block and depth formats give an
// accessor without reader and writer.
#pragma once

#include <array>
#include <cstdint>

#include "image/image.h"
#include "image/pixelformats.h"

namespace orvo {

using RGBAFloat = std::array<float, 4>;

struct ImagePixelAccessor {
  uint8_t* data = nullptr;
  uint32_t bytesPerPixel = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  float widthF = 0.0f;
  float heightF = 0.0f;
  PixelReadFunction reader = nullptr;   // the plain reader of the format, or null
  PixelWriteFunction writer = nullptr;  // the plain writer of the format, or null

  // The empty accessor: every field zero or null.
  ImagePixelAccessor() = default;
  // Level (p_layer, p_mip) of the image, which must exist; empty for an empty handle.
  ImagePixelAccessor(const ImageHandle& p_image, uint32_t p_mip, uint32_t p_layer);
  ImagePixelAccessor(const Image* p_image, uint32_t p_mip, uint32_t p_layer);

  // Bilinear sample at texture coordinates (u, v), v = 0 at the bottom row. Coordinates are
  // clamped to the texel centres of the first texel and of half a texel before the last one,
  // so u near 1 blends the last two texels half and half. Needs a reader.
  RGBAFloat sampleBilinear(float p_u, float p_v) const;
};

// The reader applied to pixel (x, y) (index width x y + x). Needs a reader.
RGBAFloat readPixelAt(const ImagePixelAccessor& p_accessor, uint32_t p_x, uint32_t p_y);

// Seven accessors: the first stays empty, faces 0-5 address layers 0-5 at mip 0 of a cube
// image (an image with fewer than six layers leaves all of them empty).
struct CubeImageAccessor {
  ImagePixelAccessor faces[7];
  explicit CubeImageAccessor(const ImageHandle& p_image);
};

// Direction (w = 0) through the centre of pixel (x, y) of cube face p_face of the given size:
// with s = (x + 0.5) * 2 / size - 1 and t = (y + 0.5) * 2 / size - 1, face 0 (+X) gives
// (1, -t, -s), 1 (-X) (-1, -t, s), 2 (+Y) (s, 1, t), 3 (-Y) (s, -1, -t), 4 (+Z) (s, -t, 1),
// 5 (-Z) (-s, -t, -1); other faces (0, 0, 0, 0).
RGBAFloat cubeFaceDirection(uint32_t p_x, uint32_t p_y, uint32_t p_face, uint32_t p_size);

// The bilinear footprint of a sample position in texel space (x, y already offset by -0.5):
// clamps as sampleBilinear does and returns the first texel and the fractions. Shared by the
// resampling and mip code, which read from converted rows rather than through an accessor.
struct BilinearTap {
  uint32_t x0, y0, x1, y1;
  float fx, fy;
};
BilinearTap bilinearTap(float p_x, float p_y, uint32_t p_width, uint32_t p_height);

// Blends four RGBA values with the bilinear weights of (fx, fy), in the fixed order
// 1 - fx - fy + fx fy, fx - fx fy, fy - fx fy, fx fy.
inline RGBAFloat blendBilinear(const float* p_a, const float* p_b, const float* p_c, const float* p_d, float p_fx,
                               float p_fy) {
  const float fxy = p_fx * p_fy;
  const float w0 = 1.0f - p_fx - p_fy + fxy;
  const float w1 = p_fx - fxy;
  const float w2 = p_fy - fxy;
  const float w3 = fxy;
  RGBAFloat out;
  for (int k = 0; k < 4; ++k) out[k] = p_a[k] * w0 + p_b[k] * w1 + p_c[k] * w2 + p_d[k] * w3;
  return out;
}

}  // namespace orvo
