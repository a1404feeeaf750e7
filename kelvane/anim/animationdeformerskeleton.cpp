/*
 * Turns the clusters of a skinned mesh into a per-vertex link map, poses them from an animation
 * clip and blends the mesh's vertices with the result. Posing leaves one matrix in each cluster it
 * can resolve, and skinVertices reads those stored matrices, so posing has to come first. The link
 * map holds no offsets: a vertex's links start where the counts of the vertices before it add up
 * to, so counts, cluster indices and weights must change together. A rig reduced to rigid form
 * gives up its per-vertex arrays and is turned away by the deformation.
 */
#include "anim/animationdeformerskeleton.h"

#include <algorithm>
#include <cmath>

#include "anim/importedanimationset.h"
#include "core/log.h"
#include "mesh/mesh.h"
#include "mesh/skinblend.h"

namespace orvo {

namespace {

// Works on a copy because invertMatrix changes its argument, while the callers' transforms are
// const and still needed.
matrix inverted(const matrix& p_m) {
  matrix out = p_m;
  invertMatrix(out);  // a singular matrix stays as it is
  return out;
}

}  // namespace

matrix skinTableMatrix(const ImportedAnimationSet& p_set, uint32_t p_index, const char* p_caller) {
  if (p_index >= p_set.matrixCount()) {
    logWarning("%s - matrix index %u outside the matrix table of %u, identity used", p_caller, p_index,
               p_set.matrixCount());
    return matrix::identity();
  }
  return p_set.getMatrix(p_index);
}

// The rightmost factor of a product acts first, so base is applied before link. With pure
// translations along one axis, base +1, link +5 and object +2 take a vertex at 0 to 1, then 6,
// then 4 in the object's space.
matrix skinClusterMatrix(const ImportedAnimationSet& p_set, const AnimationDeformerSkeleton::Cluster& p_cluster,
                         const matrix& p_link, const matrix& p_associate, const matrix& p_object) {
  static const char kCaller[] = "AnimationDeformerSkeleton::poseSkeleton";
  const matrix base = skinTableMatrix(p_set, p_cluster.baseMatrixIndex, kCaller);
  const matrix bound = multiplyMatrix(p_link, base);
  if (p_cluster.linkMode != 1) return multiplyMatrix(inverted(p_object), bound);
  // B · L · A⁻¹ · M · W⁻¹ in row-vector order, M the associate's bind entry.
  const matrix associateBind = skinTableMatrix(p_set, p_cluster.associateMatrixIndex, kCaller);
  const matrix world = skinTableMatrix(p_set, p_cluster.worldMatrixIndex, kCaller);
  // Same scheme with the associate in between. For translations of base +1, link +5, associate +2,
  // its bind entry +3 and world +4, a vertex at 0 goes to 6, then 4, then 7, and the inverted
  // world entry brings it to 3.
  const matrix relative = multiplyMatrix(associateBind, multiplyMatrix(inverted(p_associate), bound));
  return multiplyMatrix(inverted(world), relative);
}

bool AnimationDeformerSkeleton::Cluster::allocate(uint32_t p_count) {
  // A count of 0 returns before anything is touched, so the old arrays and the old vertexCount
  // survive the refusal.
  if (p_count == 0) return false;
  vertexIndices.assign(p_count, 0);
  weights.assign(p_count, 0.0f);
  vertexCount = p_count;
  return true;
}

bool AnimationDeformerSkeleton::allocateClusters(uint32_t p_count) {
  // The old clusters go even when the count is 0, unlike Cluster::allocate, which keeps its
  // contents. Pointers handed out by getCluster are dangling after this.
  m_clusters.clear();
  if (p_count == 0) return false;
  m_clusters.reserve(p_count);
  for (uint32_t i = 0; i < p_count; ++i) m_clusters.push_back(std::make_unique<Cluster>());
  return true;
}

AnimationDeformerSkeleton::Cluster* AnimationDeformerSkeleton::getCluster(uint32_t p_index) const {
  return p_index < m_clusters.size() ? m_clusters[p_index].get() : nullptr;
}

// Builds the map in two passes over the clusters: the first counts links per vertex, the second
// places them. Both walk the clusters in the same order with the same limits, which is what makes
// the second pass fill exactly the room the first one reserved.
void AnimationDeformerSkeleton::generateVertexClusterLinkMap() {
  linkCount = 0;
  linkCounts.assign(vertexCount, 0);
  std::vector<uint32_t> start(vertexCount, 0);
  for (const auto& cluster : m_clusters) {
    // The shorter of the two lengths bounds the loop. In a cluster restored by read or unPackData
    // the count is set but the index list is empty, so n is 0 and such a rig would come out of
    // this method without links. It belongs to import, while the lists are still there.
    const uint32_t n = std::min<uint32_t>(cluster->vertexCount, uint32_t(cluster->vertexIndices.size()));
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t v = cluster->vertexIndices[k];
      if (v >= vertexCount) {
        logWarning("AnimationDeformerSkeleton::generateVertexClusterLinkMap vertexIndex(%i)>=mExpectedVertexCount(%i)?",
                   int(v), int(vertexCount));
        continue;
      }
      // Links beyond the limit are not counted. As clusters are visited in index order, the ones
      // given up are those of the highest cluster indices, whatever their weights, and the
      // remaining weights are not scaled up to make good the loss.
      if (linkCounts[v] < kMaxLinksPerVertex) ++linkCounts[v];
    }
  }
  // Running sum that turns counts into start offsets. Counts of 2, 0 and 1 give starts 0, 2 and 2
  // and a linkCount of 3; a vertex without links shares its start with the next one.
  for (uint32_t v = 0; v < vertexCount; ++v) {
    start[v] = linkCount;
    linkCount += linkCounts[v];
  }
  linkClusters.assign(linkCount, 0);
  linkWeights.assign(linkCount, 0.0f);
  std::vector<uint8_t> placed(vertexCount, 0);
  for (uint32_t c = 0; c < m_clusters.size(); ++c) {
    const Cluster& cluster = *m_clusters[c];
    const uint32_t n = std::min<uint32_t>(cluster.vertexCount, uint32_t(cluster.vertexIndices.size()));
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t v = cluster.vertexIndices[k];
      // The placed test drops the same surplus links that the first pass left uncounted; without
      // it they would spill into the next vertex's range. Out-of-range vertices were already
      // reported above and are passed over silently here.
      if (v >= vertexCount || placed[v] >= linkCounts[v]) continue;
      linkClusters[start[v] + placed[v]] = uint16_t(c);
      linkWeights[start[v] + placed[v]] = k < cluster.weights.size() ? cluster.weights[k] : 0.0f;
      ++placed[v];
    }
  }
}

