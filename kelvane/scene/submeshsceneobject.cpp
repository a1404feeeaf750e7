/*
 * Draws, picks and stores one index range of a parent mesh object with one material. setup and
 * parentChanged point the draw item at the parent's draw record, and updateDrawEntry puts the item
 * into the scene's draw list or takes it out as visibility changes. Sub-meshes of one parent share
 * its mesh, so a material with vertex modifiers works on geometry that siblings use too;
 * setMaterial and handleEvent update or restore that mesh and then post a mesh change. savedRange
 * is what gets written to the file, while currentRange is what is drawn, picked and deformed.
 */
#include "scene/submeshsceneobject.h"

#include <algorithm>

#include "core/eventqueue.h"
#include "core/log.h"
#include "core/serializer.h"
#include "material/materialevents.h"
#include "material/materialresource.h"
#include "mesh/meshquery.h"
#include "resource/resource.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/shadowcatchersceneobject.h"

namespace orvo {

namespace {

constexpr const char* kWrongParent = "SubMesh has somehow become the child of something other than a MeshObject";

// An empty name, an unknown name or a resource of another type gives null, which setup turns into
// the shared default material. The type is checked before the cast.
SmartReference<MaterialResource> materialNamed(const std::string& p_name) {
  Resource* found = p_name.empty() ? nullptr : findResource(p_name.c_str());
  if (!found || found->typeCode() != RESOURCE_MATERIAL) return nullptr;
  return SmartReference<MaterialResource>(static_cast<MaterialResource*>(found));
}

// A range [start, start + count) kept inside [0, total), its count a multiple of p_unit.
bool clampRange(uint32_t& r_start, uint32_t& r_count, uint32_t p_total, uint32_t p_unit) {
  // With a total of 100, start 90, count 30 and unit 3, the start stays 90, the count is cut to
  // the 10 that are left and then to 9, so no partial triangle remains. A start past the end gives
  // an empty range at the total. Clamping the start first keeps the subtraction from wrapping. The
  // start itself is not aligned to the unit.
  const uint32_t start = std::min(r_start, p_total);
  uint32_t count = std::min<uint64_t>(r_count, uint64_t(p_total) - start);
  count -= count % p_unit;
  const bool changed = start != r_start || count != r_count;
  r_start = start;
  r_count = count;
  return changed;
}

}  // namespace

// A wireframe line takes two indices, hence the unit of 2. The result is true when the range had
// to be changed.
bool fitSubMeshLines(const Mesh& p_mesh, uint32_t& r_start, uint32_t& r_count) {
  return clampRange(r_start, r_count, p_mesh.numWireframeIndices(), 2);
}

SubMeshSceneObject::SubMeshSceneObject(Scene* p_scene) : SceneObject(p_scene) { flags |= kFlags; }

SubMeshSceneObject::~SubMeshSceneObject() {
  // The scene is given the address of drawItem, a member of this object, so the entry must go
  // before the object does.
  if (scene) scene->removeMeshDrawEntry(&drawItem);
}

// Having no parent gives null quietly; a parent of another type gives null with a warning. Callers
// have to test the result.
MeshSceneObject* SubMeshSceneObject::getParentMesh() const {
  if (!parent) return nullptr;
  if (parent->getTypeCode() != fourCC("MSHO")) {
    logWarning("%s", kWrongParent);
    return nullptr;
  }
  return static_cast<MeshSceneObject*>(parent);
}

// A visible item is added only once it has a material, a draw record and a mesh buffer; until then
// the list is left as it is.
void SubMeshSceneObject::updateDrawEntry() {
  if (!scene) return;
  if (isEffectivelyHidden()) scene->removeMeshDrawEntry(&drawItem);
  else if (drawItem.material && drawItem.drawRecord && drawItem.drawRecord->meshBuffer)
    scene->addMeshDrawEntry(&drawItem);
}

void SubMeshSceneObject::visibilityChanged() { updateDrawEntry(); }

void SubMeshSceneObject::setup(SmartReference<MaterialResource> p_material, uint32_t p_indexStart,
                               uint32_t p_indexCount, uint32_t p_wireframeStart, uint32_t p_wireframeCount) {
  savedRange = SubMeshRange{p_indexStart, p_indexCount, p_wireframeStart, p_wireframeCount};
  // Both ranges start out equal, so any earlier difference between them ends here.
  drawItem.currentRange = savedRange;
  if (parent) {
    // The record is a member of the parent mesh object, not a copy, so this link has to follow the
    // parent; parentChanged sets it again.
    if (parent->getTypeCode() == fourCC("MSHO")) drawItem.drawRecord = &static_cast<MeshSceneObject*>(parent)->drawRecord;
    else logWarning("%s", kWrongParent);
  }
  drawItem.material = p_material ? p_material : sharedDefaultMaterial();
  if (!isEffectivelyHidden() && drawItem.drawRecord && scene) scene->addMeshDrawEntry(&drawItem);
}

bool SubMeshSceneObject::clampRangesTo(const Mesh& p_mesh) {
  bool changed = clampRange(savedRange.indexStart, savedRange.indexCount, p_mesh.numIndices(), 3);
  // The clamp stands before the || so that the line range is checked even when the index range has
  // already changed.
  changed = clampRange(savedRange.lineStart, savedRange.lineCount, p_mesh.numWireframeIndices(), 2) || changed;
  if (changed)
    logWarning("SubMeshSceneObject - the range of %s lies outside its mesh; clamped to %u indices from %u", name.c_str(),
               savedRange.indexCount, savedRange.indexStart);
  drawItem.currentRange = savedRange;
  return changed;
}

// Three cases: a new material with vertex modifiers deforms this range; a plain one replacing a
// modifying one restores the mesh; a plain one replacing a plain one changes no geometry and posts
// nothing. Without a parent mesh only the material is stored.
void SubMeshSceneObject::setMaterial(SmartReference<MaterialResource> p_material) {
  MeshSceneObject* meshObject = getParentMesh();
  const bool newModifies = hasVertexModifiers(p_material.get());
  // Asked before the material is replaced below, and only when the new one has no modifiers, since
  // otherwise the old one's effect needs no separate restore.
  const bool oldModifies = !newModifies && hasVertexModifiers(drawItem.material.get());
  drawItem.material = p_material;
  if (!meshObject) return;
  bool pending = false;
  if (newModifies) {
    MeshDeform::updateDynamicMaterialMesh(p_material.get(), meshObject, drawItem.currentRange);
    pending = true;
  } else {
    // Asked before the restore, while the mesh still shows whether it was deformed.
    pending = meshObject->isDeformed() && oldModifies;
    if (oldModifies) {
      // The restore is given no range, so it can undo the deformation of siblings as well; their
      // materials are therefore run again below, each over its own range.
      MeshDeform::restorePreviewMaterialMesh(p_material.get(), meshObject);
      std::vector<SmartReference<SceneObject>> subs;
      if (scene) scene->collectObjectsOfType(subs, fourCC("SMHO"), meshObject);
      if (subs.size() >= 2)
        for (const SmartReference<SceneObject>& object : subs) {
          auto* other = static_cast<SubMeshSceneObject*>(object.get());
          // The search can also return sub-meshes of mesh objects further down; those do not use
          // this mesh.
          if (other == this || other->getParent() != meshObject) continue;
          if (MeshDeform::updateDynamicMaterialMesh(other->drawItem.material.get(), meshObject,
                                                    other->drawItem.currentRange))
            pending = true;
        }
    }
  }
  if (!pending) return;
  // Finalized once, after every range has been updated, followed by a single event.
  MeshDeform::finalizeMeshBuffer(meshObject);
  postEvent(SmartReference<Event>(new EventMeshChange(int64_t(uid), false)));
}

void SubMeshSceneObject::parentChanged() {
  MaterialResource* oldEffective = drawItem.effectiveMaterial();
  // Holds the old material alive until the comparison below. Clearing shadowCatcherMaterial could
  // otherwise drop its last reference, and the address being compared would no longer stand for a
  // live material.
  SmartReference<MaterialResource> keepOld(oldEffective);
  drawItem.shadowCatcherMaterial = nullptr;
  // The walk goes upward and stops at the nearest shadow catcher, so an inner one wins over an
  // outer one.
  for (SceneObject* at = parent; at; at = at->getParent())
    if (at->getTypeCode() == fourCC("SCAO")) {
      drawItem.shadowCatcherMaterial = static_cast<ShadowCatcherSceneObject*>(at)->material;
      break;
    }
  if (parent && parent->getTypeCode() == fourCC("MSHO")) drawItem.drawRecord = &static_cast<MeshSceneObject*>(parent)->drawRecord;
  MaterialResource* effective = drawItem.effectiveMaterial();
  // Moving between parents that give the same effective material posts nothing.
  if (effective != oldEffective && effective) {
    SmartReference<EventMaterialChange> event(new EventMaterialChange(effective));
    event->object = this;
    postEvent(std::move(event));
  }
}

// These are the bounds of the parent's whole mesh, so they can be larger than this sub-mesh's own
// range.
bool SubMeshSceneObject::getBounds(Bounds& r_box) {
  if (!drawItem.drawRecord) return false;
  r_box = drawItem.drawRecord->worldBounds;
  return true;
}

bool SubMeshSceneObject::intersectRay(const Vector3& p_origin, const Vector3& p_direction, float& p_distance, bool,
                                      float, bool) {
  if (!drawItem.drawRecord || drawItem.drawRecord->invisibleToCamera) return false;
  MeshSceneObject* meshObject = getParentMesh();
  if (!meshObject || !meshObject->mesh) return false;
  const float origin[3] = {p_origin.x, p_origin.y, p_origin.z};
  const float direction[3] = {p_direction.x, p_direction.y, p_direction.z};
  MeshTriangleHit hit;
  // Only this sub-mesh's triangles are tested, so a hit on a sibling's part of the mesh does not
  // count. Back faces can be hit unless the record culls them. On a miss p_distance keeps its
  // value.
  intersectMeshTriangles(hit, meshObject->mesh, origin, direction, !drawItem.drawRecord->cullBackFaces,
                         drawItem.currentRange.indexStart, drawItem.currentRange.indexCount);
  if (!hit.hit) return false;
  p_distance = hit.distance;
  return true;
}

void SubMeshSceneObject::handleEvent(Event& p_event) {
  auto* change = dynamic_cast<EventMaterialChange*>(&p_event);
  // Compared with the effective material: below a shadow catcher, changes to the catcher's
  // material arrive here. The vertex modifiers further down are still those of the sub-mesh's own
  // material.
  if (!change || !change->material || change->material.get() != drawItem.effectiveMaterial()) return;
  const uint32_t mask = change->slotMask;
  MaterialResource* material = drawItem.material.get();
  // Bit 0 always applies, bit 15 only with vertex modifiers. The catcher's mask 0x2000 is bit 13
  // alone: the geometry is not updated, but the trace is marked dirty.
  const bool apply = (mask & 1u) || ((mask & (1u << 15)) && hasVertexModifiers(material));
  const bool traceUpdate = (mask & (1u << 13)) || (mask & (1u << 15));
  MeshSceneObject* meshObject = getParentMesh();
  if (!meshObject) {
    logWarning("SubMeshSceneObject::handleEvent - !getParentMesh");
  } else if (hasVertexModifiers(material)) {
    if (apply && MeshDeform::updateDynamicMaterialMesh(material, meshObject, drawItem.currentRange)) {
      // During a live change the buffer is not finalized, though the mesh event still goes out.
      if (!change->live) MeshDeform::finalizeMeshBuffer(meshObject);
      postEvent(SmartReference<Event>(new EventMeshChange(int64_t(uid), false)));
    }
  } else if (meshObject->isDeformed()) {
    // The material no longer has modifiers but the mesh is still deformed, so the undeformed shape
    // is brought back.
    MeshDeform::restorePreviewMaterialMesh(material, meshObject);
    postEvent(SmartReference<Event>(new EventMeshChange(int64_t(uid), false)));
  }
  // Stands outside the branches above, so it also runs when there is no parent mesh.
  if (traceUpdate && scene) scene->markTraceDirty();
}

bool SubMeshSceneObject::write(Serializer& p_serializer) {
  bool ok = SceneObject::write(p_serializer);
  Serializer::WriteBlock block("SubMshSO", p_serializer);
  block.addU32("smIndSta", savedRange.indexStart);
  block.addU32("smIndCou", savedRange.indexCount);
  block.addU32("smWfInSt", savedRange.lineStart);
  block.addU32("smWfInCo", savedRange.lineCount);
  // The material is stored by name only; without a name nothing is written and read falls back to
  // the default material.
  if (drawItem.material && drawItem.material->name()) block.addString("matName", drawItem.material->name());
  return block.finish() && ok;
}

void SubMeshSceneObject::read(Serializer& p_serializer) {
  SceneObject::read(p_serializer);
  flags |= kFlags;
  // Starts from the present range, so fields the block lacks keep their values.
  SubMeshRange range = savedRange;
  std::string materialName;
  {
    Serializer::ReadBlock block("SubMshSO", p_serializer);
    if (block.found()) {
      block.readBlockU32("smIndSta", &range.indexStart);
      block.readBlockU32("smIndCou", &range.indexCount);
      block.readBlockU32("smWfInSt", &range.lineStart);
      block.readBlockU32("smWfInCo", &range.lineCount);
      block.readBlockString("matName", &materialName);
    }
  }
  savedRange = range;
  // A range reaching outside the parent's mesh would let draws, picks and traces read indices
  // that are not there: it is kept inside with a warning.
  if (parent && parent->getTypeCode() == fourCC("MSHO")) {
    if (const SmartReference<Mesh>& mesh = static_cast<MeshSceneObject*>(parent)->mesh) clampRangesTo(*mesh);
  }
  // The material is looked up by name at this point, so it must already be loaded to be found.
  setup(materialNamed(materialName), savedRange.indexStart, savedRange.indexCount, savedRange.lineStart,
        savedRange.lineCount);
}

// Reports the sub-mesh's own material, even while a shadow catcher's is drawn in its place.
void SubMeshSceneObject::collectMaterials(std::vector<SmartReference<MaterialResource>>& r_materials) {
  if (drawItem.material) r_materials.push_back(drawItem.material);
  SceneObject::collectMaterials(r_materials);
}

}  // namespace orvo
