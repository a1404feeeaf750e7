// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "image/cubemap.h"

#include <cmath>
#include <cstring>

#include "image/pixelaccess.h"
#include "image/pixelformats.h"

namespace orvo {

namespace {

// Both converters write 16-byte RGBA float pixels straight into the level data, so the format must
// stay RGBA_FLOAT32. The handle can be empty, which callers check.
ImageHandle createCube(uint32_t p_size) {
  ImageDesc desc;
  desc.width = p_size;
  desc.height = p_size;
  desc.depth = 1;
  desc.layers = 6;
  desc.mipCount = 1;
  desc.format = cpr::RGBA_FLOAT32;
  return createImage(desc);
}

}  // namespace

// Picks a power of two near a quarter of the panorama's width, from 2 to 2048. Doubling stops once
// b is at most a quarter of a short of it: width 2400 gives a = 600 and stops at 512 (88 short,
// 150 allowed), while 2800 gives a = 700 and goes on to 1024 (188 short, 175 allowed).
uint32_t panoramaCubeFaceSize(uint32_t p_width) {
  const uint32_t a = p_width / 4;
  uint32_t b = 2;
  while (b < a && a - b > a / 4) b *= 2;
  return b < 2048 ? b : 2048;
}

ImageHandle panoramaToCube(ImageHandle p_panorama) {
  if (!hasLevels(p_panorama)) return ImageHandle();
  const ImagePixelAccessor source(p_panorama, 0, 0);
  if (!source.data || !source.reader || !source.writer) return ImageHandle();
  const uint32_t size = panoramaCubeFaceSize(p_panorama->width());
  ImageHandle cube = createCube(size);
  if (!cube) return cube;
  for (uint32_t face = 0; face < 6; ++face) {
    float* out = reinterpret_cast<float*>(cube->level(face, 0).data);
    for (uint32_t j = 0; j < size; ++j) {
      // The output pointer is never reset within a face, so pixels must be visited row by row in
      // storage order.
      for (uint32_t k = 0; k < size; ++k, out += 4) {
        const RGBAFloat d = cubeFaceDirection(k, j, face, size);
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Dividing by the length keeps the argument within asin's range, since y is the sine of
        // the elevation only for a unit vector.
        const float elevation = std::asin(d[1] / length);
        const float azimuth = std::atan2(d[2], d[0]);
        // Scales the angles to 0..1 coordinates: azimuth -pi..pi and elevation -pi/2..pi/2.
        // Direction (1, 0, 0) samples the centre (0.5, 0.5), and (0, 1, 0) has v = 1.
        const RGBAFloat sample = source.sampleBilinear(azimuth * 0.15915494f + 0.5f, elevation * 0.31830988f + 0.5f);
        std::memcpy(out, sample.data(), 16);
      }
    }
  }
  return cube;
}

ImageHandle crossToCube(ImageHandle p_image, bool p_vertical) {
  if (!hasLevels(p_image)) return ImageHandle();
  const uint64_t width = p_image->width();
  const uint64_t height = p_image->height();
  uint32_t n;
  if (!p_vertical) {
    // Cross-multiplying in 64 bits tests for exactly 4:3 without rounding or overflow, and makes
    // the division by 4 exact: 1024x768 passes with n = 256.
    if (width * 3 != height * 4) return ImageHandle();
    n = static_cast<uint32_t>(width / 4);
  } else {
    if (width * 4 != height * 3) return ImageHandle();
    n = static_cast<uint32_t>(height / 4);
  }
  const ImagePixelAccessor source(p_image, 0, 0);
  if (!source.reader) return ImageHandle();
  ImageHandle cube = createCube(n);
  if (!cube) return cube;

  // Block (column, row) of each face, in face units, row 0 the first stored (bottom) row.
  static const uint32_t kHorizontal[6][2] = {{2, 1}, {0, 1}, {1, 2}, {1, 0}, {3, 1}, {1, 1}};
  static const uint32_t kVertical[6][2] = {{2, 2}, {0, 2}, {1, 3}, {1, 1}, {1, 0}, {1, 2}};
  // Faces stored upside down in the cross are turned by 180 degrees.
  static const bool kTurnHorizontal[6] = {true, true, false, false, true, true};
  static const bool kTurnVertical[6] = {true, true, false, false, false, true};
  for (uint32_t face = 0; face < 6; ++face) {
    const uint32_t* block = p_vertical ? kVertical[face] : kHorizontal[face];
    float* out = reinterpret_cast<float*>(cube->level(face, 0).data);
    for (uint32_t y = 0; y < n; ++y) {
      // Despite its name this is a pixel index, the start of one face row in the source. For block
      // (2, 1), n = 256, width 1024 and y = 0 it is 256 * 1024 + 512 = 262656.
      const size_t row = size_t(block[1] * n + y) * source.width + size_t(block[0]) * n;
      source.reader(source.data + row * source.bytesPerPixel, out + size_t(y) * n * 4, n);
    }
    const bool turn = p_vertical ? kTurnVertical[face] : kTurnHorizontal[face];
    if (turn) {
      const size_t count = size_t(n) * n;
      // Reversing the pixel order swaps (x, y) with (n-1-x, n-1-y), which is a half turn, not a
      // mirror. Whole pixels are swapped so that channels keep their order; with odd n the middle
      // pixel stays.
      for (size_t a = 0, b = count - 1; a < b; ++a, --b) {
        float t[4];
        std::memcpy(t, out + 4 * a, 16);
        std::memcpy(out + 4 * a, out + 4 * b, 16);
        std::memcpy(out + 4 * b, t, 16);
      }
    }
  }
  return cube;
}

}  // namespace orvo
