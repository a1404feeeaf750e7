#include "render/cameraview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/matrix.h"
#include "cpr/mat.h"

namespace orvo {

// A frame of no pixels (a viewport squeezed to nothing) is taken as one pixel wide or high, so
// that its aspect and jitter stay numbers.
static float heldPixels(uint32_t p_pixels) { return p_pixels > 0 ? float(p_pixels) : 1.0f; }

float CameraView::effectiveAspect() const { return aspect > 0.0f ? aspect : heldPixels(width) / heldPixels(height); }

// Past these ends the projection degenerates: the tangent of half the angle is 0 or infinite
// (or flips sign), and a near distance of 0 puts every depth at the far end of the buffer.
constexpr float kMinFieldOfView = 0.001f, kMaxFieldOfView = 179.9f;
constexpr float kMinNearScale = 0.001f, kMaxNearScale = 1e6f;
constexpr float kMinOrthoHeight = 0.0001f, kMaxOrthoHeight = 1e7f;
// The depth span of an orthographic view: a far plane on or before the near one has no depth
// range (every depth would be NaN or run backwards), and an infinite one puts every depth at 0.
constexpr float kMinDepthSpan = 0.0001f, kMaxDepthSpan = 1e7f;

float CameraView::heldFieldOfView(float p_degrees) {
  if (std::isnan(p_degrees)) return 45.0f;
  return std::clamp(p_degrees, kMinFieldOfView, kMaxFieldOfView);
}

float CameraView::heldNearScale(float p_scale) {
  if (std::isnan(p_scale)) return 1.0f;
  return std::clamp(p_scale, kMinNearScale, kMaxNearScale);
}

float CameraView::heldOrthoHeight(float p_height) {
  if (std::isnan(p_height)) return 45.0f;
  return std::clamp(p_height, kMinOrthoHeight, kMaxOrthoHeight);
}

void CameraView::holdProjectionRange() {
  fieldOfView = heldFieldOfView(fieldOfView);
  if (lensFieldOfView != 0.0f) lensFieldOfView = heldFieldOfView(lensFieldOfView);
  nearScale = heldNearScale(nearScale);
  orthoHeight = heldOrthoHeight(orthoHeight);
}

float CameraView::nearDistance() const {
  const float n = nearPlane * heldNearScale(nearScale);
  if (projection == PROJECTION_ORTHOGRAPHIC) return std::isfinite(n) ? n : 0.0f;
  if (!(n > 1.1920929e-7f)) return 1.1920929e-7f;
  return std::min(n, std::numeric_limits<float>::max());
}

float CameraView::orthographicDepthSpan() const {
  const float span = farPlane - nearDistance();
  if (std::isnan(span)) return farPlane > 0.0f ? kMaxDepthSpan : kMinDepthSpan;
  return std::clamp(span, kMinDepthSpan, std::isinf(span) ? kMaxDepthSpan : std::numeric_limits<float>::max());
}

void CameraView::pushProjection(float p_depthBias, float p_jitterX, float p_jitterY) const {
  const uint32_t previous = cpr::Mat::getMode();
  cpr::Mat::setMode(cpr::Mat::PROJECTION);
  cpr::Mat::push();
  const float a = effectiveAspect();
  const float n = nearDistance();
  if (projection == PROJECTION_ORTHOGRAPHIC) {
    const float h = heldOrthoHeight(orthoHeight);
    const float span = orthographicDepthSpan(), f = n + span;
    cpr::Mat::ortho(-h * a / 2.0f, h * a / 2.0f, -h / 2.0f, h / 2.0f, n, f, p_depthBias / span);
  } else {
    cpr::Mat::perspectiveInfinite(heldFieldOfView(fieldOfView), a, n, p_depthBias);
  }
  // The lens scales the image about its centre and shifts it; then the sub-pixel jitter.
  const float sx = lensScale[0], sy = lensScale[1];
  const float lens[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, sx * lensShift[0], sy * lensShift[1], 0, 1};
  cpr::Mat::preMultiply(lens);
  const float jitter[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,
                            2.0f / heldPixels(width) * p_jitterX, 2.0f / heldPixels(height) * p_jitterY, 0, 1};
  cpr::Mat::preMultiply(jitter);
  cpr::Mat::setMode(previous);
}

void CameraView::pushView() const {
  matrix view;
  std::memcpy(view.m, cameraMatrix, sizeof(view.m));
  invertAffineMatrix(view);
  const uint32_t previous = cpr::Mat::getMode();
  cpr::Mat::setMode(cpr::Mat::VIEW);
  cpr::Mat::pushMatrix(view.m);
  cpr::Mat::setMode(previous);
}

void CameraView::projectToScreen(float p_x, float p_y, float p_z, float p_w, float (&r_screen)[3]) const {
  pushProjection(0.0f, 0.0f, 0.0f);
  alignas(16) float projection[16];
  std::memcpy(projection, cpr::Mat::getTop(cpr::Mat::PROJECTION), sizeof(projection));
  const uint32_t previous = cpr::Mat::getMode();
  cpr::Mat::setMode(cpr::Mat::PROJECTION);
  cpr::Mat::pop();
  cpr::Mat::setMode(previous);

  matrix view;
  std::memcpy(view.m, cameraMatrix, sizeof(view.m));
  invertAffineMatrix(view);
  alignas(16) float viewProjection[16];
  cpr::Mat::multiplyUnaligned(projection, view.m, viewProjection);
  const float* m = viewProjection;
  const float clip[4] = {m[0] * p_x + m[4] * p_y + m[8] * p_z + m[12] * p_w,
                         m[1] * p_x + m[5] * p_y + m[9] * p_z + m[13] * p_w,
                         m[2] * p_x + m[6] * p_y + m[10] * p_z + m[14] * p_w,
                         m[3] * p_x + m[7] * p_y + m[11] * p_z + m[15] * p_w};
  r_screen[0] = (clip[0] / clip[3] * 0.5f + 0.5f) * float(width);
  r_screen[1] = (clip[1] / clip[3] * 0.5f + 0.5f) * float(height);
  r_screen[2] = clip[2] / clip[3];
}

}  // namespace orvo
