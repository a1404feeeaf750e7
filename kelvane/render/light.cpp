#include "render/light.h"

#include <algorithm>
#include <cmath>

#include "cpr/mat.h"
#include "cpr/render.h"

namespace orvo {

namespace {

constexpr float kPi = 3.1415927f;

// Linear RGB of 1000 K + 500 K x (row - 1); rows 0 and 20, 21 repeat the ends so that the
// four-point spline is defined over the whole range.
constexpr float kKelvinTable[22][3] = {
    {1.0f, 0.02749f, 0.0f},           {1.0f, 0.02749f, 0.0f},           {1.0f, 0.149664f, 0.0f},
    {1.0f, 0.256644f, 0.008095f},     {1.0f, 0.372033f, 0.06745f},      {1.0f, 0.476725f, 0.153601f},
    {1.0f, 0.570376f, 0.259196f},     {1.0f, 0.65348f, 0.377155f},      {1.0f, 0.726878f, 0.501606f},
    {1.0f, 0.791543f, 0.62805f},      {1.0f, 0.848462f, 0.753228f},     {1.0f, 0.898581f, 0.874905f},
    {1.0f, 0.942771f, 0.991642f},     {0.906947f, 0.890456f, 1.0f},     {0.828247f, 0.841838f, 1.0f},
    {0.765791f, 0.801896f, 1.0f},     {0.715255f, 0.768579f, 1.0f},     {0.673683f, 0.740423f, 1.0f},
    {0.638992f, 0.716359f, 1.0f},     {0.609681f, 0.695588f, 1.0f},     {0.609681f, 0.695588f, 1.0f},
    {0.609681f, 0.695588f, 1.0f},
};

// Metres per scene unit by unit index.
constexpr double kMetresPerUnit[8] = {0.001, 0.01, 1.0, 1000.0, 0.0254, 0.3048, 0.9144, 1609.344};

// Thresholded size: values below the minimum (negative ones too) read as 0.
float lightingSize(float p_value) { return p_value >= kLightMinimumSize ? p_value : 0.0f; }

// a = half the value; a / (a + 2). Sizes that read as 0 stay as they are, so a negative size
// never meets the pole at a = -2.
float softened(float p_value) {
  if (!(p_value >= kLightMinimumSize)) return p_value;
  const float a = 0.5f * p_value;
  return a / (a + 2.0f);
}

// The projection that cpr::Mat makes, taken from the projection stack without disturbing it.
template <typename MakeProjection>
matrix libraryProjection(MakeProjection p_make) {
  const uint32_t mode = cpr::Mat::getMode();
  cpr::Mat::setMode(cpr::Mat::PROJECTION);
  cpr::Mat::push();
  p_make();
  matrix out;
  std::copy(cpr::Mat::getTop(), cpr::Mat::getTop() + 16, out.m);
  cpr::Mat::pop();
  cpr::Mat::setMode(mode);
  return out;
}

// World to light space; the identity for a transform that has no inverse, so that the shadow
// matrix stays finite.
matrix inverseOrIdentity(matrix p_transform) {
  return invertMatrix(p_transform) ? p_transform : matrix::identity();
}

// Clip space to texture space: x and z scaled by 0.5, y by +-0.5 (negative when the GPU
// library stores render targets top row first), all offset by 0.5.
matrix clipToTextureBias() {
  const float sy = cpr::Render::getPlatformInfo().flipVertical ? -0.5f : 0.5f;
  return {{0.5f, 0, 0, 0, 0, sy, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1.0f}};
}

bool isEmpty(const Bounds& p_box) {
  return p_box.minimum.x > p_box.maximum.x || p_box.minimum.y > p_box.maximum.y || p_box.minimum.z > p_box.maximum.z;
}

}  // namespace

float lengthUnitScale(int32_t p_unitIndex) {
  const double metres = p_unitIndex >= 0 && p_unitIndex < 8 ? kMetresPerUnit[p_unitIndex] : 1.0;
  return float(1.0 / metres);
}

void kelvinToRgb(float p_kelvin, float* r_rgb) {
  float x = (p_kelvin - 1000.0f) / 9000.0f;
  if (!(x > 0.0f)) x = 0.0f;  // NaN too: it must never reach the conversion to an index
  if (x > 1.0f) x = 1.0f;
  x *= 18.0f;
  const int i = std::min(int(x), 18);
  const float t = x - float(i);
  const float t2 = t * t, t3 = t2 * t;
  float largest = 0.0f;
  for (int c = 0; c < 3; ++c) {
    const float p0 = kKelvinTable[i][c], p1 = kKelvinTable[i + 1][c];
    const float p2 = kKelvinTable[i + 2][c], p3 = kKelvinTable[i + 3][c];
    r_rgb[c] = p1 + t * (0.5f * (p2 - p0)) + t2 * (p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3) +
               t3 * (-0.5f * p0 + 1.5f * p1 - 1.5f * p2 + 0.5f * p3);
    largest = std::max(largest, r_rgb[c]);
  }
  for (int c = 0; c < 3; ++c) {
    if (largest > 1.0f) r_rgb[c] /= largest;
    r_rgb[c] = std::max(r_rgb[c], 0.0f);
  }
}

void Light::getColor(float* r_rgb) const {
  float tint[3] = {1, 1, 1};
  if (useTemperature) kelvinToRgb(temperature, tint);
  for (int c = 0; c < 3; ++c) r_rgb[c] = useTemperature ? color[c] * tint[c] : color[c];
}

float Light::getDiameter() const { return shape == LIGHT_SHAPE_SPHERE ? lightingSize(size) : 0.0f; }
float Light::getLengthX() const { return shape == LIGHT_SHAPE_RECTANGLE ? lightingSize(lengthX) : 0.0f; }
float Light::getLengthY() const { return shape == LIGHT_SHAPE_RECTANGLE ? lightingSize(lengthY) : 0.0f; }

float Light::getArea() const {
  if (shape == LIGHT_SHAPE_SPHERE) {
    const float r = 0.5f * getDiameter();
    return kPi * r * r;
  }
  if (shape == LIGHT_SHAPE_RECTANGLE) return getLengthX() * getLengthY();
  return 0.0f;
}

void Light::softenDirectionalSize() {
  if (type != LIGHT_DIRECTIONAL) return;
  lengthX = softened(lengthX);
  lengthY = softened(lengthY);
  if (size >= kLightMinimumSize) size = 0.5f * softened(size);
}

Bounds Light::getLightSpaceBounds(const Bounds& p_box, float p_margin) const {
  const float boxMin[3] = {p_box.minimum.x, p_box.minimum.y, p_box.minimum.z};
  const float boxMax[3] = {p_box.maximum.x, p_box.maximum.y, p_box.maximum.z};
  float low[3], high[3];
  for (int axis = 0; axis < 3; ++axis) {
    const float* a = transform.m + 4 * axis;
    low[axis] = high[axis] = 0.0f;
    for (int k = 0; k < 3; ++k) {
      const float p = a[k] * boxMin[k], q = a[k] * boxMax[k];
      low[axis] += std::min(p, q);
      high[axis] += std::max(p, q);
    }
    const float widen = (high[axis] - low[axis]) * p_margin;
    low[axis] -= widen;
    high[axis] += widen;
  }
  return {{low[0], low[1], low[2]}, {high[0], high[1], high[2]}};
}

// Omni: world to light space. Spot: a perspective over the cone, its far plane where the light
// has faded (sqrt(255 brightness) in scene units) or beyond the scene box, whichever is
// nearer. Directional: an orthographic box around the scene in the light's axes, seen from m
// units along the light's Z axis. A spot whose range collapses (brightness 0, an empty box at
// the light) and a box with no width along an axis would divide by zero; only then the range
// opens to a small finite one.
matrix Light::computeShadowMatrix(const Bounds& p_sceneBox, int32_t p_unitIndex) const {
  if (type == LIGHT_OMNI) return inverseOrIdentity(transform);

  matrix projection, view;
  if (type == LIGHT_SPOT) {
    const Vector3& lo = p_sceneBox.minimum;
    const Vector3& hi = p_sceneBox.maximum;
    const float radius = isEmpty(p_sceneBox) ? 0.0f : 0.5f * Vector3{hi.x - lo.x, hi.y - lo.y, hi.z - lo.z}.length();
    const Vector3 toCentre = {0.5f * (lo.x + hi.x) - transform.m[12], 0.5f * (lo.y + hi.y) - transform.m[13],
                              0.5f * (lo.z + hi.z) - transform.m[14]};
    const double reach = std::sqrt(255.0 * std::max(double(brightness), 0.0));
    float farPlane = std::min(float(reach * lengthUnitScale(p_unitIndex)), 2.0f * (radius + toCentre.length()));
    const float sphereRadius = 0.5f * getDiameter();
    float nearPlane = std::max(0.001f * farPlane, sphereRadius);
    if (!(farPlane > nearPlane)) {
      nearPlane = std::max(sphereRadius, 0.001f);
      farPlane = 2.0f * nearPlane;
    }
    // A cone of 0 or 180 degrees has no finite projection; a negative angle lights the cone of
    // its size, and its shadows take that cone too.
    const float fov = std::clamp(std::fabs(spotAngle), 0.001f, 179.999f);
    projection = libraryProjection([&] { cpr::Mat::perspective(fov, 1.0f, nearPlane, farPlane, 0.0f); });
    view = inverseOrIdentity(transform);
  } else {
    Bounds b = getLightSpaceBounds(p_sceneBox, 1.0f / 1024.0f);
    float* low = &b.minimum.x;
    float* high = &b.maximum.x;
    float m = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
      if (!(high[axis] > low[axis])) {
        low[axis] -= 0.0005f;
        high[axis] += 0.0005f;
      }
      m = std::max({m, std::fabs(low[axis]), std::fabs(high[axis])});
    }
    m *= 2.0f;
    projection = libraryProjection([&] {
      cpr::Mat::ortho(low[0], high[0], low[1], high[1], m - low[2], m - high[2], 0.0f);
    });
    matrix eye = transform;
    for (int k = 0; k < 3; ++k) eye.m[12 + k] = m * transform.m[8 + k];
    eye.m[15] = 1.0f;
    view = inverseOrIdentity(eye);
  }
  return multiplyMatrix(clipToTextureBias(), multiplyMatrix(projection, view));
}

}  // namespace orvo
