// PropertyCurveState: what an undo or redo step must keep of one curve of the curve editor:
// its owner (object id, or material name), the property's index in its set's flat list and its
// name, the fitted value range, and the selected keys by frame with their key indices as a
// fallback. Saved before the history is read, applied to the rebuilt scene after it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

class GraphCurveData;

class PropertyCurveState {
 public:
  // Fills the record from the curve; true when the curve's property was found in its set.
  bool saveStateData(const GraphCurveData& p_curve);

  uint64_t objectId = 0;
  std::string materialName;
  int32_t propertyIndex = -1;
  std::string propertyName;
  float fittedMax = 0.0f, fittedMin = 0.0f;
  std::vector<uint32_t> selectedFrames;
  std::vector<uint32_t> selectedKeyIndices;
};

}  // namespace orvo
