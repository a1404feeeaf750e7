// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// AlembicReader: the import factor, the scene object of each node and the animation import.
#include <cmath>
#include <memory>

#include "anim/affinematrix.h"
#include "anim/importedanimationset.h"
#include "core/log.h"
#include "import/alembic/alembicmeshconverter.h"
#include "import/alembic/alembicmeshwrapper.h"
#include "import/alembic/alembicreader.h"
#include "import/importedobjects.h"
#include "mesh/meshnormals.h"
#include "scene/meshsceneobject.h"

namespace orvo {

namespace {

// Centimetres in one unit of each unit index; 8 and above read as metres.
float centimetres(int32_t p_unit) {
  static const float kTable[8] = {0.1f, 1.0f, 100.0f, 100000.0f, 2.54f, 30.48f, 91.44f, 160934.4f};
  return (p_unit >= 0 && p_unit < 8) ? kTable[p_unit] : 100.0f;
}

constexpr float kFramesPerSecond = 30.0f;

}  // namespace

float alembicImportScale(ModelLoadOptions p_options) {
  p_options.target = nullptr;
  if (p_options.ignoreUnits) return p_options.scale;
  const float unit = p_options.useFileUnits ? 1.0f : centimetres(p_options.importUnits);
  return unit / centimetres(p_options.sceneUnits) * p_options.scale;
}

SmartReference<SceneObject> AlembicReader::createNodeSceneObject(uint32_t p_index, SmartReference<SceneObject> p_parent,
                                                                 const ModelLoadOptions& p_options,
                                                                 ImportedAnimationSet* p_set) {
  if (p_index >= nodeCount()) return nullptr;
  const AlembicNode& n = *m_nodes[p_index];
  if (((n.isMesh && n.polyMesh.valid()) || (n.isSubD && n.subD.valid())) && p_options.importMeshes)
    return createMeshSceneObject(p_index, p_parent, p_options, p_set);
  if (!p_options.fullScene) return nullptr;
  SmartReference<MeshSceneObject> empty(new MeshSceneObject(p_parent ? p_parent->getScene() : p_options.scene));
  empty->name = n.name;
  if (p_parent) p_parent->addChild(empty, true);
  return empty;
}

SmartReference<SceneObject> AlembicReader::createMeshSceneObject(uint32_t p_index, SmartReference<SceneObject> p_parent,
                                                                 const ModelLoadOptions& p_options,
                                                                 ImportedAnimationSet* p_set) {
  AlembicNode* n = node(p_index);
  if (!n) return nullptr;
  AlembicMeshWrapper wrapper;
  if (n->isMesh && n->polyMesh.valid()) wrapper.initMesh(this, int32_t(p_index), 0.0f);
  else if (n->isSubD && n->subD.valid()) wrapper.initSubDiv(this, int32_t(p_index), 0.0f);
  if (wrapper.numPolys == 0) {
    logWarning("AlembicReader::createMeshSceneObject - Mesh Object \"%s\" has no mesh data\n", n->name.c_str());
    return nullptr;
  }
  const bool dynamic = nodeMeshIsAnimated(int32_t(p_index)) || nodeMeshIsResizing(int32_t(p_index));
  SharedBufferData local;
  SharedBufferData* data = &local;
  ImportedAnimation* animation = p_set ? p_set->getAnimation(0) : nullptr;
  ImportedObjectAnimation* object = animation ? animation->getObjectAnimation(p_index) : nullptr;
  if (p_options.importAnimation && n->sharedBufferData && object) {
    data = n->sharedBufferData.get();
    if (object->deformer == -1) {
      AnimationDeformerVertexCache* deformer = p_set->addAnimationDeformerVertexCache(p_index);
      object->deformer = -1;
      for (uint32_t d = 0; deformer && d < p_set->deformerCount(); ++d) {
        if (p_set->getAnimationDeformer(d) == deformer) object->deformer = int32_t(d);
      }
    }
  }
  SmartReference<Mesh> mesh = AlembicMeshConverter::loadAndIndexMeshData(
      wrapper, *data, alembicImportScale(p_options), p_options.importAnimation ? dynamic : false,
      p_options.importMaterials);
  if (!mesh) {
    logError("AlembicReader::createMeshSceneObject failed to create mesh\n");
    return nullptr;
  }
  sanitizeTangentFrame(mesh, true);
  mesh = generateImportTangents(mesh, p_options.tangentMethod);
  SmartReference<MeshSceneObject> result(new MeshSceneObject(p_parent ? p_parent->getScene() : p_options.scene));
  // Without a GPU the object keeps the mesh but has no buffer yet (setMesh logs that); only a
  // mesh that was not taken fails.
  result->setMesh(mesh, p_options.tangentMethod);
  if (!result->mesh) {
    logError("AlembicReader::createMeshSceneObject error setting mesh");
    return nullptr;
  }
  data->createSubMeshObjects(*result);
  result->name = n->name;
  if (p_parent) p_parent->addChild(result, true);
  return result;
}

bool AlembicReader::importAnimations(ImportedAnimationSet& r_set, ModelLoadOptions p_options) {
  logInfo("%i objects", int(nodeCount()));
  logInfo("%f original fps", double(kFramesPerSecond));
  // The span is the difference of two single-precision sample times: a whole number of frames
  // (frames 1 to 25 at 24 fps) can come out a hair short, which must not cost the last frame.
  const double frames = std::floor(double(duration) * kFramesPerSecond + 1e-3) + 1.0;
  if (!std::isfinite(frames) || frames < 1.0 ||
      frames * double(nodeCount() ? nodeCount() : 1) > double(ImportedAnimationSet::kMaxBakedFrames)) {
    logWarning("AlembicReader::importAnimations - a span of %g seconds over %i objects is more than an animation holds",
               double(duration), int(nodeCount()));
    return false;
  }
  const uint32_t frameCount = uint32_t(frames);
  r_set.addAnimations(1);
  ImportedAnimation* animation = r_set.getAnimation(0);
  if (animation) {
    animation->name = "DefaultAnimation";
    animation->start = 0.0f;
    animation->fps = kFramesPerSecond;
    animation->len = duration;
    animation->allocateObjectAnimations(nodeCount());
    for (uint32_t i = 0; i < nodeCount(); ++i) {
      if (i >= animation->getObjectCount())
        logWarning("ImportedAnimation::getObjectAnimation %i exceeds %i", int(i), int(animation->getObjectCount()));
      ImportedObjectAnimation* object = animation->getObjectAnimation(i);
      if (!object) {
        logWarning("AlembicReader::importAnimations can't get ImportedObjectAnimation %i ", int(i));
        continue;
      }
      const AlembicNode& n = *m_nodes[i];
      object->start = 0.0f;
      object->end = object->len = duration;
      object->fps = kFramesPerSecond;
      object->nodeIndex = object->targetIndex = i;
      object->partName = n.name;
      object->frameCount = frameCount;
      if (n.polyMesh.valid()) {
        object->nodeKind = "Mesh";
        if (nodeMeshIsAnimated(int32_t(i)) || nodeMeshIsResizing(int32_t(i))) {
          AnimationDeformerVertexCache* deformer = r_set.addAnimationDeformerVertexCache(i);
          object->deformer = -1;
          for (uint32_t d = 0; deformer && d < r_set.deformerCount(); ++d) {
            if (r_set.getAnimationDeformer(d) == deformer) object->deformer = int32_t(d);
          }
        }
      } else {
        object->nodeKind = "Unused";
      }
      if (n.xform.valid()) object->parentIndex = n.xform.getSchema().getInheritsXforms() ? uint32_t(n.parentIndex) : 0;
      if (n.polyMesh.valid()) {
        object->parentIndex = 0;
        for (uint32_t j = 0; j < frameCount; ++j) {
          float world[16];
          getWorldTransformAtTime(int32_t(i), float(j) / kFramesPerSecond + startTime, world);
          AffineMatrixD m;
          for (int k = 0; k < 16; ++k) m.m[k] = double(world[k]);
          object->localTransform.setKeysFromMatrix(j, m);
        }
      }
    }
  }
  r_set.cacheAllWorldTransforms();
  const float factor = alembicImportScale(p_options);
  if (factor != 1.0f) r_set.multiplyScale(factor);
  deformScale = factor;
  return true;
}

bool AlembicReader::deformVertexCache(const DeformTarget& p_target, float p_time, uint32_t p_nodeIndex) {
  return AlembicMeshConverter::deformMesh(this, p_target.object, p_time, int32_t(p_nodeIndex));
}

}  // namespace orvo
