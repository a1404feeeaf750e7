/*
 * Keeps three matrix stacks (model, view, projection) and derives products, inverses and normal
 * matrices from their tops on demand. Operations that change a top act on the current stack and
 * set the dirty bits of the matrices that read it; a getter recomputes its matrix only while its
 * bit is set. Matrices are column-major, with the translation in elements 12 to 14. All state sits
 * in one unlocked global, so use from several threads needs outside ordering. The arithmetic in
 * the second half touches none of that state.
 */
#include "cpr/mat.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>

#include "cpr/error.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/mat";

namespace {

// The 16-byte alignment is what lets stack slots and cached results go through the aligned SSE
// loads and stores in multiply.
struct alignas(16) Matrix {
  float m[16];
};

constexpr Matrix kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// top points into this object's own slots, so a copied Stack would still refer to the original.
struct Stack {
  Matrix slots[Mat::kStackDepth];
  Matrix* top;
  uint32_t mask;
};

// Bits each stack invalidates: every derived matrix that reads its top.
constexpr uint32_t kModelMask = Mat::INVERSE_MODEL | Mat::MODEL_VIEW | Mat::MODEL_VIEW_PROJECTION |
                                Mat::INVERSE_MODEL_VIEW | Mat::INVERSE_MODEL_VIEW_PROJECTION | Mat::NORMAL |
                                Mat::MODEL_VIEW_NORMAL;
// The normal matrix and the inverse model read only the model top, so a view change leaves them
// cached.
constexpr uint32_t kViewMask = Mat::INVERSE_VIEW | Mat::MODEL_VIEW | Mat::VIEW_PROJECTION |
                               Mat::MODEL_VIEW_PROJECTION | Mat::INVERSE_MODEL_VIEW |
                               Mat::INVERSE_MODEL_VIEW_PROJECTION | Mat::MODEL_VIEW_NORMAL;
constexpr uint32_t kProjectionMask =
    Mat::INVERSE_PROJECTION | Mat::VIEW_PROJECTION | Mat::MODEL_VIEW_PROJECTION | Mat::INVERSE_MODEL_VIEW_PROJECTION;

// Static storage, built before any code runs: 96 identity slots, the tops at the first slots,
// model current; the derived matrices start as zeros with nothing dirty.
struct MatState {
  Stack stacks[3];
  Stack* current;
  uint32_t dirty = 0;
  Matrix inverseModel{}, inverseView{}, inverseProjection{}, modelView{}, viewProjection{}, modelViewProjection{},
      inverseModelView{}, inverseModelViewProjection{}, normal{}, modelViewNormal{};

  MatState() {
    const uint32_t masks[3] = {kModelMask, kViewMask, kProjectionMask};
    for (int s = 0; s < 3; ++s) {
      for (Matrix& slot : stacks[s].slots) slot = kIdentity;
      stacks[s].top = &stacks[s].slots[0];
      stacks[s].mask = masks[s];
    }
    current = &stacks[0];
  }
};

MatState g_mat;

// An address is a multiple of 16 exactly when its low four bits are zero.
bool isAligned(const float* p_matrix) { return (reinterpret_cast<uintptr_t>(p_matrix) & 15) == 0; }

// Must follow every operation that alters the value of the current top; a missed call leaves
// getters returning stale results.
void changed() { g_mat.dirty |= g_mat.current->mask; }

// Multiplies with the four-wide form when the argument allows it; the stack slots always do.
void product(const float* p_a, const float* p_b, float* p_out) {
  if (isAligned(p_a) && isAligned(p_b) && isAligned(p_out))
    Mat::multiply(p_a, p_b, p_out);
  else
    Mat::multiplyUnaligned(p_a, p_b, p_out);
}

bool canPush() {
  // The base slot is in use from the start, so a stack of depth 32 takes 31 pushes and refuses the
  // next. Callers write to top[1] and depend on this test to stay inside the array.
  if (g_mat.current->top < &g_mat.current->slots[Mat::kStackDepth - 1]) return true;
  CPR_ERROR(ERROR_MAT_STACK_OVERFLOW, "cpr::Mat::error", "matrix stack overflow");
  return false;
}

// Refreshes a derived matrix when its bit is set.
const float* refresh(uint32_t p_bit, Matrix& r_cache, void (*p_compute)(float*)) {
  // p_compute may call another getter, which tests and clears its own bit. The returned pointer is
  // to the shared cache, whose contents change at a later refresh.
  if (g_mat.dirty & p_bit) {
    g_mat.dirty &= ~p_bit;
    p_compute(r_cache.m);
  }
  return r_cache.m;
}

const float* top(uint32_t p_mode) { return g_mat.stacks[p_mode].top->m; }

// tan(fov / 2) for a field of view in degrees, in double precision so that the common angles
// give their exact values (90 degrees: 1) once rounded to float.
double halfAngleTangent(float p_fovDegrees) { return std::tan(static_cast<double>(p_fovDegrees) * (M_PI / 360.0)); }

}  // namespace

