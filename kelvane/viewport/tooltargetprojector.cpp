// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/tooltargetprojector.h"

#include <cmath>

#include "core/actionnames.h"
#include "layers/layerproject.h"
#include "material/projector.h"

namespace orvo {

namespace {

// The centre of the active project's linked-mesh bounds; zero without one.
void activeCentre(float r_centre[3]) {
  r_centre[0] = r_centre[1] = r_centre[2] = 0.0f;
  if (LayerProject* active = currentProject())
    for (int k = 0; k < 3; ++k) r_centre[k] = active->linkedMeshes.center[k];
}

}  // namespace

void ToolTargetProjector::getTransform(matrix& r_frame, bool) {
  r_frame = matrix::identity();
  if (!projector) return;
  r_frame = projector->getTransform();
  float centre[3];
  activeCentre(centre);
  for (int k = 0; k < 3; ++k) r_frame.m[12 + k] += centre[k];
  // The gizmo shows the position and orientation, not the scale.
  for (int c = 0; c < 3; ++c) {
    float* axis = r_frame.m + 4 * c;
    const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (length > 0.0f && std::isfinite(length))
      for (int k = 0; k < 3; ++k) axis[k] /= length;
    axis[3] = 0.0f;
  }
}

bool ToolTargetProjector::setTransform(const matrix& p_delta, bool p_relative, bool, bool, std::string p_undoLabel) {
  if (!projector) return false;
  ++applyCount;
  float centre[3];
  activeCentre(centre);
  matrix current = projector->getTransform();
  for (int k = 0; k < 3; ++k) current.m[12 + k] += centre[k];
  matrix next = p_relative ? multiplyMatrix(current, p_delta) : multiplyMatrix(p_delta, current);
  for (int k = 0; k < 3; ++k) next.m[12 + k] -= centre[k];
  for (float v : next.m)
    if (!std::isfinite(v)) return false;
  projector->setTransform(next);
  // Nothing is posted: the undo history and the texture project's per-frame composite see the
  // projector's new values.
  setPendingActionNameIfNone(p_undoLabel + " Projector");
  return true;
}

matrix ToolTargetProjector::boxMatrix() const {
  matrix box = projector ? projector->getTransform() : matrix::identity();
  if (!project) return box;
  const LayerProject::LinkedMeshes& linked = project->linkedMeshes;
  // A project without meshes (or with empty bounds) has no box of its own: the unit cube
  // stands in.
  if (linked.meshes.empty()) return box;
  for (int k = 0; k < 3; ++k)
    if (!(linked.boundsMin[k] <= linked.boundsMax[k])) return box;
  for (int k = 0; k < 3; ++k) box.m[12 + k] += linked.center[k];
  for (int c = 0; c < 3; ++c) {
    const float half = 0.5f * (linked.boundsMax[c] - linked.boundsMin[c]);
    for (int k = 0; k < 3; ++k) box.m[4 * c + k] *= half;
  }
  return box;
}

}  // namespace orvo
