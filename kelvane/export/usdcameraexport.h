// The USD prim of a camera object: a UsdGeomCamera with the lens as the standard attributes
// (projection, clipping range in the file's centimetre-like scale, focal length and apertures
// on a 24 mm film back, focus distance and f-stop while depth of field is on), and everything
// else the camera carries (orbit and pan limits, depth of field, colour curves, post effects,
// lens flare, motion blur, distortion) as 64 custom "orvo" attributes the importer reads back.
#pragma once

#include <string>

namespace orvo {

class CameraSceneObject;
class USDExportStage;

void exportUSDCamera(CameraSceneObject* p_camera, const std::string& p_path, USDExportStage& r_stage);

}  // namespace orvo
