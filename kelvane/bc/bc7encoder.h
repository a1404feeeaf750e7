// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// BC7 block encoder for 8-bit RGBA pixels.
//
// Uses two of the eight BC7 modes: mode 6 (one subset, RGBA endpoints of 7 bits plus a p-bit
// each, 4-bit indices) and mode 1 (two subsets, RGB endpoints of 6 bits plus one shared p-bit per
// subset, 3-bit indices, 64 partitions). Blocks with any alpha below 255 always take mode 6 with
// alpha; opaque blocks try mode 6 and the most promising mode-1 partition and keep the lower
// error. Errors are measured in a weighted luma/chroma space.
//
// Opaque blocks always decode with alpha 255: mode 6 without alpha stores the alpha endpoints as
// 127 with p-bit 1, and mode 1 has no alpha.
//
// It does not try the other six modes, separate alpha selectors or rotations. It keeps no state
// but a read-only single-colour table, so any number of threads may encode blocks at once.
#pragma once

#include <cstdint>

namespace orvo {

struct BC7EncoderParams {
  uint32_t maxPartitionsMode1 = 64;         // mode-1 partitions estimated, 0 disables mode 1
  uint32_t weights[4] = {128, 64, 16, 32};  // channel weights R, G, B, A (luma, Cr, Cb, A when perceptual)
  uint32_t uberLevel = 1;                   // 0 skips the selector-nudging refinement
  bool perceptual = true;                   // measure in luma/chroma rather than RGB
  bool tryLeastSquares = true;              // refit endpoints to the first selectors
  bool partitionFilterBank = true;          // skip partitions unlikely after the first 14
};

// Encodes 16 RGBA8 pixels (64 bytes, row by row, top row first) into the 16 bytes of r_block.
// Returns true when the alpha path (some alpha below 255) was taken.
bool compressBC7Block(const uint8_t* p_rgba, const BC7EncoderParams& p_params, uint8_t* r_block);

// Fills the mode-1 single-colour table; later calls do nothing. The CPU entry points call it on
// their own thread before any job starts; compressBC7Block calls it too, so direct callers need
// not.
void buildMode1SingleColorTable();

}  // namespace orvo
