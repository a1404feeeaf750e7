// SceneExportMap: the first step of every interchange export. Flattens the scene subtree under
// a root into nodes in depth-first pre-order (siblings in child order), decides from the option
// flags and the scene's selection which nodes take part, and answers what the writers ask: the
// n-th exported object, a node's transform relative to its nearest exported ancestor, which
// nodes hang below which, and the neutral mesh record of a mesh node (sceneexportmapmesh.cpp).
//
// A plain value: made on the exporter's stack, options set, init once, read while one file is
// written, destroyed. It keeps raw pointers to scene objects and copies of their world
// matrices, so the scene must not change while a map is in use. Both walks use explicit
// stacks, so hierarchies of any depth map without recursion.
//
// Invariants after init: node 0 holds the root and is its own parent; every other node's
// parent has a smaller index; a node's subtree follows it; exportIndices ascends; for every
// exported node n, exportIndices[nodes[n].exportIndex] == n.
//
// Failures are warnings "SceneExportMap::<method> - <what>" and a false or null result;
// nothing throws. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/matrix.h"
#include "core/smartreference.h"
#include "export/exportmapoptions.h"
#include "export/exportmeshdata.h"
#include "export/exportnode.h"

namespace orvo {

class Scene;
class SceneObject;
struct FbxExportNode;
struct FbxExportScene;

class SceneExportMap {
 public:
  SceneExportMap() = default;

  // Builds the nodes and picks the exported ones; false (logged with the root's name) for a
  // null root or when no node could be made. Call once on a fresh map.
  bool init(SmartReference<SceneObject> p_root);

  // The object of the exported node at position p_exportIndex of exportIndices, or null.
  SceneObject* requestSceneObject(uint32_t p_exportIndex) const;
  // The node's world matrix in the space of its nearest exported ancestor (the walk starts at
  // its parent); the identity for an index out of range.
  matrix getLocalTransform(uint32_t p_nodeIndex) const;
  // The first exported node from p_nodeIndex itself upwards; 0 when none or out of range.
  uint32_t findExportedAncestor(uint32_t p_nodeIndex) const;
  // That node's world matrix; the identity when out of range or none is found.
  matrix getExportedWorldTransform(uint32_t p_nodeIndex) const;
  // Sets exported on the node and every ancestor up to the root.
  void flagNodeToRootForExport(uint32_t p_nodeIndex);
  // Fills the record of one mesh object (MSHO) with its options set; false without a source
  // mesh or without sub-meshes (what was filled up to then stays).
  bool getExportMeshData(SceneObject* p_meshObject, ExportMeshData& r_data) const;

  // Writes the scene's root subtree to a model file through ModelWriter::writeFile, the flag
  // block being the 16 bytes of ExportMapOptions; false (logged) without scene, document or
  // root, or when the writer fails. Displacement also applies subdivision.
  static bool writeModelFile(Scene* p_scene, const std::string& p_path, const uint8_t p_flags[ExportMapOptions::kCount]);

  // FBX and COLLADA export (fbxscenepopulate.cpp). Turns every light node with a parent by 90
  // degrees about its own X axis at its position (in the map's copy only); true.
  bool orientLightNodes();
  // One scene node per exported map node below node 0 (named after the root object); false
  // (logged) when a node could not be made or hangs below a node that has none.
  bool createFBXNodes(FbxExportScene& r_scene);
  // The node's "Lcl" translation, rotation (degrees, 0 to 360) and scaling from its local matrix.
  void setFBXNodeTransform(FbxExportNode& r_node, uint32_t p_nodeIndex) const;
  // The scene node of the p_exportIndex-th exported node; -1 (logged) when out of range or none.
  int32_t requestObjectNode(uint32_t p_exportIndex) const;

  ExportMapOptions options;
  std::vector<ExportNode> nodes;
  std::vector<uint32_t> exportIndices;
  std::vector<int32_t> fbxNodes;  // per map node: its FbxExportScene node, -1 where none was made

 private:
  bool generateExportMap(SceneObject* p_root);
  bool identifyUsedNodes();
  // The nearest exported node from p_start upwards; false when the root is passed without one
  // or the walk exceeds the node count (a corrupted parent chain).
  bool walkToExported(uint32_t p_start, uint32_t& r_node) const;
};

// Rebuilds the material vertex modifiers of every mesh object of the scene that has no mesh
// deformation and is not subdivided, so that the displaced GPU vertices exist when an export
// reads them back. Always true.
bool refreshDisplacementForExport(Scene* p_scene);

}  // namespace orvo
