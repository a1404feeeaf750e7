// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "image/imageedit.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace orvo {

// Edits pixels of level 0, layer 0 in place, either by copying a clipped rectangle from another
// image or by plotting a line texel by texel. Pasting works out the overlap once and then copies
// whole rows, so it needs equal, uncompressed formats. Line drawing picks the texels and hands
// each to plot, which does the bounds test and the colour arithmetic. Coordinates are widened to
// 64 bits before they are added or subtracted, so extreme positions cannot overflow.
bool pasteImageRegion(ImageHandle p_destination, ImageHandle p_source, int32_t p_x, int32_t p_y,
                      uint32_t p_sourceMip) {
  if (!hasLevels(p_destination) || !hasLevels(p_source)) return false;
  const uint32_t format = p_destination->format();
  if (format != p_source->format() || cpr::isBlockCompressedFormat(format)) return false;
  if (p_source->mipCount() <= p_sourceMip) return false;
  ImageLevel& target = p_destination->level(0, 0);
  const ImageLevel& source = p_source->level(0, p_sourceMip);
  const uint32_t bits = cpr::bitsPerPixel(format);
  const int64_t x = p_x, y = p_y;
  const int64_t dw = target.width, dh = target.height;
  const int64_t sw = source.width, sh = source.height;
  const int64_t left = x > 0 ? x : 0;
  // Columns left to right - 1 are the overlap in destination coordinates. A source 5 wide pasted
  // at x = -2 into a width of 8 gives left 0 and right 3, and copying starts at source column 2.
  const int64_t right = dw < x + sw ? dw : x + sw;
  const int64_t rowBytes = int64_t(bits) * (right - left) / 8;
  // No overlap in width counts as success with nothing to copy; a missing overlap in height simply
  // leaves the row loop empty.
  if (rowBytes < 1) return true;
  const int64_t top = dh < y + sh ? dh : y + sh;
  for (int64_t r = y > 0 ? y : 0; r < top; ++r) {
    const int64_t sourcePixel = (left - x) + sw * (r - y);
    const int64_t targetPixel = left + dw * r;
    std::memcpy(target.data + targetPixel * bits / 8, source.data + sourcePixel * bits / 8, size_t(rowBytes));
  }
  return true;
}

namespace {

inline uint8_t clampByte(int32_t p_value) { return uint8_t(p_value < 0 ? 0 : (p_value > 255 ? 255 : p_value)); }

void plot(ImageLevel& r_level, int64_t p_x, int64_t p_y, const float p_color[4], bool p_additive) {
  if (p_x < 0 || p_y < 0 || p_x >= r_level.width || p_y >= r_level.height) return;
  uint8_t* pixel = r_level.data + (size_t(p_y) * r_level.width + size_t(p_x)) * 4;
  const float alpha = p_color[3];
  // Stored order is B, G, R: byte k takes colour component 2 - k.
  for (int k = 0; k < 3; ++k) {
    const float c = p_color[2 - k];
    const int32_t add = int32_t(255.0f * c * alpha);
    if (p_additive) {
      if (c != 0.0f) pixel[k] = clampByte(int32_t(pixel[k]) + add);
    } else {
      // The old and new shares are truncated separately: with alpha 0.5, an old byte of 101 and c
      // = 1 this stores 50 + 127 = 177.
      pixel[k] = clampByte(int32_t((1.0f - alpha) * float(pixel[k])) + add);
    }
  }
}

}  // namespace

void drawImageLine(ImageHandle p_image, int32_t p_x0, int32_t p_y0, int32_t p_x1, int32_t p_y1, const float p_color[4],
                   bool p_additive, bool p_skipFirst) {
  if (!hasLevels(p_image) || p_image->format() != cpr::BGRA8) return;
  ImageLevel& level = p_image->level(0, 0);
  const int64_t dx = int64_t(p_x1) - p_x0;
  const int64_t dy = int64_t(p_y1) - p_y0;
  const int64_t adx = dx < 0 ? -dx : dx;
  const int64_t ady = dy < 0 ? -dy : dy;
  // Horizontal, vertical and exactly diagonal lines need only integer steps. Equal end points also
  // land here, with 0 steps, and draw one texel unless p_skipFirst is set; this keeps majorDelta
  // non-zero in the division below.
  if (dx == 0 || dy == 0 || adx == ady) {
    const int64_t stepX = (dx > 0) - (dx < 0);
    const int64_t stepY = (dy > 0) - (dy < 0);
    const int64_t steps = adx > ady ? adx : ady;
    for (int64_t k = 0; k <= steps; ++k) {
      if (k == 0 && p_skipFirst) continue;
      plot(level, p_x0 + k * stepX, p_y0 + k * stepY, p_color, p_additive);
    }
    return;
  }
  // Step one texel along the major axis; the minor coordinate follows the slope, starting a
  // fifth of a texel back.
  const bool majorY = ady > adx;
  const int64_t majorStart = majorY ? p_y0 : p_x0;
  const int64_t minorStart = majorY ? p_x0 : p_y0;
  const int64_t majorDelta = majorY ? dy : dx;
  const int64_t minorDelta = majorY ? dx : dy;
  const int64_t majorSteps = majorDelta < 0 ? -majorDelta : majorDelta;
  const int64_t majorSign = majorDelta < 0 ? -1 : 1;
  const double minorSign = minorDelta < 0 ? -1.0 : 1.0;
  const double slope = std::fabs(double(minorDelta) / double(majorDelta));
  for (int64_t k = 0; k <= majorSteps; ++k) {
    if (k == 0 && p_skipFirst) continue;
    const int64_t major = majorStart + k * majorSign;
    // From (0, 0) to (5, 2) the slope is 0.4 and y runs 0, 0, 1, 1, 1, 2. The shift of 0.2 is less
    // than half a texel, so the last step still rounds to the end point.
    const int64_t minor =
        k == 0 ? minorStart : std::llround(double(minorStart) - 0.2 * minorSign + double(k) * slope * minorSign);
    if (majorY) {
      plot(level, minor, major, p_color, p_additive);
    } else {
      plot(level, major, minor, p_color, p_additive);
    }
  }
}

}  // namespace orvo