void Mat::setMode(uint32_t p_mode) {
  // An unknown mode is ignored without a report, and the current stack stays selected.
  if (p_mode > PROJECTION) return;
  g_mat.current = &g_mat.stacks[p_mode];
}

// Recovers the mode from the position of the current stack in the array, so the array order has to
// match the mode values.
uint32_t Mat::getMode() { return static_cast<uint32_t>(g_mat.current - g_mat.stacks); }

void Mat::push() {
  if (!canPush()) return;
  Stack& stack = *g_mat.current;
  // The new top equals the old one, so no derived matrix changes and nothing is marked dirty.
  stack.top[1] = stack.top[0];
  ++stack.top;
}

void Mat::pop() {
  Stack& stack = *g_mat.current;
  // The base slot is never removed; an unmatched pop reports and changes nothing.
  if (stack.top == &stack.slots[0]) {
    CPR_ERROR(ERROR_MAT_STACK_UNDERFLOW, "cpr::Mat::error", "matrix stack underflow");
    return;
  }
  --stack.top;
  changed();
}

void Mat::pushMatrix(const float* p_matrix) {
  if (!canPush()) return;
  Stack& stack = *g_mat.current;
  // Copied bytewise, so the argument needs no particular alignment.
  std::memcpy(stack.top[1].m, p_matrix, sizeof(Matrix));
  ++stack.top;
  changed();
}

void Mat::load(const float* p_matrix) {
  std::memcpy(g_mat.current->top->m, p_matrix, sizeof(Matrix));
  changed();
}

void Mat::pushMultiply(const float* p_matrix) {
  if (!canPush()) return;
  Stack& stack = *g_mat.current;
  // Writes the product straight into the next slot, leaving the old top intact for the matching
  // pop.
  product(stack.top[0].m, p_matrix, stack.top[1].m);
  ++stack.top;
  changed();
}

// Computes top * p_matrix, so p_matrix acts on a vertex before the existing transform. The local
// result allows the argument to be the top itself.
void Mat::postMultiply(const float* p_matrix) {
  Matrix result;
  product(g_mat.current->top->m, p_matrix, result.m);
  *g_mat.current->top = result;
  changed();
}

// Computes p_matrix * top, so p_matrix acts after the existing transform.
void Mat::preMultiply(const float* p_matrix) {
  Matrix result;
  product(p_matrix, g_mat.current->top->m, result.m);
  *g_mat.current->top = result;
  changed();
}

void Mat::translate(float p_x, float p_y, float p_z) {
  float* m = g_mat.current->top->m;
  // Equals top * translation, where only the last column changes. The offset is carried through
  // the existing axes: on a top scaled by 2, translate(3, 0, 0) adds 6 to m[12].
  for (int r = 0; r < 4; ++r) m[12 + r] += p_x * m[r] + p_y * m[4 + r] + p_z * m[8 + r];
  changed();
}

