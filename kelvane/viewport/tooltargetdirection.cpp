// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/tooltargetdirection.h"

#include <cmath>

#include "core/actionnames.h"
#include "scene/sceneobject.h"

namespace orvo {

// Converts between three stored angles and a rotation frame, so that a gizmo edit goes from angles
// to a frame, takes the delta and comes back as angles. setTransform runs that path through
// getTransform, setFromMatrix, anglesOf and setFromAngles, and wrapDegrees bounds each of the
// three angles before it is stored. The borrowed array is the only store: when it is null, reads
// give the identity and writes change nothing.
matrix ToolTargetDirection::frameOf(const float p_degrees[3]) {
  matrix frame = matrix::identity();
  rotateMatrixAboutAxis(frame, p_degrees[1], 1);
  rotateMatrixAboutAxis(frame, p_degrees[0], 0);
  rotateMatrixAboutAxis(frame, p_degrees[2], 2);
  return frame;
}

float ToolTargetDirection::wrapDegrees(float p_degrees) {
  if (!std::isfinite(p_degrees)) return 0.0f;
  // fmod keeps the sign of its argument: -450 gives -90, which the next line lifts to 270.
  float wrapped = std::fmod(p_degrees, 360.0f);
  if (wrapped < 0.0f) wrapped += 360.0f;
  // A tiny negative angle rounds up to a full turn: that is 0.
  if (!(wrapped < 360.0f)) wrapped = 0.0f;
  return wrapped;
}

void ToolTargetDirection::anglesOf(const matrix& p_frame, float r_degrees[3]) {
  r_degrees[0] = r_degrees[1] = r_degrees[2] = 0.0f;
  // A broken frame (a NaN or infinite value anywhere) names no direction: every angle is 0.
  for (float v : p_frame.m)
    if (!std::isfinite(v)) return;
  matrix frame = p_frame;
  // Done on a copy, so that the angles are read from unit axes at right angles even if the edit
  // scaled or skewed the frame.
  orthonormalizeMatrix(frame);
  const Vector3 euler = matrixToEuler(frame);
  const float radians[3] = {euler.x, euler.y, euler.z};
  for (int i = 0; i < 3; ++i) {
    float angle = radians[i];
    if (std::isnan(angle)) angle = 0.0f;
    // A full turn in radians: -0.5236 becomes 5.7596, stored as about 330 degrees.
    if (angle < 0.0f) angle += 6.2831855f;
    r_degrees[i] = wrapDegrees(angle * 57.295776f);
  }
}

void ToolTargetDirection::getTransform(matrix& r_frame, bool) {
  const float none[3] = {0.0f, 0.0f, 0.0f};
  r_frame = frameOf(direction ? direction : none);
}

void ToolTargetDirection::setFromAngles(float p_x, float p_y, float p_z) {
  if (!direction) return;
  direction[0] = wrapDegrees(p_x);
  direction[1] = wrapDegrees(p_y);
  direction[2] = wrapDegrees(p_z);
  // An owner with three floats has no such element; writing it there would run past the array.
  if (hasFourth) direction[3] = 0.0f;
}

void ToolTargetDirection::setFromMatrix(const matrix& p_frame) {
  float angles[3];
  anglesOf(p_frame, angles);
  setFromAngles(angles[0], angles[1], angles[2]);
}

bool ToolTargetDirection::setTransform(const matrix& p_delta, bool p_relative, bool, bool, std::string) {
  matrix current;
  getTransform(current, true);
  setFromMatrix(p_relative ? applyThen(p_delta, current) : applyThen(current, p_delta));
  setPendingActionNameIfNone("Change Direction");
  return true;
}

}  // namespace orvo
