// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Order-2 spherical harmonics of an environment, and sampling a cube image by direction.
//
// These are the raster renderer's and the scene model's services that skies use (the
// SphericalHarmonics record, its irradiance convolution and basis premultiplication, the
// sphere-light encoding of a cube image, and the cube accessor's sampling by direction). They
// live here until those subsystems land and then move there unchanged.
//
// Coefficient order: band 0; band 1 as (y, z, x); band 2 as (xy, yz, 3z^2 - 1, xz, x^2 - y^2).
// Each basis function is its polynomial times its constant (basisConstant). A shader
// evaluates sum(premultiplied[i] * polynomial_i(d)).
#pragma once

#include <cstdint>

#include "image/image.h"
#include "image/pixelaccess.h"

namespace orvo {

struct SphericalHarmonics {
  float coefficients[9][4] = {};  // RGBA per coefficient (144 bytes)
  int32_t valid = 1;
  float premultiplied[9][4] = {};  // the basis-premultiplied copy

  // Zeroes the coefficients and marks the record valid.
  void clear();
  // In place: band 1 times 2/3, band 2 times 1/4 (the clamped-cosine convolution).
  void convolveIrradiance();
  // Each coefficient times its basis constant and the per-channel scale, into premultiplied;
  // returns the nine float4.
  const float* premultiplyBasis(float p_r, float p_g, float p_b, float p_a);
  // The environment in direction p_direction (normalised): sum of coefficient x basis.
  RGBAFloat evaluate(const float* p_direction) const;
};

// The constant of basis function i (0.28209478, 0.4886025 x 3, 1.0925485, 1.0925485,
// 0.31539157, 1.0925485, 0.54627424).
float basisConstant(uint32_t p_index);
// The nine basis function values (constants included) for a normalised direction.
void evaluateBasis(const float* p_direction, float* r_values);

struct SphereLightEncoding {
  SphericalHarmonics* sky = nullptr;         // receives the projection
  SphericalHarmonics* background = nullptr;  // or none
  float clamp = 0.0f;  // background samples are limited to this per channel (when positive)
};

// Projects a cube image (six square faces, mip 0) onto the records: each texel's colour times
// the basis in the direction through its centre, weighted by 4 / (x^2 + y^2 + z^2)^1.5 on the
// face at distance 1, scaled by 4 pi / the total weight. False for an image that is not such a
// cube or whose faces cannot be read.
bool encodeSphereLight(const ImageHandle& p_cube, SphereLightEncoding& r_encoding);

// The cube image (faces as cubeFaceDirection lays them out) sampled bilinearly within the face
// that the direction p_direction (any length) points at; mip 0. Needs readable faces.
RGBAFloat sampleCubeDirection(const CubeImageAccessor& p_cube, const float* p_direction);

}  // namespace orvo
