/*
 * Lays the nodes of a scene export map out as prims of a USD stage. init builds the map, ties node
 * 0 to the stage's default prim, names the children of every node and records a group for each sky
 * below the root. configureExportNodeUSD then derives a node's path from its parent's stored path,
 * creates the prim and stores its index and path for the nodes below. Parents must therefore be
 * configured before their children, which ascending export positions ensure. Skies take two prims,
 * and their descendants attach to the outer one.
 */
#include "export/sceneexportmapusd.h"

#include <unordered_set>

#include "core/log.h"
#include "core/uniquename.h"
#include "export/usdexportstage.h"
#include "export/usdsceneexportprim.h"
#include "scene/fourcc.h"
#include "scene/sceneobject.h"
#include "usd/usdwriter.h"

namespace orvo {

bool sanitizePrimName(std::string& r_text) {
  std::string out;
  out.reserve(r_text.size() + 1);
  // Only a leading digit or an empty text gets the prefix: "2 Box" becomes "_2_Box". Bytes are
  // judged one at a time, so a character of two UTF-8 bytes turns into two underscores.
  const bool leadingDigit = !r_text.empty() && r_text[0] >= '0' && r_text[0] <= '9';
  if (r_text.empty() || leadingDigit) out.push_back('_');
  bool changed = out.size() != 0;
  for (const char c : r_text) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    out.push_back(keep ? c : '_');
    changed = changed || !keep;
  }
  r_text.swap(out);
  return changed;
}

// p_name must already be sanitized, since a free name is returned exactly as it came; only
// numbered candidates are cleaned here.
std::string uniqueSanitizedPrimName(const std::string& p_name, const std::function<bool(const std::string&)>& p_taken,
                                    std::unordered_map<std::string, uint64_t>& r_next, bool p_stripNumber) {
  if (!p_taken(p_name)) return p_name;
  // A candidate is asked about as it will be written: sanitized ("Cube 2" is "Cube_2").
  auto isFree = [&p_taken](const std::string& p_candidate) {
    std::string candidate = p_candidate;
    sanitizePrimName(candidate);
    return !p_taken(candidate);
  };
  // The counter is kept per requested name, and the lookup starts it at 0 for a name seen for the
  // first time.
  std::string name = makeUniqueNameCountingOn(p_name, 1024, isFree, p_stripNumber, "_", r_next[p_name]);
  // isFree judged the sanitized form, so the result must be put into the same form before it is
  // returned.
  sanitizePrimName(name);
  return name;
}

bool SceneExportMapUSD::init(SmartReference<SceneObject> p_root, USDExportStage* p_stage,
                             const USDExportSettings& p_settings) {
  if (!p_stage || !exportMap.init(std::move(p_root))) return false;
  stage = p_stage;
  settings = p_settings;
  const size_t n = exportMap.nodes.size();
  primNames.assign(n, std::string());
  prims.assign(n, -1);
  primPaths.assign(n, std::string());
  // A stage without its default prim leaves -1 here; configuring node 0 then returns false, and
  // nodes that attach directly to the root get no path.
  prims[0] = stage->findPrim(stage->defaultPrimPath());
  primPaths[0] = stage->defaultPrimPath();
  // The root stands for the default prim, so that parent searches stop there.
  exportMap.nodes[0].exported = true;
  for (uint32_t i = 0; i < n; ++i) assignChildNames(i);
  skyGroups.clear();
  // Starts at 1 because node 0 is the default prim and never gets a sky group; getPrimParent
  // leaves it out in the same way.
  for (uint32_t i = 1; i < n; ++i) {
    if (exportMap.nodes[i].object->getTypeCode() != fourCC("SKYO")) continue;
    SkyGroup group;
    group.group = uint32_t(skyGroups.size());
    group.nodeIndex = i;
    skyGroups.push_back(group);
  }
  return true;
}

// Names need to be unique only among the children of one node, so the set and the counters start
// anew on each call. Siblings "Cube 1" and "Cube_1" both sanitize to "Cube_1"; the first keeps it
// and the second gets another number.
void SceneExportMapUSD::assignChildNames(uint32_t p_nodeIndex) {
  const std::vector<uint32_t>& children = exportMap.nodes[p_nodeIndex].exportChildren;
  std::unordered_set<std::string> given;
  // The default prim also holds the scope the material writers put every material under: an
  // object of that name beside it would take over the scope's path, and the materials with it.
  if (p_nodeIndex == 0) given.insert("Materials");
  std::unordered_map<std::string, uint64_t> next;
  for (const uint32_t child : children) {
    if (child >= primNames.size()) continue;
    std::string candidate = exportMap.nodes[child].object->name;
    sanitizePrimName(candidate);
    candidate = uniqueSanitizedPrimName(
        candidate, [&given](const std::string& p_name) { return given.count(p_name) != 0; }, next);
    given.insert(candidate);
    primNames[child] = candidate;
  }
}

// The search begins at the node itself, so callers pass the parent of the node they want to place.
// Below a sky the answer is its group prim, not the sky prim. The result is -1 while the ancestor
// found has not been configured.
int64_t SceneExportMapUSD::getPrimParent(uint32_t p_nodeIndex, std::string* r_path) const {
  const uint32_t n = uint32_t(exportMap.nodes.size());
  if (p_nodeIndex >= n) return -1;
  const uint32_t found = exportMap.findExportedAncestor(p_nodeIndex);
  if (found != 0 && exportMap.nodes[found].object->getTypeCode() == fourCC("SKYO")) {
    const int32_t group = findSkyGroup(found);
    if (group >= 0) {
      if (r_path) *r_path = skyGroups[size_t(group)].path;
      return skyGroups[size_t(group)].prim;
    }
    logWarning("SceneExportMapUSD::getPrimParent - findSkyGroup returned -1 for sky %s",
               exportMap.nodes[found].object->name.c_str());
  }
  if (r_path) *r_path = primPaths[found];
  return prims[found];
}

