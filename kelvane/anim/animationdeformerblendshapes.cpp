/*
 * Morphs a mesh by copying its rest positions into the position attribute and then adding, channel
 * by channel, the weighted offsets of at most two sparse shapes. deformMeshSceneObject validates
 * its input first, blendPositions turns a channel's influence into a pair of shapes and a factor,
 * and applyShapes adds the result. Offsets are measured from the rest positions, so the mesh must
 * be reset to them before each blend or moves would pile up from frame to frame. Normals follow
 * the blend, and a skin on the same object runs last.
 */
#include "anim/animationdeformerblendshapes.h"

#include <algorithm>
#include <cmath>

#include "anim/animationdeformerskeleton.h"
#include "anim/importedanimationset.h"
#include "core/log.h"
#include "mesh/mesh.h"
#include "mesh/meshnormals.h"

namespace orvo {

namespace {

// p_num / p_den for a positive denominator; the in-between is fully applied (1) otherwise, so
// full weights that are zero, negative or out of order never divide by zero.
double blendFactor(double p_num, double p_den) {
  // Not clamped: 0.75 over a full weight of 0.5 gives 1.5, which is how influences extrapolate. A
  // NaN denominator fails the comparison and gives 1; the finite test catches a NaN numerator or
  // an overflowing quotient.
  const double t = p_den > 0.0 ? p_num / p_den : 1.0;
  return std::isfinite(t) ? t : 1.0;
}

}  // namespace

// The property receives the address of this object's weight, so a channel must stay where it was
// built; it cannot be copied and is held by unique_ptr.
ImportededBlendShapeChannel::ImportededBlendShapeChannel()
    : influence(std::make_unique<AnimatedPropertyScalar<float>>(&weight)) {
  influence->name = "Influence";
  influence->displayName = "Influence";
}

// Sizes both arrays together and zeroes them, dropping earlier values. With 0 the channel stays in
// its list but moves nothing.
void ImportededBlendShapeChannel::setInBetweenCount(uint32_t p_count) {
  fullWeights.assign(p_count, 0.0);
  shapeIndices.assign(p_count, 0);
}

// Leaves objectIndex, vertexCount, shared and reserved alone; the loaders fill those in after
// calling it.
void AnimationDeformerBlendShapes::clear() {
  animations.clear();
  shapes.clear();
  restPositions.clear();
}

// All checks come before the first change, which is what keeps a refused call free of side
// effects. Example: with p_sourceOf {0, 1, 1}, a shape listing vertex 1 ends up listing vertices 1
// and 2 with the same target position.
bool AnimationDeformerBlendShapes::remapVertices(const std::vector<uint32_t>& p_sourceOf) {
  if (p_sourceOf.size() > 0xFFFFFFFFu || (!restPositions.empty() && restPositions.size() != size_t(vertexCount) * 3))
    return false;
  for (uint32_t source : p_sourceOf) {
    if (source >= vertexCount) return false;
  }
  // Where each old vertex sits in a shape's list (npos: not listed).
  constexpr uint32_t kNone = 0xFFFFFFFFu;
  std::vector<uint32_t> at(vertexCount, kNone);
  for (Shape& shape : shapes) {
    // An index without a full position triple is left out of the rebuilt shape.
    const uint32_t listed = std::min<uint32_t>(shape.count(), uint32_t(shape.positions.size() / 3));
    for (uint32_t i = 0; i < listed; ++i) {
      if (shape.vertexIndices[i] < vertexCount) at[shape.vertexIndices[i]] = i;
    }
    Shape remapped;
    // Walking the new numbers upwards keeps the rebuilt list ascending, the order by which
    // applyShapes pairs up two shapes.
    for (uint32_t k = 0; k < uint32_t(p_sourceOf.size()); ++k) {
      const uint32_t i = at[p_sourceOf[k]];
      if (i == kNone) continue;
      remapped.vertexIndices.push_back(k);
      remapped.positions.insert(remapped.positions.end(), shape.positions.begin() + 3 * size_t(i),
                                shape.positions.begin() + 3 * size_t(i) + 3);
    }
    // The lookup table is shared by all shapes, so this shape's entries are reset here; otherwise
    // the next shape would pick up positions it does not list. Resetting just these avoids
    // refilling the whole table.
    for (uint32_t i = 0; i < listed; ++i) {
      if (shape.vertexIndices[i] < vertexCount) at[shape.vertexIndices[i]] = kNone;
    }
    shape = std::move(remapped);
  }
  if (!restPositions.empty()) {
    std::vector<float> rest;
    rest.reserve(p_sourceOf.size() * 3);
    for (uint32_t source : p_sourceOf)
      rest.insert(rest.end(), restPositions.begin() + 3 * size_t(source), restPositions.begin() + 3 * size_t(source) + 3);
    restPositions = std::move(rest);
  }
  // Changed last, because the loops above still index by the old count.
  vertexCount = uint32_t(p_sourceOf.size());
  return true;
}

bool AnimationDeformerBlendShapes::deformMeshSceneObject(ImportedAnimationSet* p_set, uint32_t p_animationIndex,
                                                         uint32_t p_objectIndex, const DeformTarget& p_target,
                                                         float p_time, bool) {
  ImportedAnimation* clip = p_set ? p_set->getAnimation(p_animationIndex) : nullptr;
  if (!clip) {
    logWarning("AnimationDeformerBlendShapes::deformMeshSceneObject - no animation %i?", int(p_animationIndex));
    return false;
  }
  const ImportedObjectAnimation* object = clip->getObjectAnimation(p_objectIndex);
  if (!object) {
    logWarning("AnimationDeformerBlendShapes::deformMeshSceneObject - no object %i for animation %i?",
               int(p_objectIndex), int(p_animationIndex));
    return false;
  }
  auto* skin = dynamic_cast<AnimationDeformerSkeleton*>(p_set->findAnimationDeformer(p_objectIndex, DEFORMER_SKELETON));
  // The shared flag and the presence of a skin must agree, since they decide whose rest positions
  // are used. Past these two tests, shared implies that skin is not null.
  if (skin && !shared) {
    logWarning("AnimationDeformerBlendShapes::deformMeshSceneObject - object %i does not expect shared buffer ",
               int(p_objectIndex));
    return false;
  }
  if (!skin && shared) {
    logWarning("AnimationDeformerBlendShapes::deformMeshSceneObject - object %i expects shared buffer ",
               int(p_objectIndex));
    return false;
  }
  if (!skin && restPositions.empty()) {
    logWarning("AnimationDeformerBlendShapes::deformMeshSceneObject - object %i has no bind pose ", int(p_objectIndex));
    return false;
  }
  SmartReference<Mesh> mesh = p_target.mesh;
  if (!mesh) return false;
  if (mesh->numVertices() != vertexCount) {
    logWarning("AnimationDeformerBlendShapes::deformMeshSceneObject - Vertex count mis-match for %i %s - Deformer for "
               "expects %i, mesh reports %i",
               int(p_objectIndex), object->partName.c_str(), int(vertexCount), int(mesh->numVertices()));
    return false;
  }
  const std::vector<float>& rest = shared ? skin->restPositions : restPositions;
  if (rest.size() != size_t(vertexCount) * 3) {
    logWarning("AnimationDeformerBlendShapes::deformMeshSceneObject - object %i rest positions do not match %i vertices",
               int(p_objectIndex), int(vertexCount));
    return false;
  }
  const uint32_t n = uint32_t(animations.size());
  // An index equal to the number of channel lists is accepted: the clip exists in the set but has
  // no list here. It then shows the skin alone, or the plain rest positions.
  if (p_animationIndex > n) {
    logWarning("AnimationDeformerBlendShapes::deformMeshSceneObject - object %i - animation %i exceeds %i",
               int(p_objectIndex), int(p_animationIndex), int(n));
    return false;
  }
  if (p_animationIndex == n) {
    if (skin) return skin->deformMeshSceneObject(p_set, p_animationIndex, p_objectIndex, p_target, p_time, false);
    float* positions = mesh->setVertexAttribute(MESH_ATTR_POSITION, 3);
    if (positions) std::copy(rest.begin(), rest.end(), positions);
    clearPositionMaps(*mesh);
    return true;
  }
  float* positions = mesh->setVertexAttribute(MESH_ATTR_POSITION, 3);
  if (!positions) return false;
  std::copy(rest.begin(), rest.end(), positions);
  // Keys are looked up by frame: 0.5 seconds at 30 fps is frame 15.
  blendPositions(p_animationIndex, p_time * clip->fps, rest.data(), positions);
  clearPositionMaps(*mesh);
  mesh->setVertexAttribute(MESH_ATTR_NORMAL, 3);
  computeFusedNormals(mesh);
  if (!skin) return true;
  // A subdivided object gets its skeleton posed and no skinning here; otherwise the final true
  // tells the skin to work on the positions just blended, not on its own rest positions.
  if (p_target.subdivisionActive) {
    return skin->poseSkeleton(p_set, p_animationIndex, p_objectIndex, p_target, p_time);
  }
  return skin->deformMeshSceneObject(p_set, p_animationIndex, p_objectIndex, p_target, p_time, true);
}

void AnimationDeformerBlendShapes::blendPositions(uint32_t p_animation, float p_frame, const float* p_rest,
                                                  float* r_positions) {
  if (p_animation >= animations.size()) return;
  const uint32_t shapeCount = uint32_t(shapes.size());
  for (const auto& channel : animations[p_animation]->channels) {
    const double f = channel->influence->valueAt(p_frame);
    // Done before the skip below, so a channel with no effect still hands its evaluated influence
    // to the property.
    channel->influence->set(f);
    const size_t k = std::min(channel->fullWeights.size(), channel->shapeIndices.size());
    // Written as a negated comparison so that NaN is skipped along with zero and negative
    // influences.
    if (!(f > 0.0) || k == 0) continue;
    const std::vector<double>& g = channel->fullWeights;
    const std::vector<uint32_t>& s = channel->shapeIndices;
    // shapeCount stands for "no shape". A stored shape index at or beyond it also becomes a null
    // pointer below, so it is never used to index the list.
    uint32_t lower = shapeCount, upper = shapeCount;
    double t = 1.0;
    // With full weights 0.5 and 1, influence 0.25 applies the first shape by 0.5, 0.75 mixes both
    // shapes half and half, and 1.5 applies the last shape by 1.5.
    if (f <= g[0]) {
      upper = s[0];
      t = blendFactor(f, g[0]);
    } else if (f >= g[k - 1]) {
      upper = s[k - 1];
      t = blendFactor(f, g[k - 1]);
    } else {
      size_t v = 0;
      while (v + 1 < k && !(g[v] <= f && f <= g[v + 1])) ++v;
      if (v + 1 < k) {
        lower = s[v];
        upper = s[v + 1];
        t = blendFactor(f - g[v], g[v + 1] - g[v]);
      } else {
        // Full weights out of order bracket nothing: the last in-between, as past the end.
        upper = s[k - 1];
        t = blendFactor(f, g[k - 1]);
      }
    }
    applyShapes(lower < shapeCount ? &shapes[lower] : nullptr, upper < shapeCount ? &shapes[upper] : nullptr, t,
                p_rest, r_positions);
  }
}

// Merges two ascending vertex lists, handling a vertex found in both once. A vertex missing from
// one shape counts as at rest there. Example: rest 1, lower 2, upper 3 and factor 0.5 give a move
// of 0.5 + 1 = 1.5, so 2.5.
void AnimationDeformerBlendShapes::applyShapes(const Shape* p_lower, const Shape* p_upper, double p_t,
                                               const float* p_rest, float* r_positions) {
  static const Shape kNone;
  const Shape& a = p_lower ? *p_lower : kNone;
  const Shape& b = p_upper ? *p_upper : kNone;
  const size_t na = std::min(a.vertexIndices.size(), a.positions.size() / 3);
  const size_t nb = std::min(b.vertexIndices.size(), b.positions.size() / 3);
  const double wa = 1.0 - p_t, wb = p_t;
  size_t i = 0, j = 0;
  while (i < na || j < nb) {
    const uint32_t va = i < na ? a.vertexIndices[i] : UINT32_MAX;
    const uint32_t vb = j < nb ? b.vertexIndices[j] : UINT32_MAX;
    const uint32_t v = std::min(va, vb);
    // The position tests are needed besides the comparison, because a used-up list reports
    // UINT32_MAX, which could also be a stored index.
    const bool fromA = i < na && va == v, fromB = j < nb && vb == v;
    double move[3] = {0.0, 0.0, 0.0};
    const bool inRange = v < vertexCount;
    for (int c = 0; c < 3 && inRange; ++c) {
      const float rest = p_rest[size_t(v) * 3 + c];
      if (fromA) move[c] += double(a.positions[i * 3 + c] - rest) * wa;
      if (fromB) move[c] += double(b.positions[j * 3 + c] - rest) * wb;
    }
    // Both cursors advance before the range test; skipping first would repeat the same entry
    // forever.
    if (fromA) ++i;
    if (fromB) ++j;
    if (!inRange) continue;  // a listed vertex the mesh does not have
    float* p = r_positions + size_t(v) * 3;
    const float moved[3] = {float(p[0] + move[0]), float(p[1] + move[1]), float(p[2] + move[2])};
    // A result that is not finite drops this channel's move for the vertex and keeps what earlier
    // channels added.
    if (std::isfinite(moved[0]) && std::isfinite(moved[1]) && std::isfinite(moved[2])) {
      p[0] = moved[0];
      p[1] = moved[1];
      p[2] = moved[2];
    }
  }
}

void AnimationDeformerBlendShapes::collectAffectedVertices(std::vector<uint32_t>& r_vertices) const {
  bool anyChannel = false;
  for (const auto& animation : animations) anyChannel = anyChannel || !animation->channels.empty();
  if (!anyChannel) return;
  std::vector<uint32_t> found;
  for (const Shape& shape : shapes) {
    for (uint32_t v : shape.vertexIndices) {
      if (v < vertexCount) found.push_back(v);
    }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  // Sorted and free of duplicates within itself, but not merged with what the caller's list
  // already held.
  r_vertices.insert(r_vertices.end(), found.begin(), found.end());
}

}  // namespace orvo