void Mat::translate2D(float p_x, float p_y) { translate(p_x, p_y, 0.0f); }

// Equals top * scale, so the translation column is untouched: after translate(5, 0, 0), scaling by
// 2 takes x = 1 to 2 + 5 = 7.
void Mat::scale(float p_x, float p_y, float p_z) {
  float* m = g_mat.current->top->m;
  for (int r = 0; r < 4; ++r) {
    m[r] *= p_x;
    m[4 + r] *= p_y;
    m[8 + r] *= p_z;
  }
  changed();
}

// Replaces the top instead of multiplying into it. View z of -near maps to depth 0 and -far to 1:
// with near 1 and far 101, m[10] and m[14] are -0.01, and z = -101 gives 1.01 - 0.01 = 1. Each
// pair of opposite planes must differ, or the divisions are by zero.
void Mat::ortho(float p_left, float p_right, float p_bottom, float p_top, float p_near, float p_far,
                float p_depthBias) {
  float* m = g_mat.current->top->m;
  std::memset(m, 0, sizeof(Matrix));
  m[0] = 2.0f / (p_right - p_left);
  m[5] = 2.0f / (p_top - p_bottom);
  m[10] = -1.0f / (p_far - p_near) - p_depthBias * kDepthBiasStep;
  m[12] = -(p_left + p_right) / (p_right - p_left);
  m[13] = -(p_bottom + p_top) / (p_top - p_bottom);
  m[14] = -p_near / (p_far - p_near);
  m[15] = 1.0f;
  changed();
}

// Replaces the top. The field of view is vertical, as the aspect ratio divides only m[0]: 90
// degrees with aspect 2 gives m[5] = 1 and m[0] = 0.5.
void Mat::perspective(float p_fovDegrees, float p_aspect, float p_near, float p_far, float p_depthBias) {
  float* m = g_mat.current->top->m;
  std::memset(m, 0, sizeof(Matrix));
  double f = halfAngleTangent(p_fovDegrees);
  m[0] = static_cast<float>(1.0 / f / p_aspect);
  m[5] = static_cast<float>(1.0 / f);
  // Depth runs from 0 at near to 1 at far after the divide by w. With near 1 and far 3, m[10] and
  // m[14] are -1.5, so z = -3 gives (4.5 - 1.5) / 3 = 1. Since w is -z, the bias shifts the
  // divided depth by the same amount at every distance.
  m[10] = -p_far / (p_far - p_near) - p_depthBias * kDepthBiasStep;
  // Copies -z into w; m[15] stays 0 from the memset, so w is the view distance alone.
  m[11] = -1.0f;
  m[14] = -p_near * p_far / (p_far - p_near);
  changed();
}

void Mat::perspectiveInfinite(float p_fovDegrees, float p_aspect, float p_near, float p_depthBias) {
  float* m = g_mat.current->top->m;
  std::memset(m, 0, sizeof(Matrix));
  double f = halfAngleTangent(p_fovDegrees);
  m[0] = static_cast<float>(1.0 / f / p_aspect);
  m[5] = static_cast<float>(1.0 / f);
  // The limit of the perspective terms as far grows without bound. Depth becomes 1 - near /
  // distance: near 0.5 at distance 2 gives 0.75, and 1 is approached but not reached.
  m[10] = -1.0f - p_depthBias * kDepthBiasStep;
  m[11] = -1.0f;
  m[14] = -p_near;
  changed();
}

// Points at the live slot, so later operations on this stack can change what the caller sees; copy
// the matrix to keep it.
const float* Mat::getTop() { return g_mat.current->top->m; }

// An unknown mode gives null, without a report.
const float* Mat::getTop(uint32_t p_mode) { return p_mode <= PROJECTION ? top(p_mode) : nullptr; }

