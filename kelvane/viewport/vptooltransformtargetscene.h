// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolTransform::TargetScene: the transform tool's target over the selected scene objects.
//
// Edited objects are the selected ones that carry the transformable flag and none of whose
// ancestors is selected (the others move with their parents). One selected object puts the
// gizmo on its pivot frame; two or more (or World Space) put a world-aligned frame at the
// centre of the box of the edited objects' pivots, cached under a key of the selection's uids,
// the animation frame and the current tool's activation count, and moved along with every
// edit. The cache also notes where the edited objects stood after its last build or edit, so
// objects moved some other way (undo, the Transform panel, a script) rebuild it. Undo labels: "Translate Cube" for one object named Cube, "Translate Objects" for more.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "viewport/vptooltransform.h"

namespace orvo {

class SceneObject;

class VPToolTransform::TargetScene : public VPToolTransform::Target {
 public:
  // p_scene is not held; null follows the editor's current scene.
  explicit TargetScene(Scene* p_scene = nullptr) : m_scene(p_scene) {}

  bool isEmpty() override;
  bool isLocked() override;
  void getTransform(matrix& r_frame, bool p_worldSpace) override;
  bool setTransform(const matrix& p_delta, bool p_relative, bool p_pivotOnly, bool p_scaleOnly,
                    std::string p_undoLabel) override;

  Scene* scene() const;
  // The selected objects that an edit moves.
  std::vector<SmartReference<SceneObject>> editedObjects() const;

  // The frame the last getTransform gave: the gizmo frame that relative edits are expressed in.
  matrix lastFrame = matrix::identity();
  matrix cachedFrame = matrix::identity();
  uint64_t cachedKey = 0;
  // A hash of the edited objects' pivot frames as the cached frame last saw them.
  uint64_t cachedPlacement = 0;

 private:
  Scene* m_scene;
};

}  // namespace orvo