// Expects the cluster's weight list, which exists after import. The comparison with 1 is exact, so
// a single weight of 0.999 keeps the rig skinned.
void AnimationDeformerSkeleton::makeRigidIfSingleCluster() {
  if (m_clusters.size() != 1) return;
  const Cluster& cluster = *m_clusters[0];
  if (cluster.vertexCount != vertexCount || cluster.weights.size() < cluster.vertexCount) return;
  for (uint32_t k = 0; k < cluster.vertexCount; ++k) {
    if (cluster.weights[k] != 1.0f) return;
  }
  rigid = true;
  // With both counts at 0 the emptied arrays still satisfy hasCompleteArrays. The cluster itself
  // stays, with its link and matrix indices, because posing a rigid rig still needs them.
  vertexCount = 0;
  linkCount = 0;
  for (auto* array : {&restPositions, &restNormals, &restTangents, &restBitangents}) array->clear();
  linkCounts.clear();
  linkClusters.clear();
  linkWeights.clear();
}

// Empties the containers but leaves vertexCount, linkCount, rigid and objectIndex as they were.
// Until a caller sets new counts, a rig that had vertices fails hasCompleteArrays.
void AnimationDeformerSkeleton::clear() {
  m_clusters.clear();
  for (auto* array : {&restPositions, &restNormals, &restTangents, &restBitangents}) array->clear();
  linkCounts.clear();
  linkClusters.clear();
  linkWeights.clear();
}

void AnimationDeformerSkeleton::poseClusters(ImportedAnimationSet& p_set, uint32_t p_animationIndex,
                                             uint32_t p_objectIndex, float p_time, bool p_loop,
                                             const char* p_caller) {
  // Neither the clip nor the object is tested here, so callers must have looked up both with the
  // same indices first, as poseSkeleton and deformMeshSceneObject do.
  ImportedAnimation* clip = p_set.getAnimation(p_animationIndex);
  const ImportedObjectAnimation* object = clip->getObjectAnimation(p_objectIndex);
  const matrix objectMatrix = object->getTransformAtTime(p_time, p_loop);
  for (const auto& cluster : m_clusters) {
    const ImportedObjectAnimation* link = clip->getObjectAnimation(cluster->linkIndex);
    if (!link) {
      logWarning("%s - invalid link part index %i exceeds %i", p_caller, int(cluster->linkIndex),
                 int(clip->getObjectCount()));
      // A skipped cluster keeps the matrix of its last successful posing, or the identity if there
      // was none. The other clusters are still posed, and the caller is not told.
      continue;
    }
    const matrix linkMatrix = link->getTransformAtTime(p_time, p_loop);
    matrix associateMatrix = matrix::identity();
    if (cluster->linkMode == 1) {
      const ImportedObjectAnimation* associate = clip->getObjectAnimation(cluster->associateIndex);
      if (!associate) {
        logWarning("%s - invalid associate part index %i exceeds %i", p_caller, int(cluster->associateIndex),
                   int(clip->getObjectCount()));
        continue;
      }
      associateMatrix = associate->getTransformAtTime(p_time, p_loop);
    }
    cluster->skinningMatrix = skinClusterMatrix(p_set, *cluster, linkMatrix, associateMatrix, objectMatrix);
  }
}

