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

// The projector's placement with its scale taken out: every component that is negative counts
// as its size alone and a zero one as 1, so that the axes it flips or flattens keep their
// direction through an edit. r_signs holds what each axis's size is multiplied by afterwards
// (the sign, or 0 for a flattened axis).
matrix workingTransform(const Projector& p_projector, float r_signs[3]) {
  Projector working = p_projector;
  for (int k = 0; k < 3; ++k) {
    const float s = p_projector.scale[k];
    r_signs[k] = s > 0.0f ? 1.0f : (s < 0.0f ? -1.0f : 0.0f);
    working.scale[k] = s == 0.0f ? 1.0f : std::fabs(s);
  }
  return working.getTransform();
}

}  // namespace

void ToolTargetProjector::getTransform(matrix& r_frame, bool) {
  r_frame = matrix::identity();
  if (!projector) return;
  float signs[3];
  r_frame = workingTransform(*projector, signs);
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
  // A move keeps the angles and sizes as they were typed: read back from the moved placement
  // they could come out otherwise (90, 0, 30 as 90, 330, 0) or off in their last digits.
  bool moveOnly = true;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 4; ++r) moveOnly = moveOnly && p_delta.m[4 * c + r] == (c == r ? 1.0f : 0.0f);
  if (moveOnly && p_delta.m[15] == 1.0f) {
    const matrix current = projector->getTransform();
    float step[3];
    for (int k = 0; k < 3; ++k)
      step[k] = p_relative ? current.m[k] * p_delta.m[12] + current.m[4 + k] * p_delta.m[13] +
                                 current.m[8 + k] * p_delta.m[14]
                           : p_delta.m[12 + k];
    for (int k = 0; k < 3; ++k)
      if (!std::isfinite(projector->translation[k] + step[k])) return false;
    for (int k = 0; k < 3; ++k) projector->translation[k] += step[k];
    setPendingActionNameIfNone(p_undoLabel + " Projector");
    return true;
  }
  // The edit is made on the placement with positive, non-zero sizes; a mirrored axis is
  // mirrored back afterwards (a local delta is seen through the mirror) and a flattened one stays
  // flat. Composed with the signed scale, a zero or negative size would give the orientation no
  // axis to keep or a flipped one, and the angles read back from it would change on a mere move.
  float signs[3];
  matrix current = workingTransform(*projector, signs);
  for (int k = 0; k < 3; ++k) current.m[12 + k] += centre[k];
  matrix delta = p_delta;
  if (p_relative)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) {
        const float row = signs[r] < 0.0f ? -1.0f : 1.0f, column = c < 3 && signs[c] < 0.0f ? -1.0f : 1.0f;
        delta.m[4 * c + r] *= row * column;
      }
  matrix next = p_relative ? multiplyMatrix(current, delta) : multiplyMatrix(delta, current);
  for (int k = 0; k < 3; ++k) next.m[12 + k] -= centre[k];
  for (float v : next.m)
    if (!std::isfinite(v)) return false;
  float scale[3];
  for (int c = 0; c < 3; ++c)
    scale[c] = signs[c] * std::sqrt(next.m[4 * c] * next.m[4 * c] + next.m[4 * c + 1] * next.m[4 * c + 1] +
                                    next.m[4 * c + 2] * next.m[4 * c + 2]);
  projector->setTransform(next);
  for (int c = 0; c < 3; ++c) projector->scale[c] = scale[c];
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
