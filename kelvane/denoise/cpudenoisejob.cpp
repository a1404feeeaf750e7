// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "denoise/cpudenoisejob.h"

#include "core/log.h"
#include "denoise/denoisepixels.h"
#include "image/imageops.h"

namespace orvo {

namespace {

// The image's first level as RGBA floats: the image itself, or a converted copy; null for an
// empty image or one that cannot be converted.
ImageHandle rgbaFloats(const ImageHandle& p_image) {
  if (!hasLevels(p_image)) return nullptr;
  if (p_image->format() == cpr::RGBA_FLOAT32) return p_image;
  ImageHandle converted = convertImageFormat(p_image, cpr::RGBA_FLOAT32);
  return hasLevels(converted) ? converted : nullptr;
}

// The library reads and writes the RGB of the RGBA floats in place (or, as p_format
// OIDN_FORMAT_FLOAT, the red alone), so no image is copied for it.
void share(OIDNFilter p_filter, const char* p_name, const ImageHandle& p_image,
           OIDNFormat p_format = OIDN_FORMAT_FLOAT3) {
  const ImageLevel& level = p_image->level(0, 0);
  constexpr size_t kPixelBytes = 4 * sizeof(float);
  oidnSetSharedFilterImage(p_filter, p_name, level.data, p_format, level.width, level.height, 0, kPixelBytes,
                           size_t(level.width) * kPixelBytes);
}

}  // namespace

CPUDenoiseJob::CPUDenoiseJob(OIDNDevice p_device) : m_device(p_device) { oidnRetainDevice(m_device); }

CPUDenoiseJob::~CPUDenoiseJob() {
  wait();
  oidnReleaseDevice(m_device);
}

bool CPUDenoiseJob::progressMonitor(void* p_job, double) {
  return !static_cast<CPUDenoiseJob*>(p_job)->isCancelled();
}

void CPUDenoiseJob::run() {
  // 1. The library's images: the job's own, RGBA floats shared with the library; the features
  // are copied when the run denoises them in place.
  const ImageHandle color = rgbaFloats(inputImage);
  ImageHandle albedo, normal, depth;
  if (!lightmap) {
    albedo = rgbaFloats(albedoImage);
    normal = rgbaFloats(normalImage);
    depth = rgbaFloats(depthImage);
    if (cleanFeatures) {
      if (albedo && albedo.get() == albedoImage.get()) albedo = duplicateImage(albedo);
      if (normal && normal.get() == normalImage.get()) normal = duplicateImage(normal);
    }
  }
  albedoImage = nullptr;
  normalImage = nullptr;
  depthImage = nullptr;
  if (!color) {
    logError("CPUDenoiseJob: %s", "the input image cannot be read as RGBA 32-bit float");
    return;
  }
  // The denoised colour, written in place of the mix below.
  ImageDesc outputDesc = color->desc();
  outputDesc.format = cpr::RGBA_FLOAT32;
  outputDesc.mipCount = 1;
  outputDesc.layers = 1;
  ImageHandle output = createImage(outputDesc);
  if (!hasLevels(output)) {
    logError("CPUDenoiseJob: %s", "out of memory");
    return;
  }

  // 2-4. The main filter.
  OIDNFilter filter = oidnNewFilter(m_device, lightmap ? "RTLightmap" : "RT");
  share(filter, "color", color);
  if (albedo) share(filter, "albedo", albedo);
  if (normal) share(filter, "normal", normal);
  // The depth is the red channel.
  if (depth) share(filter, "depth", depth, OIDN_FORMAT_FLOAT);
  share(filter, "output", output);
  if (lightmap) {
    oidnSetFilter1f(filter, "inputScale", 1.0f);
  } else {
    oidnSetFilter1b(filter, "hdr", true);
    oidnSetFilter1b(filter, "cleanAux", cleanFeatures);
  }
  oidnSetFilterProgressMonitorFunction(filter, &CPUDenoiseJob::progressMonitor, this);
  oidnCommitFilter(filter);

  // 5. Clean features: each feature image denoised in place first.
  OIDNFilter featureFilters[2] = {nullptr, nullptr};
  if (cleanFeatures && !lightmap) {
    const ImageHandle* features[2] = {&albedo, &normal};
    for (int i = 0; i < 2; ++i) {
      if (!*features[i]) continue;
      featureFilters[i] = oidnNewFilter(m_device, "RT");
      share(featureFilters[i], i == 0 ? "albedo" : "normal", *features[i]);
      share(featureFilters[i], "color", *features[i]);
      share(featureFilters[i], "output", *features[i]);
      oidnSetFilterProgressMonitorFunction(featureFilters[i], &CPUDenoiseJob::progressMonitor, this);
      oidnCommitFilter(featureFilters[i]);
    }
  }

  // 6. Albedo, normal, then the main filter; the first error stops the run.
  const char* message = nullptr;
  OIDNError error = oidnGetDeviceError(m_device, &message);
  for (OIDNFilter step : {featureFilters[0], featureFilters[1], filter}) {
    if (error != OIDN_ERROR_NONE) break;
    if (!step) continue;
    oidnExecuteFilter(step);
    error = oidnGetDeviceError(m_device, &message);
  }

  // 7-8.
  if (error != OIDN_ERROR_NONE) {
    if (error != OIDN_ERROR_CANCELLED) logError("CPUDenoiseJob: %s", message ? message : "unknown error");
  } else {
    mixDenoisedInPlace(output, color, strength);
    outputImage = output;
    if (flip) {
      flipImageVertical(inputImage);
      flipImageVertical(outputImage);
    }
    m_done.exchange(1);
  }

  // 9.
  for (OIDNFilter step : featureFilters) oidnReleaseFilter(step);
  oidnReleaseFilter(filter);
}

}  // namespace orvo
