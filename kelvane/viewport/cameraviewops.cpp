// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/cameraviewops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/matrix.h"
#include "cpr/mat.h"

namespace orvo {

namespace {

// Turns a camera view's lens, size and matrix into viewport maths: going between pixels and world
// space, detecting a changed view, and measuring against planes and segments. cameraMatrix is read
// as column-major camera-to-world, with axes at elements 0, 4 and 8 and the position at 12; the
// camera looks along its negative third axis, and pixel y grows along the second. Angles are kept
// in degrees and divided by kDegrees before any trigonometry. The only shared state touched is the
// cpr::Mat stack, restored before returning.
constexpr float kDegrees = 57.29577951308232f;
constexpr float kOrthoDepthNudge = 1.5259022e-05f;

float dot3(const float* p_a, const float* p_b) { return p_a[0] * p_b[0] + p_a[1] * p_b[1] + p_a[2] * p_b[2]; }

}  // namespace

// p_fov is in degrees, and 0 selects the view's own angle. At 90 degrees the tangent is 1, so the
// result is half the sensor height.
float getFocalLength(const CameraView& p_view, float p_fov) {
  const float fov = p_fov == 0.0f ? p_view.fieldOfView : p_fov;
  return kCameraSensorHeight / (2.0f * std::tan(fov / kDegrees / 2.0f));
}

// Inverse of getFocalLength. A focal length equal to the sensor height gives 2 * atan(0.5), about
// 53.13 degrees.
float setFocalLength(CameraView& r_view, float p_millimetres) {
  r_view.fieldOfView = 2.0f * std::atan(kCameraSensorHeight / (2.0f * p_millimetres)) * kDegrees;
  return r_view.fieldOfView;
}

// Converts a pixel offset, not a position, so no -1 is applied: 960 pixels in a 1920 wide view
// give 1.0.
void pixelToClip(const CameraView& p_view, float p_dx, float p_dy, float (&r_clip)[3]) {
  r_clip[0] = 2.0f / float(p_view.width) * p_dx;
  r_clip[1] = 2.0f / float(p_view.height) * p_dy;
  r_clip[2] = 0.0f;
}

// The meaning of the result depends on the projection: orthographic gives a world position on the
// camera plane, perspective a unit direction from the camera position. The centre pixel of a
// perspective view gives exactly the viewing direction.
void unproject(const CameraView& p_view, float p_px, float p_py, float (&r_result)[3]) {
  const float* m = p_view.cameraMatrix;
  const float u = p_px / float(p_view.width), v = p_py / float(p_view.height);
  const float aspect = p_view.effectiveAspect();
  if (p_view.projection == PROJECTION_ORTHOGRAPHIC) {
    const float x = (2.0f * u - 1.0f) * p_view.orthoHeight * aspect * 0.5f;
    const float y = (2.0f * v - 1.0f) * p_view.orthoHeight * 0.5f;
    for (int i = 0; i < 3; ++i) r_result[i] = m[12 + i] + x * m[i] + y * m[4 + i] + kOrthoDepthNudge * m[8 + i];
    return;
  }
  const float t = std::tan(p_view.fieldOfView / kDegrees / 2.0f);
  const float x = (2.0f * u - 1.0f) * t * aspect, y = (2.0f * v - 1.0f) * t;
  float d[3];
  for (int i = 0; i < 3; ++i) d[i] = x * m[i] + y * m[4 + i] - m[8 + i];
  const float length = std::sqrt(dot3(d, d));
  for (int i = 0; i < 3; ++i) r_result[i] = length > 0.0f ? d[i] / length : d[i];
}

void worldToScreen(const CameraView& p_view, const float (&p_point)[3], float (&r_screen)[4]) {
  const float width = float(p_view.width), height = float(p_view.height);
  matrix view;
  std::memcpy(view.m, p_view.cameraMatrix, sizeof(view.m));
  // Works on a copy, so the view keeps its camera-to-world matrix while this one becomes
  // world-to-camera.
  invertAffineMatrix(view);
  const float* v = view.m;
  const float x = p_point[0], y = p_point[1], z = p_point[2];
  if (p_view.projection == PROJECTION_ORTHOGRAPHIC) {
    const float cx = v[0] * x + v[4] * y + v[8] * z + v[12];
    const float cy = v[1] * x + v[5] * y + v[9] * z + v[13];
    const float aspect = p_view.effectiveAspect();
    const float halfWidth = p_view.orthoHeight * aspect * 0.5f, halfHeight = p_view.orthoHeight * 0.5f;
    r_screen[0] = (cx / halfWidth + 1.0f) * 0.5f * width;
    r_screen[1] = (cy / halfHeight + 1.0f) * 0.5f * height;
    // Depth and w are plain zeros here, so callers cannot read them as they would for perspective.
    r_screen[2] = 0.0f;
    r_screen[3] = 0.0f;
    return;
  }
  // The projection is obtained by pushing it on the matrix stack; it is copied out before the pop,
  // and the current mode is put back afterwards.
  p_view.pushProjection(0.0f, 0.0f, 0.0f);
  alignas(16) float projection[16];
  std::memcpy(projection, cpr::Mat::getTop(cpr::Mat::PROJECTION), sizeof(projection));
  const uint32_t previous = cpr::Mat::getMode();
  cpr::Mat::setMode(cpr::Mat::PROJECTION);
  cpr::Mat::pop();
  cpr::Mat::setMode(previous);
  alignas(16) float viewProjection[16];
  cpr::Mat::multiplyUnaligned(projection, view.m, viewProjection);
  const float* m = viewProjection;
  const float clip[4] = {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                         m[2] * x + m[6] * y + m[10] * z + m[14], m[3] * x + m[7] * y + m[11] * z + m[15]};
  r_screen[0] = clip[0] / clip[3] * width / 2.0f + width / 2.0f;
  r_screen[1] = clip[1] / clip[3] * height / 2.0f + height / 2.0f;
  r_screen[2] = clip[2] / clip[3];
  // The undivided w; a value near 0 makes the three divided results above very large.
  r_screen[3] = clip[3];
}

// Multiplies before the xor (FNV-1 order). Passing the previous result back in chains several
// fields into one hash, so the order of the calls matters.
uint64_t fnv1Continue(uint64_t p_hash, const void* p_bytes, size_t p_count) {
  const uint8_t* bytes = static_cast<const uint8_t*>(p_bytes);
  for (size_t i = 0; i < p_count; ++i) {
    p_hash *= 0x100000001B3ull;
    p_hash ^= bytes[i];
  }
  return p_hash;
}

uint64_t hashCameraView(const CameraView& p_view) {
  // The whole width and height: a change between two sizes that share their lowest byte (1024
  // and 1280) is a new view.
  uint64_t h = kFnv1OffsetBasis;
  h = fnv1Continue(h, &p_view.width, sizeof(p_view.width));
  h = fnv1Continue(h, &p_view.height, sizeof(p_view.height));
  // Floats are hashed by their bytes, so 0.0 and -0.0 count as different views.
  h = fnv1Continue(h, &p_view.fieldOfView, sizeof(float));
  h = fnv1Continue(h, &p_view.aspect, sizeof(float));
  h = fnv1Continue(h, &p_view.nearPlane, sizeof(float));
  h = fnv1Continue(h, &p_view.nearScale, sizeof(float));
  h = fnv1Continue(h, &p_view.orthoHeight, sizeof(float));
  h = fnv1Continue(h, p_view.cameraMatrix, sizeof(p_view.cameraMatrix));
  h = fnv1Continue(h, &p_view.projection, sizeof(p_view.projection));
  h = fnv1Continue(h, p_view.lensShift, sizeof(p_view.lensShift));
  h = fnv1Continue(h, p_view.lensScale, sizeof(p_view.lensScale));
  return h;
}

bool intersectRayPlane(const float (&p_origin)[3], const float (&p_direction)[3], const float (&p_normal)[3],
                       const float (&p_planePoint)[3], float (&r_point)[4]) {
  const float d = dot3(p_normal, p_direction);
  // The negated comparison also rejects NaN. d scales with the direction's length, so a very short
  // direction counts as parallel.
  if (!(std::fabs(d) > 1e-6f)) return false;
  const float offset[3] = {p_planePoint[0] - p_origin[0], p_planePoint[1] - p_origin[1], p_planePoint[2] - p_origin[2]};
  const float t = dot3(p_normal, offset) / d;
  // A plane behind the origin is a miss, and r_point stays untouched. From height 5 looking
  // straight down at height 0, t is 5.
  if (!(t >= 0.0f)) return false;
  for (int i = 0; i < 3; ++i) r_point[i] = p_origin[i] + p_direction[i] * t;
  r_point[3] = 1.0f;
  return true;
}

float distanceToSegment(const float (&p_point)[3], const float (&p_a)[3], const float (&p_b)[3], float& r_t) {
  const float ab[3] = {p_b[0] - p_a[0], p_b[1] - p_a[1], p_b[2] - p_a[2]};
  const float ap[3] = {p_point[0] - p_a[0], p_point[1] - p_a[1], p_point[2] - p_a[2]};
  const float lengthSq = dot3(ab, ab);
  // Guards the division by lengthSq below: a segment this short is treated as the point p_a, with
  // r_t reported as its middle.
  if (lengthSq < 1e-9f) {
    r_t = 0.5f;
    return std::sqrt(dot3(ap, ap));
  }
  if (dot3(ap, ap) < 1e-9f) {
    r_t = 0.0f;
    return std::sqrt(dot3(ap, ap));
  }
  // For a = (0,0,0), b = (10,0,0) and the point (4,3,0), t is 40 / 100 = 0.4 and the distance 3;
  // the point (12,0,0) clamps from 1.2 to 1, distance 2.
  const float t = std::clamp(dot3(ap, ab) / lengthSq, 0.0f, 1.0f);
  r_t = t;
  float closest[3];
  // Taking p_b itself at the end avoids the rounding of p_a + ab.
  for (int i = 0; i < 3; ++i) closest[i] = t >= 1.0f ? p_b[i] : p_a[i] + t * ab[i];
  const float off[3] = {p_point[0] - closest[0], p_point[1] - closest[1], p_point[2] - closest[2]};
  return std::sqrt(dot3(off, off));
}

}  // namespace orvo