// Fails silently without a set or clip, but with a warning when the clip lacks the object. True
// means that posing ran, not that each cluster found its link.
bool AnimationDeformerSkeleton::poseSkeleton(ImportedAnimationSet* p_set, uint32_t p_animationIndex,
                                             uint32_t p_objectIndex, const DeformTarget& p_target,
                                             float p_time) {
  ImportedAnimation* clip = p_set ? p_set->getAnimation(p_animationIndex) : nullptr;
  if (!clip) return false;
  if (!clip->getObjectAnimation(p_objectIndex)) {
    logWarning("AnimationDeformerSkeleton::poseSkeleton - invalid animation set or object index %i %i",
               int(p_animationIndex), int(p_objectIndex));
    return false;
  }
  poseClusters(*p_set, p_animationIndex, p_objectIndex, p_time, p_target.looping,
               "AnimationDeformerSkeleton::poseSkeleton");
  return true;
}

bool AnimationDeformerSkeleton::deformMeshSceneObject(ImportedAnimationSet* p_set, uint32_t p_animationIndex,
                                                      uint32_t p_objectIndex, const DeformTarget& p_target,
                                                      float p_time, bool p_inPlace) {
  SmartReference<Mesh> mesh = p_target.mesh;
  // A rigid rig is turned away before the vertex count is compared, since its count of 0 would
  // otherwise raise a mismatch warning for any mesh that has vertices.
  if (rigid || !mesh || !p_set) return false;
  if (mesh->numVertices() != vertexCount) {
    logWarning("AnimationDeformerSkeleton::deformMeshSceneObject - unexpected vertex count %i, skinning rig setup for %i",
               int(mesh->numVertices()), int(vertexCount));
    return false;
  }
  // The link map itself was checked when it was built or read; here only that the arrays are
  // there (the blend never reads past them).
  if (!hasCompleteArrays()) {
    logWarning("AnimationDeformerSkeleton::deformMeshSceneObject - per-vertex arrays do not match %u vertices and %u links",
               vertexCount, linkCount);
    return false;
  }
  ImportedAnimation* clip = p_set->getAnimation(p_animationIndex);
  float* streams[4];
  const uint32_t slots[4] = {MESH_ATTR_POSITION, MESH_ATTR_NORMAL, MESH_ATTR_TANGENT,
                             MESH_ATTR_BITANGENT};
  // This test comes after the size checks because the copy below writes whole rest arrays into the
  // mesh's streams, which must have room for vertexCount vertices. A missing clip counts as
  // success here, whereas poseSkeleton answers false.
  if (!clip) {
    // No such clip: the rest pose.
    const std::vector<float>* rest[4] = {&restPositions, &restNormals, &restTangents, &restBitangents};
    for (int i = 0; i < 4; ++i) {
      streams[i] = mesh->setVertexAttribute(slots[i], 3);
      if (streams[i] && !rest[i]->empty()) std::copy(rest[i]->begin(), rest[i]->end(), streams[i]);
    }
    clearPositionMaps(*mesh);
    return true;
  }
  if (!clip->getObjectAnimation(p_objectIndex)) {
    logWarning("AnimationDeformerSkeleton::deformMeshSceneObject - invalid animation set or object index %i %i",
               int(p_animationIndex), int(p_objectIndex));
    return false;
  }
  poseClusters(*p_set, p_animationIndex, p_objectIndex, p_time, p_target.looping,
               "AnimationDeformerSkeleton::deformMeshSceneObject");
  skinVertices(*mesh, p_set->scale, p_inPlace);
  return true;
}

