// SphericalHarmonics: diffuse light of an environment as nine coefficients per colour channel
// (bands 0 to 2), projected from a cube image, turned into irradiance by the cosine-lobe
// convolution, scaled, and premultiplied by the basis constants for the shaders.
//
// Basis order: band 0; band 1 as (y, z, x); band 2 as (xy, yz, 3z^2 - 1, xz, x^2 - y^2). Each
// basis function is its polynomial times its constant (basisConstant). A shader receives the
// premultiplied copy as nine float4 and evaluates sum(premultiplied[k] * polynomial_k(d)).
//
// A plain record, copied by value. Main thread or any one thread at a time.
#pragma once

#include <cstdint>

#include "image/image.h"

namespace orvo {

struct SphericalHarmonics {
  float coefficients[9][4] = {};  // RGBA per coefficient, basis order (144 bytes)
  int32_t valid = 0;              // set by every operation that writes either array
  float premultiplied[9][4] = {};

  // Projects a cube image (six layers, square faces, mip 0) onto r_target and, when given with
  // a clamp above 0, onto r_second with every channel limited to the clamp. Each texel's colour
  // is weighted by 4 / d^3 (d its direction's length on the unit cube: its solid angle) and the
  // sums scaled by 4 pi / the total weight. A channel that is not finite counts as 0. Consumes
  // the image reference. False, the targets untouched, for an image that is not such a cube;
  // false when a face cannot be read.
  static bool projectCubeImage(ImageHandle p_image, SphericalHarmonics& r_target, SphericalHarmonics* r_second,
                               float p_clamp);

  // Adds colour x weight x basis(direction) to every coefficient (direction normalised).
  void accumulate(const float (&p_direction)[3], const float (&p_colour)[4], float p_weight);
  // All 36 coefficients times p_scale.
  void scale(float p_scale);
  // Band 1 times 2/3, band 2 times 1/4: radiance becomes irradiance divided by pi.
  void convolveCosine();
  // Band 0 times a, band 1 times b, band 2 times c.
  void scaleBands(float p_a, float p_b, float p_c);
  // Each coefficient times its basis constant and the channel's scale, into premultiplied;
  // returns the nine float4.
  const float* premultiplyBasis(float p_r, float p_g, float p_b, float p_a);
  // The 144 bytes of the coefficients compared.
  bool equals(const SphericalHarmonics& p_other) const;
  // The environment in a normalised direction: sum of coefficient x basis (RGBA).
  void evaluate(const float (&p_direction)[3], float (&r_colour)[4]) const;
};

// The constant of basis function k (0.28209478, 0.4886025 x 3, 1.0925485, 1.0925485,
// 0.31539157, 1.0925485, 0.54627424); 0 outside 0 to 8.
float basisConstant(uint32_t p_index);
// The nine basis values (constants included) for a normalised direction.
void evaluateBasis(const float (&p_direction)[3], float (&r_values)[9]);

}  // namespace orvo
