// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// FBXReader: one FBX import, from the file to scene objects.
//
//   importFile(path) / importStream(stream, type)
//     parse the file (FBXDocument) and build its scene (FBXScene); log the file's axis system
//   computeImportScale(options)   file units -> scene units
//   collectNodes()                one FBXNodeRecord per scene node, depth-first pre-order
//   convertMeshes(options)        the mesh of every mesh node (FBXMeshConverter)
//   for every record: createSceneObject, placed at getNodeWorldMatrix, hidden unless
//   isNodeVisible (ModelImporter::readStreamFBX drives this)
//
// Node transforms at time 0 follow the pivot formula
//   Local = T Roff Rp Rpre R Rpost^-1 Rp^-1 Soff Sp S Sp^-1
// with the node's rotation order and inherit type (computeNodeGlobalTransform). World matrices
// are the global transforms turned into the program's axes (Y up, front +Z, right-handed) and
// units: the axis change is applied above the root, the unit factor to translations and mesh
// positions.
//
// COLLADA, DXF and 3DS files have no reader here: importFile refuses them as FBX files it cannot
// read ("unsupported file format"). Main thread only; one reader per import.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "anim/affinematrix.h"
#include "core/matrix.h"
#include "core/smartreference.h"
#include "import/fbx/fbxdocument.h"
#include "import/fbx/fbxscene.h"
#include "import/sharedbufferdata.h"

namespace orvo {

class AnimationDeformerBlendShapes;
class AnimationDeformerSkeleton;
class FBXAnimCurve;
class ImportedAnimationSet;
class MeshSceneObject;
class SceneObject;
class Stream;
struct ModelLoadOptions;

struct FBXNodeRecord {
  uint32_t node = 0;          // index into the scene's nodes (equal to the record's own index)
  uint32_t parentIndex = 0;   // record of the parent; the root holds 0
  SharedBufferData meshData;  // the converted mesh and its sections
  AffineMatrixD global;       // global transform at time 0, file axes and units
  // Animation import.
  bool hasCurves = false;           // a T, R or S curve with keys on the current layer
  bool animatedOrAncestor = false;  // it or an ancestor has curves (in some stack so far)
  bool complexPivots = false;       // keyed with its raw channels and pivots (see fbxanimation.cpp)
  AffineMatrixD frameGlobal;        // global transform at the frame being sampled
  // When the tangent step split the mesh's vertices: the converted vertex each one came from,
  // so that the deformers of the converted vertices can follow.
  std::vector<uint32_t> tangentVertexSources;
};

class FBXReader {
 public:
  FBXReader();
  ~FBXReader();
  FBXReader(const FBXReader&) = delete;
  FBXReader& operator=(const FBXReader&) = delete;

  // Reads the file at p_path. False after logging why (the file cannot be opened, is no FBX
  // file, or is damaged).
  bool importFile(const char* p_path);
  // Reads the FBX file on the stream (p_fileType "fbx", or "dae", "dxf", "3ds", which are
  // refused). p_name names the file in messages.
  bool importStream(Stream& p_stream, const char* p_fileType, const char* p_name);

  float computeImportScale(const ModelLoadOptions& p_options) const;
  void collectNodes();
  void convertMeshes(const ModelLoadOptions& p_options);

  uint32_t nodeCount() const { return uint32_t(m_records.size()); }
  FBXNodeRecord* getNodeRecord(uint32_t p_index) {
    return p_index < m_records.size() ? m_records[p_index].get() : nullptr;
  }
  const FBXScene& scene() const { return m_scene; }
  FBXScene::NodeType nodeType(uint32_t p_index) const;
  std::string nodeName(uint32_t p_index) const;

  // The inputs of the pivot formula for a record at time 0 (its parent's global included).
  NodePivotTransform transformInputs(uint32_t p_index) const;
  // The global transform of a record at time 0 in file axes and units.
  AffineMatrixD globalTransform(uint32_t p_index) const;
  // The world matrix of a record in the program's axes and scene units (cameras and lights
  // turned to look along the program's axis). False outside the records.
  bool getNodeWorldMatrix(uint32_t p_index, matrix& r_matrix) const;
  bool isNodeVisible(uint32_t p_index) const;
  // The scene object of a record under p_parent, or null (root, no attribute, kind not asked).
  SmartReference<SceneObject> createSceneObject(uint32_t p_index, SceneObject* p_parent, const ModelLoadOptions& p_options);

