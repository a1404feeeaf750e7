// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "renderer/imageupscaler.h"

#include "cpr/render.h"
#include "renderer/imageupscalerdlss.h"

namespace orvo {

ImageUpscaler::~ImageUpscaler() {
  // The guard lets an upscaler that outlives the render library be destroyed without calling into
  // it.
  if (cpr::Render::isInitialized()) cpr::Render::finish(0);
}

UpscalerRenderSize ImageUpscaler::queryOptimalSettings(uint32_t, uint32_t, int32_t) { return {}; }

void ImageUpscaler::evaluate(UpscalerInputs&) {}

// Both UPSCALER_OFF and an unknown value give null, so a caller must test the result before using
// it.
SmartReference<ImageUpscaler> createUpscaler(uint32_t p_kind) {
  if (p_kind == UPSCALER_DLSS) return SmartReference<ImageUpscaler>(new ImageUpscalerDLSS());
  return nullptr;
}

const char* upscalerKindName(uint32_t p_kind) {
  switch (p_kind) {
    case UPSCALER_OFF:
      return "OFF";
    case UPSCALER_DLSS:
      return "DLSS";
    default:
      return "UNKNOWN";
  }
}

}  // namespace orvo
