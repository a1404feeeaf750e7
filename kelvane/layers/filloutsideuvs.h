// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Filling the texels of a layer buffer that lie outside the UV islands of the project's linked
// meshes with one colour, so that filters reading neighbours pull no undefined gutter texels
// across island borders.
#pragma once

#include "layers/bufferpool.h"

namespace orvo {

class LayerProject;

// Draws "data/shader/paint/layer/uvmask.frag" over the buffer's texture: every texel the
// project's G-buffer of the buffer's size does not mark as covered by a triangle takes the
// colour; covered texels keep theirs. False (nothing drawn) without a textured buffer, without
// a G-buffer of that size, when its padding lookup is incomplete or the program fails.
bool fillOutsideUVs(BufferPool::Buffer& r_buffer, LayerProject* p_project, const float p_rgba[4]);

}  // namespace orvo