const float* Mat::getInverseModel() {
  return refresh(INVERSE_MODEL, g_mat.inverseModel, [](float* r_out) { invert(top(MODEL), r_out); });
}

const float* Mat::getInverseView() {
  return refresh(INVERSE_VIEW, g_mat.inverseView, [](float* r_out) { invert(top(VIEW), r_out); });
}

const float* Mat::getInverseProjection() {
  return refresh(INVERSE_PROJECTION, g_mat.inverseProjection, [](float* r_out) { invert(top(PROJECTION), r_out); });
}

// View * model: a vertex passes through the model matrix first.
const float* Mat::getModelView() {
  return refresh(MODEL_VIEW, g_mat.modelView, [](float* r_out) { multiply(top(VIEW), top(MODEL), r_out); });
}

const float* Mat::getViewProjection() {
  return refresh(VIEW_PROJECTION, g_mat.viewProjection,
                 [](float* r_out) { multiply(top(PROJECTION), top(VIEW), r_out); });
}

// Goes through getModelView, so that cache is refreshed on the way. This stays correct because
// both masks that set MODEL_VIEW also set this bit, while a projection change reuses the cached
// model-view.
const float* Mat::getModelViewProjection() {
  return refresh(MODEL_VIEW_PROJECTION, g_mat.modelViewProjection,
                 [](float* r_out) { multiply(top(PROJECTION), getModelView(), r_out); });
}

const float* Mat::getInverseModelView() {
  return refresh(INVERSE_MODEL_VIEW, g_mat.inverseModelView, [](float* r_out) { invert(getModelView(), r_out); });
}

// May refresh three caches in a chain: model-view, then its product with the projection, then the
// inverse.
const float* Mat::getInverseModelViewProjection() {
  return refresh(INVERSE_MODEL_VIEW_PROJECTION, g_mat.inverseModelViewProjection,
                 [](float* r_out) { invert(getModelViewProjection(), r_out); });
}

// The inverse transpose keeps normals perpendicular to surfaces under uneven scaling: scale(2, 1,
// 1) gives m[0] = 0.5. The inverse's translation ends up in elements 3, 7 and 11, so only the
// upper 3x3 part applies to normals.
const float* Mat::getNormalMatrix() {
  return refresh(NORMAL, g_mat.normal, [](float* r_out) {
    invert(top(MODEL), r_out);
    transpose(r_out, r_out);
  });
}

const float* Mat::getModelViewNormalMatrix() {
  return refresh(MODEL_VIEW_NORMAL, g_mat.modelViewNormal, [](float* r_out) {
    invert(getModelView(), r_out);
    transpose(r_out, r_out);
  });
}

const float* Mat::getModelInverse() { return getInverseModel(); }

// Shares both bit and cache with getNormalMatrix, so whichever runs first serves the other. This
// route also fills the inverse-model cache.
const float* Mat::getModelInverseTranspose() {
  if (g_mat.dirty & NORMAL) {
    g_mat.dirty &= ~NORMAL;
    transpose(getModelInverse(), g_mat.normal.m);
  }
  return g_mat.normal.m;
}

uint32_t Mat::dirtyBits() { return g_mat.dirty; }

// ---------------------------------------------------------------------------------------
// Arithmetic

void Mat::multiply(const float* p_a, const float* p_b, float* p_out) {
  // Column j of the product is the columns of a weighted by the elements of column j of b.
  __m128 a0 = _mm_load_ps(p_a);
  // All of a is read before anything is stored, so p_out may alias p_a too. These loads require
  // 16-byte aligned addresses; use multiplyUnaligned for others.
  __m128 a1 = _mm_load_ps(p_a + 4);
  __m128 a2 = _mm_load_ps(p_a + 8);
  __m128 a3 = _mm_load_ps(p_a + 12);
  __m128 columns[4];
  for (int j = 0; j < 4; ++j) {
    const float* b = p_b + 4 * j;
    __m128 sum = _mm_mul_ps(a0, _mm_set1_ps(b[0]));
    sum = _mm_add_ps(sum, _mm_mul_ps(a1, _mm_set1_ps(b[1])));
    sum = _mm_add_ps(sum, _mm_mul_ps(a2, _mm_set1_ps(b[2])));
    sum = _mm_add_ps(sum, _mm_mul_ps(a3, _mm_set1_ps(b[3])));
    columns[j] = sum;
  }
  // Stored after all columns are computed, so that p_out may alias p_b.
  for (int j = 0; j < 4; ++j) _mm_store_ps(p_out + 4 * j, columns[j]);
}

