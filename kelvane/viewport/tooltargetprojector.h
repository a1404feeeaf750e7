// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ToolTargetProjector: what the projector tools' gizmo edits, a layer effect's Projector. The
// gizmo sits at the projector's position (offset by the centre of the active texture project's
// linked-mesh bounds) with its orientation and unit axes; an edit composes the delta with the
// projector's full transform (scale kept), takes the offset back off and stores the result in
// the projector, naming the undo step after the handle ("Translate Projector", ...). The two
// pointers are the effect's and its project's, borrowed: the tool list that holds the target is
// rebuilt before either goes away.
#pragma once

#include "viewport/vptooltransform.h"

namespace orvo {

class LayerProject;
struct Projector;

class ToolTargetProjector : public VPToolTransform::Target {
 public:
  ToolTargetProjector(LayerProject* p_project, Projector* p_projector) : project(p_project), projector(p_projector) {}

  bool isEmpty() override { return projector == nullptr; }
  bool isLocked() override { return projector == nullptr; }
  void getTransform(matrix& r_frame, bool p_worldSpace) override;
  bool setTransform(const matrix& p_delta, bool p_relative, bool p_pivotOnly, bool p_scaleOnly,
                    std::string p_undoLabel) override;

  // The projection box: the projector's transform over the project's mesh bounds (their centre
  // added, the axes scaled by half the bounds' size); the unit cube through the projector
  // without a project or when the project has no meshes.
  matrix boxMatrix() const;
  // Edits applied since construction (the checks count them).
  int32_t applyCount = 0;

  LayerProject* project;
  Projector* projector;
};

}  // namespace orvo
