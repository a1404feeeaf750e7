// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "denoise/cpudenoisejob.h"

#include "core/log.h"
#include "denoise/denoiseimage.h"
#include "denoise/denoisepixels.h"
#include "image/imageops.h"

namespace orvo {

namespace {

void share(OIDNFilter p_filter, const char* p_name, DenoiseImage& r_image) {
  oidnSetSharedFilterImage(p_filter, p_name, r_image.rgb.data(), OIDN_FORMAT_FLOAT3, r_image.width(), r_image.height(),
                           0, 0, 0);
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
  // 1. The library's images.
  SmartReference<DenoiseImage> color = DenoiseImage::fromImage(inputImage, true);
  SmartReference<DenoiseImage> albedo, normal, depth;
  if (!lightmap) {
    albedo = DenoiseImage::fromImage(albedoImage, false);
    normal = DenoiseImage::fromImage(normalImage, false);
    depth = DenoiseImage::fromImage(depthImage, false);
  }
  albedoImage = nullptr;
  normalImage = nullptr;
  depthImage = nullptr;
  if (!color) {
    logError("CPUDenoiseJob: %s", "the input image cannot be read as RGBA 32-bit float");
    return;
  }
  SmartReference<DenoiseImage> output = new DenoiseImage(color->desc, false);

  // 2-4. The main filter.
  OIDNFilter filter = oidnNewFilter(m_device, lightmap ? "RTLightmap" : "RT");
  share(filter, "color", *color);
  if (albedo) share(filter, "albedo", *albedo);
  if (normal) share(filter, "normal", *normal);
  // The depth is the red channel, one float at the RGB pixels' stride.
  if (depth)
    oidnSetSharedFilterImage(filter, "depth", depth->rgb.data(), OIDN_FORMAT_FLOAT, depth->width(), depth->height(), 0,
                             3 * sizeof(float), 0);
  share(filter, "output", *output);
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
    DenoiseImage* features[2] = {albedo.get(), normal.get()};
    for (int i = 0; i < 2; ++i) {
      if (!features[i]) continue;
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
    ImageHandle mixed = mixDenoised(*output, *color, strength);
    if (hasLevels(mixed)) {
      outputImage = mixed;
      if (flip) {
        flipImageVertical(inputImage);
        flipImageVertical(outputImage);
      }
      m_done.exchange(1);
    } else {
      logError("CPUDenoiseJob: %s", "out of memory");
    }
  }

  // 9.
  for (OIDNFilter step : featureFilters) oidnReleaseFilter(step);
  oidnReleaseFilter(filter);
}

}  // namespace orvo
