/*
 * Flattens a scene tree into an indexed node list, picks the nodes that take part in an export and
 * answers object and transform queries about them. The options are set first, then init runs
 * generateExportMap, which fills nodes, and identifyUsedNodes, which flags them and builds
 * exportIndices. The queries read those two lists and are meaningful only after init has
 * succeeded. World matrices are taken while the list is filled, so objects moved later need a new
 * init.
 */
#include "export/sceneexportmap.h"

#include <cstring>
#include <utility>

#include "core/log.h"
#include "scene/fourcc.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace orvo {

namespace {

// Entry i names byte i of the options, because field() returns bytes() + i. The order here must
// follow the order of the option bytes.
const char* const kMapFieldNames[ExportMapOptions::kCount] = {
    "models",      "lights",      "cameras",      "skies",         "materials",   "reserved5",
    "reserved6",   "uvmaps",      "reserved8",    "embedassets",   "selectedOnly", "includeHidden",
    "triangulate", "applySubdivision", "applyDisplacement", "weldVertices"};

// The type code is tested before the cast, which would be invalid for an object of another kind.
bool hasMesh(SceneObject* p_object) {
  return p_object && p_object->getTypeCode() == fourCC("MSHO") && static_cast<MeshSceneObject*>(p_object)->getMesh();
}

}  // namespace

const char* ExportMapOptions::fieldName(uint32_t p_index) {
  return p_index < kCount ? kMapFieldNames[p_index] : nullptr;
}

// Returns the address of the option's own byte, so writing through it changes the option: "lights"
// gives bytes() + 1. A null or unknown name gives nullptr.
uint8_t* ExportMapOptions::field(const char* p_name) {
  for (uint32_t i = 0; i < kCount; ++i)
    if (p_name && std::strcmp(p_name, kMapFieldNames[i]) == 0) return bytes() + i;
  return nullptr;
}

bool SceneExportMap::init(SmartReference<SceneObject> p_root) {
  SmartReference<SceneObject> root = std::move(p_root);
  // The name is borrowed from the object, which the local reference keeps alive until the messages
  // below are logged.
  const char* name = root ? root->name.c_str() : "(none)";
  if (!root || !generateExportMap(root.get())) {
    logWarning("SceneExportMap::init !generateExportMap with root object %s", name);
    return false;
  }
  if (!identifyUsedNodes()) {
    logWarning("SceneExportMap::init !identifyUsedNodes with root object %s", name);
    return false;
  }
  return true;
}

bool SceneExportMap::generateExportMap(SceneObject* p_root) {
  if (!p_root) return false;
  // Counting pass, so that the node list is sized once.
  size_t count = 0;
  {
    std::vector<SceneObject*> stack{p_root};
    while (!stack.empty()) {
      SceneObject* object = stack.back();
      stack.pop_back();
      ++count;
      const auto& children = object->getChildren();
      for (size_t i = children.size(); i-- > 0;) stack.push_back(children[i].get());
    }
  }
  // Nodes refer to each other by 32-bit indices, so a larger tree is refused.
  if (count > UINT32_MAX) return false;
  // Clearing before the resize gives fresh nodes, so a repeated init inherits no flags or child
  // lists.
  nodes.clear();
  nodes.resize(count);
  // Filling pass: children pushed last-first pop first-first, so the order is pre-order with
  // siblings in child order.
  std::vector<std::pair<SceneObject*, uint32_t>> stack{{p_root, 0u}};
  uint32_t counter = 0;
  // A root with children A and B, where A has a child C, is stored as root, A, C, B with parent
  // indices 0, 0, 1, 0. Parents thus come before their children, which identifyUsedNodes relies
  // on.
  while (!stack.empty() && counter < count) {
    auto [object, parent] = stack.back();
    stack.pop_back();
    ExportNode& node = nodes[counter];
    node.object = object;
    node.worldMatrix = object->getWorldTransform();
    // The root gets its own index 0 as parent, and the upward walks take a node that is its own
    // parent as the top.
    node.parentIndex = parent;
    node.exportIndex = counter;
    const auto& children = object->getChildren();
    // The counter still holds this node's index here, which is what the children need as parent,
    // so it may only be advanced after this loop.
    for (size_t i = children.size(); i-- > 0;) stack.emplace_back(children[i].get(), counter);
    ++counter;
  }
  return true;
}

