// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "image/resize.h"

#include <cmath>
#include <memory>

#include "image/imageprivate.h"
#include "image/pixelaccess.h"

namespace orvo {

using namespace image_detail;

namespace {

// Rows of converted floats kept for one band of output rows stay under this many bytes;
// extreme reductions sample through the accessor instead (same arithmetic, slower).
constexpr size_t kMaxRowCacheBytes = size_t(64) << 20;

// Resamples mip 0 of an image by averaging evenly spaced bilinear samples for each output pixel.
// resizeImage checks the formats, creates the target and derives one ResizeGeometry, then calls
// resizeSlice for each depth slice of each layer. resizeSlice computes the horizontal taps once,
// accumulates sums in a float row, scales them and hands the finished row to the format's writer.
// Source rows come from a cache of converted floats, or texel by texel through the reader when
// that cache would be too large.
struct ResizeGeometry {
  uint32_t outWidth, outHeight;
  uint32_t samplesX, samplesY;
  float scale;  // 1 / (samplesX x samplesY)
};

// Sample coordinate in the source's texel space for output coordinate p_out, sample p_i of
// p_samples, as u x size - 0.5 with u = (out + (i + 0.5) / samples) / outSize.
inline float sourceCoordinate(uint32_t p_out, uint32_t p_i, uint32_t p_samples, uint32_t p_outSize, float p_size) {
  // Reducing 4 texels to 2 takes 2 samples: output 0 gives u = 0.125 and 0.375, hence coordinates
  // 0 and 1, exactly on the first two texel centres. Enlarging 2 to 4 starts at -0.25, so the
  // result may be negative and relies on the clamp in bilinearTap.
  const float u = (static_cast<float>(p_out) + (static_cast<float>(p_i) + 0.5f) / static_cast<float>(p_samples)) /
                  static_cast<float>(p_outSize);
  return u * p_size - 0.5f;
}

// One slice (width x height pixels from p_source) resampled into p_target.
void resizeSlice(const uint8_t* p_source, uint32_t p_width, uint32_t p_height, uint32_t p_sourceSize,
                 PixelReadFunction p_reader, uint8_t* r_target, uint32_t p_targetSize, PixelWriteFunction p_writer,
                 const ResizeGeometry& p_geometry) {
  const float widthF = static_cast<float>(p_width);
  const float heightF = static_cast<float>(p_height);
  const uint32_t slots = p_geometry.samplesY + 3;
  // A cached pixel takes 4 floats, 16 bytes. At width 16384 a row is 262144 bytes, so the limit
  // allows 256 slots, or 253 vertical samples. Widening to size_t first keeps the product out of
  // 32-bit arithmetic.
  const bool cached = size_t(slots) * p_width * 16 <= kMaxRowCacheBytes;
  std::unique_ptr<FloatRowCache> cache;
  if (cached) cache.reset(new FloatRowCache(p_source, p_width, p_sourceSize, p_reader, slots));

  // Horizontal taps are the same for every row: compute them once.
  const uint32_t outWidth = p_geometry.outWidth;
  std::unique_ptr<BilinearTap[]> tapsX(new BilinearTap[size_t(outWidth) * p_geometry.samplesX]);
  std::unique_ptr<float[]> sampleX(new float[size_t(outWidth) * p_geometry.samplesX]);
  for (uint32_t x = 0; x < outWidth; ++x) {
    for (uint32_t i = 0; i < p_geometry.samplesX; ++i) {
      const float px = sourceCoordinate(x, i, p_geometry.samplesX, outWidth, widthF);
      // The raw coordinate is kept for the uncached path, which builds its tap from both axes at
      // once.
      sampleX[size_t(x) * p_geometry.samplesX + i] = px;
      // The 0.0f stands in for the vertical position, so only x0, x1 and fx of these taps are
      // meaningful; tapY below is the reverse.
      tapsX[size_t(x) * p_geometry.samplesX + i] = bilinearTap(px, 0.0f, p_width, p_height);
    }
  }

  std::unique_ptr<float[]> outRow(new float[size_t(outWidth) * 4]);
  for (uint32_t y = 0; y < p_geometry.outHeight; ++y) {
    // The row buffer is reused for every output row, so the sums must restart from zero.
    for (size_t k = 0; k < size_t(outWidth) * 4; ++k) outRow[k] = 0.0f;
    for (uint32_t j = 0; j < p_geometry.samplesY; ++j) {
      const float py = sourceCoordinate(y, j, p_geometry.samplesY, p_geometry.outHeight, heightF);
      const BilinearTap tapY = bilinearTap(0.0f, py, p_width, p_height);
      const float* row0 = cached ? cache->row(tapY.y0) : nullptr;
      // Both row pointers are used together throughout the x loop, so fetching y1 must leave the
      // row of y0 in place; the cache needs slots for both.
      const float* row1 = cached ? cache->row(tapY.y1) : nullptr;
      for (uint32_t x = 0; x < outWidth; ++x) {
        float* sum = outRow.get() + 4 * size_t(x);
        for (uint32_t i = 0; i < p_geometry.samplesX; ++i) {
          RGBAFloat sample;
          if (cached) {
            const BilinearTap& tx = tapsX[size_t(x) * p_geometry.samplesX + i];
            // The texels go in as (x0, y0), (x1, y0), (x0, y1), (x1, y1), matching the weight
            // order. For fx = 0.25 and fy = 0.5 the weights are 0.375, 0.125, 0.375 and 0.125.
            sample = blendBilinear(row0 + 4 * size_t(tx.x0), row0 + 4 * size_t(tx.x1), row1 + 4 * size_t(tx.x0),
                                   row1 + 4 * size_t(tx.x1), tx.fx, tapY.fy);
          } else {
            const BilinearTap t = bilinearTap(sampleX[size_t(x) * p_geometry.samplesX + i], py, p_width, p_height);
            float texels[4][4];
            const size_t r0 = size_t(t.y0) * p_width, r1 = size_t(t.y1) * p_width;
            p_reader(p_source + (r0 + t.x0) * p_sourceSize, texels[0], 1);
            p_reader(p_source + (r0 + t.x1) * p_sourceSize, texels[1], 1);
            p_reader(p_source + (r1 + t.x0) * p_sourceSize, texels[2], 1);
            p_reader(p_source + (r1 + t.x1) * p_sourceSize, texels[3], 1);
            sample = blendBilinear(texels[0], texels[1], texels[2], texels[3], t.fx, t.fy);
          }
          for (int c = 0; c < 4; ++c) sum[c] += sample[c];
        }
      }
    }
    // Scaling waits until all vertical samples are summed. The writer runs afterwards, so clamping
    // and truncation apply to the average and not to single samples.
    for (size_t k = 0; k < size_t(outWidth) * 4; ++k) outRow[k] *= p_geometry.scale;
    p_writer(r_target + size_t(y) * outWidth * p_targetSize, outRow.get(), outWidth);
  }
}

}  // namespace

ImageHandle resizeImage(ImageHandle p_image, uint32_t p_width, uint32_t p_height, uint32_t p_format) {
  if (!hasLevels(p_image) || p_width == 0 || p_height == 0) return ImageHandle();
  const uint32_t sourceFormat = p_image->format();
  // Must precede the writer lookup, which returns null for such a code.
  if (p_format >= cpr::PIXEL_FORMAT_COUNT) p_format = sourceFormat;
  const PixelReadFunction reader = pixelReader(sourceFormat, false);
  const PixelWriteFunction writer = pixelWriter(p_format, false);
  // The source format's writer is only tested, never called: a source has to be both readable and
  // writable.
  if (!reader || !pixelWriter(sourceFormat, false) || !writer) return ImageHandle();

  // Copying the source description carries depth and layers over, which the loops below rely on
  // when they address the target.
  ImageDesc desc = p_image->desc();
  desc.width = p_width;
  desc.height = p_height;
  desc.mipCount = 1;
  desc.format = static_cast<uint8_t>(p_format);
  ImageHandle result = createImage(desc);
  if (!result) return result;

  const ImageLevel& base = p_image->level(0, 0);
  ResizeGeometry geometry;
  geometry.outWidth = p_width;
  geometry.outHeight = p_height;
  // Rounds up, so 1000 to 300 takes 4 samples, while an equal or larger target takes 1. Layer 0
  // sets the counts for all layers.
  geometry.samplesX = static_cast<uint32_t>(std::ceil(static_cast<float>(base.width) / static_cast<float>(p_width)));
  geometry.samplesY = static_cast<uint32_t>(std::ceil(static_cast<float>(base.height) / static_cast<float>(p_height)));
  geometry.scale = 1.0f / static_cast<float>(geometry.samplesX * geometry.samplesY);
  // These sizes position rows and slices, while the reader and writer step by their codec's kSize,
  // so the two must agree.
  const uint32_t sourceSize = pixelFormatBytesPerPixel(sourceFormat);
  const uint32_t targetSize = pixelFormatBytesPerPixel(p_format);
  for (uint32_t layer = 0; layer < p_image->layerCount(); ++layer) {
    const ImageLevel& source = p_image->level(layer, 0);
    ImageLevel& target = result->level(layer, 0);
    for (uint32_t z = 0; z < source.depth; ++z) {
      // Slices lie one after another without padding, and the size_t cast keeps the offset of a
      // large volume from wrapping at 32 bits.
      resizeSlice(source.data + size_t(z) * source.width * source.height * sourceSize, source.width, source.height,
                  sourceSize, reader, target.data + size_t(z) * p_width * p_height * targetSize, targetSize, writer,
                  geometry);
    }
  }
  return result;
}

}  // namespace orvo
