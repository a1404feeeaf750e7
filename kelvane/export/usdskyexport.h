// The USD prim of the sky object: a dome light (the "SkyBox" prim under the sky's group) with
// the sky object's intensity, its orientation as a rotate-YZX operation and its environment as
// a panorama texture, the sky itself saved with the object's brightness values as a sky file
// into the export's resources folder (named after the sky; sky objects sharing a sky with other
// values get NAME_2, NAME_3, ...) and named by "orvoSky" so that the importer restores the exact
// sky, and the child-light brightness and background settings as custom attributes.
//
// The sky file's name is one safe path component. A sky file or panorama copy that cannot be
// written logs "cannot write PATH: REASON" and its attribute is left out rather than naming a
// missing file.
#pragma once

#include <string>

#include "export/usdexportsettings.h"

namespace orvo {

class SkyBoxSceneObject;
class USDExportStage;

void exportUSDSky(SkyBoxSceneObject* p_sky, const std::string& p_path, USDExportStage& r_stage,
                  const USDExportSettings& p_settings);

// The angle in radians, in (0, 2 pi], by which the orientation's first axis is turned about
// the vertical axis (an unturned orientation counts as a full turn).
float skyYawAngle(const float p_skyToWorld[16]);

}  // namespace orvo