bool SceneExportMap::identifyUsedNodes() {
  const uint32_t n = uint32_t(nodes.size());
  if (n == 0) return false;
  bool filterSelection = false;
  if (options.selectedOnly) {
    Scene* scene = nodes[0].object->getScene();
    std::vector<SceneObject*> selection;
    if (scene)
      for (const SmartReference<SceneObject>& selected : scene->selection)
        if (selected) selection.push_back(selected.get());
    // With nothing selected the filter stays off, and selectedOnly then exports as if it were not
    // set.
    filterSelection = !selection.empty();
    for (SceneObject* selected : selection) {
      for (uint32_t i = 0; i < n; ++i) {
        if (nodes[i].object != selected) continue;
        nodes[i].selected = true;
        // An "SMHO" object does not qualify for export by itself below, so its selection is passed
        // to its parent.
        if (options.models && selected->getTypeCode() == fourCC("SMHO")) nodes[nodes[i].parentIndex].selected = true;
        break;
      }
    }
    // One forward pass reaches all descendants, because a parent's flag is final before its
    // children are visited.
    for (uint32_t i = 1; i < n; ++i) nodes[i].selected = nodes[i].selected || nodes[nodes[i].parentIndex].selected;
  }

  // Starts at 1 because the root does not qualify by itself; it is exported only when
  // flagNodeToRootForExport reaches it.
  for (uint32_t i = 1; i < n; ++i) {
    SceneObject* object = nodes[i].object;
    if (!options.includeHidden && object->isEffectivelyHidden()) continue;
    if (filterSelection && !nodes[i].selected) continue;
    const uint32_t code = object->getTypeCode();
    bool qualifies = false;
    if (code == fourCC("MSHO")) qualifies = options.models && hasMesh(object);
    else if (code == fourCC("SCAO")) qualifies = options.models;
    else if (code == fourCC("LITO")) qualifies = options.lights;
    else if (code == fourCC("CAMO")) qualifies = options.cameras;
    else if (code == fourCC("SKYO")) qualifies = options.skies;
    else if (code == fourCC("FOGO") || code == fourCC("BDRO") || code == fourCC("TTBL") || code == fourCC("GRPO") ||
             code == fourCC("EXTO"))
      qualifies = true;
    if (!qualifies) continue;
    nodes[i].exported = true;
    // Without a selection filter the ancestors are exported too, which keeps the hierarchy whole.
    // With one they stay out unless they qualify themselves, and the links below bridge the gap.
    if (!filterSelection) flagNodeToRootForExport(i);
  }

  // Ancestors of a kind whose option is off, flagged above, leave the export again.
  for (uint32_t i = 1; i < n; ++i) {
    if (!nodes[i].exported) continue;
    const uint32_t code = nodes[i].object->getTypeCode();
    // With lights off, a mesh below a light first pulls that light in, and here the light drops
    // out while the mesh stays. This needs a pass of its own, since a later descendant could flag
    // the light again.
    if (((code == fourCC("MSHO") || code == fourCC("SCAO")) && !options.models) ||
        (code == fourCC("LITO") && !options.lights) || (code == fourCC("CAMO") && !options.cameras) ||
        (code == fourCC("SKYO") && !options.skies))
      nodes[i].exported = false;
  }

  for (uint32_t a = 1; a < n; ++a) {
    // children mirrors the full tree, while exportChildren hangs each node under its nearest
    // exported ancestor, or under node 0 when there is none. The entries may be unexported
    // themselves. The flags must be final by now.
    const uint32_t parent = nodes[a].parentIndex;
    nodes[parent].children.push_back(a);
    uint32_t owner = 0;
    if (!walkToExported(parent, owner)) owner = 0;
    nodes[owner].exportChildren.push_back(a);
  }

  exportIndices.clear();
  for (uint32_t i = 0; i < n; ++i) {
    if (!nodes[i].exported) continue;
    // Exported nodes 0, 2 and 5 get the export indices 0, 1 and 2. Other nodes keep their node
    // index in this field, so it is an export index only where exported is set.
    nodes[i].exportIndex = uint32_t(exportIndices.size());
    exportIndices.push_back(i);
  }
  return true;
}

