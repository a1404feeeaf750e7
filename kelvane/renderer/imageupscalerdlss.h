// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ImageUpscalerDLSS: the DLSS upscaler over the upscaling runtime (platform/streamline).
//
// Each instance holds a runtime viewport id from one process-wide pool (the oldest returned id
// first, else the next new one), so that several renderers upscale side by side. The render
// size answered for an output size and preset is cached: the runtime is asked again only when
// either changes. A preset outside 1-5 maps to DLSS mode 0, which still queries the runtime
// but turns evaluate into a no-op.
//
// Every failing runtime call is logged with the call's and the method's name and the frame goes
// on (the output texture may then keep what it held). Main thread only, except the id pool.
#pragma once

#include <cstdint>

#include "renderer/imageupscaler.h"
#include "resource/shaderresource.h"

namespace orvo {

class ImageUpscalerDLSS : public ImageUpscaler {
 public:
  ImageUpscalerDLSS();
  ~ImageUpscalerDLSS() override;
  ImageUpscalerDLSS(const ImageUpscalerDLSS&) = delete;
  ImageUpscalerDLSS& operator=(const ImageUpscalerDLSS&) = delete;

  UpscalerRenderSize queryOptimalSettings(uint32_t p_outputWidth, uint32_t p_outputHeight,
                                          int32_t p_preset) override;
  void evaluate(UpscalerInputs& r_inputs) override;

  uint32_t viewportId = 0;
  uint32_t frameIndex = 0;     // evaluations of this instance so far
  uint32_t outputWidth = 0;    // the last queried output size
  uint32_t outputHeight = 0;
  uint32_t renderWidth = 0;    // the render size answered for it
  uint32_t renderHeight = 0;
  float sharpness = 0.0f;
  SmartReference<ShaderResource> preprocessShader;
  uint32_t dlssMode = 0;       // of the last query; 0 disables evaluate

 private:
  void preprocess(cpr::Texture& r_color);
  bool tagResources(const UpscalerInputs& p_inputs);
};

// The DLSS mode of a quality preset: 1-5 as they are, anything else 0.
uint32_t dlssModeOfPreset(int32_t p_preset);

}  // namespace orvo
