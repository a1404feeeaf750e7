// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// DenoiseBackend: turns the stream of traced frames of an unchanged view into a clean image. It
// accumulates the frames into running averages (colour, and optionally albedo, normal and
// depth) and denoises the accumulated colour, guided by the albedo and normal. Two kinds share
// this interface: CPUDenoiseBackend (kind 0, the denoise on the CPU) and OptiXDenoiseBackend
// (kind 1, on the graphics adapter; never available on this platform).
//
// A backend keeps no per-frame state: what belongs to one frame size lives in the
// DenoiseBackendFrameStorage it makes for a FrameBacking. One backend per kind is shared by all
// users through createDenoiseBackend (denoisefactory.h).
//
//   scene renderer, per frame:  createFrameStorage (when the backing or the flags change)
//                               resetAccumulation  (when the scene changed)
//                               processFrame       (after the traced frame)
//                               isDenoised, isDenoisePending (progress)
//   final renderer:             blitTile per tile, denoiseFinalTargets once; or
//                               denoiseFrameStorage for a frame in one piece
//   light bake:                 denoiseImage with the lightmap flag
//
// Operations a backend does not implement do nothing and leave their targets as they are.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "image/image.h"

namespace cpr {
class Texture;
}

namespace orvo {

class FinalTargets;
class FrameBacking;
class SceneRenderContext;

class DenoiseBackendFrameStorage : public SmartReferenceObject {
 public:
  explicit DenoiseBackendFrameStorage(FrameBacking* p_backing = nullptr) : frameBacking(p_backing) {}
  ~DenoiseBackendFrameStorage() override = default;
  // The texture holding the accumulated and, once denoised, clean colour; may be null.
  virtual cpr::Texture* colorTexture() { return nullptr; }
  // The texture holding the accumulated depth; may be null.
  virtual cpr::Texture* depthTexture() { return nullptr; }

  // The frame backing served (not owned; the renderer drops the storage before it reallocates).
  FrameBacking* frameBacking;
};

// The part of a tile that a blit copies, in tile texels from its top left; the default is the
// whole tile.
struct TileArea {
  uint32_t left = 0, top = 0;
  uint32_t width = UINT32_MAX, height = UINT32_MAX;
};

class DenoiseBackend {
 public:
  virtual ~DenoiseBackend() = default;
  // Storage for the frame backing and the frame's accumulate, feature and depth flags; null when
  // out of memory.
  virtual SmartReference<DenoiseBackendFrameStorage> createFrameStorage(FrameBacking& r_backing,
                                                                        SceneRenderContext& r_context) = 0;
  // Accumulates the frame, advances the denoise and writes the result into the frame. False
  // when the denoiser failed.
  virtual bool processFrame(DenoiseBackendFrameStorage& r_storage, SceneRenderContext& r_context) = 0;
  // Forgets the denoised result and cancels a pending denoise: a new accumulation starts.
  virtual void resetAccumulation(DenoiseBackendFrameStorage& r_storage) = 0;
  // True once the denoise of the current accumulation has finished.
  virtual bool isDenoised(DenoiseBackendFrameStorage& r_storage) = 0;
  // True while a denoise of the current accumulation has been started and its result is not yet
  // in the frame (a backend that denoises within processFrame never has one pending).
  virtual bool isDenoisePending(DenoiseBackendFrameStorage&) { return false; }
  // True when the denoise of the current accumulation finished without a result, so that the
  // frame shows the noisy accumulation; a new accumulation forgets it.
  virtual bool isDenoiseFailed(DenoiseBackendFrameStorage&) { return false; }
  // Copies one tile's accumulated colour, depth, albedo and normal into the full-size targets at
  // pixel (p_x, p_y) from the top left.
  void blitTile(DenoiseBackendFrameStorage& r_storage, FinalTargets& r_targets, uint32_t p_x, uint32_t p_y) {
    blitTile(r_storage, r_targets, p_x, p_y, TileArea{});
  }
  // Copies the area p_area of the tile, its top left texel to pixel (p_x, p_y): a tile rendered
  // with a border around it leaves the border out.
  virtual void blitTile(DenoiseBackendFrameStorage& r_storage, FinalTargets& r_targets, uint32_t p_x, uint32_t p_y,
                        const TileArea& p_area) = 0;
  // The image denoised and mixed by p_strength (-1: the denoised image alone); the input when
  // the backend cannot denoise it. The image must be RGBA_FLOAT32.
  virtual ImageHandle denoiseImage(ImageHandle p_image, float p_strength, bool p_lightmap) = 0;
  // Denoises the colour target in place; false (the target unchanged) when the denoise failed.
  virtual bool denoiseFinalTargets(FinalTargets& r_targets, int32_t p_quality, float p_strength) = 0;
  // Denoises the storage's accumulated colour in place; false (unchanged) on failure.
  virtual bool denoiseFrameStorage(DenoiseBackendFrameStorage& r_storage, int32_t p_quality, float p_strength) = 0;
  // 0 CPU, 1 GPU.
  virtual int32_t kind() const = 0;
  // False forbids the packed 11/11/10 float format for the frame backing's main colour.
  virtual bool allowsPackedColorBuffer() const = 0;
  // True makes the frame backing create its main colour, features and prepass depth shareable.
  virtual bool needsSharedTextures() const = 0;
};

}  // namespace orvo
