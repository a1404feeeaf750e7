// BakerPassIDs: the material, object and group identifier maps. Every high-poly part (a
// sub-mesh with one material) of the bake gets an object identifier unique across groups, each
// material the index at which the bake first meets it, each group its index; the maps hold the
// colour of bakeIdColor for those identifiers.
#pragma once

#include <map>
#include <unordered_map>

#include "bake/bakerpassraycast.h"
#include "cpr/buffer.h"

namespace orvo {

class MaterialResource;

class BakerPassIDs : public BakerPassRaycast {
 public:
  BakerPassIDs();
  ~BakerPassIDs() override;
  // Numbers from 0 even when the bake before ended without finishBake (a failed tile).
  void beginBake(BakeContext& r_context) override;
  // Empties materialIds and sets nextObjectId to 0, so that every bake numbers from 0.
  void finishBake(BakeContext& r_context) override;
  void addIntersectionDefines(ShaderDefines& r_defines) override;
  // nextObjectId = the parts of the groups before this one; the identifiers of this group's
  // parts in trace-scene order, with their triangle ranges, for the intersection program.
  void setIntersectionParams(RaycastCallContext& r_call) override;
  // The source instance's parts: uMaterialID, uObjectID and uGroupID of its first part, and
  // its range of the part list.
  void setSourceMeshParams(RaycastCallContext& r_call) override;

  // One part of the current group as the program reads it.
  struct Part {
    uint32_t firstTriangle = 0;
    uint32_t endTriangle = 0;
    uint32_t materialId = 0;
    uint32_t objectId = 0;
  };
  // The identifier of p_material, given the next free one when the bake meets it first.
  uint32_t materialIdOf(const MaterialResource* p_material);
  // An identifier past the colour rule's range wraps to 0 with one warning per bake.
  uint32_t wrapId(uint32_t p_id);

  uint32_t nextObjectId = 0;
  std::map<const MaterialResource*, uint32_t> materialIds;

 private:
  struct InstanceParts {
    uint32_t first = 0;
    uint32_t count = 0;
  };
  std::vector<Part> m_parts;
  // Per source instance of the group (by its first item, as the raycast base hands it over).
  std::unordered_map<const SubMeshDrawItem*, InstanceParts> m_instanceParts;
  cpr::Buffer m_partBuffer;
  uint32_t m_groupIndex = 0;
  bool m_wrapWarned = false;
};

}  // namespace orvo
