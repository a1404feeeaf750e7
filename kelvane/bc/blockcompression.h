// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Block compression of whole CPU images: every layer and mip level into BC4, BC5, BC6H or BC7.
//
// Each entry takes an image and returns a new image of the same descriptor in the block format,
// or an empty handle when the source is refused (empty, or a pixel format the entry does not
// accept); a refusal logs nothing, callers report it. The source is never changed. The work runs
// as jobs on the default job queue (see blockcompressionjobs.h) and the caller blocks until it
// is done, so these must not be called from a worker of that queue. The result's bytes do not
// depend on the number of jobs.
//
//   entry               accepted sources                                 encoder
//   compressImageBC4    BGRA8, R8, RG8                                   BC4 on red
//   compressImageBC5    BGRA8, RG8                                       BC4 on red, then green
//   compressImageBC6H   RGBA_FLOAT16, RGBA_FLOAT32, R11G11B10_FLOAT      BC6H (unsigned)
//   compressImageBC7    BGRA8                                            BC7 (modes 1 and 6)
//
// Blocks are stored in the image's own row order (row 0 is the bottom row), like every image.
// The GPU path that compresses texture regions lives with the GPU resources, not here.
#pragma once

#include <cstdint>

#include "image/image.h"

namespace orvo {

// p_jobCount: the number of jobs, 0 for one per hardware thread (4 when unknown, at most 32).
ImageHandle compressImageBC4or5(const ImageHandle& p_source, bool p_bc5, uint32_t p_jobCount = 0);
ImageHandle compressImageBC4(const ImageHandle& p_source, uint32_t p_jobCount = 0);
ImageHandle compressImageBC5(const ImageHandle& p_source, uint32_t p_jobCount = 0);
ImageHandle compressImageBC6H(const ImageHandle& p_source, uint32_t p_jobCount = 0);
ImageHandle compressImageBC7(const ImageHandle& p_source, uint32_t p_jobCount = 0);

}  // namespace orvo
