/*
 * Stores the vertex-cache deformer as its object index alone and passes its deformation on to the
 * source the set points at. The base packData and unPackData refuse, so a deformer kind must
 * override both to be stored packed. clearPositionMaps serves deformers that write positions
 * themselves, and has to follow such a write.
 */
#include "anim/animationdeformer.h"

#include <cstring>

#include "anim/importedanimationset.h"
#include "core/log.h"
#include "core/serializer.h"
#include "mesh/mesh.h"

namespace orvo {

bool AnimationDeformer::packData(uint8_t*, uint64_t) const { return false; }
bool AnimationDeformer::unPackData(const uint8_t*, uint64_t) { return false; }

bool AnimationDeformerVertexCache::packData(uint8_t* r_buffer, uint64_t p_expectedSize) const {
  if (p_expectedSize != 4) {
    logWarning("AnimationDeformerVertexCache::packData - offset %i expectedSize %llu", 4,
               (unsigned long long)p_expectedSize);
    return false;
  }
  std::memcpy(r_buffer, &objectIndex, 4);
  return true;
}

// Takes a longer buffer, unlike packData, which insists on exactly 4 bytes.
bool AnimationDeformerVertexCache::unPackData(const uint8_t* p_buffer, uint64_t p_maxSize) {
  if (p_maxSize < 4) {
    logWarning("AnimationDeformerVertexCache::unPackData - maxSize %llu < %i", (unsigned long long)p_maxSize, 4);
    return false;
  }
  std::memcpy(&objectIndex, p_buffer, 4);
  return true;
}

bool AnimationDeformerVertexCache::write(Serializer& p_serializer) const {
  Serializer::WriteBlock block("VCache", p_serializer);
  block.addU32("index", objectIndex);
  return block.finish();
}

bool AnimationDeformerVertexCache::read(Serializer& p_serializer) {
  Serializer::ReadBlock block("VCache", p_serializer);
  // Without the block the index keeps its earlier value.
  if (!block.found()) return false;
  block.readBlockU32("index", &objectIndex);
  return true;
}

// The archive node is chosen by p_objectIndex, not by the stored objectIndex. A null set or one
// without a source gives false and leaves the mesh alone.
bool AnimationDeformerVertexCache::deformMeshSceneObject(ImportedAnimationSet* p_set, uint32_t, uint32_t p_objectIndex,
                                                         const DeformTarget& p_target, float p_time, bool) {
  VertexCacheSource* source = vertexCacheSource(p_set);
  return source && source->deformVertexCache(p_target, p_time, p_objectIndex);
}

VertexCacheSource* vertexCacheSource(ImportedAnimationSet* p_set) {
  return p_set ? p_set->vertexCacheSource : nullptr;
}

void clearPositionMaps(Mesh& r_mesh) {
  r_mesh.fusedIndexMap.clear();
  r_mesh.sharedVertexPositions.clear();
  r_mesh.duplicateVertexMap.clear();
  r_mesh.vertexValenceMap.clear();
}

}  // namespace orvo
