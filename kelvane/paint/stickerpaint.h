// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The sticker pass: with the brush alignment Sticker each splot is applied like a decal. The
// shared sticker solver lays the surface triangles around the splot's hit out flat on the
// sticker's square (solving around the hit triangle in the mesh object's space, the radius
// scaled by the object's scale; without a hit, under the splot's frame), and each triangle is
// drawn into the current output at its texture coordinates with the sticker vertex stage, the
// tip covering the square. Main thread only, with the GPU device current.
#pragma once

#include <cstdint>
#include <vector>

#include "paint/brushsettings.h"
#include "paint/layerpainter.h"

namespace orvo {
namespace LayerPainter {

// Draws splots first..last (last -1 or beyond the end: the last splot).
void drawStickers(const std::vector<Splot>& p_splots, const BrushSettings& p_brush, int32_t p_first, int32_t p_last);
// The object-space half size each solve of the global stroke used, in order (cleared when a
// stroke begins; the footprint's solves are not listed).
std::vector<float>& stickerSolveRadii();
void releaseStickerResources();

}  // namespace LayerPainter
}  // namespace orvo