void AnimationDeformerSkeleton::skinVertices(Mesh& r_mesh, float p_scale, bool p_inPlace) const {
  // The component counts are read before setVertexAttribute is called below, so they describe the
  // streams as the mesh held them on entry. In-place skinning needs three-component positions;
  // without them the rest positions are used.
  const bool inPlace = p_inPlace && r_mesh.components(MESH_ATTR_POSITION) == 3;
  const bool blendedNormals = inPlace && r_mesh.components(MESH_ATTR_NORMAL) == 3;
  SkinBlendPass pass;
  pass.positions = r_mesh.setVertexAttribute(MESH_ATTR_POSITION, 3);
  pass.normals = r_mesh.setVertexAttribute(MESH_ATTR_NORMAL, 3);
  pass.tangents = r_mesh.setVertexAttribute(MESH_ATTR_TANGENT, 3);
  pass.bitangents = r_mesh.setVertexAttribute(MESH_ATTR_BITANGENT, 3);
  if (!pass.positions || !pass.normals || !pass.tangents || !pass.bitangents) return;
  if (!hasCompleteArrays()) return;
  const size_t floats = size_t(vertexCount) * 3;
  // The clusters are separate heap objects, so their matrices are gathered into one array that a
  // link's cluster index can address directly. This is a snapshot of the last posing.
  std::vector<matrix> matrices(m_clusters.size());
  std::vector<uint8_t> associate(m_clusters.size());
  for (size_t c = 0; c < m_clusters.size(); ++c) {
    matrices[c] = m_clusters[c]->skinningMatrix;
    associate[c] = m_clusters[c]->linkMode == 1;
  }
  // Skinning in place reads the positions it overwrites: from a copy. Its normals are those of
  // the blended shape (the blend-shape deformer that hands its result on recomputed them), so
  // that a shape key's bulge keeps its shading once the bones move it.
  std::vector<float> sourceCopy, normalCopy;
  if (inPlace) sourceCopy.assign(pass.positions, pass.positions + floats);
  if (blendedNormals) normalCopy.assign(pass.normals, pass.normals + floats);
  // Only positions and normals can come from the mesh. Tangents and bitangents are taken from the
  // rest arrays even when skinning in place.
  pass.source = inPlace ? sourceCopy.data() : restPositions.data();
  pass.restNormals = blendedNormals ? normalCopy.data() : restNormals.data();
  pass.restTangents = restTangents.data();
  pass.restBitangents = restBitangents.data();
  pass.linkCounts = linkCounts.data();
  pass.linkClusters = linkClusters.data();
  pass.linkWeights = linkWeights.data();
  pass.clusterMatrices = matrices.data();
  pass.associateForm = associate.data();
  pass.clusterCount = uint32_t(m_clusters.size());
  pass.vertexCount = vertexCount;
  pass.linkCount = linkCount;
  pass.scale = p_scale;
  // A vertex that no bone influences stays where the mesh puts it, as in the modelling tools
  // that write these rigs, instead of collapsing onto the object's origin.
  pass.keepUnlinked = true;
  runSkinBlendPass(pass);
  const std::vector<float>* rest[3] = {blendedNormals ? &normalCopy : &restNormals, &restTangents, &restBitangents};
  float* out[3] = {pass.normals, pass.tangents, pass.bitangents};
  // Restores the direction vectors of vertices that no bone moves, overwriting what the blend
  // wrote for them. A vertex counts as moved only if some link has a nonzero weight and names an
  // existing cluster. The step order matters: link must advance by the count of the current v
  // before v is incremented. Counts of 2, 0 and 1 give link 0, 2 and 2.
  for (uint32_t v = 0, link = 0; v < vertexCount; link += linkCounts[v], ++v) {
    bool weighted = false;
    for (uint32_t k = 0; k < linkCounts[v] && !weighted; ++k)
      weighted = linkWeights[link + k] != 0.0f && linkClusters[link + k] < m_clusters.size();
    if (weighted) continue;
    for (int k = 0; k < 3; ++k) std::copy_n(rest[k]->data() + 3 * size_t(v), 3, out[k] + 3 * size_t(v));
  }
  clearPositionMaps(r_mesh);
}

