// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The stencil texture a paint tool slot paints through.
#pragma once

namespace cpr {
class Texture;
}

namespace orvo {

// Slot i of the current paint effect's tool palette (outside 0..2: slot 0): with its brush's
// stencil on and textured, the stencil widget's preprocessed stencil when there is one, else the
// stencil's own texture; otherwise, and without a paint effect, the shared white texture
// "data/texture/white.tga". No reference is handed over: the cache or the brush keeps it. Null
// only when not even the white texture can be had (no device).
const cpr::Texture* activePaintSurfaceTexture(int p_slot);

}  // namespace orvo
