// cpr::Mat: the three fixed-function style matrix stacks (model, view, projection), the
// matrices derived from their tops, and the library's own 4x4 matrix arithmetic.
//
// Matrices are 16 floats stored column by column (elements 0-3 are the first column, the
// translation is in elements 12, 13, 14) acting on column vectors: v' = M v, and a product
// A x B applies B first. Projections target a depth range of 0 to 1 with a right-handed
// view space looking down -z.
//
// Derived matrices are computed lazily: a change of a stack's top ORs that stack's mask into
// one dirty word, and a getter recomputes its matrix only when its bit is set. The cached
// matrices start as zeros and the dirty word starts clear, so a getter returns zeros until a
// stack it depends on has changed once.
//
// Every stack has 32 slots. A push onto a full stack or a pop of the last slot would leave
// the stack's storage: it is reported through Mat::error ("matrix stack overflow", "matrix
// stack underflow") and ignored. Main thread only, like the rest of the library.
#pragma once

#include <cstdint>

namespace cpr {

class Mat {
 public:
  enum Mode : uint32_t { MODEL = 0, VIEW = 1, PROJECTION = 2 };
  static constexpr uint32_t kStackDepth = 32;
  // One step of a 16-bit depth value (65,537 / 2^32): projections take their depth bias in
  // these steps.
  static constexpr float kDepthBiasStep = 1.5259022e-05f;

  // Bits of the dirty word, one per derived matrix.
  enum DerivedBits : uint32_t {
    INVERSE_MODEL = 0x001,
    INVERSE_VIEW = 0x002,
    INVERSE_PROJECTION = 0x004,
    MODEL_VIEW = 0x008,
    VIEW_PROJECTION = 0x010,
    MODEL_VIEW_PROJECTION = 0x020,
    INVERSE_MODEL_VIEW = 0x040,
    INVERSE_MODEL_VIEW_PROJECTION = 0x100,
    NORMAL = 0x200,
    MODEL_VIEW_NORMAL = 0x400,
  };

  // Selection of the current stack (0 model, 1 view, 2 projection; others are ignored).
  static void setMode(uint32_t p_mode);
  static uint32_t getMode();

  // Operations on the current stack's top; each marks the stack changed, except push.
  static void push();
  static void pop();
  static void pushMatrix(const float* p_matrix);
  static void load(const float* p_matrix);          // top = matrix
  static void pushMultiply(const float* p_matrix);  // next = top x matrix
  static void postMultiply(const float* p_matrix);  // top = top x matrix
  static void preMultiply(const float* p_matrix);   // top = matrix x top
  static void translate(float p_x, float p_y, float p_z);
  static void translate2D(float p_x, float p_y);
  static void scale(float p_x, float p_y, float p_z);
  static void ortho(float p_left, float p_right, float p_bottom, float p_top, float p_near, float p_far,
                    float p_depthBias);
  static void perspective(float p_fovDegrees, float p_aspect, float p_near, float p_far, float p_depthBias);
  static void perspectiveInfinite(float p_fovDegrees, float p_aspect, float p_near, float p_depthBias);

  // The tops themselves: the current stack's, or one stack's by number.
  static const float* getTop();
  static const float* getTop(uint32_t p_mode);

  // Derived matrices (pointers to the cached values).
  static const float* getInverseModel();
  static const float* getInverseView();
  static const float* getInverseProjection();
  static const float* getModelView();
  static const float* getViewProjection();
  static const float* getModelViewProjection();
  static const float* getInverseModelView();
  static const float* getInverseModelViewProjection();
  static const float* getNormalMatrix();           // transpose of the inverse of model
  static const float* getModelViewNormalMatrix();  // transpose of the inverse of model-view
  // The inverse of the model top, cached under INVERSE_MODEL (the same matrix as
  // getInverseModel), and its transpose, cached under NORMAL: refreshing the transpose first
  // refreshes the inverse when that is stale, so either getter leaves both current.
  static const float* getModelInverse();
  static const float* getModelInverseTranspose();

  // The dirty word (tests and tools read it).
  static uint32_t dirtyBits();

  // Arithmetic on any matrices. p_out may not alias an input unless said otherwise.
  // out = a x b with four-wide arithmetic; the matrices must be 16-byte aligned.
  static void multiply(const float* p_a, const float* p_b, float* p_out);
  // The same in scalar arithmetic, for matrices without that alignment.
  static void multiplyUnaligned(const float* p_a, const float* p_b, float* p_out);
  // out = a x b from the upper 3 x 4 parts; the bottom row becomes (0, 0, 0, 1). Scalar,
  // four-wide (aligned matrices) and in place (a = a x b).
  static void multiplyAffine(const float* p_a, const float* p_b, float* p_out);
  static void multiplyAffine4(const float* p_a, const float* p_b, float* p_out);
  static void multiplyAffineInPlace(float* r_a, const float* p_b);
  static void identity(float* r_m);
  // General inverse with four-wide arithmetic; the reciprocal of the determinant is an
  // estimate refined by one Newton-Raphson step. The determinant is not checked. p_out may
  // equal p_m.
  static void invert(const float* p_m, float* p_out);
  // In-place general inverse by cofactors; the determinant is not checked.
  static void invertScalar(float* r_m);
  // out = transpose of m (p_out may equal p_m).
  static void transpose(const float* p_m, float* p_out);

  // Reports p_message through the error channel as "cpr::Mat::error".
  static void error(const char* p_message);
};

}  // namespace cpr
