// SceneExportMapUSD: the scene export map laid out as the prim tree of a USD stage. Every node
// gets a prim name unique among the prims that hang beside it, a path under the prim of its
// nearest exported ancestor ("/World" for the root), its prim (generateSceneExportPrim), one
// transform operation with its local transform and, when explicitly hidden, visibility
// "invisible". A sky gets a group Xform of its own with the sky prim "SkyBox" beneath it.
//
// Lives for one export on the driver's stack: init once, configure the exported nodes in
// export order (parents first), destroyed after the stage was written. Failures are warnings
// with the method's name; the export goes on. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "export/sceneexportmap.h"
#include "export/usdexportsettings.h"

namespace orvo {

class USDExportStage;

class SceneExportMapUSD {
 public:
  struct SkyGroup {
    uint32_t group = 0;
    uint32_t nodeIndex = 0;
    int64_t prim = -1;  // spec of the group prim, -1 until configured
    std::string path;
  };

  SceneExportMap exportMap;
  USDExportStage* stage = nullptr;
  USDExportSettings settings;
  std::vector<std::string> primNames;
  std::vector<int64_t> prims;  // spec index per node, -1 until configured
  std::vector<std::string> primPaths;  // path per configured node
  std::vector<SkyGroup> skyGroups;

  bool init(SmartReference<SceneObject> p_root, USDExportStage* p_stage, const USDExportSettings& p_settings);
  bool configureExportNodeUSD(uint32_t p_nodeIndex);
  bool configureExportPosition(uint32_t p_exportIndex);
  // The prim a child of the node is created under (-1 when none), with its path.
  int64_t getPrimParent(uint32_t p_nodeIndex, std::string* r_path = nullptr) const;
  std::string generatePath(uint32_t p_nodeIndex) const;
  int32_t findSkyGroup(uint32_t p_nodeIndex) const;

 private:
  void assignChildNames(uint32_t p_nodeIndex);
};

// Turns every byte that is not an ASCII letter, digit or "_" into "_", then puts "_" in front
// of a leading digit; an empty text becomes "_". True when anything changed.
bool sanitizePrimName(std::string& r_text);

// A sanitized prim name that p_taken does not answer true for: the name itself, else the name
// with a number (makeUniqueName's, keeping a trailing number of the name with p_stripNumber),
// and past the thousand numbers that tries, the name, "_" and the next number of r_next[name]
// that is free, so that any count of siblings of one name gets names of their own. r_next lives
// as long as the names p_taken knows.
std::string uniqueSanitizedPrimName(const std::string& p_name, const std::function<bool(const std::string&)>& p_taken,
                                    std::unordered_map<std::string, uint64_t>& r_next, bool p_stripNumber = true);

}  // namespace orvo