// The search includes p_start itself. On false r_node is left untouched, and the step limit ends
// the walk if parent links form a loop.
bool SceneExportMap::walkToExported(uint32_t p_start, uint32_t& r_node) const {
  const uint32_t n = uint32_t(nodes.size());
  uint32_t i = p_start;
  for (uint32_t steps = 0; i < n && steps <= n; ++steps) {
    if (nodes[i].exported) {
      r_node = i;
      return true;
    }
    if (nodes[i].parentIndex == i) return false;
    i = nodes[i].parentIndex;
  }
  return false;
}

void SceneExportMap::flagNodeToRootForExport(uint32_t p_nodeIndex) {
  const uint32_t n = uint32_t(nodes.size());
  if (p_nodeIndex >= n) {
    logWarning("SceneExportMap::flagNodeToRootForExport - circular hierarchy exceeds max steps %i", int(n));
    return;
  }
  uint32_t i = p_nodeIndex;
  for (uint32_t steps = 0;; ++steps) {
    // A path to the root visits at most n nodes, so reaching n steps means the parent links form a
    // loop.
    if (steps == n || i >= n) {
      logWarning("SceneExportMap::flagNodeToRootForExport - circular hierarchy exceeds max steps %i", int(n));
      return;
    }
    nodes[i].exported = true;
    if (nodes[i].parentIndex == i) return;
    i = nodes[i].parentIndex;
  }
}

// An exported node is its own answer. 0 is returned both for the root and when nothing is found,
// so the result alone does not tell them apart.
uint32_t SceneExportMap::findExportedAncestor(uint32_t p_nodeIndex) const {
  uint32_t found = 0;
  if (p_nodeIndex >= nodes.size() || !walkToExported(p_nodeIndex, found)) return 0;
  return found;
}

matrix SceneExportMap::getExportedWorldTransform(uint32_t p_nodeIndex) const {
  uint32_t found = 0;
  if (p_nodeIndex >= nodes.size() || !walkToExported(p_nodeIndex, found)) return matrix::identity();
  return nodes[found].worldMatrix;
}

// The search starts at the parent, and the transforms of skipped ancestors are folded into the
// result. With the exported ancestor moved to x = 10 and the node at x = 12, both unrotated and
// unscaled, the local x is 2.
matrix SceneExportMap::getLocalTransform(uint32_t p_nodeIndex) const {
  if (p_nodeIndex >= nodes.size()) {
    logWarning("SceneExportMap::getLocalTransform - index exceeds total %i", int(p_nodeIndex));
    return matrix::identity();
  }
  uint32_t ancestor = 0;
  matrix parent = walkToExported(nodes[p_nodeIndex].parentIndex, ancestor) ? nodes[ancestor].worldMatrix
                                                                             : matrix::identity();
  invertMatrix(parent);  // a singular space stays as it is
  return multiplyMatrix(parent, nodes[p_nodeIndex].worldMatrix);
}

// Takes a position among the exported nodes, whereas the transform queries above take an index
// into nodes. The caller must handle nullptr.
SceneObject* SceneExportMap::requestSceneObject(uint32_t p_exportIndex) const {
  if (p_exportIndex >= exportIndices.size()) {
    logWarning("SceneExportMap::requestSceneObject - export index %i exceeds total %i", int(p_exportIndex),
               int(exportIndices.size()));
    return nullptr;
  }
  const uint32_t index = exportIndices[p_exportIndex];
  if (index >= nodes.size()) {
    logWarning("SceneExportMap::requestSceneObject - index %i exceeds total %i", int(index), int(nodes.size()));
    return nullptr;
  }
  return nodes[index].object;
}

}  // namespace orvo
