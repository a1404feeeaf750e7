// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// CPUDenoiseBackend: the denoise backend of kind 0. Frames are accumulated on the GPU by
// fixed-function blending into 32-bit float textures; the accumulated colour, albedo and normal
// (and, with the features, the depth) are read back and denoised on the CPU by the denoise library. In the viewport the denoise is
// a background job started on the last sample and collected without blocking; its result is
// blended over the accumulated colour by a compute pass, and a new strength re-blends from the
// kept images. The final renderer and the baker use the synchronous operations.
//
// Shaders: plain blit (fullscreenAuto.vert + fullscreenBlit.frag), tile blit (blitrect.vert +
// blitaccum.frag), depth and feature accumulation (accumulate.frag with ACCUMULATE_DEPTH /
// ACCUMULATE_FEATURES), denoise blend (blend.comp); the white texture stands in for a missing
// feature or depth texture. Main thread only, except the job's run.
#pragma once

#include "cpr/blendstate.h"
#include "cpr/depthstencilstate.h"
#include "denoise/denoisebackend.h"
#include "denoise/oidn.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"

namespace orvo {

class CPUDenoiseBackendFrameStorage;

class CPUDenoiseBackend : public DenoiseBackend {
 public:
  // Retains the device and fetches the shaders (they compile in the background).
  explicit CPUDenoiseBackend(OIDNDevice p_device);
  ~CPUDenoiseBackend() override;

  SmartReference<DenoiseBackendFrameStorage> createFrameStorage(FrameBacking& r_backing,
                                                                SceneRenderContext& r_context) override;
  // True, except once after a collected denoise run that failed.
  bool processFrame(DenoiseBackendFrameStorage& r_storage, SceneRenderContext& r_context) override;
  void resetAccumulation(DenoiseBackendFrameStorage& r_storage) override;
  bool isDenoised(DenoiseBackendFrameStorage& r_storage) override;
  // The viewport's background job is running or its result not yet collected.
  bool isDenoisePending(DenoiseBackendFrameStorage& r_storage) override;
  // The collected run of the current accumulation failed.
  bool isDenoiseFailed(DenoiseBackendFrameStorage& r_storage) override;
  using DenoiseBackend::blitTile;
  void blitTile(DenoiseBackendFrameStorage& r_storage, FinalTargets& r_targets, uint32_t p_x, uint32_t p_y,
                const TileArea& p_area) override;
  ImageHandle denoiseImage(ImageHandle p_image, float p_strength, bool p_lightmap) override;
  bool denoiseFinalTargets(FinalTargets& r_targets, int32_t p_quality, float p_strength) override;
  bool denoiseFrameStorage(DenoiseBackendFrameStorage& r_storage, int32_t p_quality, float p_strength) override;
  int32_t kind() const override { return 0; }
  bool allowsPackedColorBuffer() const override { return true; }
  bool needsSharedTextures() const override { return false; }

  OIDNDevice device() const { return m_device; }

 private:
  void accumulate(CPUDenoiseBackendFrameStorage& r_storage, SceneRenderContext& r_context);
  bool updateDenoise(CPUDenoiseBackendFrameStorage& r_storage, SceneRenderContext& r_context);
  void startJob(CPUDenoiseBackendFrameStorage& r_storage, SceneRenderContext& r_context);
  void blendDenoised(const ImageHandle& p_denoised, CPUDenoiseBackendFrameStorage& r_storage, float p_strength);
  // Runs a synchronous job over the read-back images; the output, or null when the run failed.
  ImageHandle runSynchronous(ImageHandle p_color, ImageHandle p_albedo, ImageHandle p_normal, ImageHandle p_depth,
                             int32_t p_quality, float p_strength);

  OIDNDevice m_device;
  SmartReference<ShaderResource> m_plainBlit;
  SmartReference<ShaderResource> m_tileBlit;
  SmartReference<ShaderResource> m_depthAccumulate;
  SmartReference<ShaderResource> m_featureAccumulate;
  SmartReference<ShaderResource> m_blend;
  SmartReference<TextureResource> m_white;
  cpr::BlendState m_runningAverage;
  cpr::BlendState m_featureAverage;
  cpr::BlendState m_maximum;
  cpr::DepthStencilState m_noDepth;
};

}  // namespace orvo
