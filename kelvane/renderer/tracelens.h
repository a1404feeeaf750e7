// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The lens a camera trace sees: the physical lens of a 24 mm-high film frame for the camera's
// field of view, its aperture from the f-number, the focus distance, the aperture's aspect,
// rotation and image. Main thread only (it reads the options' aperture texture).
#pragma once

#include <cstdint>

#include "renderer/tracebackend.h"

namespace cpr {
class Texture;
}

namespace orvo {

struct SceneRenderOptions;

// The focal length in millimetres for the lens field of view (the field of view when the lens
// one is exactly 0); 0 when the angle is not within (0, 180) degrees.
float traceFocalLengthMm(const SceneRenderOptions& p_options);

// The camera-trace lens of the options for the scene unit (0 mm, 1 cm, 2 m, 3 km, 4 in, 5 ft,
// 6 yd, 7 mi; above 7 metres; below 0 no aperture). Without a positive f-number, focal length
// or unit every lens value is 0. p_white stands in for a missing aperture image; p_backdrop is
// passed through.
TraceLensParams computeTraceLensParams(const SceneRenderOptions& p_options, int32_t p_sceneUnit,
                                       const cpr::Texture* p_white, const cpr::Texture* p_backdrop);

}  // namespace orvo