// Joins the stored path of the prim parent and the node's own name: "/World/Rig" and "Arm" give
// "/World/Rig/Arm". Nodes that are not exported add no segment. An empty string means failure.
std::string SceneExportMapUSD::generatePath(uint32_t p_nodeIndex) const {
  if (p_nodeIndex >= primNames.size()) {
    logWarning("SceneExportMapUSD::generatePath - invalid index");
    return std::string();
  }
  const uint32_t parent = exportMap.nodes[p_nodeIndex].parentIndex;
  std::string parentPath;
  if (getPrimParent(parent, &parentPath) < 0) {
    logWarning("SceneExportMapUSD::generatePath - !primParent from index %i", int(parent));
    return std::string();
  }
  return parentPath + "/" + primNames[p_nodeIndex];
}

int32_t SceneExportMapUSD::findSkyGroup(uint32_t p_nodeIndex) const {
  for (size_t i = 0; i < skyGroups.size(); ++i)
    if (skyGroups[i].nodeIndex == p_nodeIndex) return int32_t(i);
  return -1;
}

bool SceneExportMapUSD::configureExportNodeUSD(uint32_t p_nodeIndex) {
  const uint32_t n = uint32_t(exportMap.nodes.size());
  if (p_nodeIndex >= n) {
    logWarning("SceneExportMapUSD::configureExportNodeUSD - index %i exceeds total %i", int(p_nodeIndex), int(n));
    return false;
  }
  const ExportNode& node = exportMap.nodes[p_nodeIndex];
  if (!node.exported) {
    logWarning("SceneExportMapUSD::configureExportNodeUSD - index %i is not flagged for export!", int(p_nodeIndex));
    return false;
  }
  if (p_nodeIndex == 0) return prims[0] >= 0;
  std::string path = generatePath(p_nodeIndex);
  if (!isValidUsdPrimPath(path)) {
    logWarning("SceneExportMapUSD::processNodes - Object %i of %i has invalid path: %s", int(p_nodeIndex), int(n),
               path.c_str());
    // With an invalid path nothing is created; the result then tells whether the node already had
    // a prim.
    return prims[p_nodeIndex] >= 0;
  }
  SceneObject* object = node.object;
  const bool sky = object->getTypeCode() == fourCC("SKYO");
  if (sky) {
    const int32_t group = findSkyGroup(p_nodeIndex);
    if (group >= 0) {
      const int64_t groupPrim = stage->definePrim(path, "Xform");
      if (groupPrim >= 0) {
        // The group keeps the shorter path for the sky's descendants, while primPaths gets the
        // extended one: "/World/Sky" against "/World/Sky/SkyBox". If the group prim cannot be
        // made, the sky prim takes the plain path.
        skyGroups[size_t(group)].prim = groupPrim;
        skyGroups[size_t(group)].path = path;
        usd::setUsdAttribute(stage->prim(groupPrim), "orvoSkyGroup", "bool", usd::UsdValue::makeBool(true), true);
        path += "/SkyBox";
      }
    } else {
      logWarning("SceneExportMapUSD::createNode - findSkyGroup returned -1 for sky %s", object->name.c_str());
    }
  }
  const int64_t prim = generateSceneExportPrim(node, path, *stage, settings);
  if (prim < 0) {
    logWarning("SceneExportMapUSD::processNodes - !generateSceneExportPrim for %i of %i", int(p_nodeIndex), int(n));
    return false;
  }
  // Stored only after the prim exists, because getPrimParent hands these two values to every node
  // attached below.
  prims[p_nodeIndex] = prim;
  primPaths[p_nodeIndex] = path;
  usd::UsdPrimSpec& spec = stage->prim(prim);
  const std::string& type = spec.typeName;
  // Prims of these three types get no transform attributes, and neither do skies.
  const bool xformable = type != "Scope" && type != "Material" && type != "GeomSubset";
  if (xformable && !sky) {
    // The matrix is relative to the nearest exported ancestor, so the transforms of skipped nodes
    // in between are folded into it.
    const matrix local = exportMap.getLocalTransform(p_nodeIndex);
    double values[16];
    for (int k = 0; k < 16; ++k) values[k] = double(local.m[k]);
    usd::setUsdAttribute(spec, "xformOp:transform", "matrix4d", usd::usdTuple(values, 16));
    usd::setUsdAttribute(spec, "xformOpOrder", "token[]", usd::usdTextArray(usd::ValueKind::Token, {"xformOp:transform"}),
                         false, true);
  }
  if ((object->flags & SOF_HIDDEN) != 0)
    usd::setUsdAttribute(spec, "visibility", "token", usd::UsdValue::makeText(usd::ValueKind::Token, "invisible"));
  return true;
}

// Translates a position in export order into a node index: with exportIndices 0 2 5, position 1
// configures node 2. Calling it for ascending positions meets every parent before its children.
bool SceneExportMapUSD::configureExportPosition(uint32_t p_exportIndex) {
  if (p_exportIndex >= exportMap.exportIndices.size()) {
    logWarning("SceneExportMapUSD::configureExportNodeUSD - export index %i exceeds total %i", int(p_exportIndex),
               int(exportMap.exportIndices.size()));
    return false;
  }
  return configureExportNodeUSD(exportMap.exportIndices[p_exportIndex]);
}

}  // namespace orvo
