// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "image/mipmap.h"

#include <cstring>
#include <memory>

#include "image/imageprivate.h"
#include "image/pixelaccess.h"
#include "image/pixelformats.h"
#include "image/srgb.h"

namespace orvo {

using namespace image_detail;

namespace {

// 2x2 box average of unsigned integer channels: (sum of four) >> 2.
template <class T>
void halveIntegers(const ImageLevel& p_source, ImageLevel& r_target, uint32_t p_channels) {
  // Rows are tightly packed, with no padding, so a row's stride is width times channels, counted
  // in elements of T rather than bytes.
  const size_t sourceRow = size_t(p_source.width) * p_channels;
  for (uint32_t y = 0; y < r_target.height; ++y) {
    // Reads source rows 2y and 2y + 1 without a bounds check. The halving test in
    // generateImageMips ensures that both rows, and columns 2x and 2x + 1, exist.
    const T* a = reinterpret_cast<const T*>(p_source.data) + size_t(2 * y) * sourceRow;
    const T* b = a + sourceRow;
    T* out = reinterpret_cast<T*>(r_target.data) + size_t(y) * r_target.width * p_channels;
    for (uint32_t x = 0; x < r_target.width; ++x) {
      const size_t s = size_t(2 * x) * p_channels;
      for (uint32_t c = 0; c < p_channels; ++c) {
        // The sum is widened to 32 bits because four 16-bit values can reach 262140. The shift
        // below truncates: 1, 2, 2, 2 sum to 7 and give 1.
        const uint32_t sum = uint32_t(a[s + c]) + a[s + p_channels + c] + b[s + c] + b[s + p_channels + c];
        out[size_t(x) * p_channels + c] = static_cast<T>(sum >> 2);
      }
    }
  }
}

// Same walk as halveIntegers, but scaling by 0.25 keeps the fraction that the integer shift drops,
// and nothing is clamped.
void halveFloats(const ImageLevel& p_source, ImageLevel& r_target, uint32_t p_channels) {
  const size_t sourceRow = size_t(p_source.width) * p_channels;
  for (uint32_t y = 0; y < r_target.height; ++y) {
    const float* a = reinterpret_cast<const float*>(p_source.data) + size_t(2 * y) * sourceRow;
    const float* b = a + sourceRow;
    float* out = reinterpret_cast<float*>(r_target.data) + size_t(y) * r_target.width * p_channels;
    for (uint32_t x = 0; x < r_target.width; ++x) {
      const size_t s = size_t(2 * x) * p_channels;
      for (uint32_t c = 0; c < p_channels; ++c) {
        out[size_t(x) * p_channels + c] = (a[s + c] + a[s + p_channels + c] + b[s + c] + b[s + p_channels + c]) * 0.25f;
      }
    }
  }
}

// BGRA8 with sRGB: B, G and R are averaged as linear 16-bit values and encoded back through
// the tables; alpha is averaged as stored.
void halveSrgbBytes(const ImageLevel& p_source, ImageLevel& r_target) {
  const SrgbTables& tables = srgbTables();
  const size_t sourceRow = size_t(p_source.width) * 4;
  for (uint32_t y = 0; y < r_target.height; ++y) {
    const uint8_t* a = p_source.data + size_t(2 * y) * sourceRow;
    const uint8_t* b = a + sourceRow;
    uint8_t* out = r_target.data + size_t(y) * r_target.width * 4;
    for (uint32_t x = 0; x < r_target.width; ++x) {
      // Two source texels of four bytes each are consumed per output texel, so a[s + c] and a[s +
      // 4 + c] are horizontal neighbours.
      const size_t s = size_t(8) * x;
      for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t sum = uint32_t(tables.srgbToLinear16[a[s + c]]) + tables.srgbToLinear16[a[s + 4 + c]] +
                             tables.srgbToLinear16[b[s + c]] + tables.srgbToLinear16[b[s + 4 + c]];
        // The average of four 16-bit values is at most 65535, so it stays a 16-bit table index.
        // Two black and two white texels average to about half in linear light, which encodes near
        // 188, whereas averaging the stored bytes would give 127.
        out[4 * size_t(x) + c] = tables.linear16ToSrgb8[sum >> 2];
      }
      const uint32_t alpha = uint32_t(a[s + 3]) + a[s + 7] + b[s + 3] + b[s + 7];
      out[4 * size_t(x) + 3] = static_cast<uint8_t>(alpha >> 2);
    }
  }
}

// Bilinear reduction of any size through the reader and writer: output pixel (x, y) samples
// the previous level at ((x + 0.5) / w) x pw - 0.5, clamped as the bilinear sampler clamps.
void reduceBilinear(const ImageLevel& p_source, ImageLevel& r_target, uint32_t p_pixelSize, PixelReadFunction p_reader,
                    PixelWriteFunction p_writer) {
  const uint32_t pw = p_source.width, ph = p_source.height;
  const uint32_t w = r_target.width, h = r_target.height;
  // The two rows of one tap are equal or adjacent, so with four slots they never share a slot, and
  // fetching row1 cannot overwrite the row0 pointer still in use.
  FloatRowCache rows(p_source.data, pw, p_pixelSize, p_reader, 4);
  // Horizontal taps are the same for every output row, so they are computed once. The vertical
  // half of these taps is ignored, hence the 0.0f passed for y.
  std::unique_ptr<BilinearTap[]> tapsX(new BilinearTap[w]);
  for (uint32_t x = 0; x < w; ++x) {
    // Going from 5 to 2 pixels, x = 0 gives 0.75 (texels 0 and 1, fraction 0.75) and x = 1 gives
    // 3.25 (texels 3 and 4, fraction 0.25).
    const float sx = (static_cast<float>(x) + 0.5f) / static_cast<float>(w) * static_cast<float>(pw) - 0.5f;
    tapsX[x] = bilinearTap(sx, 0.0f, pw, ph);
  }
  // Blended pixels are gathered as RGBA floats, so the writer runs once per row instead of once
  // per pixel.
  std::unique_ptr<float[]> outRow(new float[size_t(w) * 4]);
  for (uint32_t y = 0; y < h; ++y) {
    const float sy = (static_cast<float>(y) + 0.5f) / static_cast<float>(h) * static_cast<float>(ph) - 0.5f;
    const BilinearTap tapY = bilinearTap(0.0f, sy, pw, ph);
    const float* row0 = rows.row(tapY.y0);
    const float* row1 = rows.row(tapY.y1);
    for (uint32_t x = 0; x < w; ++x) {
      const BilinearTap& t = tapsX[x];
      const RGBAFloat v = blendBilinear(row0 + 4 * size_t(t.x0), row0 + 4 * size_t(t.x1), row1 + 4 * size_t(t.x0),
                                        row1 + 4 * size_t(t.x1), t.fx, tapY.fy);
      std::memcpy(outRow.get() + 4 * size_t(x), v.data(), 16);
    }
    p_writer(r_target.data + size_t(y) * w * p_pixelSize, outRow.get(), w);
  }
}

}  // namespace