// The product is built in a local array, so p_out may be either input.
void Mat::multiplyUnaligned(const float* p_a, const float* p_b, float* p_out) {
  float result[16];
  for (int j = 0; j < 4; ++j)
    for (int r = 0; r < 4; ++r)
      result[4 * j + r] = p_a[r] * p_b[4 * j] + p_a[4 + r] * p_b[4 * j + 1] + p_a[8 + r] * p_b[4 * j + 2] +
                          p_a[12 + r] * p_b[4 * j + 3];
  std::memcpy(p_out, result, sizeof(result));
}

// Takes the bottom row of both inputs as (0, 0, 0, 1) and never reads it, so projection matrices
// do not belong here.
void Mat::multiplyAffine(const float* p_a, const float* p_b, float* p_out) {
  float result[16];
  for (int j = 0; j < 4; ++j) {
    for (int r = 0; r < 3; ++r)
      result[4 * j + r] = p_a[r] * p_b[4 * j] + p_a[4 + r] * p_b[4 * j + 1] + p_a[8 + r] * p_b[4 * j + 2] +
                          (j == 3 ? p_a[12 + r] : 0.0f);
    // The bottom row is written as constants, which keeps rounding drift out of it over repeated
    // products.
    result[4 * j + 3] = j == 3 ? 1.0f : 0.0f;
  }
  std::memcpy(p_out, result, sizeof(result));
}

void Mat::multiplyAffine4(const float* p_a, const float* p_b, float* p_out) {
  // The bottom row of a is taken as (0, 0, 0, 1): masking it out of the columns makes the
  // bottom row of every product column 0, and the translation column adds a's translation.
  const __m128 keep = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  __m128 a0 = _mm_and_ps(_mm_load_ps(p_a), keep);
  __m128 a1 = _mm_and_ps(_mm_load_ps(p_a + 4), keep);
  __m128 a2 = _mm_and_ps(_mm_load_ps(p_a + 8), keep);
  __m128 a3 = _mm_and_ps(_mm_load_ps(p_a + 12), keep);
  __m128 columns[4];
  for (int j = 0; j < 4; ++j) {
    const float* b = p_b + 4 * j;
    // The fourth element of each b column is not read; it is taken as 0, or as 1 in the last
    // column.
    __m128 sum = _mm_mul_ps(a0, _mm_set1_ps(b[0]));
    sum = _mm_add_ps(sum, _mm_mul_ps(a1, _mm_set1_ps(b[1])));
    sum = _mm_add_ps(sum, _mm_mul_ps(a2, _mm_set1_ps(b[2])));
    columns[j] = sum;
  }
  columns[3] = _mm_add_ps(columns[3], a3);
  // Has to follow the addition above. A negative element of b can leave -0 in the fourth lane;
  // adding a3's +0 clears that sign bit, so the OR produces exactly 1 and not -1.
  columns[3] = _mm_or_ps(columns[3], _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f));
  for (int j = 0; j < 4; ++j) _mm_store_ps(p_out + 4 * j, columns[j]);
}

// Works in place because multiplyAffine finishes its local result before writing.
void Mat::multiplyAffineInPlace(float* r_a, const float* p_b) { multiplyAffine(r_a, p_b, r_a); }