  size_t animationStackCount() const { return m_scene.animationStacks().size(); }
  float importScale = 1.0f;

  // ---- animation (fbxanimation.cpp, fbxskinning.cpp) ----
  // Every animation stack as one clip of r_set, sampled at the file's frame rate with one key
  // per frame (duration x rate + 1 frames), and the skins and blend shapes of the meshes as
  // the set's deformers. False (the set left empty) when the file has no stack. Run after
  // collectNodes and convertMeshes.
  bool importAnimationData(ImportedAnimationSet& r_set);
  // The clips of the FBX file at p_path into r_set, for a model that already has its parts (no
  // mesh is converted, no deformer made). False after logging why when nothing was read.
  static bool loadAnimationFile(const char* p_path, const ModelLoadOptions& p_options, ImportedAnimationSet& r_set);
  // Makes stack p_index current: its first layer's curves are the ones evaluated, and the
  // stack's span sets animStartSeconds, animStopSeconds and animDuration. False outside the
  // stacks (current animation -1).
  bool setCurrentAnimation(int32_t p_index);
  // A property of three numbers (or one channel of it) at a time: its curve on the current
  // layer where it has one, else its value.
  void evaluateProperty3(uint32_t p_object, const char* p_name, double p_seconds, double r_value[3]) const;
  double evaluateProperty(uint32_t p_object, const char* p_name, const char* p_channel, double p_seconds,
                          double p_default) const;
  // After the scene object of a deformed mesh was made: the mesh becomes dynamic and the skin's
  // rest tangents come from the object's mesh.
  void prepareDeformedMesh(uint32_t p_index, MeshSceneObject& r_object, ImportedAnimationSet& r_set) const;

  int32_t currentAnimation = -1;
  double animStartSeconds = 0.0, animStopSeconds = 0.0, animDuration = 0.0;
  double originalFrameRate = 30.0;

 private:
  bool importBytes(Stream& p_stream, const char* p_name);
  SmartReference<SceneObject> createMeshSceneObject(uint32_t p_index, SceneObject* p_parent,
                                                    const ModelLoadOptions& p_options);
  SmartReference<SceneObject> createCameraSceneObject(uint32_t p_index, SceneObject* p_parent);
  SmartReference<SceneObject> createLightSceneObject(uint32_t p_index, SceneObject* p_parent,
                                                     const ModelLoadOptions& p_options);

  NodePivotTransform transformInputsAt(uint32_t p_index, double p_seconds, bool p_animated,
                                       const AffineMatrixD& p_parentGlobal) const;
  // Animation steps.
  bool initAnimationSet(ImportedAnimationSet& r_set);
  void sampleAnimation(ImportedAnimationSet& r_set, uint32_t p_stack);
  void findComplexJoints();
  bool nodeHasCurves(uint32_t p_index) const;
  const FBXAnimCurve* curve(uint32_t p_object) const;
  uint32_t frameCountOf(double p_duration) const;
  // Deformers of one mesh record (fbxskinning.cpp).
  void setupDeformers(ImportedAnimationSet& r_set, uint32_t p_index);
  bool getClusterData(ImportedAnimationSet& r_set, uint32_t p_index, uint32_t p_skin, AnimationDeformerSkeleton& r_skeleton);
  bool importBlendShapeData(ImportedAnimationSet& r_set, AnimationDeformerBlendShapes& r_deformer, uint32_t p_index,
                            uint32_t p_blend);
  uint32_t recordOfModel(uint32_t p_object) const;

  FBXDocument m_document;
  FBXScene m_scene;
  std::vector<std::unique_ptr<FBXNodeRecord>> m_records;
  std::vector<uint8_t> m_ancestorsVisible;  // per record: no ancestor has Visibility 0
  std::vector<uint8_t> m_inLayer;           // per object: in the current animation layer
  std::vector<uint32_t> m_recordOfObject;   // per object: its node record, or kNone
  mutable std::unordered_map<uint32_t, std::unique_ptr<FBXAnimCurve>> m_curves;
};

// Before a skin or blend shape reads a mesh's control points: for each control point the first
// render vertex made from it (vertex count + control-point count + 1 when none), the
// (first, further) pairs of the other vertices made from it in vertex order, and the positions
// work array set to each vertex's control point.
void buildControlPointLinks(SharedBufferData& r_data);

// The global transform by the pivot formula from a record's inputs (see FBXReader).
AffineMatrixD computeNodeGlobalTransform(const NodePivotTransform& p_inputs);

}  // namespace orvo
