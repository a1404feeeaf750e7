/*
 * Carries curve and row state over a rebuild of the scene in two static lists. saveStateData
 * appends to them and restoreStateData consumes them, so the two calls belong in pairs. The
 * restore works from the outside in: first the tree and its selected rows, then the curves made
 * from those rows, and last the range and selected keys of each curve. Properties are looked up
 * afresh in the rebuilt sets, because the old pointers do not survive.
 */
#include "editor/propertyeditorselectionstate.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "anim/animatedproperty.h"
#include "anim/animatedpropertyset.h"
#include "core/log.h"
#include "editor/animatedpropertyeditor.h"
#include "editor/graphcurvedata.h"
#include "editor/propertycurveeditor.h"
#include "editor/propertyexplorercontrol.h"
#include "material/materialanimator.h"
#include "material/materialresource.h"
#include "resource/resource.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace orvo {

std::vector<std::unique_ptr<PropertyCurveState>> PropertyEditorSelectionState::savedCurveStates;
std::vector<ExplorerRowState> PropertyEditorSelectionState::savedExplorerRows;

void PropertyEditorSelectionState::saveStateData(AnimatedPropertyEditor& r_editor) {
  PropertyCurveEditor* editor = r_editor.getCurveEditor();
  for (uint32_t i = 0; editor && i < editor->curveCount(); ++i) {
    std::unique_ptr<PropertyCurveState> state(new PropertyCurveState());
    // A curve whose property was not found leaves no record; the unique_ptr frees it at the end of
    // the pass.
    if (state->saveStateData(*editor->curves[i])) savedCurveStates.push_back(std::move(state));
  }
  if (PropertyExplorerControl* explorer = r_editor.getExplorer()) explorer->saveRowStates(savedExplorerRows);
}

void PropertyEditorSelectionState::restoreStateData(AnimatedPropertyEditor& r_editor) {
  Scene* scene = r_editor.scene();
  PropertyExplorerControl* explorer = r_editor.getExplorer();
  PropertyCurveEditor* editor = r_editor.getCurveEditor();
  // Declared ahead of the first return so that its destructor also runs for the early exits here
  // and inside the loop.
  struct Clear {
    ~Clear() {
      savedCurveStates.clear();
      savedExplorerRows.clear();
    }
  } clear;  // 4. every way out empties both lists
  if (!scene || !explorer || !editor) return;
  // 1.-2.
  r_editor.syncWithScene(true);
  explorer->restoreRowStates(savedExplorerRows);
  savedExplorerRows.clear();
  // 3.
  if (savedCurveStates.empty()) return;
  // The restored row selection decides which curves exist, so they are made before the loop looks
  // for them.
  r_editor.refreshCurves();
  for (const auto& state : savedCurveStates) {
    // 3.1
    AnimatedPropertySet* set = nullptr;
    std::string owner = state->materialName;
    // With an id of 0 the set can come only from the material scan below.
    if (state->objectId != 0) {
      SceneObject* object = scene->findObjectById(state->objectId);
      if (!object) {
        logWarning("PropertyEditorSelectionState::restoreStateData obsolete objectID");
        return;
      }
      set = object->getPropertySet();
      owner = object->name;
    }
    SmartReference<ResourceCacheIterator> it;
    const char* name = nullptr;
    while (Resource* resource = nextResource(it, &name)) {
      if (resource->typeCode() != RESOURCE_MATERIAL) continue;
      MaterialResource* material = static_cast<MaterialResource*>(resource);
      if (!material->name() || state->materialName != material->name()) continue;
      if (MaterialAnimator* animator = material->getAnimator()) set = animator->getPropertySet();
    }
    // 3.2
    if (!set) {
      logWarning("PropertyEditorSelectionState::restoreStateData - no target properties to restore");
      return;
    }
    // 3.3
    AnimatedProperty* property =
        state->propertyIndex >= 0 ? set->getAnimatedProperty(uint32_t(state->propertyIndex)) : nullptr;
    if (!property) {
      logWarning("WARNING: PropertyEditorSelectionState::restoreStateData , can't find property %s (index %i) for object %s\n",
                 state->propertyName.c_str(), int(state->propertyIndex), owner.c_str());
      // Only this curve is skipped, whereas a missing owner above ends the restore for the
      // remaining curves too.
      continue;
    }
    // 3.4
    if (property->name != state->propertyName) {
      // The index alone is not enough: if index 4 was "Scale" and the rebuilt set has "Angle"
      // there, the saved range and keys belong to another property.
      logWarning("WARNING: PropertyEditorSelectionState::restoreStateData Unable to restore state for selected property, "
                 "expected %s at index %i, found %s\n",
                 state->propertyName.c_str(), int(state->propertyIndex), property->name.c_str());
      continue;
    }
    // 3.5 Counts are bounded by the live keys: an old index past the end selects nothing.
    for (const auto& curve : editor->curves) {
      if (curve->property != property) continue;
      curve->frameIndices.clear();
      curve->keyframeIndices.clear();
      curve->fittedMax = state->fittedMax;
      curve->fittedMin = state->fittedMin;
      const KeyFrameSequence& keys = property->keys;
      std::vector<uint32_t> frames;
      for (size_t l = 0; l < state->selectedFrames.size(); ++l) {
        // -1 means not found; 64 bits leave room for it beside every uint32_t frame.
        int64_t frame = -1;
        // The keys are in frame order, so the saved frame is looked up, not scanned for.
        const KeyFrame* first = keys.keys();
        const KeyFrame* end = first + keys.getKeyFrameCount();
        const int64_t wanted = state->selectedFrames[l];
        const KeyFrame* at = std::lower_bound(first, end, wanted, [](const KeyFrame& p_key, int64_t p_frame) {
          return int64_t(p_key.frame) < p_frame;
        });
        if (at != end && int64_t(at->frame) == wanted) frame = at->frame;
        // Example: frame 30 was saved with key index 2. If the live keys are at 0, 10 and 20,
        // frame 30 is missing and index 2 gives frame 20; with only two keys left the entry is
        // dropped.
        if (frame < 0 && l < state->selectedKeyIndices.size() && state->selectedKeyIndices[l] < keys.getKeyFrameCount())
          frame = keys.keys()[state->selectedKeyIndices[l]].frame;
        if (frame >= 0) frames.push_back(uint32_t(frame));
      }
      curve->selectFrames(frames);
    }
  }
}

}  // namespace orvo
