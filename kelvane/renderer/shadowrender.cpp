// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "renderer/shadowrender.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/check.h"
#include "anim/animatedtransform.h"
#include "cpr/mat.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "render/framebacking.h"
#include "render/frustum.h"
#include "render/light.h"
#include "render/scenerendercontext.h"
#include "render/scenerenderoptions.h"
#include "renderer/drawmeshitems.h"
#include "scene/meshdrawrecord.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "resource/shaderresource.h"

namespace orvo {

namespace {

// Indexed by the scene unit number; shadowUnitLength checks the range before reading it, so a new
// unit needs both a new entry here and a wider check there.
constexpr double kMetresPerUnit[8] = {0.001, 0.01, 1.0, 1000.0, 0.0254, 0.3048, 0.9144, 1609.344};
// Factor on the half extents of a deformed mesh's box. A box 2 units wide is fitted as 2.828 units
// wide, about the same centre.
constexpr float kDeformedBoxScale = 1.414f;
// Divisor for the texel scales handed to storeLight. It belongs to the reduced per-light layers
// that shrink writes, not to the full shadow map, whose offsets are divided by the map's own side.
constexpr float kSimpleShadowSide = 512.0f;
// Emitters smaller than this count as points: sphereRadius returns 0 for them and
// lightHasEmitterSize returns false, so the area variants are not picked.
constexpr float kMinimumEmitter = 1e-4f;
constexpr int32_t kShadowCasterPass = 5;
constexpr double kDegrees = 0.017453292519943295;

// The corner indices of the light volume's twelve triangles.
constexpr float kVolumeIndices[36] = {0, 4, 3, 3, 4, 7, 2, 5, 1, 2, 6, 5, 0, 1, 4, 4, 1, 5,
                                      2, 3, 7, 7, 6, 2, 0, 2, 1, 0, 3, 2, 4, 6, 7, 4, 5, 6};

// The order must match ResolveParam entry for entry, because readyResolveShader stores the
// location of name p in slot p and setResolveParameters reads the slot back through the enum.
// Adding a parameter means extending both lists, the 29 here and the loop bound there.
const char* const kResolveParamNames[29] = {
    "tDepth",          "tNormal",         "tShadowMap",           "tBlueNoise",           "tRotationNoise",
    "tGel",            "tVertexNormal",   "uShadowMatrix",        "uShadowTextureMatrix", "uUnproject",
    "uLightSize",      "uVignette",       "uRotationNoiseScaleBias", "uGelTile",          "uShadowMapSize",
    "uModelViewProjection", "uFrustumCorners", "uMillimeterScale", "uProjectionMatrix",   "uCascadeSplits",
    "uAreaScales",     "uAreaScale",      "uShadowMatrices",      "uShadowTextureMatrices", "uCascadeVisualize",
    "uInvViewMatrix",  "uViewMatrix",     "uNormalOffset",        "uLightPosition"};

// Slots into one variant's row of m_resolveParams. P_DEPTH is 0 and P_LIGHT_POSITION is 28, the
// first and last of the 29 names above.
enum ResolveParam : int {
  P_DEPTH, P_NORMAL, P_SHADOW_MAP, P_BLUE_NOISE, P_ROTATION_NOISE, P_GEL, P_VERTEX_NORMAL, P_SHADOW_MATRIX,
  P_SHADOW_TEXTURE_MATRIX, P_UNPROJECT, P_LIGHT_SIZE, P_VIGNETTE, P_ROTATION_SCALE_BIAS, P_GEL_TILE,
  P_SHADOW_MAP_SIZE, P_MVP, P_FRUSTUM_CORNERS, P_MILLIMETER_SCALE, P_PROJECTION, P_CASCADE_SPLITS, P_AREA_SCALES,
  P_AREA_SCALE, P_SHADOW_MATRICES, P_SHADOW_TEXTURE_MATRICES, P_CASCADE_VISUALIZE, P_INV_VIEW, P_VIEW,
  P_NORMAL_OFFSET, P_LIGHT_POSITION
};

// One resolve program: a fragment shader and up to three defines. Null entries are skipped when
// the constructor builds the define list.
struct ResolveShaderSpec {
  const char* fragment;
  const char* defines[3];
};
constexpr const char* kShadowFrag = "data/shader/scene/shadow.frag";
constexpr const char* kOmniFrag = "data/shader/scene/shadowOmni.frag";
constexpr const char* kCascadeFrag = "data/shader/scene/shadowCascades.frag";
// The row number is the variant that resolveVariant computes, in groups of three: directional at
// 0, spot at 3, omni at 6 and cascades at 9. Within a group the order is plain shadows, area
// shadows, no shadows, so row 4 is a spot light with area shadows. Reordering rows breaks that
// arithmetic.
const ResolveShaderSpec kResolveShaders[12] = {
    {kShadowFrag, {"SHADOWS", nullptr, nullptr}},
    {kShadowFrag, {"SHADOWS", "AREA_SHADOWS", nullptr}},
    {kShadowFrag, {nullptr, nullptr, nullptr}},
    {kShadowFrag, {"SHADOWS", "SPOT_SHADOWS", nullptr}},
    {kShadowFrag, {"SHADOWS", "SPOT_SHADOWS", "AREA_SHADOWS"}},
    {kShadowFrag, {"SPOT_SHADOWS", nullptr, nullptr}},
    {kOmniFrag, {"SHADOWS", nullptr, nullptr}},
    {kOmniFrag, {"SHADOWS", "AREA_SHADOWS", nullptr}},
    {kOmniFrag, {nullptr, nullptr, nullptr}},
    {kCascadeFrag, {"SHADOWS", nullptr, nullptr}},
    {kCascadeFrag, {"SHADOWS", "AREA_SHADOWS", nullptr}},
    {kCascadeFrag, {nullptr, nullptr, nullptr}},
};

// Advances once per resolved light rather than once per frame, and is shared by all ShadowRender
// instances in the process. It feeds uFrameNumber, so two lights resolved in one frame get
// different values while accumulation runs.
uint32_t g_frameNumber = 0;

Vector3 boxCentre(const Bounds& p_box) {
  return {0.5f * (p_box.minimum.x + p_box.maximum.x), 0.5f * (p_box.minimum.y + p_box.maximum.y),
          0.5f * (p_box.minimum.z + p_box.maximum.z)};
}

// Takes its argument by value because invertMatrix works in place. A singular matrix, such as a
// light scaled to zero, yields the identity instead of a half-computed result.
matrix inverseOrIdentity(matrix p_m) { return invertMatrix(p_m) ? p_m : matrix::identity(); }

// p' = M p for a point (w = 1), the w of the result returned.
float transformPointW(const matrix& p_m, const float* p_point, float* r_out) {
  // The result is built in a local array, so r_out may be the same memory as p_point. Matrices are
  // column-major: element (row r, column c) is m[4 * c + r], with the translation in m[12] to
  // m[14].
  float out[4];
  for (int r = 0; r < 4; ++r)
    out[r] = p_m.m[r] * p_point[0] + p_m.m[4 + r] * p_point[1] + p_m.m[8 + r] * p_point[2] + p_m.m[12 + r];
  std::memcpy(r_out, out, 3 * sizeof(float));
  return out[3];
}

matrix fromFloats(const float* p_values) {
  matrix out;
  std::memcpy(out.m, p_values, sizeof(out.m));
  return out;
}

// Scale on the diagonal and offset in the last column. The offset is multiplied by w, so the
// matrix can be applied in front of a projection before the perspective divide.
matrix biasMatrix(float p_scaleX, float p_scaleY, float p_scaleZ, float p_offsetX, float p_offsetY, float p_offsetZ) {
  return {{p_scaleX, 0, 0, 0, 0, p_scaleY, 0, 0, 0, 0, p_scaleZ, 0, p_offsetX, p_offsetY, p_offsetZ, 1}};
}

// The corners of a view-projection's frustum; a cube of side 2 about the origin when the planes
// do not meet (a degenerate light), so that the volume stays finite.
void frustumCorners(const matrix& p_viewProjection, float (&r_corners)[8][4]) {
  Frustum frustum(&p_viewProjection);
  if (frustum.corners(r_corners)) return;
  // Corners 0 to 3 go around the face at z = -1 as (-,-), (+,-), (+,+), (-,+), and 4 to 7 repeat
  // this at z = 1. kVolumeIndices builds its triangles from this numbering, so the fallback has to
  // follow it.
  for (int i = 0; i < 8; ++i) {
    r_corners[i][0] = (i == 1 || i == 2 || i == 5 || i == 6) ? 1.0f : -1.0f;
    r_corners[i][1] = (i == 2 || i == 3 || i == 6 || i == 7) ? 1.0f : -1.0f;
    r_corners[i][2] = i < 4 ? -1.0f : 1.0f;
    r_corners[i][3] = 1.0f;
  }
}

// Half of size, since size is a diameter here. Callers use it as a lower limit for the near plane,
// which puts the plane at the surface of the emitter; other shapes and tiny spheres give 0 and
// leave the near plane to the range.
float sphereRadius(const Light& p_light) {
  return p_light.shape == LIGHT_SHAPE_SPHERE && p_light.size >= kMinimumEmitter ? 0.5f * p_light.size : 0.0f;
}

// The mesh records whose meshes are deformed this frame (their boxes are widened when fitted).
std::vector<const MeshDrawRecord*> deformedRecords(Scene& p_scene) {
  // The pointers refer to records inside the scene's objects, so the list is valid only while
  // those objects exist. render rebuilds it for each frame and fitCasterBounds compares addresses
  // against it.
  std::vector<const MeshDrawRecord*> out;
  p_scene.visitSceneObjects([&out](SceneObject& p_object) {
    if (auto* mesh = dynamic_cast<MeshSceneObject*>(&p_object))
      if (mesh->isDeformed()) out.push_back(&mesh->drawRecord);
  });
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pure computations

uint32_t shadowMapSide(uint32_t p_quality, uint32_t p_maxTextureSize) {
  // Quality 1 gives 4096, 2 gives 8192 and anything else 1536. A texture limit of 0 means no
  // limit: quality 2 with a limit of 4096 gives 4096, with a limit of 0 it gives 8192.
  const uint32_t side = p_quality == 1 ? 4096u : p_quality == 2 ? 8192u : 1536u;
  return p_maxTextureSize ? std::min(side, p_maxTextureSize) : side;
}

// Metres in one scene unit. A unit number outside the table counts as metres, so callers can
// divide by the result without a check.
double shadowUnitLength(int32_t p_sceneUnit) {
  return p_sceneUnit >= 0 && p_sceneUnit < 8 ? kMetresPerUnit[p_sceneUnit] : 1.0;
}

// The range is where inverse-square falloff brings the brightness down to 1/255: solving b / d² =
// 1/255 gives d = sqrt(255 b). Brightness 100 reaches about 160 metres, or about 16000 units in a
// centimetre scene. Zero or negative brightness gives 0, which widenProjectionSpan later turns
// into a usable span.
float shadowLightRange(const Light& p_light, const Bounds& p_sceneBox, bool p_sceneEmpty, int32_t p_sceneUnit) {
  const double brightness = std::max(0.0, double(p_light.brightness));
  const double range = std::sqrt(brightness * 255.0) / shadowUnitLength(p_sceneUnit);
  const Vector3 c = boxCentre(p_sceneBox);
  double radius = 0.0;
  if (!p_sceneEmpty) {
    const double dx = p_sceneBox.maximum.x - p_sceneBox.minimum.x, dy = p_sceneBox.maximum.y - p_sceneBox.minimum.y,
                 dz = p_sceneBox.maximum.z - p_sceneBox.minimum.z;
    // Half the diagonal, the radius of the sphere around the scene box. An empty scene keeps 0, so
    // only the distance to the box centre limits the range then.
    radius = 0.5 * std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  const double lx = p_light.transform.m[12] - c.x, ly = p_light.transform.m[13] - c.y, lz = p_light.transform.m[14] - c.z;
  // Beyond this limit there is nothing to reach, and a longer range would only waste depth
  // precision. With a scene radius of 5 and the light 10 from its centre, the limit is 30, while
  // the farthest point of the scene is at most 15 away.
  const double limit = 2.0 * (radius + std::sqrt(lx * lx + ly * ly + lz * lz));
  return float(std::min(range, limit));
}

// The camera looks down -z and depth runs from 0 at the near plane to 1 at the far plane: z =
// -near gives clip z 0, and z = -far gives clip z = far with w = far. Near and far must differ and
// the angle must lie strictly between 0 and 180 degrees, or the divisions blow up; callers clamp
// first.
matrix shadowPerspective(float p_fovDegrees, float p_aspect, float p_near, float p_far) {
  const double f = std::tan(double(p_fovDegrees) * kDegrees * 0.5);
  matrix m{};
  m.m[0] = float(1.0 / f / p_aspect);
  m.m[5] = float(1.0 / f);
  m.m[10] = -p_far / (p_far - p_near);
  m.m[11] = -1.0f;
  m.m[14] = -p_near * p_far / (p_far - p_near);
  return m;
}

// Same depth convention as shadowPerspective: z = -near maps to 0 and z = -far to 1, with w
// staying 1. A near plane of 0 or below is fine, but each pair of bounds must differ, which is why
// the fitting functions open up flat windows beforehand.
matrix shadowOrtho(float p_left, float p_right, float p_bottom, float p_top, float p_near, float p_far) {
  matrix m{};
  m.m[0] = 2.0f / (p_right - p_left);
  m.m[5] = 2.0f / (p_top - p_bottom);
  m.m[10] = -1.0f / (p_far - p_near);
  m.m[12] = -(p_left + p_right) / (p_right - p_left);
  m.m[13] = -(p_bottom + p_top) / (p_top - p_bottom);
  m.m[14] = -p_near / (p_far - p_near);
  m.m[15] = 1.0f;
  return m;
}

// The comparisons are negated so that a NaN also takes the fallback. A light of range 0 comes in
// as near 0 and far 0 and leaves as 0.001 and 0.002. Near has to be settled first, since far is
// measured against it.
void widenProjectionSpan(float& r_near, float& r_far) {
  if (!(r_near >= 0.001f)) r_near = 0.001f;
  if (!(r_far >= 2.0f * r_near)) r_far = 2.0f * r_near;
}

// Merges the light-space boxes of all items, including those that do not cast, so the fitted
// window covers receivers as well. With no items, any keeps its initial value and t is 0;
// fitDirectional then supplies a finite window.
CasterFit fitCasterBounds(const std::vector<SubMeshDrawItem*>& p_items, const Light& p_light,
                          const std::vector<const MeshDrawRecord*>& p_deformed) {
  CasterFit fit;
  float largest = 0.0f;
  for (const SubMeshDrawItem* item : p_items) {
    if (!item) continue;
    Bounds box = item->worldBounds();
    // Deformation can move vertices past the stored box, so such boxes are grown about their
    // centre before they are merged. The lookup is linear in the number of deformed meshes, once
    // per item.
    if (item->drawRecord &&
        std::find(p_deformed.begin(), p_deformed.end(), item->drawRecord) != p_deformed.end()) {
      const Vector3 c = boxCentre(box);
      const float hx = 0.5f * kDeformedBoxScale * (box.maximum.x - box.minimum.x);
      const float hy = 0.5f * kDeformedBoxScale * (box.maximum.y - box.minimum.y);
      const float hz = 0.5f * kDeformedBoxScale * (box.maximum.z - box.minimum.z);
      box = {{c.x - hx, c.y - hy, c.z - hz}, {c.x + hx, c.y + hy, c.z + hz}};
    }
    // The world box stays untouched next to its light-space counterpart, because the loop below
    // still measures the largest world coordinate from it.
    const Bounds light = p_light.getLightSpaceBounds(box, 0.0f);
    if (!fit.any) {
      fit.box = light;
    } else {
      fit.box.minimum = {std::min(fit.box.minimum.x, light.minimum.x), std::min(fit.box.minimum.y, light.minimum.y),
                         std::min(fit.box.minimum.z, light.minimum.z)};
      fit.box.maximum = {std::max(fit.box.maximum.x, light.maximum.x), std::max(fit.box.maximum.y, light.maximum.y),
                         std::max(fit.box.maximum.z, light.maximum.z)};
    }
    fit.any = true;
    for (float v : {box.minimum.x, box.minimum.y, box.minimum.z, box.maximum.x, box.maximum.y, box.maximum.z})
      largest = std::max(largest, std::fabs(v));
  }
  // Eye distance from the world origin along the light's axis. If no coordinate exceeds 10, t is
  // 20, while the farthest possible corner is 10 * sqrt(3), about 17.3, from the origin; with a
  // unit axis the eye therefore stands outside the scene.
  fit.t = 2.0f * largest;
  // Walks x, y and z as consecutive floats, so the vector must keep that layout. Each side gains
  // 1/1024 of the extent, one unit on either side for an extent of 1024, which keeps casters at
  // the rim off the border of the map.
  float* lo = &fit.box.minimum.x;
  float* hi = &fit.box.maximum.x;
  for (int a = 0; a < 3; ++a) {
    const float margin = std::fabs(hi[a] - lo[a]) / 1024.0f;
    lo[a] -= margin;
    hi[a] += margin;
  }
  return fit;
}

// Places an orthographic camera on the light's z axis and takes its window from the light-space
// box. Only the light's orientation matters: its position is replaced by a point p_fit.t along the
// axis.
DirectionalFit fitDirectional(const Light& p_light, const CasterFit& p_fit) {
  DirectionalFit out;
  matrix eye = p_light.transform;
  for (int i = 0; i < 3; ++i) eye.m[12 + i] = p_fit.t * p_light.transform.m[8 + i];
  out.view = inverseOrIdentity(eye);
  float left = p_fit.box.minimum.x, right = p_fit.box.maximum.x;
  float bottom = p_fit.box.minimum.y, top = p_fit.box.maximum.y;
  // An empty or flat fit still gets a finite window.
  if (!(right - left > 1e-6f)) { left -= 0.5f; right += 0.5f; }
  if (!(top - bottom > 1e-6f)) { bottom -= 0.5f; top += 0.5f; }
  // The eye sits at light-space z = t and looks towards smaller z, so the box's largest z is
  // nearest. With t = 20 and z from -3 to 5, near is 15 and far is 23.
  float nearPlane = p_fit.t - p_fit.box.maximum.z, farPlane = p_fit.t - p_fit.box.minimum.z;
  // A scene flat along the light gets one unit of depth, since shadowOrtho divides by far minus
  // near.
  if (!(farPlane - nearPlane > 1e-6f)) farPlane = nearPlane + 1.0f;
  out.projection = shadowOrtho(left, right, bottom, top, nearPlane, farPlane);
  out.extentX = right - left;
  out.extentY = top - bottom;
  out.farDistance = farPlane;
  // Twice the diagonal of window and far distance, hence beyond the far plane. A window of 3 by 4
  // with far 12 gives 2 * 13 = 26. Texels that no caster covers keep this value.
  out.clearValue = 2.0f * std::sqrt(out.extentX * out.extentX + out.extentY * out.extentY + farPlane * farPlane);
  return out;
}

// Tests only the box corner that lies farthest along each plane's normal; if even that one is
// behind the plane, the whole box is. Planes point inwards, and a box just touching one counts as
// inside. The test is conservative: a large box near a frustum edge may be kept although it lies
// outside.
bool boxOutsideFrustum(const Bounds& p_box, const float (&p_planes)[6][4]) {
  for (const auto& plane : p_planes) {
    const float x = plane[0] >= 0.0f ? p_box.maximum.x : p_box.minimum.x;
    const float y = plane[1] >= 0.0f ? p_box.maximum.y : p_box.minimum.y;
    const float z = plane[2] >= 0.0f ? p_box.maximum.z : p_box.minimum.z;
    if (plane[0] * x + plane[1] * y + plane[2] * z + plane[3] < 0.0f) return true;
  }
  return false;
}

// Each triple in the table becomes a column of the result. As the camera looks down its -z column,
// faces 0 to 5 look along +x, -x, +y, -y, +z and -z of the light's frame.
matrix cubeFaceRotation(int p_face) {
  // Rows of each face's rotation (the axes the face's camera takes in the light's frame).
  static const float kRows[6][9] = {{0, 0, -1, 0, 1, 0, -1, 0, 0}, {0, 0, 1, 0, 1, 0, 1, 0, 0},
                                    {1, 0, 0, 0, 0, -1, 0, -1, 0}, {1, 0, 0, 0, 0, 1, 0, 1, 0},
                                    {1, 0, 0, 0, 1, 0, 0, 0, -1}, {-1, 0, 0, 0, 1, 0, 0, 0, 1}};
  // Out-of-range faces are clamped to the nearest valid one. All six matrices have determinant -1,
  // so they mirror the image and reverse triangle winding; culling in the cube pass has to allow
  // for that.
  const float* r = kRows[std::clamp(p_face, 0, 5)];
  return {{r[0], r[1], r[2], 0, r[3], r[4], r[5], 0, r[6], r[7], r[8], 0, 0, 0, 0, 1}};
}

// Takes world positions to shadow map coordinates: after the divide, clip x of -1 lands on 0 and 1
// lands on 1. With the vertical flip, clip y of 1 lands on 0 instead.
matrix shadowTextureMatrix(const matrix& p_view, const matrix& p_projection, bool p_flipVertical) {
  const matrix bias = biasMatrix(0.5f, p_flipVertical ? -0.5f : 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
  return multiplyMatrix(bias, multiplyMatrix(p_projection, p_view));
}

// Squeezes a cascade into its quarter of the map. Cascade 0 fills x 0 to 0.5 and y 0.5 to 1,
// cascade 3 fills x 0.5 to 1 and y 0 to 0.5, and z passes through unscaled. The tile order has to
// stay matched to the viewports renderCascades sets.
matrix cascadeTextureMatrix(const matrix& p_view, const matrix& p_projection, int p_cascade, bool p_flipVertical) {
  const float ox = p_cascade % 2 == 0 ? 0.25f : 0.75f;
  const float oy = p_cascade < 2 ? 0.75f : 0.25f;
  const matrix bias = biasMatrix(0.25f, p_flipVertical ? -0.25f : 0.25f, 1.0f, ox, oy, 0.0f);
  return multiplyMatrix(bias, multiplyMatrix(p_projection, p_view));
}

void setupCascades(const CascadeCamera& p_camera, const Bounds& p_sceneBox, float p_cascadeDistance,
                   ShadowUniforms& r_uniforms, Bounds& r_grownBox) {
  // Translation column of the camera matrix. The camera is merged into the scene box first, so the
  // far distance is meaningful also when the view starts outside the scene.
  const float* cam = p_camera.cameraToWorld.m + 12;
  Bounds merged = p_sceneBox;
  merged.minimum = {std::min(merged.minimum.x, cam[0]), std::min(merged.minimum.y, cam[1]),
                    std::min(merged.minimum.z, cam[2])};
  merged.maximum = {std::max(merged.maximum.x, cam[0]), std::max(merged.maximum.y, cam[1]),
                    std::max(merged.maximum.z, cam[2])};
  const Vector3 c = boxCentre(merged);
  // These are full extents, yet the corners below are placed at centre plus or minus e. The grown
  // box is therefore twice the merged one: a box from -5 to 5 becomes -10 to 10.
  const float e[3] = {merged.maximum.x - merged.minimum.x, merged.maximum.y - merged.minimum.y,
                      merged.maximum.z - merged.minimum.z};
  const double nearPlane = 0.001;
  double farPlane = 0.0;
  for (int k = 0; k < 8; ++k) {
    const double px = c.x + ((k & 1) ? e[0] : -e[0]) - cam[0];
    const double py = c.y + ((k & 2) ? e[1] : -e[1]) - cam[1];
    const double pz = c.z + ((k & 4) ? e[2] : -e[2]) - cam[2];
    // The far plane is the distance to the farthest corner of the grown box, so it does not depend
    // on where the camera looks, only on where it stands.
    farPlane = std::max(farPlane, std::sqrt(px * px + py * py + pz * pz));
  }
  // Camera and scene collapsed onto one point would give a far distance of 0; the logarithmic
  // split needs far / near above 1.
  if (!(farPlane > 2.0 * nearPlane)) farPlane = 2.0 * nearPlane;
  r_grownBox = {{c.x - e[0], c.y - e[1], c.z - e[2]}, {c.x + e[0], c.y + e[1], c.z + e[2]}};
  r_uniforms.farDistance = float(farPlane);
  const float box[6] = {r_grownBox.minimum.x, r_grownBox.minimum.y, r_grownBox.minimum.z,
                        r_grownBox.maximum.x, r_grownBox.maximum.y, r_grownBox.maximum.z};
  std::memcpy(r_uniforms.sceneBox, box, sizeof(box));
  // The blend between the uniform and logarithmic schemes; a value typed past either end would
  // give splits outside the view (or out of order), so it counts as that end.
  const double lambda = std::isnan(p_cascadeDistance) ? 0.8 : std::clamp(double(p_cascadeDistance), 0.0, 1.0);
  // Each split is stored as a fraction of the span from near to far. With near 0.001, far 100 and
  // lambda 0.8, the first uniform split is about 25 and the logarithmic one about 0.018, which
  // blend to about 5.01 and are stored as 0.050.
  for (int k = 1; k <= 4; ++k) {
    const double u = nearPlane + (k / 4.0) * (farPlane - nearPlane);
    const double l = nearPlane * std::pow(farPlane / nearPlane, k / 4.0);
    r_uniforms.splits[k - 1] = float((u + lambda * (l - u) - nearPlane) / (farPlane - nearPlane));
  }
  // Set exactly, because pow and the blend may round to slightly below 1 and leave a strip at the
  // far end that no cascade covers.
  r_uniforms.splits[3] = 1.0f;

  // Half extents of the view rectangle at depth d: tan x d for a perspective camera; the
  // orthographic window's half size at every depth otherwise, so that the cascades cover what an
  // orthographic view shows beside the camera as well as far from it.
  const double aspect = p_camera.height > 0.0f ? double(p_camera.width) / p_camera.height : 1.0;
  const double tanV = std::tan(double(p_camera.fieldOfView) * kDegrees * 0.5);
  const double orthoV = 0.5 * std::fabs(double(p_camera.orthoHeight));
  static const float kSigns[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  float centre[3] = {0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    // Corners 0 to 3 lie on the near rectangle and 4 to 7 on the far one in the same order, so
    // corners i and i + 4 share an edge of the view. fitCascade relies on that pairing.
    const double d = i < 4 ? nearPlane : farPlane;
    const double halfV = p_camera.orthographic ? orthoV : tanV * d, halfH = aspect * halfV;
    const float local[3] = {float(kSigns[i % 4][0] * halfH), float(kSigns[i % 4][1] * halfV), float(-d)};
    float* corner = r_uniforms.frustumCorners[i];
    const float w = transformPointW(p_camera.cameraToWorld, local, corner);
    // A plain camera transform gives w = 1 and the division changes nothing. A w of 0 skips the
    // division and avoids infinities.
    const float inv = w != 0.0f ? 1.0f / w : 1.0f;
    for (int a = 0; a < 3; ++a) {
      corner[a] *= inv;
      // The centre is summed after the division, as the mean of the eight world-space corners.
      centre[a] += corner[a] / 8.0f;
    }
    corner[3] = 1.0f;
  }
  r_uniforms.frustumCenter[0] = centre[0];
  r_uniforms.frustumCenter[1] = centre[1];
  r_uniforms.frustumCenter[2] = centre[2];
  r_uniforms.frustumCenter[3] = 1.0f;
}

namespace {

// The inverse of a transform at p_eye turned towards p_target (yaw, then pitch, no roll).
matrix aimedView(const float* p_eye, const float* p_target) {
  // The position goes in before the aim, since the aiming call gets only the matrix and the
  // target. p_eye and p_target should be distinct points, or there is no direction to aim along.
  matrix m = matrix::identity();
  m.m[12] = p_eye[0];
  m.m[13] = p_eye[1];
  m.m[14] = p_eye[2];
  aimTransformAt(m, p_target);
  return inverseOrIdentity(m);
}

}  // namespace

// Finds the span of view-space z that all four cascades share, looking from one light axis away at
// the centre of the grown box. Using one range for the whole scene keeps casters that lie outside
// a cascade's slice, but between it and the light, inside the depth window.
void cascadeDepthRange(const Bounds& p_grownBox, const float* p_lightZ, float& r_zmin, float& r_zmax) {
  const Vector3 c = boxCentre(p_grownBox);
  const float centre[3] = {c.x, c.y, c.z};
  const float eye[3] = {c.x + p_lightZ[0], c.y + p_lightZ[1], c.z + p_lightZ[2]};
  const matrix view = aimedView(eye, centre);
  const float e[3] = {p_grownBox.maximum.x - p_grownBox.minimum.x, p_grownBox.maximum.y - p_grownBox.minimum.y,
                      p_grownBox.maximum.z - p_grownBox.minimum.z};
  r_zmin = INFINITY;
  r_zmax = -INFINITY;
  for (int k = 0; k < 8; ++k) {
    // As in setupCascades, full extents are used as half extents, so the measured box is twice the
    // size of the grown box passed in.
    const float p[3] = {c.x + ((k & 1) ? e[0] : -e[0]), c.y + ((k & 2) ? e[1] : -e[1]),
                        c.z + ((k & 4) ? e[2] : -e[2])};
    float v[3];
    transformPointW(view, p, v);
    r_zmin = std::min(r_zmin, v[2]);
    r_zmax = std::max(r_zmax, v[2]);
  }
}

// Fits one cascade's light window: cut the slice out of the view volume, look at its centre along
// the light, bound it in that view and align the bounds. setupCascades must have filled splits and
// frustumCorners, and cascadeDepthRange the z limits.
CascadeWindow fitCascade(const ShadowUniforms& p_uniforms, int p_cascade, const float* p_lightZ, float p_zmin,
                         float p_zmax, uint32_t p_mapSide, float p_unitBias) {
  CascadeWindow out;
  // A slice starts where the previous one ends, so neighbouring cascades meet without a gap; the
  // first starts at the near plane.
  const float s0 = p_cascade == 0 ? 0.0f : p_uniforms.splits[p_cascade - 1];
  const float s1 = p_uniforms.splits[p_cascade];
  float corners[8][3];
  float centre[3] = {0, 0, 0};
  for (int j = 0; j < 4; ++j) {
    for (int a = 0; a < 3; ++a) {
      const float n = p_uniforms.frustumCorners[j][a], f = p_uniforms.frustumCorners[j + 4][a];
      // Depth grows linearly along a view edge, so a split fraction can be applied directly to the
      // edge between near and far corner. With s0 = 0.05 and an edge running from z = 0 to z =
      // -100, the slice starts at z = -5.
      corners[j][a] = n + (f - n) * s0;
      corners[j + 4][a] = n + (f - n) * s1;
      centre[a] += (corners[j][a] + corners[j + 4][a]) / 8.0f;
    }
  }
  // The eye backs off by p_zmax along the light from the slice's centre. The projection's depth
  // window then starts at the eye, with near at 0.
  const float eye[3] = {centre[0] + p_lightZ[0] * p_zmax, centre[1] + p_lightZ[1] * p_zmax,
                        centre[2] + p_lightZ[2] * p_zmax};
  out.view = aimedView(eye, centre);
  float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (const auto& corner : corners) {
    float v[3];
    transformPointW(out.view, corner, v);
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], v[a]);
      hi[a] = std::max(hi[a], v[a]);
    }
  }
  // Corners 0 and 6 are diagonally opposite, near lower left and far upper right, so this is the
  // slice's long diagonal. It depends on the slice's shape and not on its orientation; a diagonal
  // of 2048 on a 4096 map gives a step of 0.5.
  const float dx = corners[6][0] - corners[0][0], dy = corners[6][1] - corners[0][1], dz = corners[6][2] - corners[0][2];
  const float side = float(std::max<uint32_t>(p_mapSide, 1));
  out.texel = std::sqrt(dx * dx + dy * dy + dz * dz) / side;
  // A degenerate slice has a step of 0, by which the snapping below would divide.
  const float tau = out.texel > 0.0f ? out.texel : 1e-6f;
  for (int a = 0; a < 2; ++a) {
    const float margin = std::fabs(hi[a] - lo[a]) / 1024.0f;
    // Both edges are floored to multiples of tau after the margin of 1/1024 of the extent, so the
    // window spans a whole number of steps. With tau 0.5, an edge at 3.7 moves to 3.5.
    lo[a] = std::floor((lo[a] - margin) / tau) * tau;
    hi[a] = std::floor((hi[a] + margin) / tau) * tau;
    // Flooring can bring both edges onto the same multiple; one step of width keeps shadowOrtho
    // from dividing by zero.
    if (!(hi[a] > lo[a])) hi[a] = lo[a] + tau;
  }
  out.left = lo[0];
  out.right = hi[0];
  out.bottom = lo[1];
  out.top = hi[1];
  float depth = p_zmax - p_zmin;
  if (!(depth > 1e-6f)) depth = 1.0f;
  out.projection = shadowOrtho(lo[0], hi[0], lo[1], hi[1], 0.0f, depth);
  // Uses the largest half extent of the three axes, including depth. A cascade's tile is side / 2
  // texels wide, so a window of 2 * halfMax has texels of 4 * halfMax / side: with halfMax 100, a
  // bias of 9.6 and side 4096, the offset is 409.6 / 4096 = 0.1.
  const float halfMax = std::max({0.5f * (hi[0] - lo[0]), 0.5f * (hi[1] - lo[1]), 0.5f * (hi[2] - lo[2])});
  out.normalOffset = (4.0f * halfMax + p_unitBias) / side;
  return out;
}

// A rectangle needs only one side of real length, so a thin strip still counts as an area light.
// Shapes other than sphere and rectangle have no size here, whatever their fields hold.
bool lightHasEmitterSize(const Light& p_light) {
  if (p_light.shape == LIGHT_SHAPE_SPHERE) return p_light.size >= kMinimumEmitter;
  if (p_light.shape == LIGHT_SHAPE_RECTANGLE)
    return p_light.lengthX >= kMinimumEmitter || p_light.lengthY >= kMinimumEmitter;
  return false;
}

// Picks the row of kResolveShaders. p_cascades matters only for directional lights: with area
// shadows and a sized emitter such a light gives 9 + 1 = 10. A light that casts no shadows takes
// the third row of its group before its emitter is looked at.
int resolveVariant(const Light& p_light, bool p_cascades, bool p_areaShadows) {
  int base = p_light.type == LIGHT_OMNI ? 6 : p_light.type == LIGHT_SPOT ? 3 : p_cascades ? 9 : 0;
  if (!p_light.castShadows) return base + 2;
  if (p_areaShadows && lightHasEmitterSize(p_light)) return base + 1;
  return base;
}

// Formats the last render as text: one line per light, a second one for cascaded lights and a
// closing layer count. Nine significant digits are enough to read a float back exactly.
std::string shadowReportText(const ShadowRender& p_renderer) {
  std::string out;
  char line[256];
  const std::vector<ShadowLightReport>& report = p_renderer.lastReport();
  for (size_t i = 0; i < report.size(); ++i) {
    const ShadowLightReport& r = report[i];
    char resolve[16] = "-";
    // A negative resolve means that the light's layer was only cleared, and it is printed as a
    // dash.
    if (r.resolve >= 0) std::snprintf(resolve, sizeof(resolve), "%d", r.resolve);
    std::snprintf(line, sizeof(line), "shadow %zu type=%d map=%u resolve=%s texel=%.9g\n", i, r.type, r.mapSide,
                  resolve, double(r.texelScale));
    out += line;
    if (r.cascades) {
      std::snprintf(line, sizeof(line), "cascades %.9g,%.9g,%.9g,%.9g far=%.9g\n", double(r.splits[0]),
                    double(r.splits[1]), double(r.splits[2]), double(r.splits[3]), double(r.farDistance));
      out += line;
    }
  }
  std::snprintf(line, sizeof(line), "shadowLayers=%u\n", p_renderer.lastLayerCount());
  return out + line;
}

// ---------------------------------------------------------------------------------------------
// The renderer

struct ShadowRender::Frame {
  // State shared by the per-light methods during a single render call. The pointers are borrowed
  // from render's arguments and none outlives the call.
  const SceneRenderOptions* options = nullptr;
  Scene* scene = nullptr;
  SceneRenderContext* context = nullptr;
  FrameBacking* backing = nullptr;
  uint32_t side = 0;
  uint32_t cubeSide = 0;
  bool flip = false;
  Bounds sceneBox{{0, 0, 0}, {0, 0, 0}};
  bool sceneEmpty = true;
  std::vector<const MeshDrawRecord*> deformed;
  matrix cameraProjection;
  matrix cameraView;
  matrix cameraViewProjection;
  // Planes of the camera's frustum, used to drop omni lights whose range lies wholly out of view.
  float cameraPlanes[6][4] = {};
  // Scratch list that collectCasters clears and refills, reusing its storage. Draw from it before
  // the next collectCasters call, which replaces the contents.
  std::vector<SubMeshDrawItem*> casters;
};

uint32_t ShadowRender::frameNumber() { return g_frameNumber; }

ShadowRender::ShadowRender() {
  // Fills each 16-bit slot with 0xFFFF until readyResolveShader looks up the real locations for a
  // variant.
  std::memset(m_resolveParams, 0xFF, sizeof(m_resolveParams));
  cpr::RasterStateDesc caster;
  // Casters are drawn from both sides, so open sheets seen from behind still cast a shadow.
  caster.cullMode = cpr::CULL_NONE;
  m_casterRasterState.create(caster);
  cpr::RasterStateDesc omni;
  omni.cullMode = cpr::CULL_FRONT;
  m_omniRasterState.create(omni);
  // The light volume is drawn from both sides: the camera is often inside it.
  cpr::RasterStateDesc volume;
  volume.cullMode = cpr::CULL_NONE;
  m_volumeRasterState.create(volume);
  cpr::DepthStencilStateDesc depth;
  // Resolving only tests depth and must not change it. With greater-or-equal, a piece of the
  // volume is shaded only where it lies at or behind the stored depth.
  depth.depthWrite = 0;
  depth.depthTestFunc = cpr::COMPARE_GREATER_EQUAL;
  m_resolveDepthState.create(depth);
  cpr::BlendStateDesc blend;
  // One and zero as factors mean the source replaces the target. The volume is drawn from both
  // sides, so a pixel may be covered more than once, and its result must not add up.
  blend.blendEnable = 1;
  blend.srcColor = cpr::BLEND_ONE;
  blend.srcAlpha = cpr::BLEND_ONE;
  blend.dstColor = cpr::BLEND_ZERO;
  blend.dstAlpha = cpr::BLEND_ZERO;
  m_resolveBlendState.create(blend);
  cpr::BufferDesc buffer;
  // The vertex buffer holds nothing but corner numbers, one float per vertex. The positions come
  // from the eight uFrustumCorners set for each light, so this one buffer serves all lights.
  buffer.data = kVolumeIndices;
  buffer.size = sizeof(kVolumeIndices);
  buffer.type = cpr::BUFFER_VERTEX;
  m_volumeVertices.create(buffer);

  m_whiteTexture = getTextureResource("data/texture/white.tga", cpr::TextureDesc(), 0, true);
  m_blueNoiseTexture = getTextureResource("data/texture/noise/bluenoise256.dds", cpr::TextureDesc(), 0, true);
  m_rotationNoiseTexture = getTextureResource("data/texture/rotationNoise.tga", cpr::TextureDesc(), 0, true);

  // A default first frame has no shadowed light: compiled when first used, or after the first
  // present.
  DeferredShaderCompiles deferred;
  for (int i = 0; i < 12; ++i) {
    ShaderDefines defines;
    // A row of three nulls yields an empty define list, which is how the variants without shadows
    // are built.
    for (const char* name : kResolveShaders[i].defines)
      if (name) defines.addDefine({name, "", ""});
    m_resolveShaders[i] = getShaderResource("data/shader/scene/shadow.vert", kResolveShaders[i].fragment, defines);
  }
  m_shrinkShader = getShaderResource("data/shader/scene/shadowShrink.vert", "data/shader/scene/shadowShrink.frag");
  m_shrinkOmniShader =
      getShaderResource("data/shader/scene/shadowShrink.vert", "data/shader/scene/shadowShrinkOmni.frag");

}

// Returns the variant's program, or null if it did not build. The first call for a variant waits
// for the compile and looks up its parameters; later calls return the stored pointer.
ShaderResource* ShadowRender::readyResolveShader(int p_variant) {
  // The volume layout is made from variant 0's program, which every resolve shares its vertex
  // stage with.
  if (p_variant != 0) readyResolveShader(0);
  // Marked before waiting, so a failed variant is tried once and then stays null, instead of
  // stalling on every light.
  if (!m_resolveWaited[p_variant]) {
    m_resolveWaited[p_variant] = true;
    ShaderResource* shader = m_resolveShaders[p_variant].get();
    if (!shader || !shader->waitForShader()) {
      m_resolveShaders[p_variant] = nullptr;
    } else {
      for (int p = 0; p < 29; ++p)
        m_resolveParams[p_variant][p] = shader->shader().findParameter(kResolveParamNames[p]);
      if (p_variant == 0) {
        cpr::VertexLayoutDesc layout;
        layout.add(0, cpr::ATTRIB_FORMAT_FLOAT, 0);
        // Needs a compiled program. If variant 0 fails, the layout stays invalid and resolveLight
        // draws nothing for the other variants either.
        m_volumeLayout.createFromVertexBuffer(layout, &shader->shader(), &m_volumeVertices);
      }
    }
  }
  return m_resolveShaders[p_variant].get();
}

ShadowRender::~ShadowRender() = default;

// Takes the lights in order, and for each one fills the shared map or cube, reduces it into the
// simple layer and resolves it into its own screen layer. The camera's projection and view must be
// on the matrix stacks at the call. Returns false only when the targets could not be made.
bool ShadowRender::render(const SceneRenderOptions& p_options, Scene& p_scene, SceneRenderContext& r_context,
                          FrameBacking& r_frame) {
  // Reset before anything can fail, so a frame without targets reports no lights instead of the
  // previous frame's.
  m_report.clear();
  m_layerCount = 0;
  const cpr::PlatformInfo& platform = cpr::Render::getPlatformInfo();
  const uint32_t side = shadowMapSide(p_options.shadowQuality, platform.maxTextureSize);
  // A map or cube that could not be made (out of memory) leaves nothing to render into: the
  // frame goes on without shadow layers.
  if (!r_frame.allocateShadowTargets(side, r_context.shadowMaskLightCount) || !r_frame.shadowMap.valid() ||
      !r_frame.shadowCube.valid()) {
    r_context.shadowMaskLightCount = 0;
    return false;
  }
  // The smallest of the requested count, the allocated layers and the lights present, so index i
  // is valid for all three. The context gets the reduced number back for later passes.
  const uint32_t count = std::min<uint32_t>({r_context.shadowMaskLightCount,
                                             uint32_t(r_frame.shadowTextureOutputs.size()),
                                             uint32_t(r_context.lights.size())});
  r_context.shadowMaskLightCount = count;
  m_layerCount = count;

  Frame frame;
  frame.options = &p_options;
  frame.scene = &p_scene;
  frame.context = &r_context;
  frame.backing = &r_frame;
  // Sizes are read from the textures themselves, so the offsets match what was allocated even if
  // that differs from the requested side.
  frame.side = r_frame.shadowMap.getDesc().width;
  frame.cubeSide = r_frame.shadowCube.getDesc().width;
  frame.flip = platform.flipVertical;
  frame.sceneBox = p_scene.computeMeshBounds();
  frame.sceneEmpty = p_scene.subMeshDrawList.empty();
  frame.deformed = deformedRecords(p_scene);
  // Copied out before any light is drawn, because drawCasters pushes its own matrices onto the
  // same stacks.
  frame.cameraProjection = fromFloats(cpr::Mat::getTop(cpr::Mat::PROJECTION));
  frame.cameraView = fromFloats(cpr::Mat::getTop(cpr::Mat::VIEW));
  frame.cameraViewProjection = multiplyMatrix(frame.cameraProjection, frame.cameraView);
  Frustum camera(&frame.cameraViewProjection);
  std::memcpy(frame.cameraPlanes, camera.planes, sizeof(frame.cameraPlanes));

  // The output and its layer are restored after the loop, since each light switches through
  // several targets.
  cpr::Output* const previous = cpr::Render::getOutput();
  const int64_t previousLayer = cpr::Render::getOutputLayer();
  for (uint32_t i = 0; i < count; ++i) {
    const Light& light = *r_context.lights[i];
    ShadowLightReport report;
    report.type = light.type;
    // Pushed before the light is rendered: the per-light methods write into m_report[i] and need
    // the entry to exist.
    m_report.push_back(report);
    // True means that nothing was resolved into this light's layer. A light of a type not handled
    // below keeps it and gets a cleared layer, so old contents of the target do not show.
    bool cleared = true;
    if (light.type == LIGHT_OMNI)
      cleared = renderOmni(frame, light, i);
    else if (light.type == LIGHT_SPOT)
      cleared = renderProjected(frame, light, i);
    else if (light.type == LIGHT_DIRECTIONAL)
      cleared = p_options.cascadedShadows ? renderCascades(frame, light, i) : renderProjected(frame, light, i);
    if (cleared) {
      m_report[i].resolve = -1;
      cpr::Render::setOutput(&r_frame.shadowTextureOutputs[i]);
      cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0, 0, 0, 0, 1.0f, 0);
    }
  }
  cpr::Render::setOutput(previous, previousLayer);
  return true;
}

// Returns how many items touch the frustum whether or not they cast, while the list receives only
// the casters. Ten items of which two cast give 10 and a list of two. Callers need both: zero
// items means nothing can receive the light, but items without casters still have to be resolved
// as lit.
uint32_t ShadowRender::collectCasters(Frame& p_frame, const matrix& p_viewProjection,
                                      std::vector<SubMeshDrawItem*>& r_casters) {
  Frustum frustum(&p_viewProjection);
  uint32_t counted = 0;
  r_casters.clear();
  for (SubMeshDrawItem* item : p_frame.scene->subMeshDrawList) {
    if (!item || boxOutsideFrustum(item->worldBounds(), frustum.planes)) continue;
    ++counted;
    if (item->drawRecord && item->drawRecord->castShadows) r_casters.push_back(item);
  }
  return counted;
}

void ShadowRender::drawCasters(Frame& p_frame, const std::vector<SubMeshDrawItem*>& p_casters, const matrix& p_view,
                               const matrix& p_projection) {
  // With no casters, the target keeps the clear value the caller gave it.
  if (p_casters.empty()) return;
  const uint32_t mode = cpr::Mat::getMode();
  cpr::Mat::setMode(cpr::Mat::PROJECTION);
  cpr::Mat::pushMatrix(p_projection.m);
  cpr::Mat::setMode(cpr::Mat::VIEW);
  cpr::Mat::pushMatrix(p_view.m);
  drawMeshItems(kShadowCasterPass, p_casters, *p_frame.context, nullptr, &m_casterRasterState, false);
  // pop acts on the stack of the current mode, and drawing may have changed the mode, so it is set
  // again before each pop. The caller's mode comes back last.
  cpr::Mat::setMode(cpr::Mat::VIEW);
  cpr::Mat::pop();
  cpr::Mat::setMode(cpr::Mat::PROJECTION);
  cpr::Mat::pop();
  cpr::Mat::setMode(mode);
}

// Reduces the map or cube just rendered into the light's own simple layer. It must run before the
// next light, which overwrites the shared source.
void ShadowRender::shrink(Frame& p_frame, uint32_t p_index, bool p_omni) {
  FrameBacking& backing = *p_frame.backing;
  // render() takes no more lights than the backing has layers for.
  if (!ORVO_CHECK_LT(p_index, backing.simpleShadowOutputs.size())) return;
  // A reference to the member, so clearing it on a failed compile is remembered and later lights
  // skip the wait.
  SmartReference<ShaderResource>& slot = p_omni ? m_shrinkOmniShader : m_shrinkShader;
  if (slot && !slot->waitForShader()) slot = nullptr;
  ShaderResource* shader = slot.get();
  cpr::Render::setOutput(&backing.simpleShadowOutputs[p_index]);
  if (!shader) return;
  cpr::Render::setShader(&shader->shader());
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setInt("uFlipVertical", p_omni && p_frame.flip ? 1 : 0);
  cpr::Render::setTexture("tInput", p_omni ? &backing.shadowCube : &backing.shadowMap);
  cpr::Render::pushDepthStencilState(&m_resolveDepthState);
  cpr::Render::pushBlendState(nullptr);
  cpr::Render::pushRasterState(&m_volumeRasterState);
  // Three vertices without a vertex layout: a single triangle whose corners the vertex stage has
  // to make up by itself.
  cpr::Render::draw(3);
  cpr::Render::popRasterState();
  cpr::Render::popBlendState();
  cpr::Render::popDepthStencilState();
}

// Publishes the light's matrices and texel scale in the backing for readers of the simple layer,
// and repeats the scale in the report. Both indices are checked because the backing has a fixed
// number of slots.
void ShadowRender::storeLight(Frame& p_frame, uint32_t p_index, const matrix& p_view, const matrix& p_projection,
                              float p_texel) {
  if (!ORVO_CHECK_LT(p_index, m_report.size()) || !ORVO_CHECK_LT(p_index, FrameBacking::kShadowLightSlots)) return;
  m_report[p_index].texelScale = p_texel;
  FrameBacking& backing = *p_frame.backing;
  std::memcpy(backing.shadowLightViews[p_index], p_view.m, sizeof(p_view.m));
  std::memcpy(backing.shadowLightProjections[p_index], p_projection.m, sizeof(p_projection.m));
  backing.shadowTexelScales[p_index] = p_texel;
}

// Handles spot lights and directional lights without cascades, which both need a single map.
// Returns true when nothing was resolved, so that render clears the layer.
bool ShadowRender::renderProjected(Frame& p_frame, const Light& p_light, uint32_t p_index) {
  const SceneRenderOptions& options = *p_frame.options;
  const float side = float(p_frame.side);
  matrix view, projection;
  float m = 0.0f, clearValue = 0.0f;
  if (p_light.type == LIGHT_SPOT) {
    float farPlane = shadowLightRange(p_light, p_frame.sceneBox, p_frame.sceneEmpty, p_frame.context->sceneUnit);
    // Near is a thousandth of far, or the emitter's radius if larger: far 100 gives 0.1, but a
    // sphere of size 1 raises it to 0.5.
    float nearPlane = std::max(farPlane * 0.001f, sphereRadius(p_light));
    widenProjectionSpan(nearPlane, farPlane);
    // A cone of 0 or 180 degrees (or one past it) has no finite projection: the map would hold
    // no cone at all and the light would show as a square patch. Past 179.9 degrees the map's
    // texels (and with them the normal offset) grow so large that every receiver counts as
    // shadowed and the light goes dark; a wider cone keeps the 179.9-degree map, which already
    // reaches hundreds of times the light's height sideways. A negative angle lights the cone
    // of its size, so its map covers that cone.
    const float fov = std::clamp(std::fabs(p_light.spotAngle), 0.001f, 179.9f);
    projection = shadowPerspective(fov, 1.0f, nearPlane, farPlane);
    view = inverseOrIdentity(p_light.transform);
    // Proportional to the map's width at unit distance, 2 tan(fov / 2), plus a constant and the
    // bias. A 90-degree cone with no bias gives 3, and on a 1536 map an offset of about 0.00195.
    m = float(2.0 * std::tan(double(fov) * kDegrees * 0.5)) + 1.0f + options.heldShadowBias();
    // A quarter beyond the far plane, so an uncovered texel cannot be taken for a caster within
    // range.
    clearValue = 1.25f * farPlane;
  } else {
    const CasterFit fit = fitCasterBounds(p_frame.scene->subMeshDrawList, p_light, p_frame.deformed);
    const DirectionalFit directional = fitDirectional(p_light, fit);
    view = directional.view;
    projection = directional.projection;
    // For a parallel light this is a world length, the largest of window width, height and depth,
    // so the bias is scaled to scene units before it is added.
    m = std::max({directional.extentX, directional.extentY, directional.farDistance}) +
        p_frame.context->unitScale * options.heldShadowBias();
    clearValue = directional.clearValue;
  }
  const matrix viewProjection = multiplyMatrix(projection, view);
  const uint32_t counted = collectCasters(p_frame, viewProjection, p_frame.casters);
  const bool mapped = p_light.needsShadowMap();
  FrameBacking& backing = *p_frame.backing;
  if (mapped) {
    cpr::Render::setOutput(&backing.shadowMapOutput);
    cpr::Render::clear(cpr::Render::CLEAR_COLOR0 | cpr::Render::CLEAR_DEPTH, clearValue, clearValue, clearValue,
                       clearValue, 1.0f, 0);
    drawCasters(p_frame, p_frame.casters, view, projection);
  }
  // Done while this light's map is still in place. The simple layer is filled even when nothing is
  // resolved afterwards, because storeLight publishes it either way.
  shrink(p_frame, p_index, false);
  m_report[p_index].mapSide = p_frame.side;
  storeLight(p_frame, p_index, view, projection, m / kSimpleShadowSide);
  // With no item in the light's frustum there is no receiver to shade, so the resolve is skipped.
  if (counted == 0 || !mapped) return true;
  float corners[8][4];
  frustumCorners(viewProjection, corners);
  ShadowLightView lightView;
  lightView.light = &p_light;
  lightView.layer = p_index;
  lightView.view = view;
  lightView.projection = projection;
  // A single map uses only the first component; the other three belong to the cascades.
  lightView.normalOffset[0] = m / side;
  resolveLight(p_frame, lightView, corners, nullptr);
  return false;
}

// Renders six 90-degree views into the cube, then resolves inside a box around the light. Returns
// true, leaving the layer to be cleared, when the light's box is out of view or there is nothing
// to shade.
bool ShadowRender::renderOmni(Frame& p_frame, const Light& p_light, uint32_t p_index) {
  const SceneRenderOptions& options = *p_frame.options;
  const float r = shadowLightRange(p_light, p_frame.sceneBox, p_frame.sceneEmpty, p_frame.context->sceneUnit);
  m_report[p_index].mapSide = p_frame.cubeSide;
  const Bounds local{{-r, -r, -r}, {r, r, r}};
  const Bounds lightBox = transformBounds(local, p_light.transform);
  // Leaves before any face is drawn. The simple layer and the stored matrices for this index are
  // then not written in this frame.
  if (boxOutsideFrustum(lightBox, p_frame.cameraPlanes)) return true;
  float nearPlane = std::max(r * 0.001f, sphereRadius(p_light)), farPlane = r;
  widenProjectionSpan(nearPlane, farPlane);
  const matrix projection = shadowPerspective(90.0f, 1.0f, nearPlane, farPlane);
  const bool mapped = p_light.needsShadowMap();
  FrameBacking& backing = *p_frame.backing;
  uint32_t faceSum = 0;
  for (int face = 0; face < 6; ++face) {
    const matrix view = inverseOrIdentity(multiplyMatrix(p_light.transform, cubeFaceRotation(face)));
    const uint32_t counted = collectCasters(p_frame, multiplyMatrix(projection, view), p_frame.casters);
    // An item seen by three faces counts three times. The sum is only compared with zero, so that
    // does no harm.
    faceSum += counted;
    // Faces without casters are cleared too, because the cube still holds the previous omni
    // light's distances.
    cpr::Render::setOutput(&backing.shadowCubeOutput[face]);
    const float c = 1.25f * farPlane;
    cpr::Render::clear(cpr::Render::CLEAR_COLOR0 | cpr::Render::CLEAR_DEPTH, c, c, c, c, 1.0f, 0);
    if (!p_frame.casters.empty() && mapped) {
      cpr::Render::pushRasterState(&m_omniRasterState);
      drawCasters(p_frame, p_frame.casters, view, projection);
      cpr::Render::popRasterState();
    }
  }
  shrink(p_frame, p_index, true);
  const matrix view = inverseOrIdentity(p_light.transform);
  const float f = 4.0f * 1.0f + p_frame.context->unitScale * options.heldShadowBias();  // 4 tan 45 degrees
  // Six faces have no single projection, so a zero matrix is stored in its place.
  storeLight(p_frame, p_index, view, matrix{}, f / kSimpleShadowSide);
  if (faceSum == 0 || !mapped) return true;
  float corners[8][4];
  const float* position = p_light.transform.m + 12;
  for (int i = 0; i < 8; ++i) {
    // A box of half side r along the world axes, not turned with the light. It contains the sphere
    // of range r, which looks the same from any orientation.
    corners[i][0] = position[0] + ((i == 1 || i == 2 || i == 5 || i == 6) ? r : -r);
    corners[i][1] = position[1] + ((i == 2 || i == 3 || i == 6 || i == 7) ? r : -r);
    corners[i][2] = position[2] + (i < 4 ? r : -r);
    corners[i][3] = 1.0f;
  }
  ShadowLightView lightView;
  lightView.light = &p_light;
  lightView.layer = p_index;
  lightView.view = view;
  lightView.projection = matrix::identity();
  // One texel of a cube face (side S/2, 90 degrees) at unit distance: 4 tan 45 / S.
  lightView.normalOffset[0] = f / float(std::max<uint32_t>(p_frame.side, 1));
  resolveLight(p_frame, lightView, corners, nullptr);
  return false;
}

// Draws four cascades into quarters of the shadow map, resolves from them, then reuses the map for
// one view of the whole scene. The resolve must come before that second use, which clears the
// cascades.
bool ShadowRender::renderCascades(Frame& p_frame, const Light& p_light, uint32_t p_index) {
  const SceneRenderOptions& options = *p_frame.options;
  const uint32_t side = p_frame.side;
  FrameBacking& backing = *p_frame.backing;
  ShadowUniforms uniforms;
  CascadeCamera camera;
  // Derived from the view captured in render, so the cascades follow the matrix the frame is
  // really drawn with.
  camera.cameraToWorld = inverseOrIdentity(p_frame.cameraView);
  camera.fieldOfView = options.fieldOfView;
  camera.width = float(options.width);
  camera.height = float(options.height);
  camera.orthographic = options.projection == PROJECTION_ORTHOGRAPHIC;
  camera.orthoHeight = options.orthoHeight;
  Bounds grown;
  setupCascades(camera, p_frame.sceneBox, options.cascadeDistance, uniforms, grown);
  const float* lightZ = p_light.transform.m + 8;
  float zmin = 0.0f, zmax = 0.0f;
  cascadeDepthRange(grown, lightZ, zmin, zmax);

  const CasterFit fit = fitCasterBounds(p_frame.scene->subMeshDrawList, p_light, p_frame.deformed);
  const DirectionalFit whole = fitDirectional(p_light, fit);
  const bool mapped = p_light.needsShadowMap();
  const float unitBias = p_frame.context->unitScale * options.heldShadowBias();

  cpr::Render::setOutput(&backing.shadowMapOutput);
  const float d = whole.clearValue;
  // Cleared once for all four quarters. A clear inside the loop could wipe the tiles already
  // drawn.
  cpr::Render::clear(cpr::Render::CLEAR_COLOR0 | cpr::Render::CLEAR_DEPTH, d, d, d, d, 1.0f, 0);
  uint32_t running = 0;
  for (int k = 0; k < 4; ++k) {
    const CascadeWindow window = fitCascade(uniforms, k, lightZ, zmin, zmax, side, unitBias);
    uniforms.shadowMatrices[k] = window.view;
    uniforms.projections[k] = window.projection;
    uniforms.textureMatrices[k] = cascadeTextureMatrix(window.view, window.projection, k, p_frame.flip);
    uniforms.windows[k][0] = window.right - window.left;
    uniforms.windows[k][1] = window.top - window.bottom;
    uniforms.normalOffsets[k] = window.normalOffset;
    // Adds up the items of all cascades. Items in two cascades count twice, which is harmless for
    // the test against zero.
    running += collectCasters(p_frame, multiplyMatrix(window.projection, window.view), p_frame.casters);
    if (mapped) {
      const cpr::Rect full = cpr::Render::getViewport();
      const int32_t half = int32_t(side / 2);
      // Cascade k goes to column k % 2 and row k / 2. With a side of 4096, cascade 1 starts at
      // (2048, 0) and cascade 2 at (0, 2048).
      cpr::Render::setViewport({(k % 2) * half, (k / 2) * half, half, half});
      drawCasters(p_frame, p_frame.casters, window.view, window.projection);
      // Restored inside the loop, so the next pass starts from the full map again.
      cpr::Render::setViewport(full);
    }
  }
  ShadowLightReport& report = m_report[p_index];
  report.cascades = true;
  std::copy(uniforms.splits, uniforms.splits + 4, report.splits);
  report.farDistance = uniforms.farDistance;
  report.mapSide = side;

  const matrix wholeViewProjection = multiplyMatrix(whole.projection, whole.view);
  bool cleared = true;
  if (running > 0 && mapped) {
    float corners[8][4];
    // The volume to shade is the whole fitted scene, not one cascade; the splits passed as
    // uniforms tell the cascades apart.
    frustumCorners(wholeViewProjection, corners);
    ShadowLightView lightView;
    lightView.light = &p_light;
    lightView.layer = p_index;
    lightView.view = whole.view;
    lightView.projection = whole.projection;
    std::copy(uniforms.normalOffsets, uniforms.normalOffsets + 4, lightView.normalOffset);
    resolveLight(p_frame, lightView, corners, &uniforms);
    cleared = false;
  }

  // The whole-scene map for the simple layer the fog and other consumers read.
  collectCasters(p_frame, wholeViewProjection, p_frame.casters);
  cpr::Render::setOutput(&backing.shadowMapOutput);
  cpr::Render::clear(cpr::Render::CLEAR_COLOR0 | cpr::Render::CLEAR_DEPTH, d, d, d, d, 1.0f, 0);
  if (mapped) drawCasters(p_frame, p_frame.casters, whole.view, whole.projection);
  shrink(p_frame, p_index, false);
  storeLight(p_frame, p_index, whole.view, whole.projection,
             std::max({whole.extentX, whole.extentY, whole.farDistance}) / kSimpleShadowSide);
  return cleared;
}

// Draws the light's volume into its screen layer with the variant's program. The maps and
// p_corners must be ready; the caller treats the layer as resolved even when no program was
// available.
void ShadowRender::resolveLight(Frame& p_frame, const ShadowLightView& p_view, const float (&p_corners)[8][4],
                                const ShadowUniforms* p_cascades) {
  FrameBacking& backing = *p_frame.backing;
  if (p_view.layer >= backing.shadowTextureOutputs.size()) return;
  cpr::Render::setOutput(&backing.shadowTextureOutputs[p_view.layer]);
  // The volume may cover only part of the screen, and pixels outside it have to read 0 instead of
  // the last frame's result.
  cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0, 0, 0, 0, 1.0f, 0);
  const int variant = resolveVariant(*p_view.light, p_cascades != nullptr, p_frame.options->areaShadows);
  ShadowLightReport& report = m_report[p_view.layer];
  report.resolve = variant;
  std::copy(p_view.normalOffset, p_view.normalOffset + 4, report.normalOffset);
  ShaderResource* shader = readyResolveShader(variant);
  // The counter advances with every resolve, also one that draws nothing for want of a shader.
  if (!shader || !m_volumeLayout.valid()) {
    ++g_frameNumber;
    return;
  }
  cpr::Render::pushDepthStencilState(&m_resolveDepthState);
  cpr::Render::pushBlendState(&m_resolveBlendState);
  cpr::Render::pushRasterState(&m_volumeRasterState);
  cpr::Render::setShader(&shader->shader());
  // The indices belong to the program bound just before, so the shader has to be set first. The
  // frame counter is read in here and advanced only afterwards.
  setResolveParameters(p_frame, variant, p_view, p_corners, p_cascades);
  ++g_frameNumber;
  cpr::Render::setVertexLayout(&m_volumeLayout);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  cpr::Render::draw(36);
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::popRasterState();
  cpr::Render::popBlendState();
  cpr::Render::popDepthStencilState();
}

// Uploads everything a resolve reads. Row p_variant of the table gives the locations, so it must
// be the program now bound; p_cascades is null except for cascaded lights.
void ShadowRender::setResolveParameters(Frame& p_frame, int p_variant, const ShadowLightView& p_view,
                                        const float (&p_corners)[8][4], const ShadowUniforms* p_cascades) {
  const uint16_t* index = m_resolveParams[p_variant];
  const Light& light = *p_view.light;
  const SceneRenderContext& context = *p_frame.context;
  FrameBacking& backing = *p_frame.backing;
  const bool omni = light.type == LIGHT_OMNI;
  const cpr::Texture* white = m_whiteTexture ? &m_whiteTexture->texture() : nullptr;
  // A light without a gel samples white, which leaves its colour unchanged when multiplied in.
  const cpr::Texture* gel = light.gelTexture ? &light.gelTexture->texture() : white;

  // Once the accumulation is finished the kernel stops turning: each light keeps one rotation, so
  // that a settled image does not move while the counter runs on.
  cpr::Render::setInt("uFrameNumber", int32_t(context.accumulationComplete ? p_view.layer : g_frameNumber));
  cpr::Render::setTextureAt(index[P_DEPTH], validOrNull(backing.prepassDepth));
  cpr::Render::setTextureAt(index[P_NORMAL], validOrNull(backing.prepassNormal));
  cpr::Render::setTextureAt(index[P_VERTEX_NORMAL], validOrNull(backing.prepassVertex));
  cpr::Render::setTextureAt(index[P_SHADOW_MAP], validOrNull(omni ? backing.shadowCube : backing.shadowMap));
  // A noise texture that did not load leaves the kernel unrotated by it (white) rather than
  // unbound.
  cpr::Render::setTextureAt(index[P_BLUE_NOISE], m_blueNoiseTexture ? &m_blueNoiseTexture->texture() : white);
  cpr::Render::setTextureAt(index[P_ROTATION_NOISE],
                            m_rotationNoiseTexture ? &m_rotationNoiseTexture->texture() : white);
  cpr::Render::setTextureAt(index[P_GEL], gel);

  const matrix textureMatrix = shadowTextureMatrix(p_view.view, p_view.projection, p_frame.flip);
  cpr::Render::setMatrixAt(index[P_SHADOW_MATRIX], p_view.view.m);
  cpr::Render::setMatrixAt(index[P_SHADOW_TEXTURE_MATRIX], textureMatrix.m);
  matrix unproject = p_frame.cameraProjection;
  unproject = inverseOrIdentity(unproject);
  cpr::Render::setMatrixAt(index[P_UNPROJECT], unproject.m);
  // Scene units to millimetres: a metre scene gives 1000, a centimetre scene 10.
  cpr::Render::setFloatAt(index[P_MILLIMETER_SCALE], float(shadowUnitLength(context.sceneUnit) / 0.001));
  const float lightSize[4] = {0.5f * light.getLengthX(), 0.5f * light.getLengthY(), 0.5f * light.getDiameter(), 1.0f};
  cpr::Render::setVec4ArrayAt(index[P_LIGHT_SIZE], lightSize, 1);
  // Neutral values for lights that are not spots. A spot without a gel uses 1 for v and so gets 2
  // and 1, followed by its sharpness.
  float vignette[3] = {0.0f, 0.0f, 1.0f};
  if (light.type == LIGHT_SPOT) {
    const float v = light.gelTexture ? light.spotVignette : 1.0f;
    vignette[0] = 2.0f * v;
    vignette[1] = v;
    vignette[2] = light.spotSharpness;
  }
  cpr::Render::setVec3ArrayAt(index[P_VIGNETTE], vignette, 1);

  // Two steps of a linear congruential generator, with unsigned arithmetic wrapping as intended.
  // The same frameRandom gives the same noise offset for all lights of a frame.
  const uint32_t s1 = context.frameRandom * 214013u + 2531011u;
  const uint32_t s2 = s1 * 214013u + 2531011u;
  auto unitFloat = [](uint32_t p_state) {
    // Puts the state's upper 16 bits at the top of the mantissa of 1.0, giving a value from 1 up
    // to but not including 2. Seed 0 makes s1 = 2531011, whose upper bits are 38, and so about
    // 1.00058.
    const uint32_t bits = 0x3F800000u | ((p_state >> 16) << 7);
    float out;
    std::memcpy(&out, &bits, sizeof(out));
    return out;
  };
  const float a = unitFloat(s1), b = unitFloat(s2);
  const float width = float(context.view ? context.view->width : backing.width);
  const float height = float(context.view ? context.view->height : backing.height);
  const cpr::Texture* noise = m_rotationNoiseTexture ? &m_rotationNoiseTexture->texture() : nullptr;
  // A missing noise texture counts as one texel, which avoids dividing by zero.
  const float noiseW = noise && noise->valid() ? float(noise->getDesc().width) : 1.0f;
  const float noiseH = noise && noise->valid() ? float(noise->getDesc().height) : 1.0f;
  // The scale repeats the noise texel for pixel: 1920 pixels over a 64-texel texture give 30
  // repeats. Subtracting 1 turns a and b into fractions, so the offset stays below half the view's
  // size.
  const float scaleBias[4] = {width / noiseW, height / noiseH, (a - 1.0f) * 0.5f * width, (b - 1.0f) * 0.5f * height};
  cpr::Render::setVec4ArrayAt(index[P_ROTATION_SCALE_BIAS], scaleBias, 1);
  const float gelTile[4] = {light.gelTiling, p_frame.flip ? -light.gelTiling : light.gelTiling, 0.0f, 0.0f};
  cpr::Render::setVec4ArrayAt(index[P_GEL_TILE], gelTile, 1);
  cpr::Render::setInt("uGelGrayscale",
                      light.gelTexture && cpr::isSingleChannelFormat(light.gelTexture->desc().format) ? 1 : 0);
  const float mapSize = float(omni ? p_frame.cubeSide : p_frame.side);
  const float mapSizes[2] = {mapSize, mapSize};
  cpr::Render::setVec2ArrayAt(index[P_SHADOW_MAP_SIZE], mapSizes, 1);

  if (p_cascades) {
    float splits[4];
    // Turns the fractions into view-space z, negative in front of the camera: far 100 and split
    // 0.05 give -5.
    for (int k = 0; k < 4; ++k) splits[k] = -p_cascades->farDistance * p_cascades->splits[k];
    cpr::Render::setFloatArrayAt(index[P_CASCADE_SPLITS], splits, 4);
    float scales[8];
    for (int k = 0; k < 4; ++k) {
      // One over the window's size, to convert world lengths into fractions of a cascade. An empty
      // window gives 0 instead of infinity.
      scales[2 * k] = p_cascades->windows[k][0] > 0.0f ? 1.0f / p_cascades->windows[k][0] : 0.0f;
      scales[2 * k + 1] = p_cascades->windows[k][1] > 0.0f ? 1.0f / p_cascades->windows[k][1] : 0.0f;
    }
    cpr::Render::setVec2ArrayAt(index[P_AREA_SCALES], scales, 4);
    cpr::Render::setMatrixArrayAt(index[P_SHADOW_MATRICES], p_cascades->shadowMatrices[0].m, 4);
    cpr::Render::setMatrixArrayAt(index[P_SHADOW_TEXTURE_MATRICES], p_cascades->textureMatrices[0].m, 4);
    cpr::Render::setIntAt(index[P_CASCADE_VISUALIZE], p_frame.options->cascadeVisualize ? 1 : 0);
  } else if (light.type == LIGHT_DIRECTIONAL) {
    // The diagonal of the orthographic projection, 2 / width and 2 / height of the window.
    const float areaScale[2] = {p_view.projection.m[0], p_view.projection.m[5]};
    cpr::Render::setVec2ArrayAt(index[P_AREA_SCALE], areaScale, 1);
  }
  const matrix inverseView = inverseOrIdentity(p_frame.cameraView);
  cpr::Render::setMatrixAt(index[P_INV_VIEW], inverseView.m);
  cpr::Render::setMatrixAt(index[P_VIEW], p_frame.cameraView.m);
  cpr::Render::setVec4ArrayAt(index[P_NORMAL_OFFSET], p_view.normalOffset, 1);
  // Reads four floats from the translation column, so the matrix's last element serves as w.
  cpr::Render::setVec4ArrayAt(index[P_LIGHT_POSITION], light.transform.m + 12, 1);
  cpr::Render::setVec4ArrayAt(index[P_FRUSTUM_CORNERS], &p_corners[0][0], 8);
  cpr::Render::setMatrixAt(index[P_MVP], p_frame.cameraViewProjection.m);
  cpr::Render::setMatrixAt(index[P_PROJECTION], p_frame.cameraProjection.m);
}

}  // namespace orvo
