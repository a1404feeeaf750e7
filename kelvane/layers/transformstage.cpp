/*
 * Prepares the matrices of a layer pass and sends them to the shader through cpr::Render.
 * setModelMatrix and setProjection only store their results; bind combines them later, so both
 * must run before a positional bind that is to use them. Vectors are rows, so in a product the
 * left matrix applies first.
 */
#include "layers/transformstage.h"

#include <cmath>
#include <cstring>

#include "cpr/render.h"

namespace orvo {

// The product is built in a local array, so r_out may be the same array as p_a or p_b.
void multiplyMatrix(const float p_a[16], const float p_b[16], float r_out[16]) {
  float m[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += p_a[r * 4 + k] * p_b[k * 4 + c];
      m[r * 4 + c] = sum;
    }
  std::memcpy(r_out, m, sizeof(m));
}

void transposeMatrix(const float p_m[16], float r_out[16]) {
  float m[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[c * 4 + r] = p_m[r * 4 + c];
  std::memcpy(r_out, m, sizeof(m));
}

// Gauss-Jordan elimination on the matrix beside an identity: reducing the left half to identity
// leaves the inverse in the right half. r_out is written only on success, so it keeps its contents
// when false is returned.
bool invertMatrix(const float p_m[16], float r_out[16]) {
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? p_m[r * 4 + c] : (c - 4 == r ? 1.0 : 0.0);
  for (int c = 0; c < 4; ++c) {
    // Taking the largest remaining entry of the column limits rounding error and gets past a zero
    // on the diagonal.
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    if (std::fabs(a[pivot][c]) < 1e-12) return false;
    if (pivot != c)
      for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
    const double d = a[c][c];
    for (int k = 0; k < 8; ++k) a[c][k] /= d;
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const double f = a[r][c];
      for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) r_out[r * 4 + c] = float(a[r][c + 4]);
  return true;
}

void TransformStage::setModelMatrix(const float p_matrix[16]) { std::memcpy(modelMatrix, p_matrix, sizeof(modelMatrix)); }

void TransformStage::setProjection(const float p_projector[16], const float p_extents[3]) {
  float p[16];
  std::memcpy(p, p_projector, sizeof(p));
  // Half extents make the inverse map the projector's box to -1..1: with an identity projector and
  // extent 4, row 0 becomes 2, its inverse 0.5, and x = 2 lands on 1.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) p[r * 4 + c] *= p_extents[r] * 0.5f;
  float inverse[16];
  if (invertMatrix(p, inverse)) std::memcpy(projectionMatrix, inverse, sizeof(inverse));
  float n[16];
  std::memcpy(n, p_projector, sizeof(n));
  n[12] = n[13] = n[14] = 0.0f;
  for (int r = 0; r < 3; ++r) {
    const float len = std::sqrt(n[r * 4] * n[r * 4] + n[r * 4 + 1] * n[r * 4 + 1] + n[r * 4 + 2] * n[r * 4 + 2]);
    for (int c = 0; c < 3; ++c) n[r * 4 + c] = len > 0.0f ? n[r * 4 + c] / len : 0.0f;
    n[r * 4 + 3] = 0.0f;
  }
  transposeMatrix(n, normalMatrix);
}

void TransformStage::bind() const { bind(LayerProjector()); }

void TransformStage::bind(const LayerProjector& p_projector) const {
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float zero[3] = {0, 0, 0};
  if (p_projector.mode != 1 && !p_projector.positional()) {
    cpr::Render::setMatrix("uTextureMatrix", kIdentity);
    cpr::Render::setMatrix("uTextureMatrixInv", kIdentity);
    cpr::Render::setVec3Array("uLayerTangentParams", zero, 1);
    return;
  }
  float uv[16];
  p_projector.uvTransform(uv);
  // The angle is negated and only the rotation enters this matrix; no offset or scale does.
  const float a = -p_projector.uvRotation * 3.14159265358979f / 180.0f;
  const float c = std::cos(a), s = std::sin(a);
  const float inverse[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  cpr::Render::setMatrix("uTextureMatrix", uv);
  cpr::Render::setMatrix("uTextureMatrixInv", inverse);
  if (p_projector.mode == 1) {
    cpr::Render::setMatrix("uModelView", kIdentity);
    cpr::Render::setMatrix("uModelViewIT", kIdentity);
    cpr::Render::setVec3Array("uLayerTangentParams", zero, 1);
    return;
  }
  float modelView[16], modelNormal[16], inverseModel[16], it[16];
  multiplyMatrix(modelMatrix, projectionMatrix, modelView);
  multiplyMatrix(modelMatrix, normalMatrix, modelNormal);
  // The inverse transpose keeps normals perpendicular to surfaces under uneven scaling; a singular
  // product falls back to identity.
  if (!invertMatrix(modelNormal, inverseModel)) std::memcpy(inverseModel, kIdentity, sizeof(inverseModel));
  transposeMatrix(inverseModel, it);
  cpr::Render::setMatrix("uModelView", modelView);
  cpr::Render::setMatrix("uModelViewIT", it);
  // Methods 0 and 2 give (1, 1, 0) and method 3 gives (1, 0, 0); method 1 or a negative one gives
  // (0, 0, 1), but only while tangentFlag is 0.
  const float tangent[3] = {
      (tangentMethod == 0 || tangentMethod == 2 || tangentMethod == 3) ? 1.0f : 0.0f,
      (tangentMethod == 0 || tangentMethod == 2) ? 1.0f : 0.0f,
      (tangentFlag == 0 && (tangentMethod == 1 || tangentMethod < 0)) ? 1.0f : 0.0f};
  cpr::Render::setVec3Array("uLayerTangentParams", tangent, 1);
}

}  // namespace orvo
