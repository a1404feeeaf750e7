// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "bc/blockcompression.h"

#include "bc/bc7encoder.h"
#include "bc/blockcompressionjobs.h"

namespace orvo {
namespace {

// The result image: the source's descriptor with the block format, levels mirrored.
ImageHandle makeResult(const ImageHandle& p_source, uint32_t p_format) {
  // Copying the whole descriptor keeps the source's sizes, so a layer and mip index names matching
  // levels in both images.
  ImageDesc desc = p_source->desc();
  desc.format = uint8_t(p_format);
  ImageHandle result = createImageWithMips(desc);
  // The jobs walk the source's mips and use the same index on the result, so a result with a
  // different mip count is turned into an empty handle.
  if (!hasLevels(result) || result->mipCount() != p_source->mipCount()) return ImageHandle();
  return result;
}

}  // namespace

ImageHandle compressImageBC4or5(const ImageHandle& p_source, bool p_bc5, uint32_t p_jobCount) {
  if (!hasLevels(p_source)) return ImageHandle();
  const uint32_t format = p_source->format();
  // R8 is refused for BC5 because the job reads green from byte 1 of each pixel, which R8 does not
  // have.
  const bool accepted = format == cpr::BGRA8 || format == cpr::RG8 || (!p_bc5 && format == cpr::R8);
  if (!accepted) return ImageHandle();
  ImageHandle result = makeResult(p_source, p_bc5 ? cpr::BC5 : cpr::BC4);
  if (!result) return result;
  runBlockCompressionJobs<BC4or5Job>(p_source, result, p_jobCount);
  return result;
}

ImageHandle compressImageBC4(const ImageHandle& p_source, uint32_t p_jobCount) {
  return compressImageBC4or5(p_source, false, p_jobCount);
}

ImageHandle compressImageBC5(const ImageHandle& p_source, uint32_t p_jobCount) {
  return compressImageBC4or5(p_source, true, p_jobCount);
}

ImageHandle compressImageBC6H(const ImageHandle& p_source, uint32_t p_jobCount) {
  if (!hasLevels(p_source)) return ImageHandle();
  const uint32_t format = p_source->format();
  // These are the formats readBC6Pixel can tell apart. Its last branch reads whatever remains as
  // packed floats, so accepting another format here needs a branch there too.
  if (format != cpr::RGBA_FLOAT16 && format != cpr::RGBA_FLOAT32 && format != cpr::R11G11B10_FLOAT)
    return ImageHandle();
  ImageHandle result = makeResult(p_source, cpr::BC6H);
  if (!result) return result;
  runBlockCompressionJobs<BC6Job>(p_source, result, p_jobCount);
  return result;
}

ImageHandle compressImageBC7(const ImageHandle& p_source, uint32_t p_jobCount) {
  // BC7Job gathers 4 bytes per pixel and swaps red with blue, which fits BGRA8 alone.
  if (!hasLevels(p_source) || p_source->format() != cpr::BGRA8) return ImageHandle();
  ImageHandle result = makeResult(p_source, cpr::BC7);
  if (!result) return result;
  // Built here, before any job runs, so the workers only read it.
  buildMode1SingleColorTable();
  runBlockCompressionJobs<BC7Job>(p_source, result, p_jobCount);
  return result;
}

}  // namespace orvo
