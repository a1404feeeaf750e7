// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Small editing helpers: pasting one image into another and drawing lines into an 8-bit image.
#pragma once

#include <cstdint>

#include "image/image.h"

namespace orvo {

// Copies level p_sourceMip of layer 0 of p_source into level 0 of p_destination with its
// lower-left pixel at (x, y), clipped to the destination. Both must exist and have the same
// per-pixel format (block formats cannot be pasted), and the source must have that mip.
bool pasteImageRegion(ImageHandle p_destination, ImageHandle p_source, int32_t p_x, int32_t p_y,
                      uint32_t p_sourceMip);

// Draws a line from (x0, y0) to (x1, y1), both ends included, into level 0 of a BGRA8 image
// (other formats are left alone). Additive mode adds 255 x c x a to each colour byte whose
// component c is not 0; blend mode stores (1 - a) x old + 255 x c x a; both clamp to 0-255 and
// leave alpha bytes alone. With p_skipFirst the first point is not drawn. Points outside the
// image are skipped.
void drawImageLine(ImageHandle p_image, int32_t p_x0, int32_t p_y0, int32_t p_x1, int32_t p_y1, const float p_color[4],
                   bool p_additive, bool p_skipFirst);

}  // namespace orvo
