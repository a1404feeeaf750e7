/*
 * Projects directional light onto nine basis functions per RGBA channel and sums it back for a
 * given direction. projectCubeImage, accumulate and evaluate share evaluateBasis, so writing and
 * reading agree on order and constants. Projection overwrites its targets, while accumulate adds
 * to what a record already holds. scale, scaleBands and convolveCosine change the coefficients in
 * place and leave the premultiplied copy as it was, so premultiplyBasis has to run after them.
 */
#include "image/sphericalharmonics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/pixelaccess.h"

namespace orvo {

namespace {

// Indexed like the polynomials in evaluateBasis: entry 6 belongs to 3z^2 - 1, entry 8 to x^2 -
// y^2. Reordering one list without the other mismatches constants and functions.
constexpr float kBasis[9] = {0.28209478f, 0.4886025f, 0.4886025f,  0.4886025f, 1.0925485f,
                             1.0925485f,  0.31539157f, 1.0925485f, 0.54627424f};

// Sums of one projection, kept in double: a face of 512 x 512 texels adds 1.5 million terms.
struct Sums {
  double values[9][4] = {};

  void add(const float (&p_basis)[9], const float (&p_colour)[4], double p_weight) {
    for (int k = 0; k < 9; ++k) {
      const double wb = p_weight * p_basis[k];
      for (int c = 0; c < 4; ++c) values[k][c] += p_colour[c] * wb;
    }
  }
  // Replaces the target's coefficients; narrowing to float happens only after scaling.
  void store(SphericalHarmonics& r_target, double p_scale) const {
    for (int k = 0; k < 9; ++k)
      for (int c = 0; c < 4; ++c) r_target.coefficients[k][c] = float(values[k][c] * p_scale);
    r_target.valid = 1;
  }
};

}  // namespace

float basisConstant(uint32_t p_index) { return p_index < 9 ? kBasis[p_index] : 0.0f; }

// For (0, 0, 1) only entries 0, 2 and 6 are non-zero: 0.282, 0.489 and 2 x 0.315 = 0.631. The
// direction is not normalised here.
void evaluateBasis(const float (&p_d)[3], float (&r_values)[9]) {
  const float x = p_d[0], y = p_d[1], z = p_d[2];
  const float polynomial[9] = {1.0f, y, z, x, x * y, y * z, 3.0f * z * z - 1.0f, x * z, x * x - y * y};
  for (int k = 0; k < 9; ++k) r_values[k] = polynomial[k] * kBasis[k];
}

bool SphericalHarmonics::projectCubeImage(ImageHandle p_image, SphericalHarmonics& r_target,
                                          SphericalHarmonics* r_second, float p_clamp) {
  const ImageHandle image = std::move(p_image);
  if (!hasLevels(image) || image->layerCount() != 6 || image->width() != image->height() || image->depth() != 1)
    return false;
  // Without a positive clamp r_second is left untouched, even when given.
  const bool second = r_second && p_clamp > 0.0f;
  std::memset(r_target.coefficients, 0, sizeof(r_target.coefficients));
  r_target.valid = 1;
  if (second) {
    std::memset(r_second->coefficients, 0, sizeof(r_second->coefficients));
    r_second->valid = 1;
  }
  const uint32_t size = image->width();
  Sums sums, clamped;
  double totalWeight = 0.0;
  for (uint32_t face = 0; face < 6; ++face) {
    ImagePixelAccessor pixels(image, 0, face);
    // Both targets are already zeroed and marked valid here, so a failed read leaves black rather
    // than the former light.
    if (!pixels.reader) return false;
    for (uint32_t row = 0; row < size; ++row) {
      for (uint32_t column = 0; column < size; ++column) {
        const RGBAFloat d = cubeFaceDirection(column, row, face, size);
        const float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        // Needs the length before normalisation: 4 for a squared length of 1, about 0.77 for 3.
        const double weight = 4.0 / std::pow(double(d2), 1.5);
        float direction[3] = {d[0], d[1], d[2]};
        if (d2 > 0.0f) {
          const float inverse = 1.0f / std::sqrt(d2);
          for (float& component : direction) component *= inverse;
        }
        float basis[9];
        evaluateBasis(direction, basis);
        const RGBAFloat texel = readPixelAt(pixels, column, row);
        float colour[4];
        // One infinite or NaN texel (a broken HDR file) must not poison all sky lighting.
        for (int c = 0; c < 4; ++c) colour[c] = std::isfinite(texel[c]) ? texel[c] : 0.0f;
        sums.add(basis, colour, weight);
        if (second) {
          // Limits from above only, and overwrites colour, so the unclamped sum must be added
          // first.
          for (float& channel : colour) channel = std::min(channel, p_clamp);
          clamped.add(basis, colour, weight);
        }
        totalWeight += weight;
      }
    }
  }
  // Dividing by the summed weight makes the result independent of face size. A constant colour of
  // 1 gives coefficient 0 = 4 pi x 0.2821 = 3.545, and evaluate returns 3.545 x 0.2821 = 1.
  const double scale = 4.0 * M_PI / totalWeight;
  sums.store(r_target, scale);
  if (second) clamped.store(*r_second, scale);
  return true;
}

void SphericalHarmonics::accumulate(const float (&p_direction)[3], const float (&p_colour)[4], float p_weight) {
  float basis[9];
  evaluateBasis(p_direction, basis);
  for (int k = 0; k < 9; ++k)
    for (int c = 0; c < 4; ++c) coefficients[k][c] += p_colour[c] * p_weight * basis[k];
  valid = 1;
}

void SphericalHarmonics::scale(float p_scale) {
  for (auto& coefficient : coefficients)
    for (float& channel : coefficient) channel *= p_scale;
  valid = 1;
}

// Not idempotent: a second call would leave band 2 at 1/16.
void SphericalHarmonics::convolveCosine() { scaleBands(1.0f, 0.6666667f, 0.25f); }

void SphericalHarmonics::scaleBands(float p_a, float p_b, float p_c) {
  for (int k = 0; k < 9; ++k) {
    const float factor = k == 0 ? p_a : (k < 4 ? p_b : p_c);
    for (float& channel : coefficients[k]) channel *= factor;
  }
  valid = 1;
}

// The coefficients stay unscaled, so repeated calls do not compound. The pointer refers to this
// record's own array, which the next call overwrites.
const float* SphericalHarmonics::premultiplyBasis(float p_r, float p_g, float p_b, float p_a) {
  const float scale[4] = {p_r, p_g, p_b, p_a};
  for (int k = 0; k < 9; ++k)
    for (int c = 0; c < 4; ++c) premultiplied[k][c] = coefficients[k][c] * kBasis[k] * scale[c];
  valid = 1;
  return &premultiplied[0][0];
}

// Bitwise: 0.0 and -0.0 differ, and neither valid nor premultiplied takes part.
bool SphericalHarmonics::equals(const SphericalHarmonics& p_other) const {
  return std::memcmp(coefficients, p_other.coefficients, sizeof(coefficients)) == 0;
}

// Reads the plain coefficients, since evaluateBasis already includes the constants. Nothing is
// clamped, so a result can be negative.
void SphericalHarmonics::evaluate(const float (&p_direction)[3], float (&r_colour)[4]) const {
  float basis[9];
  evaluateBasis(p_direction, basis);
  for (int c = 0; c < 4; ++c) {
    r_colour[c] = 0.0f;
    for (int k = 0; k < 9; ++k) r_colour[c] += coefficients[k][c] * basis[k];
  }
}

}  // namespace orvo
