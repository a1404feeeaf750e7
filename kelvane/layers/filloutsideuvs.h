// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Filling the texels of a layer buffer that lie outside the UV islands of the project's linked
// meshes with one colour, so that filters reading neighbours pull no undefined gutter texels
// across island borders.
#pragma once

#include "layers/bufferpool.h"

namespace orvo {

class LayerProject;

// Draws "data/shader/paint/layer/uvmask.frag" into the output, whose first target is
// p_width x p_height: every texel the project's G-buffer of that size does not mark as covered
// by a triangle takes the colour; covered texels keep theirs. The output bound before is bound
// again. False (nothing drawn) without a G-buffer of that size, when its padding lookup is
// incomplete or the program fails.
bool drawOutsideUVs(cpr::Output& r_output, const LayerProject& p_project, uint32_t p_width,
                    uint32_t p_height, const float p_rgba[4]);

// drawOutsideUVs over the buffer's texture; false also without a textured buffer.
bool fillOutsideUVs(BufferPool::Buffer& r_buffer, LayerProject* p_project, const float p_rgba[4]);

}  // namespace orvo
