// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Brush preview thumbnails: a brush painted by the real stroke pipeline in preview mode along a
// fixed curve (kind 0, the brush editor: a rising wave across the texture; kind 1, a preset
// thumbnail: an arc in 96 x 96) into a private pair of stroke buffers, then composited over a
// dark background into the caller's texture. The caller keeps the texture and a key of the last
// rendered brush and texture size; an unchanged key renders nothing. Nothing is drawn without a
// paint target (and the key is then kept, so the preview renders once a target exists).
// Main thread only, with the GPU device current.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "paint/brushsettings.h"

namespace orvo {

class TextureResource;

namespace LayerPainter {

// The Size value a preview of the kind paints with (the brush's Size scaled and clamped).
float previewBrushSize(float p_size, int32_t p_kind);
// The canvas parameter of preview sample j (the first lies just before the curve's start).
float previewSampleParameter(int32_t p_j, int32_t p_kind);
// True when it rendered.
bool renderBrushPreview(BrushSettings p_brush, int32_t p_kind, SmartReference<TextureResource>& r_texture,
                        uint64_t& r_key);
// Drops the preview's background texture and stroke (at shutdown).
void releasePreviewResources();

}  // namespace LayerPainter
}  // namespace orvo
