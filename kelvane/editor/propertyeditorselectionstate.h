// PropertyEditorSelectionState: keeps the "Keyframes" window's state across an undo or redo
// step, which destroys and recreates the scene objects, their properties and their keys. Right
// before the history is read every curve's state and the explorer's row states are saved into
// two process-wide lists; right after the scene was rebuilt the explorer is rebuilt and the
// curves and their selected keys are applied again, matching properties by owner, index and
// name and keys by frame (the old key index as a fallback). Every restore empties the lists.
// Problems are logged warnings. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "editor/propertycurvestate.h"
#include "editor/propertyexplorerentry.h"

namespace orvo {

class AnimatedPropertyEditor;

class PropertyEditorSelectionState {
 public:
  static void saveStateData(AnimatedPropertyEditor& r_editor);
  static void restoreStateData(AnimatedPropertyEditor& r_editor);

  static std::vector<std::unique_ptr<PropertyCurveState>> savedCurveStates;
  static std::vector<ExplorerRowState> savedExplorerRows;
};

}  // namespace orvo
