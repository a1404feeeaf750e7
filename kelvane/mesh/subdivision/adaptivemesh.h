// The adaptive mesh of a subdivided mesh object: what the level builder keeps between runs.
//
// Holds the input level of the last run (so that the next run on the same base mesh reuses its
// polygons, fusing and neighbours), the detail thresholds measured on the deepest level and
// the face count of every level. The surface grids that display the result are built on this
// record by the adaptive-mesh code; until then the record carries only what the level builder
// reads and writes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mesh/subdivision/subdivlevel.h"

namespace orvo {

class AdaptiveMesh {
 public:
  // Drops the generated state; the input level survives with p_keepBaseInputLevel.
  void clear(bool p_keepBaseInputLevel) {
    reductionThresholds.clear();
    levelInfo.clear();
    fusedMap.clear();
    if (!p_keepBaseInputLevel) baseInputLevel.reset();
  }

  std::unique_ptr<SubDivLevel> baseInputLevel;  // level 0 of an earlier run, or none
  std::vector<float> reductionThresholds;       // ascending, the first 0.0
  std::vector<uint32_t> levelInfo;              // faces per level: level 0's polygons, then sub-quads
  std::vector<uint32_t> fusedMap;               // per full-mesh vertex: the first vertex at its position vertex
};

}  // namespace orvo
