// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "image/compare.h"

#include <cmath>
#include <limits>

#include "core/log.h"
#include "image/imageprivate.h"
#include "image/pixelformats.h"

namespace orvo {

using namespace image_detail;

namespace {

// Logs the first reason the images cannot be compared; true when they can.
bool checkComparable(const Image& p_lhs, const Image& p_rhs) {
  const ImageDesc& l = p_lhs.desc();
  const ImageDesc& r = p_rhs.desc();
  const char* problem = nullptr;
  if (l.width != r.width) {
    problem = "Images for comparison have different width";
  } else if (l.height != r.height) {
    problem = "Images for comparison have different height";
  } else if (l.depth != r.depth) {
    problem = "Images for comparison have different depth";
  } else if (l.layers != r.layers) {
    problem = "Images for comparison have different layer count";
  } else if (l.mipCount != r.mipCount) {
    problem = "Images for comparison have different mip count";
  } else if (!pixelReader(l.format, false)) {
    problem = "LHS image is not in a format viable for comparison";
  } else if (!pixelReader(r.format, false)) {
    problem = "RHS image is not in a format viable for comparison";
  } else if (pixelFormatChannelCount(l.format) != pixelFormatChannelCount(r.format)) {
    problem = "Images have different channel counts";
  }
  if (problem) logError("%s", problem);
  return problem == nullptr;
}

// A colour premultiplied by its alpha; a transparent pixel carries no colour, whatever its
// colour channel holds (an infinity or NaN under alpha 0 is nothing to see).
inline double premultiplied(float p_colour, float p_alpha) {
  return p_alpha == 0.0f ? 0.0 : double(p_colour) * double(p_alpha);
}

// The difference of two channel values: 0 when they are equal, infinities of one sign and NaN
// against NaN included (a float image read back unchanged compares equal), infinite when only
// one is NaN, so that a NaN pixel of a broken render never makes a comparison pass or a pixel
// count as the same.
inline double channelDifference(double p_l, double p_r) {
  if (p_l == p_r) return 0.0;
  const bool nanL = std::isnan(p_l);
  const bool nanR = std::isnan(p_r);
  if (nanL || nanR) return nanL && nanR ? 0.0 : std::numeric_limits<double>::infinity();
  return p_l - p_r;
}

// The left image's share of a difference pixel: 0 where it is no finite number, so that the
// marker shows there instead of a NaN.
inline float finiteOrZero(double p_value) { return std::isfinite(p_value) ? float(p_value) : 0.0f; }

// Premultiplied differences of one pixel pair: r, g, b (times their alphas) and alpha.
inline void pixelDifferences(const float* p_l, const float* p_r, double* r_d) {
  for (int c = 0; c < 3; ++c) r_d[c] = channelDifference(premultiplied(p_l[c], p_l[3]), premultiplied(p_r[c], p_r[3]));
  r_d[3] = channelDifference(double(p_l[3]), double(p_r[3]));
}

}  // namespace

double compareImagesPrecise(ImageHandle p_lhs, ImageHandle p_rhs, uint32_t p_metric) {
  if (p_metric > IMAGE_COMPARE_MEAN_SQUARED) {
    logError("Invalid comparison metric");
    return 0.0;
  }
  if (!hasLevels(p_lhs) || !hasLevels(p_rhs)) {
    logError("%s image is empty", hasLevels(p_lhs) ? "RHS" : "LHS");
    return std::numeric_limits<double>::infinity();
  }
  if (!checkComparable(*p_lhs, *p_rhs)) return std::numeric_limits<double>::infinity();
  if (p_lhs == p_rhs) return 0.0;

  const PixelReadFunction readL = pixelReader(p_lhs->format(), false);
  const PixelReadFunction readR = pixelReader(p_rhs->format(), false);
  const uint32_t sizeL = pixelFormatBytesPerPixel(p_lhs->format());
  const uint32_t sizeR = pixelFormatBytesPerPixel(p_rhs->format());
  double sum = 0.0;
  double pixels = 0.0;
  float l[kChunkPixels * 4];
  float r[kChunkPixels * 4];
  for (uint32_t i = 0, n = p_lhs->levelCount(); i < n; ++i) {
    const ImageLevel& levelL = p_lhs->levels()[i];
    const ImageLevel& levelR = p_rhs->levels()[i];
    const size_t count = levelPixelCount(levelL);
    for (size_t done = 0; done < count;) {
      const size_t chunk = count - done < kChunkPixels ? count - done : kChunkPixels;
      readL(levelL.data + done * sizeL, l, chunk);
      readR(levelR.data + done * sizeR, r, chunk);
      for (size_t k = 0; k < chunk; ++k) {
        double d[4];
        pixelDifferences(l + 4 * k, r + 4 * k, d);
        for (int c = 0; c < 4; ++c) sum += p_metric == IMAGE_COMPARE_MEAN_SQUARED ? d[c] * d[c] : std::fabs(d[c]);
      }
      done += chunk;
    }
    pixels += double(count);
  }
  return sum / (pixels * pixelFormatChannelCount(p_lhs->format()));
}

float compareImages(ImageHandle p_lhs, ImageHandle p_rhs, uint32_t p_metric) {
  return static_cast<float>(compareImagesPrecise(std::move(p_lhs), std::move(p_rhs), p_metric));
}

ImageHandle generateDifferenceImage(ImageHandle p_lhs, ImageHandle p_rhs, float p_fuzziness) {
  if (!hasLevels(p_lhs) || !hasLevels(p_rhs)) {
    logError("%s image is empty", hasLevels(p_lhs) ? "RHS" : "LHS");
    return ImageHandle();
  }
  if (!checkComparable(*p_lhs, *p_rhs)) return ImageHandle();
  ImageHandle result = createImageWithMips(p_lhs->desc());
  if (!result) return result;
  const PixelReadFunction readL = pixelReader(p_lhs->format(), false);
  const PixelReadFunction readR = pixelReader(p_rhs->format(), false);
  const PixelWriteFunction write = pixelWriter(p_lhs->format(), false);
  const uint32_t sizeL = pixelFormatBytesPerPixel(p_lhs->format());
  const uint32_t sizeR = pixelFormatBytesPerPixel(p_rhs->format());
  constexpr float kMarkerAlpha = 0.8f;
  constexpr float kDifferent[3] = {0.95f, 0.0f, 0.12f};
  constexpr float kSame[3] = {1.0f, 1.0f, 1.0f};
  for (uint32_t i = 0, n = p_lhs->levelCount(); i < n; ++i) {
    const ImageLevel& levelL = p_lhs->levels()[i];
    const ImageLevel& levelR = p_rhs->levels()[i];
    ImageLevel& out = result->levels()[i];
    const size_t count = levelPixelCount(levelL);
    for (size_t k = 0; k < count; ++k) {
      float l[4], r[4];
      readL(levelL.data + k * sizeL, l, 1);
      readR(levelR.data + k * sizeR, r, 1);
      double d[4];
      pixelDifferences(l, r, d);
      bool different = false;
      for (int c = 0; c < 4; ++c) different |= d[c] * d[c] > double(p_fuzziness);
      const float* marker = different ? kDifferent : kSame;
      float rgba[4];
      for (int c = 0; c < 3; ++c)
        rgba[c] = kMarkerAlpha * marker[c] + (1.0f - kMarkerAlpha) * finiteOrZero(premultiplied(l[c], l[3]));
      rgba[3] = finiteOrZero(l[3]) * (1.0f - kMarkerAlpha) + kMarkerAlpha;
      write(out.data + k * sizeL, rgba, 1);
    }
  }
  return result;
}

}  // namespace orvo
