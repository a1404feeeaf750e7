// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// AlembicReader: the import factor, the scene object of each node and the animation import.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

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

// A matrix with shear as two keyable transforms, parent P = T U S and child C = V^T, so that
// P C gives it back: U S V^T is the singular value decomposition of its 3x3 part (U and V
// rotations, S the singular values, one of them negative for a mirroring matrix). False for a
// flat matrix, or when the product misses the matrix.
bool splitShear(const AffineMatrixD& p_m, double* r_t, double* r_parentRotation, double* r_scale,
                double* r_childRotation) {
  double a[3][3];
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c) a[row][c] = p_m.m[4 * c + row];
  // Jacobi sweeps over A^T A: its eigenvectors (the columns of v) and eigenvalues.
  double b[3][3], v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) b[i][j] = a[0][i] * a[0][j] + a[1][i] * a[1][j] + a[2][i] * a[2][j];
  for (int sweep = 0; sweep < 32; ++sweep) {
    const double off = b[0][1] * b[0][1] + b[0][2] * b[0][2] + b[1][2] * b[1][2];
    if (!(off > 1e-30 * (b[0][0] * b[0][0] + b[1][1] * b[1][1] + b[2][2] * b[2][2]))) break;
    for (int p = 0; p < 2; ++p)
      for (int q = p + 1; q < 3; ++q) {
        if (b[p][q] == 0.0) continue;
        const double theta = (b[q][q] - b[p][p]) / (2.0 * b[p][q]);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < 3; ++k) {
          const double bkp = b[k][p], bkq = b[k][q];
          b[k][p] = c * bkp - s * bkq;
          b[k][q] = s * bkp + c * bkq;
        }
        for (int k = 0; k < 3; ++k) {
          const double bpk = b[p][k], bqk = b[q][k];
          b[p][k] = c * bpk - s * bqk;
          b[q][k] = s * bpk + c * bqk;
        }
        for (int k = 0; k < 3; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
  }
  auto det = [](const double (&m)[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  };
  if (det(v) < 0.0)
    for (int k = 0; k < 3; ++k) v[k][2] = -v[k][2];
  double u[3][3], sigma[3];
  double largest = 0.0;
  for (int c = 0; c < 3; ++c) largest = std::fmax(largest, b[c][c]);
  for (int c = 0; c < 3; ++c) {
    sigma[c] = std::sqrt(std::fmax(b[c][c], 0.0));
    if (!(sigma[c] > 1e-9 * std::sqrt(largest))) return false;
    for (int row = 0; row < 3; ++row)
      u[row][c] = (a[row][0] * v[0][c] + a[row][1] * v[1][c] + a[row][2] * v[2][c]) / sigma[c];
  }
  if (det(u) < 0.0) {
    for (int row = 0; row < 3; ++row) u[row][2] = -u[row][2];
    sigma[2] = -sigma[2];
  }
  AffineMatrixD rotationU, rotationVT;
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c) {
      rotationU.m[4 * c + row] = u[row][c];
      rotationVT.m[4 * c + row] = v[c][row];
    }
  double t[3], s[3];
  decomposeMatrixDouble(rotationU, t, r_parentRotation, s);
  decomposeMatrixDouble(rotationVT, t, r_childRotation, s);
  for (int k = 0; k < 3; ++k) {
    r_t[k] = p_m.m[12 + k];
    r_scale[k] = sigma[k];
  }
  const double zero[3] = {0, 0, 0}, one[3] = {1, 1, 1};
  AffineMatrixD parent, child;
  if (!composeMatrixDouble(parent, r_t, r_parentRotation, r_scale) ||
      !composeMatrixDouble(child, zero, r_childRotation, one))
    return false;
  const AffineMatrixD back = multiplyMatrixDouble(parent, child);
  double size = 0.0, error = 0.0;
  for (int i = 0; i < 16; ++i) {
    size += std::fabs(p_m.m[i]);
    error += std::fabs(back.m[i] - p_m.m[i]);
  }
  return error <= 1e-9 * (1.0 + size);
}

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
  const bool dynamic =
      !n->heldStill && (nodeMeshIsAnimated(int32_t(p_index)) || nodeMeshIsResizing(int32_t(p_index)));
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
  // The clip lasts at least to its last frame: one a hair shorter ends before that frame's time,
  // so a looping clip wrapped to its first pose there.
  const float length = std::max(duration, float(double(frameCount - 1) / kFramesPerSecond));
  r_set.addAnimations(1);
  ImportedAnimation* animation = r_set.getAnimation(0);
  if (animation) {
    animation->name = "DefaultAnimation";
    animation->start = 0.0f;
    animation->fps = kFramesPerSecond;
    animation->len = length;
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
      object->end = object->len = length;
      object->fps = kFramesPerSecond;
      object->nodeIndex = object->targetIndex = i;
      object->partName = n.name;
      object->frameCount = frameCount;
      if (n.polyMesh.valid()) {
        object->nodeKind = "Mesh";
        if (!n.heldStill && (nodeMeshIsAnimated(int32_t(i)) || nodeMeshIsResizing(int32_t(i)))) {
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
        std::vector<AffineMatrixD> worlds(frameCount);
        bool sheared = false;
        for (uint32_t j = 0; j < frameCount; ++j) {
          float world[16];
          getWorldTransformAtTime(int32_t(i), float(j) / kFramesPerSecond + startTime, world);
          for (int k = 0; k < 16; ++k) worlds[j].m[k] = double(world[k]);
          sheared = sheared || !isMatrixTRS(worlds[j]);
        }
        // A world matrix with shear (a turned node under a stretched one) is not a translation,
        // rotation and scale: an extra parent node takes the translation, the first turn and the
        // stretch, and the mesh keeps the second turn, so that the two give the matrix back.
        ImportedObjectAnimation* aux = nullptr;
        if (sheared && animation->insertExtraTransformNode(i)) {
          aux = animation->getObjectAnimation(animation->getObjectCount() - 1);
          aux->deformer = -1;
          // The mesh's own children stay below it.
          for (uint32_t k = 0; k + 1 < animation->getObjectCount(); ++k) {
            ImportedObjectAnimation* other = animation->getObjectAnimation(k);
            if (k != i && other && other->parentIndex == aux->nodeIndex) other->parentIndex = i;
          }
        }
        for (uint32_t j = 0; j < frameCount; ++j) {
          double t[3], r[3], s[3], turn[3];
          const double zero[3] = {0, 0, 0}, one[3] = {1, 1, 1};
          if (!aux) {
            object->localTransform.setKeysFromMatrix(j, worlds[j]);
          } else if (splitShear(worlds[j], t, r, s, turn)) {
            aux->localTransform.setKeysFromTRS(j, t, r, s);
            object->localTransform.setKeysFromTRS(j, zero, turn, one);
          } else {
            aux->localTransform.setKeysFromMatrix(j, worlds[j]);
            object->localTransform.setKeysFromTRS(j, zero, zero, one);
          }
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
  // An archive closed with the scene it served is opened again by the first frame that needs
  // it (a scene that failed to open gives back the one before, whose sets still point here).
  if (m_closedInPlace && !reopenIfClosed()) return false;
  return AlembicMeshConverter::deformMesh(this, p_target.object, p_time, int32_t(p_nodeIndex));
}

}  // namespace orvo
