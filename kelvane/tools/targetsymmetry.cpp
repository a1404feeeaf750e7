// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/targetsymmetry.h"

#include <cmath>

#include "paint/brushsymmetrysettings.h"
#include "scene/sceneobject.h"
#include "tools/vptoolbrushsymmetry.h"

namespace orvo {

// Converts between a symmetry plane stored relative to its attachment frame and the world frame
// that the gizmo drags. Reading applies the plane first and the attachment second; writing
// multiplies by the inverse attachment, so storing an unmoved frame gives the same plane back.
// setTransform chains both and fires the tool's callback only after a successful store.
matrix TargetSymmetry::worldFrame(const BrushSymmetrySettings& p_settings) {
  return applyThen(p_settings.planeMatrix(), p_settings.attachmentFrame());
}

bool TargetSymmetry::storeWorldFrame(BrushSymmetrySettings& r_settings, const matrix& p_world) {
  for (float v : p_world.m)
    if (!std::isfinite(v)) return false;
  const bool radial = r_settings.mode == SYMMETRY_RADIAL;
  int32_t& preset = radial ? r_settings.radialAxis : r_settings.mirrorAxis;
  const int32_t previousPreset = preset;
  // The fixed presets have no frame of their own: a placed frame is a custom one.
  preset = AXIS_CUSTOM;
  // Read after the preset has become Custom, so the base comes from the record in the state being
  // stored; a base without an inverse puts the old preset back.
  matrix inverseBase = r_settings.attachmentFrame();
  if (!invertAffineMatrix(inverseBase)) {
    preset = previousPreset;
    return false;
  }
  XForm& plane = radial ? r_settings.radialPlane : r_settings.mirrorPlane;
  plane.setFromMatrix(applyThen(p_world, inverseBase));
  plane.updateMatrix();
  r_settings.validate();
  return true;
}

void TargetSymmetry::getTransform(matrix& r_frame, bool) {
  r_frame = tool ? worldFrame(tool->getSettings()) : identity;
}

bool TargetSymmetry::setTransform(const matrix& p_delta, bool, bool, bool, std::string) {
  if (!tool) return false;
  BrushSymmetrySettings& settings = tool->getSettings();
  if (!storeWorldFrame(settings, applyThen(worldFrame(settings), p_delta))) return false;
  if (!tool->onSettingsChanged.empty()) tool->onSettingsChanged();
  return true;
}

}  // namespace orvo
