// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// GBuffer: the texture-space picture of the meshes a texture project paints on, at one
// resolution. Per texel the world-space normal and tangent of the surface point it maps to and
// a flags value, with the UV padding lookup and the surface crawler's tables built for the
// same meshes and size.
//
//   normalTangent  RGBA16: normal in R, G and tangent in B, A, each 0.5 + 0.5 oct(v)
//   flagsTexture   R8: 255 where a triangle covers the texel, 128 where the pad and fringe
//                  passes filled it, 0 elsewhere
// A texel (x, y), row 0 first as the GPU stores it, shows UV ((x + 0.5) / W, 1 - (y + 0.5) / H).
//
//   create -> live <-> evicted (moveToCPU / moveToGPU; bind, bindPaddingLUT and
//   getRasterSkirtIndexMap restore implicitly) ; refreshGBufferSamples re-runs the fringe fill
//
// Eviction reads every texture and buffer back into CPU copies (Images and Blobs) and releases
// the GPU copies; restoration uploads them again and drops the CPU copies. A copy whose
// read-back fails stays on the GPU, so eviction alone never makes a G-buffer invalid.
// Main thread only. Does not: resize (the owner builds a new one), or keep the sub-meshes.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "cpr/buffer.h"
#include "image/image.h"
#include "layers/blob.h"
#include "layers/linkedgbuffer.h"
#include "paint/layerpaddinglut.h"
#include "paint/paintmeshlist.h"
#include "paint/surfacecrawler.h"
#include "resource/textureresource.h"

namespace orvo {

class LayerProject;
class ProjectMemoryReport;

class GBuffer : public LinkedGBuffer {
 public:
  // The largest width or height asked of create (the device's limit may be lower).
  static constexpr uint32_t kMaxSize = 0x8000;

  GBuffer() = default;
  ~GBuffer() override;

  // A new G-buffer of the sub-meshes at width x height, with the bounds' centre and extent;
  // null for an empty list, a zero size, a size above kMaxSize or the device's largest 2D
  // texture (the message "gbuffer size WxH is not supported" is then logged), a missing
  // creation program or a normal texture that cannot be made.
  static SmartReference<GBuffer> create(PaintSubMeshList p_subMeshes, const float p_center[4], const float p_extent[4],
                                        uint32_t p_width, uint32_t p_height);
  // Whether create accepts the size on this device; r_message gets the refusal.
  static bool sizeSupported(uint32_t p_width, uint32_t p_height, std::string* r_message = nullptr);

  // The fringe fill with the padding distance (texels); true when it ran.
  bool refreshGBufferSamples(const LayerProject* p_project, float p_paddingPixels, bool p_flagsOnly) override;
  bool isValid() const override;
  void bind() override;
  void bindPaddingLUT() override;
  bool bindSurfaceTables() override;
  SmartReference<TextureResource> getRasterSkirtIndexMap();
  float islandCoverage() const override;
  bool releaseSkirtSDFBuffer() override;
  void reportMemory(ProjectMemoryReport& r_report) const override;
  void moveToCPU() override;
  void moveToGPU() override;
  bool bindPaddingPass() override;
  uint32_t skirtPixelCount() const override { return paddingLUT.skirtPixelCount; }

  bool isEvicted() const override { return evicted; }
  uint32_t getWidth() const override { return width; }
  uint32_t getHeight() const override { return height; }
  const SurfaceCrawler& getCrawler() const { return crawler; }
  LayerPaddingLUT& getPaddingLUT() { return paddingLUT; }
  const LayerPaddingLUT& getPaddingLUT() const { return paddingLUT; }

  SmartReference<TextureResource> normalTangent;
  SmartReference<TextureResource> flagsTexture;
  float boundsCenter[4] = {0, 0, 0, 0};
  float boundsScale[4] = {0, 0, 0, 0};

 private:
  struct SavedBuffer {
    SmartReference<Blob> blob;
    cpr::BufferDesc desc;
  };
  // The five buffers in eviction order: island pixels, skirt pixels, position-neighbours, UVs,
  // island identifiers.
  cpr::Buffer* evictableBuffer(int p_index);

  SurfaceCrawler crawler;
  LayerPaddingLUT paddingLUT;
  bool evicted = false;
  uint32_t width = 0;
  uint32_t height = 0;
  ImageHandle cpuNormalTangent;
  ImageHandle cpuFlags;
  ImageHandle cpuIndexMap;
  SavedBuffer savedBuffers[5];
};

// Makes texture projects build their linked meshes' G-buffers with GBuffer::create.
void installLinkedGBuffers();

}  // namespace orvo
