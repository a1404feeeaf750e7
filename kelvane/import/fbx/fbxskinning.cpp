// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// FBXReader's skins and blend shapes: the deformers of one converted mesh.
//
// Skin clusters and blend-shape targets address the mesh's control points; the converted mesh
// split them into render vertices. buildControlPointLinks records, per control point, the first
// render vertex made from it and the further ones, so a cluster weight or a shape point reaches
// every vertex of its control point.
//
// A cluster's bind matrices follow the file's meaning: "TransformLink" is the bone's global
// transform at binding and "Transform" the mesh's global at binding relative to it, so the
// mesh's own bind matrix is TransformLink x Transform (times the mesh's geometric transform),
// and the bone-relative bind matrix the skin multiplies by the bone's pose is Transform x that
// geometric transform. Shape geometry holds offsets from the mesh's control points ("Indexes",
// "Vertices"); a target keeps the render vertices its offsets move, with their moved positions.
//
// Indices outside the control points or render vertices are never stored; a cluster without a
// bone is skipped with a warning.
#include <cmath>
#include <cstring>

#include "anim/animationdeformerblendshapes.h"
#include "anim/animationdeformerskeleton.h"
#include "anim/importedanimation.h"
#include "anim/importedanimationset.h"
#include "anim/importedobjectanimation.h"
#include "core/log.h"
#include "import/fbx/fbxreader.h"
#include "scene/meshsceneobject.h"