bool AnimationDeformerSkeleton::remapVertices(const std::vector<uint32_t>& p_sourceOf) {
  // The tests up to the sum check run before any member is changed, which is how a refusal leaves
  // the rig intact. The size limit keeps the new vertex count within 32 bits.
  if (!hasCompleteArrays() || p_sourceOf.size() > 0xFFFFFFFFu) return false;
  for (uint32_t source : p_sourceOf) {
    if (source >= vertexCount) return false;
  }
  // One extra entry lets start[v + 1] serve as the end of the last vertex's links too. With counts
  // of 2 and 1 the starts are 0, 2 and 3, and a source list of 0, 1, 1 yields counts 2, 1, 1 and
  // four links.
  std::vector<uint32_t> start(size_t(vertexCount) + 1, 0);
  for (uint32_t v = 0; v < vertexCount; ++v) start[v + 1] = start[v] + linkCounts[v];
  if (start[vertexCount] != linkCount) return false;
  const uint32_t count = uint32_t(p_sourceOf.size());
  std::vector<uint8_t> counts(count);
  std::vector<uint16_t> clusters;
  std::vector<float> weights;
  std::vector<std::vector<float>> rest(4);
  std::vector<float>* arrays[4] = {&restPositions, &restNormals, &restTangents, &restBitangents};
  for (std::vector<float>& r : rest) r.reserve(size_t(count) * 3);
  // The new arrays are built beside the old ones because a source vertex may be named several
  // times or in any order, so its old data must stay readable until the loop ends.
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t v = p_sourceOf[k];
    counts[k] = linkCounts[v];
    clusters.insert(clusters.end(), linkClusters.begin() + start[v], linkClusters.begin() + start[v + 1]);
    weights.insert(weights.end(), linkWeights.begin() + start[v], linkWeights.begin() + start[v + 1]);
    for (int i = 0; i < 4; ++i) rest[i].insert(rest[i].end(), arrays[i]->begin() + 3 * size_t(v), arrays[i]->begin() + 3 * size_t(v) + 3);
  }
  // The clusters' own lists, rebuilt from the links in vertex order.
  for (const auto& cluster : m_clusters) {
    cluster->vertexIndices.clear();
    cluster->weights.clear();
  }
  for (uint32_t k = 0, link = 0; k < count; ++k) {
    for (uint32_t n = 0; n < counts[k]; ++n, ++link) {
      // Such a link stays in the link map but enters no cluster's list.
      if (clusters[link] >= m_clusters.size()) continue;
      Cluster& cluster = *m_clusters[clusters[link]];
      cluster.vertexIndices.push_back(k);
      cluster.weights.push_back(weights[link]);
    }
  }
  for (const auto& cluster : m_clusters) cluster->vertexCount = uint32_t(cluster->vertexIndices.size());
  vertexCount = count;
  linkCount = uint32_t(clusters.size());
  linkCounts = std::move(counts);
  linkClusters = std::move(clusters);
  linkWeights = std::move(weights);
  for (int i = 0; i < 4; ++i) *arrays[i] = std::move(rest[i]);
  return true;
}

// Compares sizes only. Whether the counts add up to linkCount and the cluster indices exist is
// checked by validateVertexData.
bool AnimationDeformerSkeleton::hasCompleteArrays() const {
  const size_t floats = size_t(vertexCount) * 3;
  return linkCounts.size() == vertexCount && linkClusters.size() == linkCount && linkWeights.size() == linkCount &&
         restPositions.size() == floats && restNormals.size() == floats && restTangents.size() == floats &&
         restBitangents.size() == floats;
}

void AnimationDeformerSkeleton::dropNonFiniteWeights(const char* p_caller) {
  uint32_t dropped = 0;
  for (float& weight : linkWeights) {
    if (std::isfinite(weight)) continue;
    // The other weights of the vertex are not rescaled. If this leaves it without any nonzero
    // weight, skinVertices treats it as a vertex that no bone moves.
    weight = 0.0f;
    ++dropped;
  }
  if (dropped) logWarning("%s - %u link weights are not finite numbers and count as 0", p_caller, dropped);
}

bool AnimationDeformerSkeleton::validateVertexData(const char* p_caller) const {
  if (rigid || vertexCount == 0) return true;
  if (!hasCompleteArrays()) {
    logWarning("%s - per-vertex arrays do not match %u vertices and %u links", p_caller, vertexCount, linkCount);
    return false;
  }
  // Summed in 64 bits so that a large total cannot wrap round to a matching value. A wrong sum
  // would shift the link range of later vertices or run past the end of the link arrays.
  uint64_t sum = 0;
  for (uint8_t n : linkCounts) sum += n;
  if (sum != linkCount) {
    logWarning("%s - links per vertex add up to %llu, not the link count %u", p_caller, (unsigned long long)sum,
               linkCount);
    return false;
  }
  for (uint16_t c : linkClusters) {
    if (c >= m_clusters.size()) {
      logWarning("%s - link to cluster %u of %u", p_caller, unsigned(c), unsigned(m_clusters.size()));
      return false;
    }
  }
  return true;
}

}  // namespace orvo
