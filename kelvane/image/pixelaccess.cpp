// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "image/pixelaccess.h"

namespace orvo {

ImagePixelAccessor::ImagePixelAccessor(const ImageHandle& p_image, uint32_t p_mip, uint32_t p_layer)
    : ImagePixelAccessor(p_image.get(), p_mip, p_layer) {}

// Copies the level's raw pixel pointer and size, so the pixels must stay allocated and in place
// while the accessor is used. A null or unallocated image returns before any field is assigned
// here.
ImagePixelAccessor::ImagePixelAccessor(const Image* p_image, uint32_t p_mip, uint32_t p_layer) {
  if (!p_image || !p_image->isAllocated()) return;
  const ImageLevel& level = p_image->level(p_layer, p_mip);
  data = level.data;
  bytesPerPixel = pixelFormatBytesPerPixel(p_image->format());
  width = level.width;
  height = level.height;
  widthF = static_cast<float>(width);
  heightF = static_cast<float>(height);
  // Passing false selects access without sRGB conversion. The lookup can yield null for some
  // formats, so reader must be non-null before sampling.
  reader = pixelReader(p_image->format(), false);
  writer = pixelWriter(p_image->format(), false);
}

BilinearTap bilinearTap(float p_x, float p_y, uint32_t p_width, uint32_t p_height) {
  // The cap keeps x0 + 1 inside the image: for width 4 it is 2.5, giving x0 = 2, x1 = 3 and a
  // fraction of 0.5.
  const float maxX = p_width > 1 ? static_cast<float>(p_width) - 1.5f : 0.0f;
  const float maxY = p_height > 1 ? static_cast<float>(p_height) - 1.5f : 0.0f;
  // Written so that NaN lands on 0.
  float x = p_x > 0.0f ? p_x : 0.0f;
  float y = p_y > 0.0f ? p_y : 0.0f;
  x = x < maxX ? x : maxX;
  y = y < maxY ? y : maxY;
  BilinearTap tap;
  // The value is already clamped to zero or above, so the truncating cast acts as floor.
  tap.x0 = static_cast<uint32_t>(x);
  tap.y0 = static_cast<uint32_t>(y);
  tap.fx = x - static_cast<float>(tap.x0);
  tap.fy = y - static_cast<float>(tap.y0);
  // With a single column both taps are texel 0, which avoids reading past the row.
  tap.x1 = p_width > 1 ? tap.x0 + 1 : tap.x0;
  tap.y1 = p_height > 1 ? tap.y0 + 1 : tap.y0;
  return tap;
}

RGBAFloat ImagePixelAccessor::sampleBilinear(float p_u, float p_v) const {
  // Subtracting 0.5 puts texel centres on whole numbers: u = 0.5 at width 4 gives 1.5, an even mix
  // of texels 1 and 2.
  const BilinearTap tap = bilinearTap(p_u * widthF - 0.5f, p_v * heightF - 0.5f, width, height);
  float texels[4][4];
  const size_t row0 = size_t(tap.y0) * width;
  const size_t row1 = size_t(tap.y1) * width;
  reader(data + (row0 + tap.x0) * bytesPerPixel, texels[0], 1);
  reader(data + (row0 + tap.x1) * bytesPerPixel, texels[1], 1);
  reader(data + (row1 + tap.x0) * bytesPerPixel, texels[2], 1);
  reader(data + (row1 + tap.x1) * bytesPerPixel, texels[3], 1);
  return blendBilinear(texels[0], texels[1], texels[2], texels[3], tap.fx, tap.fy);
}

// Coordinates are not clamped here, unlike in sampleBilinear, so p_x and p_y must lie inside the
// level.
RGBAFloat readPixelAt(const ImagePixelAccessor& p_accessor, uint32_t p_x, uint32_t p_y) {
  RGBAFloat out;
  p_accessor.reader(p_accessor.data + (size_t(p_accessor.width) * p_y + p_x) * p_accessor.bytesPerPixel, out.data(),
                    1);
  return out;
}

CubeImageAccessor::CubeImageAccessor(const ImageHandle& p_image) {
  if (!hasLevels(p_image) || p_image->layerCount() < 6) return;
  // Layer n goes to slot n + 1; slot 0 is not filled here.
  for (uint32_t face = 0; face < 6; ++face) faces[face + 1] = ImagePixelAccessor(p_image, 0, face);
}

// Maps a texel centre to -1..1 on the face plane: at size 4, columns 0 and 3 give -0.75 and 0.75.
// The result is not normalized, as its major axis stays at 1 or -1. Faces count from 0 here, in
// the order +X, -X, +Y, -Y, +Z, -Z, and other indices give a zero vector.
RGBAFloat cubeFaceDirection(uint32_t p_x, uint32_t p_y, uint32_t p_face, uint32_t p_size) {
  const float size = static_cast<float>(p_size);
  const float s = (static_cast<float>(p_x) + 0.5f) * 2.0f / size - 1.0f;
  const float t = (static_cast<float>(p_y) + 0.5f) * 2.0f / size - 1.0f;
  switch (p_face) {
    case 0: return {1.0f, -t, -s, 0.0f};
    case 1: return {-1.0f, -t, s, 0.0f};
    case 2: return {s, 1.0f, t, 0.0f};
    case 3: return {s, -1.0f, -t, 0.0f};
    case 4: return {s, -t, 1.0f, 0.0f};
    case 5: return {-s, -t, -1.0f, 0.0f};
    default: return {0.0f, 0.0f, 0.0f, 0.0f};
  }
}

}  // namespace orvo
