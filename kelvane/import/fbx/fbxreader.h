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
#include <vector>

#include "anim/affinematrix.h"
#include "core/matrix.h"
#include "core/smartreference.h"
#include "import/fbx/fbxdocument.h"
#include "import/fbx/fbxscene.h"
#include "import/sharedbufferdata.h"

namespace orvo {

class SceneObject;
class Stream;
struct ModelLoadOptions;

struct FBXNodeRecord {
  uint32_t node = 0;          // index into the scene's nodes (equal to the record's own index)
  uint32_t parentIndex = 0;   // record of the parent; the root holds 0
  SharedBufferData meshData;  // the converted mesh and its sections
  AffineMatrixD global;       // global transform at time 0, file axes and units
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

 private:
  bool importBytes(Stream& p_stream, const char* p_name);
  SmartReference<SceneObject> createMeshSceneObject(uint32_t p_index, SceneObject* p_parent,
                                                    const ModelLoadOptions& p_options);
  SmartReference<SceneObject> createCameraSceneObject(uint32_t p_index, SceneObject* p_parent);
  SmartReference<SceneObject> createLightSceneObject(uint32_t p_index, SceneObject* p_parent,
                                                     const ModelLoadOptions& p_options);

  FBXDocument m_document;
  FBXScene m_scene;
  std::vector<std::unique_ptr<FBXNodeRecord>> m_records;
  std::vector<uint8_t> m_ancestorsVisible;  // per record: no ancestor has Visibility 0
};

// The global transform by the pivot formula from a record's inputs (see FBXReader).
AffineMatrixD computeNodeGlobalTransform(const NodePivotTransform& p_inputs);

}  // namespace orvo
