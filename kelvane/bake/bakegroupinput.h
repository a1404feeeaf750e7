// BakeGroupInput: what one bake group hands to a bake run, as the baker's group scan collects
// it: the high-poly meshes, the low-poly sub-meshes with their painted cage maps, the custom
// cage meshes and the cage offset range.
#pragma once

#include <cstdint>
#include <vector>

#include "core/smartreference.h"
#include "resource/textureresource.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

struct BakeGroupInput {
  std::vector<SmartReference<MeshSceneObject>> sourceMeshes;
  std::vector<SmartReference<SubMeshSceneObject>> destinationSubMeshes;
  std::vector<SmartReference<MeshSceneObject>> cageMeshes;
  // In a texture set's run: the set's material. The sets' layouts may share UV space, so when the
  // cage has sub-meshes of this material only those are laid on the texels.
  const MaterialResource* cageSetMaterial = nullptr;
  // Per destination sub-mesh: its texture set's painted offset and skew maps, or null.
  std::vector<SmartReference<TextureResource>> offsetTextures;
  std::vector<SmartReference<TextureResource>> skewTextures;
  float minOffset = 0.0f;
  float maxOffset = 0.0f;
  bool excludeWhenIgnoringGroups = false;
};

// Why dropDestinationsWithoutUVs left meshes out, as bits.
enum : uint32_t {
  kDroppedNoUVs = 1,          // no texture coordinates at all
  kDroppedOutsideSquare = 2,  // none of some area inside the 0 to 1 square
  kDroppedFlat = 4,           // inside the square, but every triangle there has no area in space
};

// Leaves out of the group the destination sub-meshes whose mesh has no texture coordinates, none
// of some area inside the 0 to 1 square, or only triangles of no area in space there: they cover
// no texel. One error per mesh not yet in r_reported, naming what it is left out of (p_what:
// "bake", ...; none with null). Returns the kDropped bits of the meshes left out (0: none).
uint32_t dropDestinationsWithoutUVs(BakeGroupInput& r_group, std::vector<const MeshSceneObject*>& r_reported,
                                    const char* p_what);

}  // namespace orvo