namespace orvo {

namespace {

const FBXProperty* arrayChild(const FBXScene& p_scene, uint32_t p_object, const char* p_name) {
  const uint32_t element = p_scene.objectChild(p_object, p_name);
  if (element == FBXDocument::kNone) return nullptr;
  const FBXProperty* property = p_scene.document().property(element, 0);
  return property && property->isArray() ? property : nullptr;
}

// A 4x4 matrix element of the object (16 numbers, translation in 12-14), or the identity.
AffineMatrixD matrixChild(const FBXScene& p_scene, uint32_t p_object, const char* p_name) {
  AffineMatrixD m;
  const FBXProperty* values = arrayChild(p_scene, p_object, p_name);
  if (!values || values->arraySize() != 16) return m;
  AffineMatrixD read;
  for (size_t i = 0; i < 16; ++i) {
    read.m[i] = values->arrayDouble(i);
    if (!std::isfinite(read.m[i])) return m;
  }
  return read;
}

// The geometric transform of a model: G(T, R, S).
AffineMatrixD geometricTransform(const FBXScene& p_scene, uint32_t p_model) {
  double t[3] = {0, 0, 0}, r[3] = {0, 0, 0}, s[3] = {1, 1, 1};
  p_scene.vector3(p_model, "GeometricTranslation", t);
  p_scene.vector3(p_model, "GeometricRotation", r);
  p_scene.vector3(p_model, "GeometricScaling", s);
  AffineMatrixD m;
  if (!composeMatrixDouble(m, t, r, s)) return AffineMatrixD();
  return m;
}

matrix toFloatMatrix(const AffineMatrixD& p_m) {
  matrix out;
  for (int i = 0; i < 16; ++i) out.m[i] = float(p_m.m[i]);
  return out;
}

std::vector<uint32_t> childrenOf(const FBXScene& p_scene, uint32_t p_object, const char* p_kind, const char* p_subclass) {
  std::vector<uint32_t> found;
  for (uint32_t child : p_scene.object(p_object).children) {
    const FBXScene::Object& object = p_scene.object(child);
    if (object.kind == p_kind && (!p_subclass || object.subclass == p_subclass)) found.push_back(child);
  }
  return found;
}

}  // namespace

void buildControlPointLinks(SharedBufferData& r_data) {
  const uint32_t vertices = r_data.vertexCount;
  const uint32_t points = r_data.numSrcVertices > 0 ? uint32_t(r_data.numSrcVertices) : 0;
  r_data.duplicatePairs[0].clear();
  r_data.duplicatePairs[1].clear();
  if (!r_data.perSource || !r_data.srcVertexIndex || !r_data.positions || !r_data.sourcePositions) return;
  const uint32_t none = vertices + points + 1;
  for (uint32_t c = 0; c < points; ++c) r_data.perSource[c] = none;
  for (uint32_t i = 0; i < vertices; ++i) {
    const uint32_t c = r_data.srcVertexIndex[i];
    if (c >= points) continue;
    std::memcpy(&r_data.positions[size_t(i) * 3], &r_data.sourcePositions[size_t(c) * 3], 12);
    if (r_data.perSource[c] == none) {
      r_data.perSource[c] = i;
    } else {
      r_data.duplicatePairs[0].push_back(r_data.perSource[c]);
      r_data.duplicatePairs[1].push_back(i);
    }
  }
}

void FBXReader::setupDeformers(ImportedAnimationSet& r_set, uint32_t p_index) {
  const FBXScene::Node& node = m_scene.nodes()[p_index];
  const std::vector<uint32_t> skins = childrenOf(m_scene, node.attribute, "Deformer", "Skin");
  const std::vector<uint32_t> blends = childrenOf(m_scene, node.attribute, "Deformer", "BlendShape");
  if (skins.empty() && blends.empty()) return;
  SharedBufferData& data = m_records[p_index]->meshData;
  buildControlPointLinks(data);
  const std::string name = nodeName(p_index);

  AnimationDeformerSkeleton* skeleton = nullptr;
  std::unique_ptr<AnimationDeformerSkeleton> newSkeleton;
  if (!skins.empty() && childrenOf(m_scene, skins[0], "Deformer", "Cluster").empty()) {
    logInfo("NOTE: Object %s has skinned mesh with no clusters", name.c_str());
  } else if (!skins.empty()) {
    skeleton = static_cast<AnimationDeformerSkeleton*>(r_set.findAnimationDeformer(p_index, DEFORMER_SKELETON));
    if (!skeleton) {
      newSkeleton = std::make_unique<AnimationDeformerSkeleton>();
      newSkeleton->objectIndex = p_index;
      newSkeleton->allocateVertexArrays(data.vertexCount);
      if (!getClusterData(r_set, p_index, skins[0], *newSkeleton)) {
        newSkeleton.reset();
      } else if (!newSkeleton->rigid && data.vertexCount > 0 && data.positions) {
        // A mesh without render vertices (control points but no polygons) has nothing to copy.
        const size_t floats = size_t(data.vertexCount) * 3;
        std::memcpy(newSkeleton->restPositions.data(), data.positions.get(), floats * 4);
        const Mesh* mesh = data.mesh.get();
        const float* normals = data.normalsCopy ? data.normalsCopy.get()
                               : mesh && mesh->components(MESH_ATTR_NORMAL) == 3 ? mesh->attribute(MESH_ATTR_NORMAL)
                                                                                 : nullptr;
        if (normals && mesh && mesh->numVertices() == data.vertexCount)
          std::memcpy(newSkeleton->restNormals.data(), normals, floats * 4);
      }
      skeleton = newSkeleton.get();
    }
  }

  std::unique_ptr<AnimationDeformerBlendShapes> newBlend;
  if (!blends.empty() && !r_set.findAnimationDeformer(p_index, DEFORMER_BLEND_SHAPES)) {
    newBlend = std::make_unique<AnimationDeformerBlendShapes>();
    newBlend->objectIndex = p_index;
    newBlend->shared = skeleton && !skeleton->rigid;
    if (!importBlendShapeData(r_set, *newBlend, p_index, node.attribute)) newBlend.reset();
  }

  // The set poses an object through its first deformer: a blend shape that shares the skin's
  // vertices blends them and then lets the skin move them, so it is registered first.
  int32_t blendAt = -1, skeletonAt = -1;
  if (newBlend) {
    blendAt = int32_t(r_set.deformerCount());
    if (!r_set.addAnimationDeformer(newBlend.release())) blendAt = -1;
  }
  if (newSkeleton) {
    skeletonAt = int32_t(r_set.deformerCount());
    if (!r_set.addAnimationDeformer(newSkeleton.release())) skeletonAt = -1;
  }
  const int32_t recorded = skeletonAt >= 0 ? skeletonAt : blendAt;
  if (recorded < 0) return;
  for (uint32_t a = 0; a < r_set.animationCount(); ++a)
    if (ImportedObjectAnimation* object = r_set.getObjectAnimation(a, p_index)) object->deformer = recorded;
}

bool FBXReader::getClusterData(ImportedAnimationSet& r_set, uint32_t p_index, uint32_t p_skin,
                               AnimationDeformerSkeleton& r_skeleton) {
  const std::vector<uint32_t> clusters = childrenOf(m_scene, p_skin, "Deformer", "Cluster");
  if (clusters.empty()) {
    logWarning("FBXReader::getClusterData - no clusters?");
    return false;
  }
  // The link map stores cluster numbers in 16 bits.
  if (clusters.size() > 0xFFFF) {
    logWarning("FBXReader::getClusterData - %u clusters exceed 65535; the skin is not imported", unsigned(clusters.size()));
    return false;
  }
  const SharedBufferData& data = m_records[p_index]->meshData;
  if (!data.perSource) return false;
  r_skeleton.allocateClusters(uint32_t(clusters.size()));
  const uint32_t vertices = data.vertexCount;
  const uint32_t points = data.numSrcVertices > 0 ? uint32_t(data.numSrcVertices) : 0;
  // The further vertices of each first vertex, from the duplicate pairs.
  std::vector<uint32_t> extraStart(size_t(vertices) + 1, 0), extras(data.duplicatePairs[1].size());
  for (uint32_t first : data.duplicatePairs[0])
    if (first < vertices) ++extraStart[first + 1];
  for (uint32_t v = 0; v < vertices; ++v) extraStart[v + 1] += extraStart[v];
  {
    std::vector<uint32_t> fill(extraStart.begin(), extraStart.end() - 1);
    for (size_t k = 0; k < data.duplicatePairs[0].size(); ++k) {
      const uint32_t first = data.duplicatePairs[0][k];
      if (first < vertices) extras[fill[first]++] = data.duplicatePairs[1][k];
    }
  }
  const uint32_t meshModel = m_scene.nodes()[p_index].object;
  const AffineMatrixD gm = geometricTransform(m_scene, meshModel);
  std::vector<float> summed(vertices, 0.0f);
  std::vector<uint8_t> isTouched(vertices, 0);
  for (uint32_t k = 0; k < clusters.size(); ++k) {
    const uint32_t cluster = clusters[k];
    AnimationDeformerSkeleton::Cluster& record = *r_skeleton.getCluster(k);
    const std::vector<uint32_t> links = childrenOf(m_scene, cluster, "Model", nullptr);
    const uint32_t linkRecord = links.empty() ? FBXScene::kNone : recordOfModel(links[0]);
    if (linkRecord == FBXScene::kNone) {
      logWarning("FBXReader::getClusterVertexLinks - cluster not linked to any node");
      record.vertexCount = 0;
      continue;
    }
    const uint32_t modeElement = m_scene.objectChild(cluster, "Mode");
    const FBXProperty* mode = modeElement == FBXDocument::kNone ? nullptr : m_scene.document().property(modeElement, 0);
    record.linkMode = !mode || !mode->isText() ? 0 : mode->text == "Additive" ? 1 : mode->text == "Total1" ? 2 : 0;

    // Weights per render vertex, in the order the vertices are first touched.
    const FBXProperty* indexes = arrayChild(m_scene, cluster, "Indexes");
    const FBXProperty* weights = arrayChild(m_scene, cluster, "Weights");
    std::vector<uint32_t> touched;
    auto add = [&](uint32_t p_vertex, float p_weight) {
      if (!isTouched[p_vertex]) {
        isTouched[p_vertex] = 1;
        touched.push_back(p_vertex);
      }
      summed[p_vertex] += p_weight;
    };
    const size_t entries = indexes && weights ? std::min(indexes->arraySize(), weights->arraySize()) : 0;
    for (size_t e = 0; e < entries; ++e) {
      const int64_t c = indexes->arrayInt(e);
      const float w = float(weights->arrayDouble(e));
      if (c < 0 || uint64_t(c) >= points || !(w > 0.0f) || !std::isfinite(w)) continue;
      const uint32_t v = data.perSource[size_t(c)];
      if (v >= vertices) continue;
      add(v, w);
      for (uint32_t x = extraStart[v]; x < extraStart[v + 1]; ++x) {
        if (extras[x] < vertices) add(extras[x], w);
        else logWarning("FBXReader::getClusterVertexLinks - extra vertex %i exceeds maxdst %i", int(extras[x]), int(vertices));
      }
    }
    if (record.allocate(uint32_t(touched.size()))) {
      for (size_t t = 0; t < touched.size(); ++t) {
        record.vertexIndices[t] = touched[t];
        record.weights[t] = summed[touched[t]];
      }
    } else {
      record.vertexCount = 0;
    }
    for (uint32_t v : touched) summed[v] = 0.0f, isTouched[v] = 0;

    // Bind matrices.
    const uint32_t linkModel = links[0];
    const AffineMatrixD transform = matrixChild(m_scene, cluster, "Transform");
    AffineMatrixD link = matrixChild(m_scene, cluster, "TransformLink");
    const AffineMatrixD associate = matrixChild(m_scene, cluster, "TransformAssociateModel");
    const AffineMatrixD refInit = multiplyMatrixDouble(multiplyMatrixDouble(link, transform), gm);
    if (record.linkMode == 1) link = multiplyMatrixDouble(link, geometricTransform(m_scene, linkModel));
    const AffineMatrixD relative = multiplyMatrixDouble(link.inverse(), refInit);
    record.baseMatrixIndex = r_set.addMatrix(toFloatMatrix(relative));
    record.worldMatrixIndex = r_set.addMatrix(toFloatMatrix(refInit));
    record.associateMatrixIndex = r_set.addMatrix(toFloatMatrix(associate));
    record.linkIndex = linkRecord;
    record.name = nodeName(linkRecord);
    record.associateIndex = 0;
  }
  r_skeleton.generateVertexClusterLinkMap();
  r_skeleton.makeRigidIfSingleCluster();
  return true;
}

bool FBXReader::importBlendShapeData(ImportedAnimationSet& r_set, AnimationDeformerBlendShapes& r_deformer,
                                     uint32_t p_index, uint32_t p_geometry) {
  const SharedBufferData& data = m_records[p_index]->meshData;
  const uint32_t vertices = data.vertexCount;
  const uint32_t points = data.numSrcVertices > 0 ? uint32_t(data.numSrcVertices) : 0;
  if (!data.srcVertexIndex || !data.sourcePositions) return false;
  const std::vector<uint32_t> blends = childrenOf(m_scene, p_geometry, "Deformer", "BlendShape");
  if (blends.empty()) {
    logWarning("FBXReader::importBlendShapeData no blend shapes for object %i", int(p_index));
    return false;
  }
  // A deformer that does not share the skin's vertices writes the mesh itself: in scene units.
  const float scale = r_deformer.shared ? 1.0f : importScale;
  r_deformer.vertexCount = vertices;
  r_deformer.shapes.assign(1, AnimationDeformerBlendShapes::Shape());
  r_deformer.restPositions.clear();
  if (!r_deformer.shared) {
    r_deformer.restPositions.assign(size_t(vertices) * 3, 0.0f);
    for (uint32_t k = 0; k < vertices; ++k) {
      const uint32_t c = data.srcVertexIndex[k];
      if (c >= points) {
        logWarning("FBXReader::importBlendShapeData bad index %i exceeds %i?", int(c), int(points));
        continue;
      }
      for (int i = 0; i < 3; ++i) r_deformer.restPositions[3 * k + i] = data.sourcePositions[3 * c + i] * scale;
    }
  }
  std::vector<uint32_t> shapeObjects{FBXScene::kNone};
  // p_vertexWeights, when given, holds one percentage per entry of the shape's "Indexes": the
  // shape's vertex group, by which each offset is scaled (such a shape is never shared).
  auto shapeIndex = [&](uint32_t p_shape, const FBXProperty* p_vertexWeights) -> uint32_t {
    if (!p_vertexWeights) {
      for (uint32_t s = 1; s < shapeObjects.size(); ++s)
        if (shapeObjects[s] == p_shape) return s;
    }
    // A new target: the render vertices whose control point the shape moves.
    std::vector<float> offsets(size_t(points) * 3, 0.0f);
    const FBXProperty* indexes = arrayChild(m_scene, p_shape, "Indexes");
    const FBXProperty* moved = arrayChild(m_scene, p_shape, "Vertices");
    const size_t n = indexes && moved ? std::min(indexes->arraySize(), moved->arraySize() / 3) : 0;
    for (size_t e = 0; e < n; ++e) {
      const int64_t c = indexes->arrayInt(e);
      if (c < 0 || uint64_t(c) >= points) continue;
      double factor = 1.0;
      if (p_vertexWeights) {
        factor = e < p_vertexWeights->arraySize() ? p_vertexWeights->arrayDouble(e) / 100.0 : 0.0;
        if (!std::isfinite(factor)) factor = 0.0;
      }
      for (int i = 0; i < 3; ++i) {
        const double d = moved->arrayDouble(3 * e + size_t(i)) * factor;
        offsets[size_t(c) * 3 + size_t(i)] = std::isfinite(d) ? float(d) : 0.0f;
      }
    }
    AnimationDeformerBlendShapes::Shape shape;
    for (uint32_t k = 0; k < vertices; ++k) {
      const uint32_t c = data.srcVertexIndex[k];
      if (c >= points) continue;
      const float* d = &offsets[size_t(c) * 3];
      if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f) continue;
      for (int i = 0; i < 3; ++i) shape.positions.push_back((data.sourcePositions[3 * c + i] + d[i]) * scale);
      shape.vertexIndices.push_back(k);
    }
    r_deformer.shapes.push_back(std::move(shape));
    shapeObjects.push_back(p_vertexWeights ? FBXScene::kNone : p_shape);
    return uint32_t(shapeObjects.size() - 1);
  };

