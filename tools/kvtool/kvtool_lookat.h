// The look-at camera of the render verbs' --look-at EX,EY,EZ,TX,TY,TZ.
#pragma once

#include <string>

namespace kvtool {

// Camera-to-world matrix of a camera at p_eye looking at p_target (the camera's -z toward the
// target) with +y up. A view straight down the y axis has -z up in the image (a top view), a
// view straight up +z, as any look-at picks another up vector when the view runs along it.
// False when the eye is the target: there is no view direction.
bool lookAtCamera(const float p_eye[3], const float p_target[3], float r_matrix[16]);

// Parses "EX,EY,EZ,TX,TY,TZ" (six finite numbers) into the eye and the target; false with
// r_error ("--look-at takes ...", or the eye equal to the target) otherwise.
bool parseLookAt(const std::string& p_text, float r_eye[3], float r_target[3], std::string& r_error);

}  // namespace kvtool
