// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "renderer/tracelens.h"

#include <cmath>

#include "render/scenerenderoptions.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

// Turns camera options into the numbers a camera trace needs. The field of view becomes a focal
// length, which together with the scene unit and the f-number gives the aperture radius in scene
// units; focus distance, aspect, rotation and images are filled in beside it.
constexpr double kDegrees = 0.017453292;
constexpr const char* kCircleAperture = "data/texture/aperture/Circle.zpic";

// Metres per scene unit; 0 for a unit below 0.
double unitMetres(int32_t p_unit) {
  static const double kMetres[8] = {0.001, 0.01, 1.0, 1000.0, 0.0254, 0.3048, 0.9144, 1609.344};
  if (p_unit < 0) return 0.0;
  // An index past the table reads entry 2, so unknown units count as metres.
  return kMetres[p_unit > 7 ? 2 : p_unit];
}

}  // namespace

float traceFocalLengthMm(const SceneRenderOptions& p_options) {
  const double degrees = p_options.lensFieldOfView == 0.0f ? p_options.fieldOfView : p_options.lensFieldOfView;
  // A field of view at or below 0, or at or past 180 degrees, has no lens (and NaN none either).
  if (!(degrees > 0.0 && degrees < 180.0)) return 0.0f;
  const double tangent = std::tan(degrees * kDegrees * 0.5);
  if (!(tangent > 0.0) || !std::isfinite(tangent)) return 0.0f;
  // Half the film height over the half-angle's tangent: 90 degrees gives 24 / (2 x 1) = 12 mm.
  return float(24.0 / (2.0 * tangent));
}

TraceLensParams computeTraceLensParams(const SceneRenderOptions& p_options, int32_t p_sceneUnit,
                                       const cpr::Texture* p_white, const cpr::Texture* p_backdrop) {
  TraceLensParams lens;
  lens.apertureImage = p_white;
  lens.backdrop = p_backdrop;
  // Written as a negation so that a NaN f-number also returns here, with only the two images set.
  if (!(p_options.fStop > 0.0f)) return lens;
  const double focal = traceFocalLengthMm(p_options);
  const double metres = unitMetres(p_sceneUnit);
  // Aperture radius in scene units: 50 mm at f/2 in centimetres is 50 / 10 / 2 x 0.5 = 1.25.
  if (focal > 0.0 && metres > 0.0) lens.lens[0] = float(focal / (metres / 0.001) / double(p_options.fStop) * 0.5);
  const float focus = p_options.stickyFocus ? p_options.stickyFocusDistance : p_options.focusDistance;
  lens.lens[1] = focus > 0.0f ? focus : 0.0f;
  lens.lens[2] = 1.0f / heldApertureRatio(p_options.apertureRatio);
  const double rotation = double(p_options.apertureRotation) * kDegrees;
  lens.rotationCos = float(std::cos(rotation));
  lens.rotationSin = float(std::sin(rotation));
  lens.circularAperture = p_options.aperture.path == kCircleAperture ? 1 : 0;
  // A plain pointer that holds no reference: the options' texture must outlive the use of the
  // lens.
  if (const TextureResource* texture = p_options.aperture.texture.get()) lens.apertureImage = &texture->texture();
  return lens;
}

}  // namespace orvo