  r_deformer.animations.clear();
  for (uint32_t a = 0; a < r_set.animationCount(); ++a) {
    r_deformer.animations.push_back(std::make_unique<ImportededBlendShapeAnimation>());
    ImportededBlendShapeAnimation& list = *r_deformer.animations.back();
    setCurrentAnimation(int32_t(a));
    const ImportedObjectAnimation* first = r_set.getObjectAnimation(a, 0);
    const uint32_t frames = first ? first->frameCount : 1;
    for (size_t b = 0; b < blends.size(); ++b) {
      const std::vector<uint32_t> channels = childrenOf(m_scene, blends[b], "Deformer", "BlendShapeChannel");
      for (size_t c = 0; c < channels.size(); ++c) {
        const std::vector<uint32_t> targets = childrenOf(m_scene, channels[c], "Geometry", nullptr);
        if (targets.empty()) {
          logError("FBXReader::importBlendShapeData error getting anim curve %i of %i for blend shape %i of %i", int(c),
                   int(channels.size()), int(b), int(blends.size()));
          logError("Fbx Error: \"%s\"", "the channel has no target shape");
          continue;
        }
        auto channel = std::make_unique<ImportededBlendShapeChannel>();
        channel->setInBetweenCount(uint32_t(targets.size()));
        const FBXProperty* full = arrayChild(m_scene, channels[c], "FullWeights");
        // Blender writes a shape key's vertex group as the "FullWeights" of its one-target
        // channel, a percentage for each vertex the shape lists; the channel is then fully
        // applied at 100.
        const FBXProperty* targetIndexes = targets.size() == 1 ? arrayChild(m_scene, targets[0], "Indexes") : nullptr;
        const FBXProperty* vertexWeights =
            full && targetIndexes && full->arraySize() > 1 && full->arraySize() == targetIndexes->arraySize() ? full
                                                                                                               : nullptr;
        for (size_t t = 0; t < targets.size(); ++t) {
          // Without full weights the in-betweens share the range evenly, the last at 100.
          double weight = 100.0 * double(t + 1) / double(targets.size());
          if (!vertexWeights && full && t < full->arraySize() && std::isfinite(full->arrayDouble(t)))
            weight = full->arrayDouble(t);
          channel->fullWeights[t] = weight;
          channel->shapeIndices[t] = shapeIndex(targets[t], vertexWeights);
        }
        // The influence, in percent, at every frame when it is animated, else once.
        const double still = m_scene.number(channels[c], "DeformPercent", 0.0);
        const uint32_t curveNode = m_scene.propertyCurveNode(channels[c], "DeformPercent", m_inLayer);
        const uint32_t keyed = curveNode == FBXScene::kNone ? 1 : frames;
        for (uint32_t f = 0; f < keyed; ++f) {
          const double time = animStartSeconds + double(f) / originalFrameRate;
          double value = evaluateProperty(channels[c], "DeformPercent", "d|DeformPercent", time, still);
          if (!std::isfinite(value)) value = 0.0;
          channel->influence->keys.setKeyFrame(value, f, 0);
        }
        list.channels.push_back(std::move(channel));
      }
    }
  }
  setCurrentAnimation(0);
  return true;
}