void Mat::identity(float* r_m) { std::memcpy(r_m, kIdentity.m, sizeof(Matrix)); }

// The local copy allows p_out to be p_m, as the normal-matrix getters require.
void Mat::transpose(const float* p_m, float* p_out) {
  float result[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) result[4 * c + r] = p_m[4 * r + c];
  std::memcpy(p_out, result, sizeof(result));
}

void Mat::invert(const float* p_m, float* p_out) {
  // Cramer's rule on the transposed matrix, four cofactors at a time. The inverse of the
  // transpose is the transpose of the inverse, so the layout of the input does not matter.
  __m128 r0 = _mm_loadu_ps(p_m);
  // Unaligned loads, and the whole input is in registers before the first store, so p_out may be
  // p_m.
  __m128 r1 = _mm_loadu_ps(p_m + 4);
  __m128 r2 = _mm_loadu_ps(p_m + 8);
  __m128 r3 = _mm_loadu_ps(p_m + 12);
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  __m128 row0 = r0;
  // Rows 1 and 3 are kept with their halves swapped, so that lane-wise products pair elements of
  // different columns.
  __m128 row1 = _mm_shuffle_ps(r1, r1, 0x4E);
  __m128 row2 = r2;
  __m128 row3 = _mm_shuffle_ps(r3, r3, 0x4E);
  __m128 minor0, minor1, minor2, minor3, tmp;

  // Each of the six blocks multiplies one pair of rows and uses the product in the minors of the
  // other two rows. It is used once with neighbours swapped (0xB1) and once with halves swapped as
  // well (0x4E), with opposite signs, which forms the 2x2 determinants.
  tmp = _mm_mul_ps(row2, row3);
  tmp = _mm_shuffle_ps(tmp, tmp, 0xB1);
  minor0 = _mm_mul_ps(row1, tmp);
  minor1 = _mm_mul_ps(row0, tmp);
  tmp = _mm_shuffle_ps(tmp, tmp, 0x4E);
  minor0 = _mm_sub_ps(_mm_mul_ps(row1, tmp), minor0);
  minor1 = _mm_sub_ps(_mm_mul_ps(row0, tmp), minor1);
  minor1 = _mm_shuffle_ps(minor1, minor1, 0x4E);

  tmp = _mm_mul_ps(row1, row2);
  tmp = _mm_shuffle_ps(tmp, tmp, 0xB1);
  minor0 = _mm_add_ps(_mm_mul_ps(row3, tmp), minor0);
  minor3 = _mm_mul_ps(row0, tmp);
  tmp = _mm_shuffle_ps(tmp, tmp, 0x4E);
  minor0 = _mm_sub_ps(minor0, _mm_mul_ps(row3, tmp));
  minor3 = _mm_sub_ps(_mm_mul_ps(row0, tmp), minor3);
  minor3 = _mm_shuffle_ps(minor3, minor3, 0x4E);

  // A second half swap undoes the first, so this uses row 1 in its plain order.
  tmp = _mm_mul_ps(_mm_shuffle_ps(row1, row1, 0x4E), row3);
  tmp = _mm_shuffle_ps(tmp, tmp, 0xB1);
  // Row 2 stays half-swapped from here on and the later blocks count on it, so the blocks cannot
  // be reordered.
  row2 = _mm_shuffle_ps(row2, row2, 0x4E);
  minor0 = _mm_add_ps(_mm_mul_ps(row2, tmp), minor0);
  minor2 = _mm_mul_ps(row0, tmp);
  tmp = _mm_shuffle_ps(tmp, tmp, 0x4E);
  minor0 = _mm_sub_ps(minor0, _mm_mul_ps(row2, tmp));
  minor2 = _mm_sub_ps(_mm_mul_ps(row0, tmp), minor2);
  minor2 = _mm_shuffle_ps(minor2, minor2, 0x4E);

  tmp = _mm_mul_ps(row0, row1);
  tmp = _mm_shuffle_ps(tmp, tmp, 0xB1);
  minor2 = _mm_add_ps(_mm_mul_ps(row3, tmp), minor2);
  minor3 = _mm_sub_ps(_mm_mul_ps(row2, tmp), minor3);
  tmp = _mm_shuffle_ps(tmp, tmp, 0x4E);
  // Also negates what minor2 has gathered so far, so the signs depend on this block's place in the
  // sequence.
  minor2 = _mm_sub_ps(_mm_mul_ps(row3, tmp), minor2);
  minor3 = _mm_sub_ps(minor3, _mm_mul_ps(row2, tmp));

  tmp = _mm_mul_ps(row0, row3);
  tmp = _mm_shuffle_ps(tmp, tmp, 0xB1);
  minor1 = _mm_sub_ps(minor1, _mm_mul_ps(row2, tmp));
  minor2 = _mm_add_ps(_mm_mul_ps(row1, tmp), minor2);
  tmp = _mm_shuffle_ps(tmp, tmp, 0x4E);
  minor1 = _mm_add_ps(_mm_mul_ps(row2, tmp), minor1);
  minor2 = _mm_sub_ps(minor2, _mm_mul_ps(row1, tmp));

  tmp = _mm_mul_ps(row0, row2);
  tmp = _mm_shuffle_ps(tmp, tmp, 0xB1);
  minor1 = _mm_add_ps(_mm_mul_ps(row3, tmp), minor1);
  minor3 = _mm_sub_ps(minor3, _mm_mul_ps(row1, tmp));
  tmp = _mm_shuffle_ps(tmp, tmp, 0x4E);
  minor1 = _mm_sub_ps(minor1, _mm_mul_ps(row3, tmp));
  minor3 = _mm_add_ps(_mm_mul_ps(row1, tmp), minor3);

  // Determinant, and its reciprocal: estimate, then one Newton-Raphson step 2x - d x^2.
  __m128 det = _mm_mul_ps(row0, minor0);
  // Two swap-and-add steps sum the four lanes into the lowest one.
  det = _mm_add_ps(_mm_shuffle_ps(det, det, 0x4E), det);
  det = _mm_add_ss(_mm_shuffle_ps(det, det, 0xB1), det);
  tmp = _mm_rcp_ss(det);
  // For a determinant of 4 and an estimate of 0.24, the step gives 0.48 - 4 * 0.0576 = 0.2496,
  // close to 0.25. A determinant of 0 makes the estimate infinite and this step NaN, so the whole
  // output is NaN, with no report.
  det = _mm_sub_ss(_mm_add_ss(tmp, tmp), _mm_mul_ss(det, _mm_mul_ss(tmp, tmp)));
  det = _mm_shuffle_ps(det, det, 0x00);

  _mm_storeu_ps(p_out, _mm_mul_ps(det, minor0));
  _mm_storeu_ps(p_out + 4, _mm_mul_ps(det, minor1));
  _mm_storeu_ps(p_out + 8, _mm_mul_ps(det, minor2));
  _mm_storeu_ps(p_out + 12, _mm_mul_ps(det, minor3));
}

// Inverts in place by writing out all sixteen cofactors, already in transposed position. m is the
// same memory as r_m, so nothing may be written back until inv and the determinant are complete.
void Mat::invertScalar(float* r_m) {
  const float* m = r_m;
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Expands along the first four elements, reusing their cofactors. For a diagonal of 2, 2, 2, 1,
  // inv[0] is 4 and det is 8, so r_m[0] becomes 0.5.
  float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // A singular matrix is not reported; the division by zero leaves infinities or NaN in the
  // result.
  float scale = 1.0f / det;
  for (int i = 0; i < 16; ++i) r_m[i] = inv[i] * scale;
}

void Mat::error(const char* p_message) { CPR_ERROR(ERROR_MAT, "cpr::Mat::error", p_message); }

}  // namespace cpr
