// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// LayerPaddingLUT: the lookup that lets texture-space passes fill the gutter around UV islands
// with values from the right place on the surface. Built once per G-buffer at its size, from
// the same sub-meshes and the surface crawler's tables, in four GPU stages:
//
//   renderUVTriangleMap  every texel a triangle covers gets its identifier (RG32F: identifier,
//                        1); identifiers start at 1 over the distinct parent meshes in order
//   smearUVTriangleMap   skirtSize + 1 passes spread identifiers outward, ring by ring (green =
//                        ring + 1), choosing the nearest triangle in UV among the neighbours'
//                        triangles and their position neighbours
//   generateIndexMap     island texels and skirt texels counted; each texel's record index
//                        (island k as k + 1, skirt k as -(k + 1), 0 none) in an R32F map
//   fillPixelDescBuffers one 8-byte record per island texel, one 16-byte record and one
//                        distance per skirt texel (layouts in fillpixeldescs.comp)
//
// The distances (skirtSDF) are kept on the CPU between refreshes; their GPU copy lives only
// while a refresh uses it. Failures are logged warnings and leave an empty or partial lookup.
// Main thread only. Does not: own the crawler or the G-buffer it reads.
#pragma once

#include <cstdint>
#include <vector>

#include "core/smartreference.h"
#include "cpr/buffer.h"
#include "paint/paintmeshlist.h"
#include "resource/textureresource.h"

namespace orvo {

class GBuffer;
class SurfaceCrawler;

class LayerPaddingLUT : public SmartReferenceObject {
 public:
  LayerPaddingLUT() = default;
  ~LayerPaddingLUT() override;

  // max(4, max(width, height) / 64).
  static uint32_t skirtSizeFor(uint32_t p_width, uint32_t p_height);

  SmartReference<TextureResource> renderUVTriangleMap(uint32_t p_width, uint32_t p_height,
                                                      const PaintSubMeshList& p_subMeshes);
  bool smearUVTriangleMap(SmartReference<TextureResource> p_map, const SurfaceCrawler& p_crawler,
                          cpr::Buffer& p_countBuffer);
  bool fillPixelDescBuffers(cpr::Buffer* p_islandBuffer, cpr::Buffer* p_skirtBuffer, const TextureResource& p_indexMap,
                            const TextureResource& p_smearedMap, const SurfaceCrawler& p_crawler, GBuffer& p_gbuffer);
  bool updateRasterSkirtPixelBuffers(SmartReference<TextureResource> p_smearedMap, const SurfaceCrawler& p_crawler,
                                     GBuffer& p_gbuffer);
  bool loadSDFBuffer();
  // The valid distance buffer (uploaded from the CPU copy when missing), or null.
  cpr::Buffer* getSkirtSDFBuffer();
  bool releaseSkirtSDFBuffer();
  // "tRasterSkirtIndexMap", "bRasterIslandPixelsBuffer", "bRasterSkirtPixelsBuffer".
  void bind() const;
  void clear();

  SmartReference<TextureResource> rasterSkirtIndexMap;
  cpr::Buffer rasterIslandPixelsBuffer;
  cpr::Buffer rasterSkirtPixelsBuffer;
  cpr::Buffer skirtSDFBuffer;
  std::vector<float> skirtSDF;
  uint32_t skirtSize = 0;
  uint32_t islandPixelCount = 0;
  uint32_t skirtPixelCount = 0;
};

// The index map of a smeared UV triangle map and its island and skirt texel counts; null (counts
// 0) for a null map or a pass that cannot run.
SmartReference<TextureResource> generateIndexMap(SmartReference<TextureResource> p_smearedMap, uint32_t& r_islandCount,
                                                 uint32_t& r_skirtCount);

}  // namespace orvo
