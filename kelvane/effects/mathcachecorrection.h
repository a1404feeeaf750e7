// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The block-compressed math cache's second channel: a field compressed into the red channel
// of a BC5 texture keeps an error of up to a fourteenth of its 4 x 4 block's span, which a
// field with detail at the texel's size turns into visible steps. drawMathCacheCorrection
// writes, beside the field in red, the correction of that error (the field less the red channel
// as it decodes from the blocks) in green, around kMathCacheCorrectionBias and scaled by
// 1 / kMathCacheCorrectionRange; compressing that field again keeps red's blocks as they were
// (the same values encode the same way) and adds the correction's own. The read stages decode
// red + (green - bias) x range (mathCacheField in "layer/mathcache.h").
//
// It does not compress: the caller runs the BlockCompressor before and after. Main thread only,
// with the device current; the current output, shader and blend state are restored.
#pragma once

namespace cpr {
class Texture;
}

namespace orvo {

constexpr float kMathCacheCorrectionBias = 0.5f;
constexpr float kMathCacheCorrectionRange = 0.25f;

// p_field: the field (two 16-bit channels, red read); p_blocks: its BC5 compression;
// r_target: a render target of p_field's size and format. False when the program is missing or
// the target cannot be drawn into (nothing is then drawn).
bool drawMathCacheCorrection(const cpr::Texture& p_field, const cpr::Texture& p_blocks, cpr::Texture& r_target);

}  // namespace orvo
