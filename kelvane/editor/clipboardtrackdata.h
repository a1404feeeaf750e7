// ClipBoardTrackData: one copied key track of the curve editor: the selected keys of one curve,
// whole, with the property's name and the names of the groups that hold it (innermost first).
// The curve editor keeps a list of them (its own clipboard, not the system's); a paste writes
// each track into the property of the same group path and name of the object or material the
// editor shows first, shifted so that the earliest copied key lands on the current frame.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "anim/keyframe.h"

namespace orvo {

class GraphCurveData;
class PropertyCurveEditor;

class ClipBoardTrackData {
 public:
  static constexpr uint32_t kNameCapacity = 512;

  // Fills the record from the curve's selected keys; true when at least one key was copied.
  bool saveSelectedTrackData(const GraphCurveData& p_curve);
  // Writes the keys at frame + p_frameOffset into the matching property of the editor's first
  // curve's owner. False only when the editor has no curve or no property set.
  bool pasteSelectedTrackData(PropertyCurveEditor& r_editor, int64_t p_frameOffset) const;
  // The smallest key frame; false without keys.
  bool earliestFrame(uint32_t& r_frame) const;

  uint64_t objectId = 0;
  std::string materialName;
  std::vector<KeyFrame> keys;
  // At most kNameCapacity - 1 bytes: a longer name is cut.
  std::string propertyName = "NONE";
  std::vector<std::string> groupPath;  // innermost group first, the root group last
};

using ClipBoardTracks = std::vector<std::unique_ptr<ClipBoardTrackData>>;

// The selected keys of every curve of the editor replace the clipboard (a copy that finds none
// keeps it); true when the clipboard holds a record afterwards.
bool copyKeyframeTracks(ClipBoardTracks& r_clipboard, const PropertyCurveEditor& p_editor);
// Every record pasted so that the earliest copied key lands on the current frame; names the
// pending undo step "Paste Keyframe Data".
void pasteKeyframeTracks(const ClipBoardTracks& p_clipboard, PropertyCurveEditor& r_editor);

}  // namespace orvo
