/*
 * Copies out of a live curve what is needed to find it again once the scene has been rebuilt:
 * owner, property index and name, fitted range and selected keys. The record holds ids, names and
 * numbers but no pointers, so it outlives the objects it describes. A false return leaves the
 * record partly filled, and PropertyEditorSelectionState then drops it.
 */
#include "editor/propertycurvestate.h"

#include "anim/animatedproperty.h"
#include "anim/animatedpropertyset.h"
#include "core/log.h"
#include "editor/graphcurvedata.h"
#include "editor/materialpaletteselection.h"
#include "material/materialanimator.h"
#include "material/materialresource.h"

namespace orvo {

bool PropertyCurveState::saveStateData(const GraphCurveData& p_curve) {
  // 1.
  objectId = p_curve.objectId;
  materialName = p_curve.materialName;
  // 2. A material's set is brought in line with its active subroutines before it is read.
  if (p_curve.isMaterialCurve)
    if (MaterialResource* material = paletteSelectedMaterial())
      if (MaterialAnimator* animator = material->getAnimator()) animator->verifyActiveSubRoutines();
  AnimatedPropertySet* set = p_curve.getPropertySet();
  // 3.
  if (!set) {
    logWarning("PropertyCurveState::saveStateData no properties?");
    return false;
  }
  // 4.
  propertyIndex = -1;
  fittedMax = p_curve.fittedMax;
  fittedMin = p_curve.fittedMin;
  // 5.
  for (uint32_t i = 0; i < set->getAnimatedPropertyCount(); ++i)
    if (set->getAnimatedProperty(i) == p_curve.property) {
      propertyIndex = int32_t(i);
      break;
    }
  // The second test covers a null property that equals a null entry of the set; its name is read
  // just below.
  if (propertyIndex < 0 || !p_curve.property) {
    logWarning("ERROR - PropertyCurveState::saveStateData could not locate property index - property editor state not "
               "being saved for undo/redo");
    return false;
  }
  // 6.
  propertyName = p_curve.property->name;
  // 7.
  selectedFrames.clear();
  selectedKeyIndices.clear();
  for (uint32_t i = 0; i < p_curve.frameIndices.size(); ++i) {
    selectedFrames.push_back(p_curve.frameIndices[i]);
    uint32_t index = 0;
    // The 0 keeps both lists the same length, since the restore pairs them by position.
    if (!p_curve.selectedKnotKeyFrameIndex(i, index)) index = 0;
    selectedKeyIndices.push_back(index);
  }
  // 8.
  return true;
}

}  // namespace orvo
