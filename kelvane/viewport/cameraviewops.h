// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The small operations on a CameraView that viewports, tools and picking share: focal length and
// field of view, pixel offsets in clip units, view rays through pixels, world points on the
// screen, the view hash that tells whether a view changed, and the ray-plane and
// point-to-segment helpers of panning and picking.
//
// Vectors are 3 floats (4 where a w is returned). Main thread only: worldToScreen borrows
// cpr::Mat's matrix stacks for a perspective view.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/cameraview.h"

namespace orvo {

// The sensor height the focal-length conversions assume, millimetres.
constexpr float kCameraSensorHeight = 24.0f;

// 24 / (2 tan(fov / 2)) millimetres; p_fov 0 takes the view's own field of view.
float getFocalLength(const CameraView& p_view, float p_fov = 0.0f);
// Stores and returns the field of view 2 atan(24 / (2 mm)) in degrees.
float setFocalLength(CameraView& r_view, float p_millimetres);
// A pixel offset in clip-space units: (2 / width x dx, 2 / height x dy, 0).
void pixelToClip(const CameraView& p_view, float p_dx, float p_dy, float (&r_clip)[3]);
// Pixels from the bottom-left corner to a view ray: the normalised world direction through the
// pixel (perspective), or the ray's origin on the view plane (orthographic; the direction is
// the camera's -Z axis).
void unproject(const CameraView& p_view, float p_px, float p_py, float (&r_result)[3]);
// A world point on the screen: pixel x, y (from the bottom-left), depth and the clip w. Behind
// a perspective camera w is negative and x and y mean nothing: callers test w first. An
// orthographic view answers depth and w 0.
void worldToScreen(const CameraView& p_view, const float (&p_point)[3], float (&r_screen)[4]);
// 64-bit FNV-1 of what makes the picture: size, field of view, aspect, near distance and scale,
// orthographic height, matrix, projection and lens. The far distance (the clip fit rewrites it
// every frame), the physical lens's field of view and the pixel scale are left out.
uint64_t hashCameraView(const CameraView& p_view);
// Continues a 64-bit FNV-1 hash (multiply by the prime, then XOR each byte) over bytes.
uint64_t fnv1Continue(uint64_t p_hash, const void* p_bytes, size_t p_count);
constexpr uint64_t kFnv1OffsetBasis = 0xCBF29CE484222325ull;

// Where the ray meets the plane: false when the ray runs parallel to it (|n . d| not above 1e-6)
// or the plane lies behind the origin; r_point gets w = 1.
bool intersectRayPlane(const float (&p_origin)[3], const float (&p_direction)[3], const float (&p_normal)[3],
                       const float (&p_planePoint)[3], float (&r_point)[4]);
// Distance from a point to the segment a-b and the parameter of the closest point (0 at a, 1 at
// b); a segment shorter than 1e-9 squared counts as the point a with t 0.5.
float distanceToSegment(const float (&p_point)[3], const float (&p_a)[3], const float (&p_b)[3], float& r_t);

}  // namespace orvo
