// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "resource/sphericalharmonics.h"

#include <cmath>
#include <cstring>

namespace orvo {

namespace {

constexpr float kBasis[9] = {0.28209478f, 0.4886025f, 0.4886025f,  0.4886025f, 1.0925485f,
                             1.0925485f,  0.31539157f, 1.0925485f, 0.54627424f};

}  // namespace

float basisConstant(uint32_t p_index) { return p_index < 9 ? kBasis[p_index] : 0.0f; }

void evaluateBasis(const float* p_d, float* r_values) {
  const float x = p_d[0], y = p_d[1], z = p_d[2];
  const float polynomial[9] = {1.0f, y, z, x, x * y, y * z, 3.0f * z * z - 1.0f, x * z, x * x - y * y};
  for (int i = 0; i < 9; ++i) r_values[i] = polynomial[i] * kBasis[i];
}

void SphericalHarmonics::clear() {
  std::memset(coefficients, 0, sizeof(coefficients));
  valid = 1;
}

void SphericalHarmonics::convolveIrradiance() {
  for (int i = 1; i < 9; ++i) {
    const float factor = i < 4 ? 2.0f / 3.0f : 0.25f;
    for (int c = 0; c < 4; ++c) coefficients[i][c] *= factor;
  }
}

const float* SphericalHarmonics::premultiplyBasis(float p_r, float p_g, float p_b, float p_a) {
  const float scale[4] = {p_r, p_g, p_b, p_a};
  for (int i = 0; i < 9; ++i)
    for (int c = 0; c < 4; ++c) premultiplied[i][c] = coefficients[i][c] * kBasis[i] * scale[c];
  return &premultiplied[0][0];
}

RGBAFloat SphericalHarmonics::evaluate(const float* p_direction) const {
  float basis[9];
  evaluateBasis(p_direction, basis);
  RGBAFloat sum = {0, 0, 0, 0};
  for (int i = 0; i < 9; ++i)
    for (int c = 0; c < 4; ++c) sum[c] += coefficients[i][c] * basis[i];
  return sum;
}

bool encodeSphereLight(const ImageHandle& p_cube, SphereLightEncoding& r_encoding) {
  if (r_encoding.sky) r_encoding.sky->clear();
  if (r_encoding.background) r_encoding.background->clear();
  if (!hasLevels(p_cube) || p_cube->layerCount() != 6 || p_cube->width() != p_cube->height() || p_cube->depth() != 1)
    return false;
  const uint32_t size = p_cube->width();
  double sky[9][4] = {}, background[9][4] = {};
  double totalWeight = 0.0;
  const bool clamped = r_encoding.background && r_encoding.clamp > 0.0f;
  for (uint32_t face = 0; face < 6; ++face) {
    ImagePixelAccessor pixels(p_cube, 0, face);
    if (!pixels.reader) return false;
    for (uint32_t y = 0; y < size; ++y) {
      for (uint32_t x = 0; x < size; ++x) {
        RGBAFloat d = cubeFaceDirection(x, y, face, size);
        const float r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        const double weight = 4.0 / (double(r2) * std::sqrt(double(r2)));
        const float inv = 1.0f / std::sqrt(r2);
        const float direction[3] = {d[0] * inv, d[1] * inv, d[2] * inv};
        float basis[9];
        evaluateBasis(direction, basis);
        const RGBAFloat colour = readPixelAt(pixels, x, y);
        for (int i = 0; i < 9; ++i) {
          const double wb = weight * basis[i];
          for (int c = 0; c < 4; ++c) {
            sky[i][c] += colour[c] * wb;
            if (clamped) background[i][c] += std::min(colour[c], r_encoding.clamp) * wb;
          }
        }
        totalWeight += weight;
      }
    }
  }
  const double scale = 4.0 * M_PI / totalWeight;
  for (int i = 0; i < 9; ++i) {
    for (int c = 0; c < 4; ++c) {
      if (r_encoding.sky) r_encoding.sky->coefficients[i][c] = float(sky[i][c] * scale);
      if (clamped) r_encoding.background->coefficients[i][c] = float(background[i][c] * scale);
    }
  }
  return true;
}

RGBAFloat sampleCubeDirection(const CubeImageAccessor& p_cube, const float* p_d) {
  const float x = p_d[0], y = p_d[1], z = p_d[2];
  const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  uint32_t face;
  float s, t;
  // The inverse of cubeFaceDirection: the major axis picks the face.
  if (ax >= ay && ax >= az) {
    if (ax == 0.0f) return {0, 0, 0, 0};
    face = x > 0 ? 0 : 1;
    s = x > 0 ? -z / ax : z / ax;
    t = -y / ax;
  } else if (ay >= az) {
    face = y > 0 ? 2 : 3;
    s = x / ay;
    t = y > 0 ? z / ay : -z / ay;
  } else {
    face = z > 0 ? 4 : 5;
    s = z > 0 ? x / az : -x / az;
    t = -y / az;
  }
  const ImagePixelAccessor& pixels = p_cube.faces[face + 1];
  if (!pixels.reader) return {0, 0, 0, 0};
  return pixels.sampleBilinear((s + 1.0f) * 0.5f, (t + 1.0f) * 0.5f);
}

}  // namespace orvo
