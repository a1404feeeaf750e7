// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ModelImporter::readStreamABC: an Alembic archive as scene objects under one group, through the
// process-wide table of open archives (import/alembic/alembicreader.h). The archive is read
// again when it was open already.
#include <cmath>
#include <string>
#include <vector>

#include "anim/animationset.h"
#include "core/log.h"
#include "core/logconsole.h"
#include "core/matrix.h"
#include "core/path.h"
#include "import/alembic/alembicreader.h"
#include "import/importedobjects.h"
#include "import/modelimporter.h"
#include "mesh/mesh.h"
#include "scene/externalsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/sceneobject.h"
#include "scene/sceneposing.h"

namespace orvo {

namespace {

// An object's transform holds a translation, a rotation and a scale: the shear that a rotated
// node under a non-uniformly scaled one gets in the archive cannot be stood for by it. What the
// object's world matrix misses of the archive's goes into its mesh (positions, and normals by the
// inverse transpose), so that its vertices land where the archive puts them.
void bakeUnplacedTransform(SceneObject& r_object, const matrix& p_world) {
  if (r_object.getTypeCode() != fourCC("MSHO")) return;
  auto& meshObject = static_cast<MeshSceneObject&>(r_object);
  Mesh* mesh = meshObject.mesh.get();
  if (!mesh || mesh->components(MESH_ATTR_POSITION) < 3) return;
  matrix placed = r_object.getWorldTransform();
  if (!invertMatrix(placed)) return;
  const matrix k = applyThen(p_world, placed);
  bool identity = true;
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) identity &= std::fabs(k.m[4 * row + c] - (row == c ? 1.0f : 0.0f)) < 1e-5f;
  }
  if (identity) return;
  matrix normalMatrix = k;
  if (!invertMatrix(normalMatrix)) return;
  const uint32_t stride = mesh->components(MESH_ATTR_POSITION);
  float* positions = mesh->attribute(MESH_ATTR_POSITION);
  const uint32_t normalStride = mesh->components(MESH_ATTR_NORMAL);
  float* normals = normalStride >= 3 ? mesh->attribute(MESH_ATTR_NORMAL) : nullptr;
  for (uint32_t v = 0; v < mesh->numVertices(); ++v) {
    float* p = positions + size_t(v) * stride;
    const float x = p[0], y = p[1], z = p[2];
    for (int c = 0; c < 3; ++c) p[c] = x * k.m[c] + y * k.m[4 + c] + z * k.m[8 + c] + k.m[12 + c];
    if (!normals) continue;
    // Row vectors: n' = n (K^-1)^T, so component c takes row c of K^-1.
    float* n = normals + size_t(v) * normalStride;
    float d[3];
    for (int c = 0; c < 3; ++c)
      d[c] = n[0] * normalMatrix.m[4 * c] + n[1] * normalMatrix.m[4 * c + 1] + n[2] * normalMatrix.m[4 * c + 2];
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length > 0.0f && std::isfinite(length))
      for (int c = 0; c < 3; ++c) n[c] = d[c] / length;
  }
  const int32_t method = meshObject.tangentMethod();
  meshObject.setMesh(generateImportTangents(meshObject.mesh, method), method);
}

// Says why an archive gave no object: what its nodes are, none of them a mesh with data.
void reportNothingImported(const AlembicReader& p_reader, const char* p_path) {
  uint32_t meshes = 0, transforms = 0, cameras = 0, lights = 0, untyped = 0;
  for (uint32_t i = 1; i < p_reader.nodeCount(); ++i) {
    const AlembicNode& n = *p_reader.node(i);
    if (n.isMesh || n.isSubD) ++meshes;
    else if (n.isXform) ++transforms;
    else if (n.isCamera) ++cameras;
    else if (n.isLight) ++lights;
    else if (!n.isFaceSet) ++untyped;
  }
  if (p_reader.nodeCount() <= 1) {
    logError("nothing imported from %s: the archive holds no objects", p_path);
    return;
  }
  if (meshes > 0) {
    logError("nothing imported from %s: none of its meshes holds usable mesh data", p_path);
    return;
  }
  std::string kinds;
  auto add = [&kinds](uint32_t p_count, const char* p_one, const char* p_many) {
    if (p_count == 0) return;
    if (!kinds.empty()) kinds += ", ";
    kinds += std::to_string(p_count) + " " + (p_count == 1 ? p_one : p_many);
  };
  add(untyped, "untyped object", "untyped objects");
  add(transforms, "transform", "transforms");
  add(cameras, "camera", "cameras");
  add(lights, "light", "lights");
  if (kinds.empty()) kinds = "face sets";
  logError("nothing imported from %s: the archive holds no meshes, only %s", p_path, kinds.c_str());
}

}  // namespace

SmartReference<SceneObject> ModelImporter::readStreamABC(const char* p_path, ModelLoadOptions p_options) {
  if (readerForPath(p_path) != ModelReader::Abc) return nullptr;
  SmartReference<SceneObject> group = makeImportGroup(p_path, p_options);
  p_options.target = nullptr;
  ExternalSceneObject* external = findExternalSceneObject(*group);
  AnimationSet* animationSet = external ? &external->getAnimationSet() : nullptr;

  const std::string absolute = pathMakeAbsolute(p_path);
  AlembicReader* reader = AlembicReader::getAlembicResource(absolute.c_str(), true);
  if (!reader) {
    // The archive reader said why; this names the step for the debug log.
    logDebug("ModelLoader::readStreamABC - Error opening file %s", absolute.c_str());
    return nullptr;
  }
  ImportedAnimationSet* set = animationSet ? &animationSet->importedSet : nullptr;
  const bool animated = reader->duration > 0.0f && p_options.importAnimation && set &&
                        reader->importAnimations(*set, p_options);

  std::vector<SmartReference<SceneObject>> made(reader->nodeCount());
  for (uint32_t i = 0; i < reader->nodeCount(); ++i) {
    const int32_t parent = reader->node(i)->parentIndex;
    SmartReference<SceneObject> under =
        (i > 0 && parent >= 0 && uint32_t(parent) < made.size() && made[size_t(parent)]) ? made[size_t(parent)] : group;
    made[i] = reader->createNodeSceneObject(i, under, p_options, animated ? set : nullptr);
  }
  bool madeAny = false;
  for (const SmartReference<SceneObject>& object : made) madeAny |= bool(object);
  if (!madeAny) reportNothingImported(*reader, p_path);
  // Without imported animation each object stands where the archive puts its node at the start
  // (translations in scene units); with it, the animation places them.
  const float factor = alembicImportScale(p_options);
  const float at = reader->startTime > 0.0f ? reader->startTime : 0.0f;
  for (uint32_t i = 0; i < made.size(); ++i) {
    if (!made[i]) continue;
    if (animated) {
      if (made[i]->getAnimator()) made[i]->getAnimator()->setModelAnimationPart(i);
      continue;
    }
    matrix world = matrix::identity();
    if (reader->getWorldTransformAtTime(int32_t(i), at, world.m)) {
      for (int k = 12; k < 15; ++k) world.m[k] *= factor;
    } else {
      world = matrix::identity();
    }
    made[i]->setWorldTransform(world);
    bakeUnplacedTransform(*made[i], world);
  }
  if (animated && group->getAnimator()) group->getAnimator()->setModelAnimationPart(0);
  if (animationSet) {
    animationSet->fromAlembic = true;
    set->vertexCacheSource = reader;
  }
  return group;
}

}  // namespace orvo
