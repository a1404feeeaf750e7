// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "denoise/optixdenoisebackend.h"

#include "core/log.h"

namespace orvo {

SmartReference<DenoiseBackendFrameStorage> OptiXDenoiseBackend::createFrameStorage(FrameBacking&, SceneRenderContext&) {
  logError("optix: failed to create denoiser instance");
  return nullptr;
}

bool OptiXDenoiseBackend::processFrame(DenoiseBackendFrameStorage&, SceneRenderContext&) {
  logError("optix: failed to setup denoiser with new frame storage");
  return false;
}

void optixLogCallback(unsigned int p_level, const char*, const char* p_message, void*) {
  const char* message = p_message ? p_message : "";
  if (p_level == 1 || p_level == 2) logError("optix: %s", message);
  else if (p_level == 3) logWarning("optix: %s", message);
  else if (p_level == 4) logInfo("optix: %s", message);
}

DenoiseBackend* createOptiXDenoiseBackend(bool*) {
  // The first step looks for the CUDA driver, whose absence is not reported; this platform has
  // none, so neither the probe nor a backend gets further.
  return nullptr;
}

}  // namespace orvo
