#include "editor/clipboardtrackdata.h"

#include "anim/animatedproperty.h"
#include "anim/animatedpropertyset.h"
#include "anim/propertygroup.h"
#include "anim/timeline.h"
#include "core/actionnames.h"
#include "core/log.h"
#include "editor/graphcurvedata.h"
#include "editor/propertycurveeditor.h"
#include "scene/scene.h"

namespace orvo {

bool ClipBoardTrackData::saveSelectedTrackData(const GraphCurveData& p_curve) {
  // 1.
  objectId = p_curve.objectId;
  materialName = p_curve.materialName;
  propertyName = "NONE";
  keys.clear();
  groupPath.clear();
  // 2.
  AnimatedPropertySet* set = p_curve.getPropertySet();
  if (!set || !p_curve.property) return false;
  // 3. A name that does not fit the record is cut.
  propertyName = p_curve.property->name.substr(0, kNameCapacity - 1);
  // 4.
  for (uint32_t i = 0; i < p_curve.selectionCount(); ++i) {
    uint32_t index = 0;
    if (!p_curve.selectedKnotKeyFrameIndex(i, index)) continue;
    keys.push_back(p_curve.property->keys.getKeyFrame(index));
  }
  // 5.
  if (PropertyGroup* group = set->findGroupOfProperty(p_curve.property)) {
    for (PropertyGroup* g = group; g; g = g->parent) groupPath.push_back(g->getName());
  } else {
    logWarning("INTERNAL ERROR ClipBoardTrackData::saveSelectedTrackData - can't get property group");
  }
  // 6.
  return !keys.empty();
}

bool ClipBoardTrackData::earliestFrame(uint32_t& r_frame) const {
  if (keys.empty()) return false;
  r_frame = keys.front().frame;
  for (const KeyFrame& key : keys)
    if (key.frame < r_frame) r_frame = key.frame;
  return true;
}

bool ClipBoardTrackData::pasteSelectedTrackData(PropertyCurveEditor& r_editor, int64_t p_frameOffset) const {
  // 1. Every record goes to the first curve's owner.
  GraphCurveData* first = r_editor.curveCount() ? r_editor.getCurve(0) : nullptr;
  if (!first) return false;
  AnimatedPropertySet* set = first->getPropertySet();
  if (!set) return false;
  // A locked object takes no keys, as with every other edit of its curves.
  if (!first->isEditable()) return false;
  PropertyGroup* root = set->getRootGroup();
  // 2. The group path from the root towards the innermost group.
  PropertyGroup* g = nullptr;
  const size_t n = groupPath.size();
  if (root && n > 0) {
    g = root->hasName(groupPath[n - 1].c_str()) ? root : root->findChild(groupPath[n - 1].c_str());
    if (g) {
      for (size_t i = 1; i < n; ++i) {
        const std::string& s = groupPath[n - 1 - i];
        if (!g) g = root;
        if (g->hasName(s.c_str())) continue;
        g = g->findChild(s.c_str());
      }
    }
  }
  AnimatedProperty* target = nullptr;
  if (g)
    for (AnimatedProperty* property : g->properties)
      if (property && property->name == propertyName) {
        target = property;
        break;
      }
  // 4.
  if (!target) {
    logWarning("WARNING: ClipBoardTrackData::pasteSelectedTrackData no matching animated property\n");
    return true;
  }
  // A property whose keying is disabled keeps its keys.
  if (target->locked) return true;
  // 3. Existing keys keep their mode and weights; new ones get weights 1.0. Keys that would
  //    land past the end of the sequence are left out: no key move or selection reaches them
  //    there, yet they would bend the curve before the end.
  const Scene* scene = r_editor.scene();
  const int64_t frames = scene ? int64_t(scene->timeline.frameCount) : int64_t(0xFFFFFFFFu) + 1;
  std::vector<KeyFrame> shifted;
  shifted.reserve(keys.size());
  size_t leftOut = 0;
  for (const KeyFrame& key : keys) {
    const int64_t frame = int64_t(key.frame) + p_frameOffset;
    if (frame < 0 || frame >= frames) {
      ++leftOut;
      continue;
    }
    shifted.push_back(key);
    shifted.back().frame = uint32_t(frame);
  }
  if (leftOut)
    logWarning("ClipBoardTrackData::pasteSelectedTrackData - %u keys of %s would land outside the sequence and are not pasted",
               unsigned(leftOut), propertyName.c_str());
  target->keys.setKeyFrames(shifted);
  return true;
}

bool copyKeyframeTracks(ClipBoardTracks& r_clipboard, const PropertyCurveEditor& p_editor) {
  bool cleared = false;
  for (uint32_t i = 0; i < p_editor.curveCount(); ++i) {
    std::unique_ptr<ClipBoardTrackData> record(new ClipBoardTrackData());
    if (!record->saveSelectedTrackData(*p_editor.getCurve(i))) continue;
    if (!cleared) {
      r_clipboard.clear();
      cleared = true;
    }
    r_clipboard.push_back(std::move(record));
  }
  return !r_clipboard.empty();
}

void pasteKeyframeTracks(const ClipBoardTracks& p_clipboard, PropertyCurveEditor& r_editor) {
  Scene* scene = r_editor.scene();
  if (scene) {
    const Timeline& timeline = scene->timeline;
    // 1.
    uint32_t b = timeline.frameCount;
    for (const auto& record : p_clipboard) {
      uint32_t earliest = 0;
      if (record->earliestFrame(earliest) && earliest < b) b = earliest;
    }
    // 2.
    if (b != timeline.frameCount) {
      // Any distance between two frames: keys copied past frame 2^31 pasted near the start
      // wrapped in 32 bits and went past the end of the sequence.
      const int64_t offset = int64_t(timeline.frame) - int64_t(b);
      for (const auto& record : p_clipboard) record->pasteSelectedTrackData(r_editor, offset);
    }
  }
  // 3.
  setPendingActionNameIfNone("Paste Keyframe Data");
}

}  // namespace orvo
