#include "scene/meshsceneobject.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "anim/animationdeformer.h"
#include "anim/animationdeformerskeleton.h"
#include "anim/importedanimationset.h"
#include "anim/sceneobjectanimator.h"
#include "core/cursor.h"
#include "core/eventqueue.h"
#include "core/log.h"
#include "core/logconsole.h"
#include "cpr/render.h"
#include "material/materialcreate.h"
#include "material/materialmeshbuffer.h"
#include "material/materialresource.h"
#include "mesh/meshmeasure.h"
#include "mesh/meshweld.h"
#include "mesh/subdivision/adaptivemesh.h"
#include "mesh/subdivision/meshsubdivision.h"
#include "mesh/subdivision/pntrianglemesh.h"
#include "mesh/tangentgenerator.h"
#include "scene/scene.h"
#include "scene/sceneposing.h"
#include "scene/shadowcatchersceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

// The skin whose rest tangent frames follow the object's tangent method: a rig with its own
// per-vertex data for exactly the vertices of the object's mesh.
AnimationDeformerSkeleton* restFrameSkin(MeshSceneObject& r_object) {
  if (!r_object.mesh || !hasMeshDeformation(r_object)) return nullptr;
  auto* skin = dynamic_cast<AnimationDeformerSkeleton*>(getAnimationDeformer(r_object, DEFORMER_SKELETON));
  const uint32_t vertices = r_object.mesh->numVertices();
  const size_t floats = size_t(vertices) * 3;
  if (!skin || skin->rigid || skin->vertexCount != vertices || skin->restPositions.size() != floats ||
      skin->restNormals.size() != floats)
    return nullptr;
  return skin;
}

void takeRestTangentFrames(AnimationDeformerSkeleton& r_skin, const Mesh& p_mesh) {
  const size_t floats = size_t(r_skin.vertexCount) * 3;
  const std::pair<uint32_t, std::vector<float>*> frames[2] = {{MESH_ATTR_TANGENT, &r_skin.restTangents},
                                                               {MESH_ATTR_BITANGENT, &r_skin.restBitangents}};
  for (const auto& [slot, rest] : frames) {
    if (p_mesh.components(slot) != 3) continue;
    const float* values = p_mesh.attribute(slot);
    rest->assign(values, values + floats);
  }
}

// The object posed again at the time it shows.
void poseAgain(MeshSceneObject& r_object) {
  bool deformed = false;
  applyExternalAnimationData(r_object, currentPoseTime(r_object), deformed);
}

// FNV-1 over the value's bytes, low first: multiply, then XOR.
uint64_t fnv1(uint64_t p_hash, uint64_t p_value, int p_bytes) {
  for (int i = 0; i < p_bytes; ++i) {
    p_hash *= kFnvPrime;
    p_hash ^= (p_value >> (8 * i)) & 0xffu;
  }
  return p_hash;
}

// Direct children of type SMHO, in child order.
std::vector<SubMeshSceneObject*> subMeshChildren(const SceneObject& p_object) {
  std::vector<SubMeshSceneObject*> result;
  for (const SmartReference<SceneObject>& child : p_object.getChildren())
    if (child->getTypeCode() == fourCC("SMHO")) result.push_back(static_cast<SubMeshSceneObject*>(child.get()));
  return result;
}

// The first sub-mesh object in the subtree below p_object, depth first.
SubMeshSceneObject* firstSubMeshBelow(const SceneObject& p_object) {
  for (const SmartReference<SceneObject>& child : p_object.getChildren()) {
    if (child->getTypeCode() == fourCC("SMHO")) return static_cast<SubMeshSceneObject*>(child.get());
    if (SubMeshSceneObject* found = firstSubMeshBelow(*child)) return found;
  }
  return nullptr;
}

}  // namespace

void renewMeshToken(Mesh* p_mesh) {
  if (p_mesh) p_mesh->newUniqueId();
}

SmartReference<MaterialResource> sharedDefaultMaterial() { return createMaterial(nullptr, nullptr, true); }

bool hasVertexModifiers(const MaterialResource* p_material) {
  return p_material && p_material->getSubroutine(0);
}

