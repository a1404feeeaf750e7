// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// OptiXDenoiseBackend: the denoise backend of kind 1, which accumulates and denoises on NVIDIA
// adapters through the CUDA driver and the display driver's OptiX denoiser. Neither exists on
// this platform (the frames are drawn through Vulkan, with no CUDA interop): the driver probe
// finds no CUDA driver, createOptiXDenoiseBackend returns null without a message, and the
// factory serves kind 1 with the CPU backend.
//
// What stays: the operations the interface asks of this kind (the synchronous ones do nothing;
// denoiseImage hands back its input; isDenoised is always true) and the log callback through
// which the library's own messages would be reported.
#pragma once

#include "denoise/denoisebackend.h"

namespace orvo {

class OptiXDenoiseBackend : public DenoiseBackend {
 public:
  OptiXDenoiseBackend() = default;
  ~OptiXDenoiseBackend() override = default;

  // Needs a denoiser instance on the CUDA device: "optix: failed to create denoiser instance"
  // and null without one.
  SmartReference<DenoiseBackendFrameStorage> createFrameStorage(FrameBacking& r_backing,
                                                                SceneRenderContext& r_context) override;
  // Without a set-up denoiser: "optix: failed to setup denoiser with new frame storage", false.
  bool processFrame(DenoiseBackendFrameStorage& r_storage, SceneRenderContext& r_context) override;
  void resetAccumulation(DenoiseBackendFrameStorage&) override {}
  bool isDenoised(DenoiseBackendFrameStorage&) override { return true; }
  void blitTile(DenoiseBackendFrameStorage&, FinalTargets&, uint32_t, uint32_t, const TileArea&) override {}
  ImageHandle denoiseImage(ImageHandle p_image, float, bool) override { return p_image; }
  bool denoiseFinalTargets(FinalTargets&, int32_t, float) override { return true; }
  bool denoiseFrameStorage(DenoiseBackendFrameStorage&, int32_t, float) override { return true; }
  int32_t kind() const override { return 1; }
  bool allowsPackedColorBuffer() const override { return false; }
  bool needsSharedTextures() const override { return true; }
};

// The OptiX library's messages: levels 1 and 2 as errors, 3 as warnings, 4 as information, each
// "optix: <message>"; other levels are not logged.
void optixLogCallback(unsigned int p_level, const char* p_tag, const char* p_message, void* p_data);

// A new backend on the graphics adapter's CUDA device, or null. With r_probe the backend is
// brought up only to learn that it can be: *r_probe is set on success and null returned. Null
// without a message when there is no CUDA driver or no suitable device (always, here).
DenoiseBackend* createOptiXDenoiseBackend(bool* r_probe = nullptr);

}  // namespace orvo
