/*
 * Reads six comma-separated numbers as an eye and a target, and turns two such points into a
 * camera-to-world matrix stored row by row, with the eye in the last row. Both functions refuse an
 * eye that equals the target, since a view direction cannot be formed from it.
 */
#include "kvtool_lookat.h"

#include <cmath>
#include <cstdlib>

namespace kvtool {

namespace {

void cross(const float p_a[3], const float p_b[3], float r_out[3]) {
  r_out[0] = p_a[1] * p_b[2] - p_a[2] * p_b[1];
  r_out[1] = p_a[2] * p_b[0] - p_a[0] * p_b[2];
  r_out[2] = p_a[0] * p_b[1] - p_a[1] * p_b[0];
}

float normalize(float r_v[3]) {
  const float length = std::sqrt(r_v[0] * r_v[0] + r_v[1] * r_v[1] + r_v[2] * r_v[2]);
  if (length > 0.0f)
    for (int i = 0; i < 3; ++i) r_v[i] /= length;
  return length;
}

}  // namespace

bool lookAtCamera(const float p_eye[3], const float p_target[3], float r_matrix[16]) {
  float back[3] = {p_eye[0] - p_target[0], p_eye[1] - p_target[1], p_eye[2] - p_target[2]};
  // Written as a negated test so that a NaN length is refused too.
  if (!(normalize(back) > 0.0f)) return false;
  const float yUp[3] = {0.0f, 1.0f, 0.0f};
  float right[3];
  cross(yUp, back, right);
  // The length is the sine of the angle between the view and the y axis, so it vanishes for a
  // vertical view. Eye (0,5,0) over the origin gives back (0,1,0), then right (1,0,0) and up
  // (0,0,-1).
  if (!(normalize(right) > 1e-6f)) {
    // Along the y axis: a top view has -z up in the image, a view from below +z.
    const float zUp[3] = {0.0f, 0.0f, back[1] > 0.0f ? -1.0f : 1.0f};
    cross(zUp, back, right);
    normalize(right);
  }
  float up[3];
  cross(back, right, up);
  const float m[16] = {right[0], right[1], right[2], 0, up[0], up[1], up[2], 0,
                       back[0],  back[1],  back[2],  0, p_eye[0], p_eye[1], p_eye[2], 1};
  for (int i = 0; i < 16; ++i) r_matrix[i] = m[i];
  return true;
}

bool parseLookAt(const std::string& p_text, float r_eye[3], float r_target[3], std::string& r_error) {
  float values[6];
  size_t at = 0;
  for (int i = 0; i < 6; ++i) {
    const size_t comma = p_text.find(',', at);
    const std::string part = p_text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    char* end = nullptr;
    values[i] = std::strtof(part.c_str(), &end);
    // The sixth part alone must have no comma after it, so five or seven numbers both fail.
    if ((comma == std::string::npos) != (i == 5) || part.empty() || *end != '\0' || !std::isfinite(values[i])) {
      r_error = "--look-at takes EX,EY,EZ,TX,TY,TZ";
      return false;
    }
    at = comma + 1;
  }
  if (values[0] == values[3] && values[1] == values[4] && values[2] == values[5]) {
    r_error = "--look-at: the eye is the target, so there is no view direction";
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    r_eye[i] = values[i];
    r_target[i] = values[3 + i];
  }
  return true;
}

}  // namespace kvtool