std::string formatGroupedNumber(uint64_t p_value) {
  std::string digits = std::to_string(p_value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

MeshSceneObject::MeshSceneObject(Scene* p_scene)
    : TransformSceneObject(p_scene), subdivision(new MeshSubdivisionDescriptor()) {}

MeshSceneObject::~MeshSceneObject() {
  // The traceable scene must not keep a record of an object that no longer exists.
  if (scene && scene->getTraceableScene()) scene->getTraceableScene()->removeTraceableMesh(*this);
  // Sub-mesh objects held elsewhere must not keep drawing with this object's record.
  for (SubMeshSceneObject* sub : subMeshChildren(*this)) {
    if (scene) scene->removeMeshDrawEntry(&sub->drawItem);
    sub->drawItem.drawRecord = nullptr;
  }
  staging.reset();
  // An undo snapshot may keep the descriptor: it must not point back at this object.
  subdivision->owner = nullptr;
  subdivision = nullptr;
  drawRecord.meshBuffer = nullptr;
  mesh = nullptr;
}

bool MeshSceneObject::setMesh(SmartReference<Mesh> p_mesh, int32_t p_tangentSpace) {
  drawRecord.meshBuffer = nullptr;
  drawRecord.tangentSpace = p_tangentSpace;
  mesh = p_mesh;
  staging.reset();
  if (!mesh) {
    logWarning("MeshSceneObject::setMesh - no mesh");
    return true;
  }
  drawRecord.meshBuffer = createMeshBuffer(mesh, sharedDefaultMaterial());
  if (!drawRecord.meshBuffer) {
    // Without a graphics device (command-line tools) no mesh gets a buffer, and nothing is
    // drawn that would need one.
    if (cpr::Render::isInitialized())
      logWarning("MeshSceneObject::setMesh - could not allocate buffer %i vertices %i indices",
                 int(mesh->numVertices()), int(mesh->numIndices()));
    else
      logDebug("MeshSceneObject::setMesh - no buffer without a graphics device");
    return false;
  }
  updateLocalBounds();
  transformChanged();
  // Sub-meshes set up before the buffer existed enter the draw list now.
  for (SubMeshSceneObject* sub : subMeshChildren(*this)) sub->updateDrawEntry();
  return true;
}

void MeshSceneObject::replaceMesh(SmartReference<Mesh> p_mesh, int32_t p_tangentSpace) {
  if (subdivision->baseMesh) subdivision->reset();
  setMesh(p_mesh, p_tangentSpace);
  if (mesh) {
    for (SubMeshSceneObject* sub : subMeshChildren(*this)) {
      sub->clampRangesTo(*mesh);
      sub->setCurrentRange(sub->savedRange);
    }
  }
  if (scene) scene->postMeshChange(this, true);
  applySubdivisionEnabled();
}

void MeshSceneObject::updateLocalBounds() {
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  if (!mesh || !computeMeshBounds(mesh, lo, hi)) {
    drawRecord.localBounds = Bounds{{0, 0, 0}, {0, 0, 0}};
    return;
  }
  drawRecord.localBounds = Bounds{{lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}};
}

void MeshSceneObject::transformChanged() {
  drawRecord.world = getWorldTransform();
  drawRecord.worldBounds = transformBounds(drawRecord.localBounds, drawRecord.world);
  recomputeShadowCatcherExtent(shadowCatcher);
}

void MeshSceneObject::visibilityChanged() { recomputeShadowCatcherExtent(shadowCatcher); }

void MeshSceneObject::duplicated() { recomputeShadowCatcherExtent(shadowCatcher); }

// The catcher finds its plane among the meshes below it again.
void MeshSceneObject::recomputeShadowCatcherExtent(SceneObject* p_catcher) {
  if (p_catcher && p_catcher->getTypeCode() == fourCC("SCAO"))
    static_cast<ShadowCatcherSceneObject*>(p_catcher)->updateExtent();
}

bool MeshSceneObject::getBounds(Bounds& r_box) {
  if (!mesh) return false;
  r_box = drawRecord.worldBounds;
  return true;
}

SmartReference<SceneObject> MeshSceneObject::getShadowCatcher() { return SmartReference<SceneObject>(shadowCatcher); }

void MeshSceneObject::parentChanged() {
  SceneObject* found = nullptr;
  for (SceneObject* at = parent; at; at = at->getParent())
    if (at->getTypeCode() == fourCC("SCAO")) {
      found = at;
      break;
    }
  if (found) {
    drawRecord.castShadows = false;
    drawRecord.cullBackFaces = true;
  }
  if (found != shadowCatcher) {
    SceneObject* old = shadowCatcher;
    shadowCatcher = found;
    recomputeShadowCatcherExtent(found);
    recomputeShadowCatcherExtent(old);
  } else {
    // Moved to another place below the same catcher: the order of the meshes decides its plane.
    recomputeShadowCatcherExtent(found);
  }
}

void MeshSceneObject::applyScale(float p_factor, bool p_importedChange) {
  MeshSubdivisionDescriptor& sd = *subdivision;
  if (p_factor != 1.0f && !hasMeshDeformation(*this) && mesh && sd.enabled && sd.baseMesh) {
    staging.reset();
    // Each distinct mesh once: in PN mode the full mesh is the one on display.
    scaleMeshUniform(sd.baseMesh, p_factor);
    if (sd.fullSubdivisionMesh && sd.fullSubdivisionMesh.get() != sd.baseMesh.get())
      scaleMeshUniform(sd.fullSubdivisionMesh, p_factor);
    if (mesh.get() != sd.baseMesh.get() && mesh.get() != sd.fullSubdivisionMesh.get()) scaleMeshUniform(mesh, p_factor);
    SmartReference<MaterialResource> material = sharedDefaultMaterial();
    sd.baseMeshBuffer = nullptr;
    drawRecord.meshBuffer = nullptr;
    sd.baseMeshBuffer = SmartReference<SmartReferenceObject>(createMeshBuffer(sd.baseMesh, material).get());
    if (sd.mode == SUBDIVISION_PN_TRIANGLES && sd.pnTriangleMesh) {
      sd.pnTriangleMesh->scaleControlPoints(p_factor);
      sd.pnTriangleMesh->updateMesh(sd, *mesh);
    }
    drawRecord.meshBuffer = createMeshBuffer(mesh, material);
    renewMeshToken(mesh.get());
    // The base mesh is the one undo snapshots and files keep: scaled, it is another mesh, so
    // that stepping back before the change reads the stored one instead of taking it.
    if (sd.baseMesh.get() != mesh.get()) renewMeshToken(sd.baseMesh.get());
    updateLocalBounds();
    transformChanged();
    updateSubMeshMaterialModifiers(scene, this, nullptr);
  } else if (p_factor != 1.0f && !hasMeshDeformation(*this) && mesh) {
    scaleMeshUniform(mesh, p_factor);
    setMesh(mesh, drawRecord.tangentSpace);
    renewMeshToken(mesh.get());
    updateSubMeshMaterialModifiers(scene, this, nullptr);
  }
  TransformSceneObject::applyScale(p_factor, p_importedChange);
}

void MeshSceneObject::setTangentSpace(int32_t p_tangentSpace) {
  if (subdivision->enabled) {
    // The base mesh takes the convention first: it is shown again when subdivision goes off,
    // it is the mesh the scene file keeps, and Regular levels carry its tangents over. The
    // subdivision is then made again from it, which makes the tangents of what is displayed.
    CursorScope wait(CURSOR_WAIT);
    subdivision->enabled = false;
    applySubdivisionEnabled();
    setTangentSpace(p_tangentSpace);
    subdivision->enabled = true;
    applySubdivisionEnabled();
    refreshStatsText();
    return;
  }
  if (!mesh) {
    drawRecord.tangentSpace = p_tangentSpace;
    return;
  }
  // A skin writes its rest tangent frames, turned with the bones, over the mesh's at every
  // pose: they are made again in the new convention, from the rest pose the skin starts from
  // (the mesh holds the pose shown now), and the mesh is posed again afterwards.
  AnimationDeformerSkeleton* skin = restFrameSkin(*this);
  if (skin) {
    float* positions = mesh->setVertexAttribute(MESH_ATTR_POSITION, 3);
    float* normals = mesh->setVertexAttribute(MESH_ATTR_NORMAL, 3);
    if (positions) std::copy(skin->restPositions.begin(), skin->restPositions.end(), positions);
    if (normals) std::copy(skin->restNormals.begin(), skin->restNormals.end(), normals);
    clearPositionMaps(*mesh);
  }
  SmartReference<TangentGenerator> generator = createTangentGenerator(p_tangentSpace);
  SmartReference<Mesh> generated = generator->generate(mesh, hasMeshDeformation(*this));
  if (!generated) {
    drawRecord.tangentSpace = p_tangentSpace;
    if (skin) poseAgain(*this);
    return;
  }
  if (skin && generated->numVertices() == skin->vertexCount) {
    takeRestTangentFrames(*skin, *generated);
    skin->tan = p_tangentSpace > 0 ? p_tangentSpace : 0;
    // Undo snapshots and copies of the model write the set's packed image: it holds the new
    // rest frames too, so that a snapshot from before the change is told apart from it.
    if (ImportedAnimationSet* set = getImportedAnimationSet(*this)) {
      set->packedCopy.resize(size_t(set->totalDataSize()));
      if (!set->packData(set->packedCopy.data(), set->packedCopy.size())) set->packedCopy.clear();
    }
  }
  renewMeshToken(generated.get());
  setMesh(generated, p_tangentSpace);
  updateSubMeshMaterialModifiers(scene, this, nullptr);
  if (skin) poseAgain(*this);
}

void MeshSceneObject::setFixMirroredTangents(bool p_fix) {
  const bool changed = p_fix != fixMirroredTangents;
  fixMirroredTangents = p_fix;
  if (changed && mesh) applyFixMirroredTangents();
}

void MeshSceneObject::applyFixMirroredTangents() {
  // Skinned and blend-shaped meshes are rewritten every frame from their inputs.
  if (hasMeshDeformation(*this)) {
    logWarning("%s has skin or blend weights, \"Fix Mirrored Tangents\" requires that input meshes not be dynamic.",
               name.c_str());
    fixMirroredTangents = false;
    return;
  }
  const bool wasSubdivided = subdivision->enabled;
  if (wasSubdivided) {
    subdivision->enabled = false;
    applySubdivisionEnabled();
  }
  const int32_t convention = drawRecord.tangentSpace;
  if (fixMirroredTangents) {
    setMesh(splitMirroredVertices(mesh), convention);
  } else if (SmartReference<Mesh> welded = weldMeshVertices(mesh, 12)) {
    setMesh(welded, convention);
  }
  renewMeshToken(mesh.get());
  setTangentSpace(convention);
  if (wasSubdivided) {
    subdivision->enabled = true;
    applySubdivisionEnabled();
  }
}

bool MeshSceneObject::makeDynamic() {
  if (!mesh) return false;
  if (mesh->isDynamic()) {
    logWarning("MeshSceneObject::makeDynamic - already dynamic");
    return false;
  }
  mesh->setDynamic(true);
  drawRecord.meshBuffer = createMeshBuffer(mesh, sharedDefaultMaterial());
  renewMeshToken(mesh.get());
  staging.reset();
  return true;
}

bool MeshSceneObject::updateDynamicVertexBuffers(float p_scale) {
  if (!drawRecord.meshBuffer || !mesh) {
    logWarning("MeshSceneObject::updateDynamicVertexBuffers no valid buffer!");
    return false;
  }
  // A skinned subdivided mesh is posed through its auxiliary rig from the posed clusters.
  if (subdivision->enabled && subdivision->skinRig) MeshSubdivision::updateVertexBuffers(*subdivision, p_scale);
  if (!staging.updateCPUMeshBuffer(mesh, *drawRecord.meshBuffer) ||
      !staging.pushCPUToGPU(drawRecord.meshBuffer->vertexBuffer()))
    return false;
  // Displacement passes and the bakers' and painters' rest buffer take this frame's vertices.
  staging.meshVerticesChanged(mesh, *drawRecord.meshBuffer);
  updateLocalBounds();
  if (scene) scene->postMeshChange(this, false);
  return true;
}

void MeshSceneObject::takeRanges(const std::vector<SubMeshRange>& p_ranges) {
  size_t i = 0;
  for (SubMeshSceneObject* sub : subMeshChildren(*this)) {
    if (i >= p_ranges.size()) break;
    sub->setCurrentRange(p_ranges[i++]);
  }
}

void MeshSceneObject::applySubdivisionEnabled() {
  MeshSubdivisionDescriptor& sd = *subdivision;
  if (sd.enabled) {
    refreshTessellation(false);
    refreshMaterialVertexModifiers();
    return;
  }
  if (sd.baseMeshBuffer && sd.baseMeshBuffer.get() != drawRecord.meshBuffer.get()) {
    mesh = sd.baseMesh;
    drawRecord.meshBuffer = static_cast<MeshBuffer*>(sd.baseMeshBuffer.get());
    takeRanges(sd.baseSubMeshRanges);
    if (getAnimationDeformer(*this, DEFORMER_NONE)) {
      bool deformed = false;
      applyExternalAnimationData(*this, currentPoseTime(*this), deformed);
    }
    updateLocalBounds();
    transformChanged();
    sd.reset();
    staging.reset();
    if (scene) scene->postMeshChange(this, true);
    refreshStatsText();
  } else if (sd.baseMesh) {
    // A level that could not be made left the base mesh on display with the descriptor still
    // holding it: dropped, so that a level made later starts from the mesh the object has then
    // (new tangents, split mirrored corners), not from this one.
    sd.reset();
  }
  updateSubMeshMaterialModifiers(scene, this, nullptr);
}

SmartReference<MaterialResource> MeshSceneObject::subdivisionMaterial() {
  SubMeshSceneObject* sub = firstSubMeshBelow(*this);
  if (sub && sub->drawItem.material) return sub->drawItem.material;
  return sharedDefaultMaterial();
}

bool MeshSceneObject::tryTessellationLevel(int32_t p_level, bool p_force) {
  MeshSubdivisionDescriptor& sd = *subdivision;
  const uint32_t n = uint32_t(std::max<int32_t>(p_level, 0));
  if (n == sd.appliedLevel && !p_force) return true;
  // A forced rebuild starts the PN surface from the base positions as they are now.
  if (p_force && sd.pnTriangleMesh) sd.pnTriangleMesh->refreshOriginalVertices();
  sd.fullSubdivisionMesh = nullptr;
  sd.requestedLevel = n;
  // Only Catmull-Clark surfaces are reduced: a reduction left from that mode or given by a
  // plugin would reduce a Regular surface (all flat) to its base polygons.
  if (sd.mode != SUBDIVISION_CATMULL_CLARK) sd.reduction = 0;
  if (!sd.baseMesh) {
    sd.owner = this;
    sd.baseMesh = mesh;
    sd.baseMeshBuffer = SmartReference<SmartReferenceObject>(drawRecord.meshBuffer.get());
    for (SubMeshSceneObject* sub : subMeshChildren(*this)) {
      const SubMeshRange range = sub->drawItem.currentRange;
      sd.baseSubMeshRanges.push_back(range);
      sd.subMeshRanges.push_back(range);
      sd.levelSubMeshRanges.push_back(range);
    }
  }
  if (n > 0) {
    if (!MeshSubdivision::generateMesh(sd)) {
      logWarning("MeshSceneObject::setTessellationLevel - !MeshSubdivision::generateMesh");
      sd.requestedLevel = sd.appliedLevel;
      return false;
    }
    if (!sd.fullSubdivisionMesh) {
      logWarning("MeshSceneObject::tryTessellationLevel - !sd.fullSubdivisionMesh");
      sd.level = sd.requestedLevel = sd.appliedLevel;
      return false;
    }
    SmartReference<MaterialResource> material = subdivisionMaterial();
    SmartReference<Mesh> reduced = MeshSubdivision::createReducedMesh(sd);
    if (!reduced) {
      logWarning("MeshSceneObject::tryTessellationLevel - !MeshSubdivision::createReducedMesh");
      sd.level = sd.requestedLevel = sd.appliedLevel;
      return false;
    }
    SmartReference<MeshBuffer> buffer = createMeshBuffer(reduced, material);
    if (!buffer) {
      logWarning("MeshSceneObject::tryTessellationLevel - !MeshBuffer::create");
      return false;
    }
    mesh = reduced;
    drawRecord.meshBuffer = buffer;
    sd.appliedLevel = sd.requestedLevel;
    takeRanges(sd.subMeshRanges);
    updateLocalBounds();
    transformChanged();
    staging.reset();
  } else if (sd.baseMeshBuffer && sd.baseMeshBuffer.get() != drawRecord.meshBuffer.get()) {
    mesh = sd.baseMesh;
    drawRecord.meshBuffer = static_cast<MeshBuffer*>(sd.baseMeshBuffer.get());
    takeRanges(sd.baseSubMeshRanges);
    sd.appliedLevel = sd.requestedLevel = 0;
    staging.reset();
  }
  if (sd.mode == SUBDIVISION_PN_TRIANGLES) {
    sd.lastPnTessellation = sd.pnTessellation;
  } else {
    sd.lastLevel = sd.appliedLevel;
  }
  return true;
}

bool MeshSceneObject::setTessellationLevel(int32_t p_level, bool p_force) {
  if (p_level <= 0) return true;
  MeshSubdivisionDescriptor& sd = *subdivision;
  bool ok = tryTessellationLevel(p_level, p_force);
  if (!ok) {
    logWarning("MeshSceneObject::setTessellationLevel - restoring MRU");
    int32_t retry = int32_t(sd.level);
    if (sd.mode == SUBDIVISION_PN_TRIANGLES) {
      sd.pnTessellation = sd.lastPnTessellation;
    } else {
      sd.level = sd.lastLevel;
      retry = int32_t(sd.lastLevel);
    }
    // Nothing worked yet: there is no level to go back to, and the base mesh stays.
    // Forced: the failed attempt released what the level on display was made from.
    ok = retry > 0 && tryTessellationLevel(retry, true);
    if (!ok) logWarning("MeshSceneObject::setTessellationLevel - !restore MRU?");
  }
  if (sd.adaptiveMesh) {
    const size_t steps = sd.adaptiveMesh->reductionThresholds.size();
    if (steps > 0) sd.reduction = std::min<uint32_t>(sd.reduction, uint32_t(steps - 1));
    if (sd.reduction > 0 && sd.mode == SUBDIVISION_CATMULL_CLARK) updateReducedMesh();
    releaseAdaptiveData();
  }
  if (scene) scene->postMeshChange(this, true);
  return ok;
}

void MeshSceneObject::releaseAdaptiveData() {
  const bool skinned = getAnimationDeformer(*this, DEFORMER_SKELETON) != nullptr;
  const bool moved = getAnimationDeformer(*this, DEFORMER_VERTEX_CACHE) != nullptr ||
                     getAnimationDeformer(*this, DEFORMER_BLEND_SHAPES) != nullptr;
  subdivision->adaptiveMesh->clear(skinned, moved);
}

void MeshSceneObject::refreshTessellation(bool p_force) {
  MeshSubdivisionDescriptor& sd = *subdivision;
  if (!sd.enabled) return;
  CursorScope wait(CURSOR_WAIT);
  if (sd.adaptiveMesh) sd.adaptiveMesh->clear(false, false);
  setTessellationLevel(int32_t(sd.level), p_force);
  refreshStatsText();
}

bool MeshSceneObject::updateReducedMesh() {
  CursorScope wait(CURSOR_WAIT);
  MeshSubdivisionDescriptor& sd = *subdivision;
  SmartReference<Mesh> reduced = MeshSubdivision::createReducedMesh(sd);
  if (!reduced) {
    logWarning("MeshSceneObject::updateReducedMesh No reduced mesh generated");
  } else {
    takeRanges(sd.subMeshRanges);
    if (SmartReference<MeshBuffer> buffer = createMeshBuffer(reduced, subdivisionMaterial())) {
      mesh = reduced;
      renewMeshToken(mesh.get());
      drawRecord.meshBuffer = buffer;
      staging.reset();
    } else {
      logWarning("MeshSceneObject::updateReducedMesh No reduced meshbuffer generated");
    }
  }
  refreshStatsText();
  return true;
}

void MeshSceneObject::refreshMaterialVertexModifiers() {
  if (!subdivision->enabled) return;
  CursorScope wait(CURSOR_WAIT);
  // A deformed object is posed again, which rebuilds the modifiers of what it displays.
  if (getAnimationDeformer(*this, DEFORMER_NONE)) {
    applyAtTime(*this, currentPoseTime(*this), true);
  } else {
    updateSubMeshMaterialModifiers(scene, this, nullptr);
  }
}

bool MeshSceneObject::hasVertexModifyingMaterial() {
  // The scene's sub-mesh objects whose parent is this object are its own sub-mesh children
  // while it is in the scene's tree (and none of them while it is not): looking at those
  // instead of every sub-mesh of the scene keeps a walk over all meshes (an import of
  // thousands of parts) from growing with the square of their number.
  if (!scene || !scene->containsObject(this)) return false;
  for (SubMeshSceneObject* sub : subMeshChildren(*this))
    if (hasVertexModifiers(sub->drawItem.material.get())) return true;
  return false;
}

// ---- TraceableMesh ----

void MeshSceneObject::collectSubMeshRanges(std::vector<SubMeshDrawItem*>& r_items, bool p_includeHidden) {
  for (SubMeshSceneObject* sub : subMeshChildren(*this))
    if (p_includeHidden || !(sub->flags & SOF_HIDDEN)) r_items.push_back(&sub->drawItem);
}

uint64_t MeshSceneObject::computeHash(bool p_includeHidden) {
  uint64_t hash = fnv1(kFnvOffset, uid, 8);
  for (SubMeshSceneObject* sub : subMeshChildren(*this))
    if (p_includeHidden || !(sub->flags & SOF_HIDDEN)) hash = fnv1(hash, sub->uid, 8);
  return hash;
}

bool MeshSceneObject::isHidden() {
  if (isEffectivelyHidden()) return true;
  for (SubMeshSceneObject* sub : subMeshChildren(*this))
    if (!sub->isEffectivelyHidden()) return false;
  return true;
}

// ---- Scene-level mesh operations ----

namespace {
template <class F>
void walk(SceneObject* p_object, F&& p_visit) {
  if (!p_object) return;
  p_visit(p_object);
  // A copy: a visit may post events but never edits the tree; the copy keeps the walk safe.
  const std::vector<SmartReference<SceneObject>> children = p_object->getChildren();
  for (const SmartReference<SceneObject>& child : children) walk(child.get(), p_visit);
}
}  // namespace

void Scene::postMeshChange(SceneObject* p_start, bool p_rebuilt) {
  walk(p_start ? p_start : root.get(), [&](SceneObject* p_object) {
    if (p_object->getTypeCode() == fourCC("SMHO"))
      postEvent(SmartReference<Event>(new EventMeshChange(int64_t(p_object->uid), p_rebuilt)));
  });
}

void Scene::refreshMaterialModifiersBelow(SceneObject* p_start) {
  walk(p_start ? p_start : root.get(), [&](SceneObject* p_object) {
    if (p_object->getTypeCode() != fourCC("MSHO")) return;
    auto* meshObject = static_cast<MeshSceneObject*>(p_object);
    if (meshObject->hasVertexModifyingMaterial() && !meshObject->subdivision->enabled)
      updateSubMeshMaterialModifiers(this, meshObject, nullptr);
  });
}

void updateSubMeshMaterialModifiers(Scene* p_scene, MeshSceneObject* p_mesh, SceneObject* p_start) {
  if (!p_scene || !p_mesh) return;
  // The sub-meshes concerned are the mesh's own children that lie in the subtree: all of them
  // when the mesh is in it, else at most the start itself. Looking only there, not at every
  // object of the subtree, keeps a pass over thousands of displaced meshes linear.
  SceneObject* start = p_start ? p_start : p_scene->root.get();
  const bool meshInSubtree = p_scene->containsObject(p_mesh, start);
  // A copy: an update posts events but never edits the tree.
  const std::vector<SubMeshSceneObject*> subs = subMeshChildren(*p_mesh);
  for (SubMeshSceneObject* sub : subs) {
    if (!meshInSubtree && sub != start) continue;
    if (MeshDeform::updateDynamicMaterialMesh(sub->drawItem.material.get(), p_mesh, sub->drawItem.currentRange)) {
      MeshDeform::finalizeMeshBuffer(p_mesh);
      postEvent(SmartReference<Event>(new EventMeshChange(int64_t(sub->uid), true)));
    }
  }
}

DeformTarget deformTargetOf(const MeshSceneObject* p_object) {
  DeformTarget target;
  if (!p_object) return target;
  const MeshSubdivisionDescriptor* sd = p_object->subdivision.get();
  target.mesh = sd && sd->baseMesh ? sd->baseMesh.get() : p_object->mesh.get();
  target.subdivisionActive = sd && sd->enabled && sd->appliedLevel > 0;
  // The loop setting of the external model the object belongs to; no loop without one.
  target.looping = loopsAnimation(*const_cast<MeshSceneObject*>(p_object));
  target.object = const_cast<MeshSceneObject*>(p_object);
  return target;
}

}  // namespace orvo
