// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ImageUpscaler: renders of a reduced size scaled up to the output size by an upscaling
// runtime. The scene renderer keeps one while its options' upscaler is active (isActive),
// asks it for the render size of its output size (queryOptimalSettings) before the frame and
// hands it the frame's inputs after the UI pass (evaluate).
//
// The base does nothing: it answers a zero size and ignores inputs. ImageUpscalerDLSS
// (imageupscalerdlss.h) is the one kind there is. Main thread only.
#pragma once

#include <cstdint>

#include "core/smartreference.h"

namespace cpr {
class RenderBuffer;
class Texture;
}  // namespace cpr

namespace orvo {

enum UpscalerKind : uint32_t { UPSCALER_OFF = 0, UPSCALER_DLSS = 1 };

// The render size an upscaler wants for an output size.
struct UpscalerRenderSize {
  uint32_t outputWidth = 0;
  uint32_t outputHeight = 0;
  uint32_t renderWidth = 0;
  uint32_t renderHeight = 0;
  float sharpness = 0.0f;
};

// One frame's inputs to evaluate. Matrices are 16 floats in cpr::Mat's storage order.
struct UpscalerInputs {
  float projection[16] = {};
  float inverseProjection[16] = {};
  float clipToPrevClip[16] = {};      // the upscale step fills both with the inverse projection
  float prevClipToClip[16] = {};
  float jitterOffset[2] = {0, 0};     // clip units
  float motionVectorScale[2] = {0, 0};
  float cameraPosition[3] = {0, 0, 0};
  float cameraUp[3] = {0, 0, 0};
  float cameraRight[3] = {0, 0, 0};
  float cameraForward[3] = {0, 0, 0};
  float nearDistance = 0.0f;
  float farDistance = 0.0f;
  float verticalFov = 0.0f;           // radians
  float aspect = 0.0f;
  cpr::Texture* color = nullptr;      // the frame at render size; the upscaler may change it
  cpr::Texture* output = nullptr;     // receives the frame at output size
  cpr::Texture* motionVectors = nullptr;
  cpr::RenderBuffer* depth = nullptr;
};

class ImageUpscaler : public SmartReferenceObject {
 public:
  explicit ImageUpscaler(uint32_t p_kind = UPSCALER_DLSS) : kind(p_kind) {}
  // Waits until the GPU has finished every submitted piece of work that may still read the
  // upscaler's state.
  ~ImageUpscaler() override;

  virtual UpscalerRenderSize queryOptimalSettings(uint32_t p_outputWidth, uint32_t p_outputHeight,
                                                  int32_t p_preset);
  virtual void evaluate(UpscalerInputs& r_inputs);

  uint32_t kind;
};

// A new upscaler of the kind (DLSS), or null for any other kind.
SmartReference<ImageUpscaler> createUpscaler(uint32_t p_kind);
// "OFF", "DLSS" or "UNKNOWN": the GPU timing label of the upscale pass.
const char* upscalerKindName(uint32_t p_kind);

}  // namespace orvo