void FBXReader::prepareDeformedMesh(uint32_t p_index, MeshSceneObject& r_object, ImportedAnimationSet& r_set) const {
  Mesh* mesh = r_object.mesh.get();
  if (!mesh || !r_set.findAnimationDeformer(p_index, 0)) return;
  mesh->setDynamic(true);
  // The deformers were made on the converted vertices; when the tangent step split or renumbered
  // them, they follow it.
  const std::vector<uint32_t>& sources = m_records[p_index]->tangentVertexSources;
  if (sources.size() == mesh->numVertices()) {
    auto* blend = static_cast<AnimationDeformerBlendShapes*>(r_set.findAnimationDeformer(p_index, DEFORMER_BLEND_SHAPES));
    if (blend && !blend->remapVertices(sources))
      logWarning("FBX mesh %s: its blend shapes do not match its vertices", nodeName(p_index).c_str());
    auto* skin = static_cast<AnimationDeformerSkeleton*>(r_set.findAnimationDeformer(p_index, DEFORMER_SKELETON));
    if (skin && !skin->rigid && !skin->remapVertices(sources))
      logWarning("FBX mesh %s: its skin does not match its vertices", nodeName(p_index).c_str());
  }
  auto* skeleton = static_cast<AnimationDeformerSkeleton*>(r_set.findAnimationDeformer(p_index, DEFORMER_SKELETON));
  if (!skeleton || skeleton->rigid) return;
  if (mesh->numVertices() != skeleton->vertexCount) {
    logWarning("FBX mesh %s has %u vertices after tangent generation, its skin %u: it is not deformed",
               nodeName(p_index).c_str(), mesh->numVertices(), skeleton->vertexCount);
    return;
  }
  // The rest tangents the skin turns with the bones.
  const size_t floats = size_t(skeleton->vertexCount) * 3;
  if (mesh->components(MESH_ATTR_TANGENT) == 3) std::memcpy(skeleton->restTangents.data(), mesh->attribute(MESH_ATTR_TANGENT), floats * 4);
  if (mesh->components(MESH_ATTR_BITANGENT) == 3)
    std::memcpy(skeleton->restBitangents.data(), mesh->attribute(MESH_ATTR_BITANGENT), floats * 4);
}

}  // namespace orvo
