// A texture project's linked meshes: the sub-mesh objects of the owner's scene whose material
// the project links, the world box around them, and the hash that says when the geometry
// painted through the project changed.
#include <algorithm>
#include <cstring>

#include "anim/animationdeformer.h"
#include "core/log.h"
#include "layers/layerhash.h"
#include "layers/layerproject.h"
#include "material/materialresource.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneposing.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

constexpr float kNoBounds = 1000000.0f;

uint64_t hashBytes(uint64_t p_hash, const void* p_data, size_t p_size) { return layerHashBytes(p_hash, p_data, p_size); }

}  // namespace

std::vector<SmartReference<SubMeshSceneObject>> collectProjectSubMeshes(const LayerProject* p_project) {
  std::vector<SmartReference<SubMeshSceneObject>> found;
  if (!p_project || !p_project->owner || p_project->materialNames.empty()) return found;
  Scene* scene = p_project->owner->getScene();
  if (!scene || !scene->getRoot()) return found;
  const std::vector<std::string>& names = p_project->materialNames;
  scene->visitSceneObjects([&](SceneObject& r_object) {
    if (r_object.getTypeCode() != fourCC("SMHO")) return;
    auto* sub = static_cast<SubMeshSceneObject*>(&r_object);
    SmartReference<MaterialResource> material = sub->getMaterial();
    const char* name = material ? material->name() : nullptr;
    if (name && *name && std::find(names.begin(), names.end(), std::string(name)) != names.end())
      found.emplace_back(sub);
  });
  return found;
}

uint64_t LayerProject::computeLinkedMeshesHash() const {
  uint64_t hash = kLayerHashBasis;
  const uint64_t count = linkedMeshes.meshes.size();
  hash = hashBytes(hash, &count, 8);
  for (const SmartReference<SubMeshSceneObject>& sub : linkedMeshes.meshes) {
    hash = hashBytes(hash, &sub->uid, 8);
    if (MeshSceneObject* mesh = sub->getParentMesh()) {
      if (getAnimationDeformer(*mesh, DEFORMER_NONE)) {
        // A deformed mesh changes shape with the time it is posed at, and with the clip its
        // model plays there (another clip, or a range of one, at the same scene time).
        const float poseTime = currentPoseTime(*mesh);
        int32_t clip = -1;
        float clipTime = -1.0f;
        getModelClipTime(*mesh, poseTime, clip, clipTime);
        hash = hashBytes(hash, &poseTime, 4);
        hash = hashBytes(hash, &clip, 4);
        hash = hashBytes(hash, &clipTime, 4);
      }
      const matrix world = mesh->getWorldTransform();
      hash = hashBytes(hash, &world, sizeof(world));
      const uint8_t subdivided = mesh->subdivision ? 1 : 0;
      hash = hashBytes(hash, &subdivided, 1);
      hash = hashBytes(hash, &mesh->drawRecord.tangentSpace, 4);
      hash = hashBytes(hash, &mesh->drawRecord.tangentCalculation, 4);
      // Every new geometry gets a new token (an undo step gives the old one back), so a mesh
      // replaced by one of the same index range and box still counts as changed.
      const uint64_t token = mesh->mesh ? mesh->mesh->uniqueId() : 0;
      hash = hashBytes(hash, &token, 8);
    }
    const SubMeshRange& range = sub->drawItem.currentRange;
    hash = hashBytes(hash, &range.indexStart, sizeof(range.indexStart));
    hash = hashBytes(hash, &range.indexCount, sizeof(range.indexCount));
  }
  hash = hashBytes(hash, linkedMeshes.center, 16);
  hash = hashBytes(hash, linkedMeshes.extent, 16);
  hash = hashBytes(hash, &mapOptions.projectWidth, 4);
  hash = hashBytes(hash, &mapOptions.projectHeight, 4);
  return hash;
}

void LayerProject::updateLinkedMeshesHash() { linkedMeshesHash = computeLinkedMeshesHash(); }

int LayerProject::linkedMeshIndex(const SceneObject* p_subMesh) const {
  if (!p_subMesh) return -1;
  for (size_t i = 0; i < linkedMeshes.meshes.size(); ++i)
    if (linkedMeshes.meshes[i].get() == p_subMesh) return int(i);
  return -1;
}

void LayerProject::updateLinkedMeshes() {
  LinkedMeshes& linked = linkedMeshes;
  linked.meshes = collectProjectSubMeshes(this);
  const float center[4] = {0, 0, 0, 1}, extent[4] = {1, 1, 1, 0};
  std::memcpy(linked.center, center, sizeof(center));
  std::memcpy(linked.extent, extent, sizeof(extent));
  float lo[3] = {kNoBounds, kNoBounds, kNoBounds}, hi[3] = {-kNoBounds, -kNoBounds, -kNoBounds};
  bool any = false;
  for (const SmartReference<SubMeshSceneObject>& sub : linked.meshes) {
    Bounds box;
    if (!sub->getBounds(box)) continue;
    const float boxLo[3] = {box.minimum.x, box.minimum.y, box.minimum.z};
    const float boxHi[3] = {box.maximum.x, box.maximum.y, box.maximum.z};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], boxLo[k]);
      hi[k] = std::max(hi[k], boxHi[k]);
    }
    any = true;
  }
  if (any) {
    const float size = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    for (int k = 0; k < 3; ++k) {
      linked.extent[k] = size;
      linked.center[k] = 0.5f * (lo[k] + hi[k]);
    }
    linked.center[3] = 0.0f;
  }
  std::memcpy(linked.boundsMin, lo, sizeof(lo));
  std::memcpy(linked.boundsMax, hi, sizeof(hi));
  const uint64_t previous = linked.lutHash;
  updateLinkedMeshesHash();
  linked.lutHash = linkedMeshesHash;
  refreshLinkedGBuffers(linked.lutHash != previous);
}

}  // namespace orvo
