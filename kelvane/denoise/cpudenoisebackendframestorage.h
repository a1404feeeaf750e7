// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// CPUDenoiseBackendFrameStorage: what the CPU denoise backend keeps for one frame backing: the
// 32-bit float accumulation textures with their outputs (made only when the frame accumulates;
// albedo and normal only with features, depth only with depth accumulation), the pending
// denoise job, and the noisy and denoised images of the last finished denoise, from which a new
// strength is blended without denoising again.
//
//   accumulating --last sample--> job pending --collected--> denoised --reset--> accumulating
//
// Destroying the storage cancels its pending job first.
#pragma once

#include "cpr/output.h"
#include "cpr/texture.h"
#include "denoise/cpudenoisejob.h"
#include "denoise/denoisebackend.h"

namespace orvo {

class CPUDenoiseBackendFrameStorage : public DenoiseBackendFrameStorage {
 public:
  explicit CPUDenoiseBackendFrameStorage(FrameBacking* p_backing) : DenoiseBackendFrameStorage(p_backing) {}
  ~CPUDenoiseBackendFrameStorage() override;

  cpr::Texture* colorTexture() override { return colorAccumulation.valid() ? &colorAccumulation : nullptr; }
  cpr::Texture* depthTexture() override { return depthAccumulation.valid() ? &depthAccumulation : nullptr; }

  cpr::Texture colorAccumulation;  // "Color Accumulation Buffer"
  cpr::Texture albedoAccumulation;  // "Albedo Accumulation Buffer"
  cpr::Texture normalAccumulation;  // "Normal Accumulation Buffer"
  cpr::Texture depthAccumulation;   // "Depth Accumulation Buffer"
  cpr::Output colorOutput;      // render attachment 0: colour
  cpr::Output colorLoadStore;   // load/store attachment 0: colour
  cpr::Output featureOutput;    // albedo, normal
  cpr::Output depthOutput;      // depth

  SmartReference<CPUDenoiseJob> job;  // pending, or null
  bool denoised = false;
  bool failed = false;  // the collected run of this accumulation gave no result
  ImageHandle noisyImage;
  ImageHandle denoisedImage;
  float appliedStrength = 1.0f;
};

}  // namespace orvo
