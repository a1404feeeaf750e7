// CameraView: the camera block of a frame request (the first block of SceneRenderOptions):
// output size, field of view, image-plane aspect, clip distances, orthographic height, the
// camera-to-world matrix, projection kind and the lens shift and scale. pushProjection and
// pushView load it into cpr::Mat's projection and view stacks for every pass that draws with
// the scene camera.
//
// Matrices are 16 floats in cpr::Mat's storage order (translation in elements 12 to 14). A
// plain value record. Main thread only (the matrix stacks are).
#pragma once

#include <cstdint>

namespace orvo {

enum CameraProjection : uint32_t { PROJECTION_PERSPECTIVE = 0, PROJECTION_ORTHOGRAPHIC = 1 };

struct CameraView {
  uint32_t width = 1;            // output width in pixels
  uint32_t height = 1;           // output height in pixels
  float fieldOfView = 45.0f;     // vertical, degrees (perspective)
  float lensFieldOfView = 0.0f;  // of the physical lens; 0: fieldOfView
  float aspect = 0.0f;           // image-plane width / height; not above 0: width / height
  float nearPlane = 0.1f;
  float nearScale = 1.0f;        // the effective near distance is nearPlane x nearScale
  float farPlane = 1000.0f;      // orthographic projections only
  float orthoHeight = 45.0f;     // height of the orthographic volume in scene units
  float cameraMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // camera to world
  uint32_t projection = PROJECTION_PERSPECTIVE;
  float lensShift[2] = {0, 0};   // image shift in normalised device units, before scaling
  float lensScale[2] = {1, 1};   // image-plane zoom, horizontal and vertical
  float resolutionScale = 1.0f;  // the fraction of the viewport's own resolution width and height stand for
  // How far the eye stands behind the camera along the view axis, in scene units: fitting an
  // orthographic view to the scene pulls its eye back (Scene::fitCameraClipPlanes) so that the
  // whole scene lies in front of it. A distance along the axis from the camera is the one from
  // the eye minus this. 0 for a camera's own view.
  float eyePullBack = 0.0f;

  // The aspect in effect: aspect, or width / height when aspect is not above 0.
  float effectiveAspect() const;
  // The field of view, near scale and orthographic height a projection is made from: the
  // values as typed, held inside the range every projection works with (a field of view of 0
  // or 180 degrees, a near scale of 0 or a NaN has no picture). Every consumer of a view -
  // raster, picking, the ray tracer and exports - makes its projection from these.
  static float heldFieldOfView(float p_degrees);
  static float heldNearScale(float p_scale);
  static float heldOrthoHeight(float p_height);
  // Holds this view's field of view, near scale and orthographic height in place.
  void holdProjectionRange();
  // The near distance a projection is made from: nearPlane times the held near scale; for a
  // perspective view at least 1.1920929e-7 (depth is not defined at 0, and a NaN distance,
  // typed or fitted, would leave the frame empty) and at most the largest finite float, for an
  // orthographic one 0 when not finite.
  float nearDistance() const;
  // The depth span (far minus near) of an orthographic projection: at least 0.0001 when the far
  // plane lies on or before the near one, 1e7 when it is infinite, else as set.
  float orthographicDepthSpan() const;
  // Pushes the projection stack and loads this view's projection: orthographic (depth bias
  // p_depthBias / orthographicDepthSpan()) or perspective with an infinite far plane (near at least
  // 1.1920929e-7, depth bias p_depthBias); then the lens (scale and shift) and the jitter of
  // (p_jitterX, p_jitterY) pixels. The stack current before the call is current again after.
  void pushProjection(float p_depthBias, float p_jitterX, float p_jitterY) const;
  // Pushes the view stack with the inverse of cameraMatrix (affine); the current stack stays.
  void pushView() const;
  // Where a homogeneous world position lands in the frame: r_screen = pixel x (from the left),
  // pixel y (from the bottom) for width x height, and the depth, 0 to 1 between the near plane
  // and the far end of the depth range (outside that range behind the camera or before the
  // near plane). Uses this view's projection and lens without jitter; main thread only (it
  // borrows the matrix stacks).
  void projectToScreen(float p_x, float p_y, float p_z, float p_w, float (&r_screen)[3]) const;
};

}  // namespace orvo
