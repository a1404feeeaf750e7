// ExportNode: one scene object of an export map, with its world matrix as it was when the map
// was built, whether it takes part in the export and its place in the flattened tree.
#pragma once

#include <cstdint>
#include <vector>

#include "core/matrix.h"

namespace orvo {

class SceneObject;

struct ExportNode {
  SceneObject* object = nullptr;  // not counted: the scene keeps it while the map is used
  matrix worldMatrix{};           // all zero in a new node
  bool selected = false;          // it, an ancestor or (for a mesh) one of its sub-meshes is selected
  bool exported = false;
  // The node's own index while the map is built; for an exported node its position in
  // SceneExportMap::exportIndices afterwards.
  uint32_t exportIndex = 0;
  uint32_t parentIndex = 0;             // the root is its own parent (0)
  std::vector<uint32_t> children;       // child nodes, in node order
  std::vector<uint32_t> exportChildren; // nodes whose nearest exported ancestor this is
};

}  // namespace orvo
