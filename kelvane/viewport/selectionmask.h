// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Selection masks: the coverage of a shape drawn over a viewport, one byte per pixel of the
// viewport's size (rows from the top, as GPU textures hold them), and its upload into the
// texture the area-selection pass reads. Shapes are in viewport coordinates (origin at the
// bottom-left corner, y up, GUI units = pixels). A rectangle covers every pixel it touches; the
// ellipse and polygons cover the pixels whose centres lie inside.
//
// The masks are filled on the CPU: exact for any polygon (concave, self-crossing by the
// even-odd rule), independent of the GUI scale, and cheap next to the ID pass. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace cpr {
class Texture;
}

namespace orvo {

struct SelectionMask {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> texels;  // 0 or 255, rows from the top

  SelectionMask(uint32_t p_width, uint32_t p_height) : width(p_width), height(p_height), texels(size_t(p_width) * p_height, 0) {}
  // Coverage at a pixel counted from the bottom-left corner.
  bool covered(uint32_t p_x, uint32_t p_y) const {
    return p_x < width && p_y < height && texels[size_t(height - 1 - p_y) * width + p_x] != 0;
  }
  size_t coveredCount() const;

  // The rectangle centre (cx, cy) with half sizes (hx, hy) (either sign).
  void fillRectangle(float p_cx, float p_cy, float p_hx, float p_hy);
  // The ellipse inscribed in that rectangle.
  void fillEllipse(float p_cx, float p_cy, float p_hx, float p_hy);
  // A closed polygon of (x, y) pairs, even-odd rule; fewer than three points cover nothing.
  void fillPolygon(const std::vector<float>& p_xy);
};

// A sampled R8 texture of the mask (nearest filtering), or null when the GPU has none to give.
std::unique_ptr<cpr::Texture> uploadSelectionMask(const SelectionMask& p_mask);

}  // namespace orvo