// Works on the shared image behind the handle, so other holders of that image see the new levels.
// An image whose chain is a single level skips the inner loop and still succeeds.
bool generateImageMips(ImageHandle p_image, bool p_sRGB) {
  if (!hasLevels(p_image) || p_image->depth() > 1) return false;
  const uint32_t format = p_image->format();
  // Both functions are looked up and tested before allocateMipChain, so an unsupported format is
  // refused while the level table is still untouched.
  const PixelReadFunction reader = pixelReader(format, p_sRGB);
  const PixelWriteFunction writer = pixelWriter(format, p_sRGB);
  if (!reader || !writer) return false;
  if (!p_image->allocateMipChain()) return false;
  const uint32_t pixelSize = pixelFormatBytesPerPixel(format);
  for (uint32_t layer = 0; layer < p_image->layerCount(); ++layer) {
    // Mips must be filled in ascending order, since level mip - 1 is the input and, from mip 2 on,
    // was itself written by the previous pass.
    for (uint32_t mip = 1; mip < p_image->mipCount(); ++mip) {
      // These references are taken after allocateMipChain has replaced the level table; references
      // from before that call must not be used here.
      const ImageLevel& source = p_image->level(layer, mip - 1);
      ImageLevel& target = p_image->level(layer, mip);
      // Both dimensions must halve exactly: 8x4 to 4x2 qualifies, while a 5 pixel wide source or a
      // 4x1 one does not, because an odd size leaves no full 2x2 block.
      const bool halving = source.width % 2 == 0 && source.height % 2 == 0 && target.width * 2 == source.width &&
                           target.height * 2 == source.height;
      bool done = false;
      if (halving) {
        done = true;
        // Channel order is irrelevant to the averaging, since each channel is treated alone. BGRA8
        // is the one format with a direct sRGB path; the others skip theirs when p_sRGB is set,
        // because averaging encoded values would be wrong.
        if (format == cpr::BGRA8) {
          if (p_sRGB) {
            halveSrgbBytes(source, target);
          } else {
            halveIntegers<uint8_t>(source, target, 4);
          }
        } else if (!p_sRGB && format == cpr::RGBA16) {
          halveIntegers<uint16_t>(source, target, 4);
        } else if (!p_sRGB && format == cpr::R8) {
          halveIntegers<uint8_t>(source, target, 1);
        } else if (!p_sRGB && format == cpr::R16) {
          halveIntegers<uint16_t>(source, target, 1);
        } else if (!p_sRGB && format == cpr::RGBA_FLOAT32) {
          halveFloats(source, target, 4);
        } else if (!p_sRGB && format == cpr::R_FLOAT32) {
          halveFloats(source, target, 1);
        } else {
          // An exact halving in a format without a direct loop is handed back to the bilinear path
          // below.
          done = false;
        }
      }
      if (!done) reduceBilinear(source, target, pixelSize, reader, writer);
    }
  }
  return true;
}

}  // namespace orvo
