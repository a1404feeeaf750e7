// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// LinkedGBuffer: what the layer model uses of the paint geometry of a texture project's linked
// meshes (the G-buffer, built by the painting engine above this area). The project keeps four,
// one per resolution divisor 1, 2, 4 and 8, and evicts all but the full one and the one of its
// preview divisor to CPU memory.
//
// The painting engine installs the maker (setLinkedGBufferMaker); without one a project has no
// G-buffers and padding copies.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/smartreference.h"

namespace orvo {

class LayerProject;
class ProjectMemoryReport;
class SubMeshSceneObject;

class LinkedGBuffer : public SmartReferenceObject {
 public:
  ~LinkedGBuffer() override = default;

  // Whether the padding lookup is complete (eviction alone does not make it false).
  virtual bool isValid() const = 0;
  // The fringe fill with p_paddingPixels texels of padding; true when it ran.
  virtual bool refreshGBufferSamples(const LayerProject* p_project, float p_paddingPixels, bool p_flagsOnly) = 0;
  virtual bool releaseSkirtSDFBuffer() = 0;
  virtual void moveToCPU() = 0;
  virtual void moveToGPU() = 0;
  virtual bool isEvicted() const = 0;
  virtual uint32_t getWidth() const = 0;
  virtual uint32_t getHeight() const = 0;
  // Island texels over all texels; 1 without island texels.
  virtual float islandCoverage() const = 0;
  virtual void reportMemory(ProjectMemoryReport& r_report) const = 0;
  // Binds "tRasterSkirtIndexMap", "bRasterIslandPixelsBuffer", "bRasterSkirtPixelsBuffer" and
  // the skirt distances ("bSkirtSDFBuffer", uploaded for the pass; release them afterwards with
  // releaseSkirtSDFBuffer) for a padding pass; false when the lookup is incomplete.
  virtual bool bindPaddingPass() = 0;
  // Records in the skirt record buffer (bound by bindPaddingPass).
  virtual uint32_t skirtPixelCount() const = 0;
  // Binds "tNormalTangent", "tGBufferFlags", "uGBufferScale", "uGBufferOffset" and
  // "uGBufferSize" (restoring an evicted G-buffer, which then stays restored).
  virtual void bind() = 0;
  // Binds "tRasterSkirtIndexMap", "bRasterIslandPixelsBuffer" and "bRasterSkirtPixelsBuffer".
  virtual void bindPaddingLUT() = 0;
  // Binds the surface crawler's "bTriangleUVs", "bTrianglePosNeighbors" and "bTrislandIDs" and
  // sets "uTriangleCount"; false when the tables are missing.
  virtual bool bindSurfaceTables() = 0;
};

using LinkedGBufferMaker = std::function<SmartReference<LinkedGBuffer>(
    const std::vector<SubMeshSceneObject*>& p_subMeshes, const float p_center[4], const float p_extent[4],
    uint32_t p_width, uint32_t p_height)>;
void setLinkedGBufferMaker(LinkedGBufferMaker p_maker);
const LinkedGBufferMaker& linkedGBufferMaker();

}  // namespace orvo
