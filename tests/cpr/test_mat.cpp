// Matrix stacks and the library's matrix arithmetic. No GPU work: the stacks are CPU state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "cpr/error.h"
#include "gpufixture.h"
#include "cpr/mat.h"

namespace {

using cpr::Mat;

// Checks matrix stack operations, their lazily refreshed derived matrices, and the plain
// arithmetic functions against each other. Matrices are 16 floats with the translation in elements
// 12 to 14, and this type gives them 16-byte alignment for the four-wide functions. The stacks and
// the current mode are static state shared between tests, so the fixture pushes an identity on
// each stack and pops it afterwards. A fixture test must therefore leave each stack at the depth
// it found. Changing a stack sets dirty bits, and asking for a derived matrix clears the bits it
// refreshes.
struct alignas(16) M {
  float m[16];
};

// Elements lie between -2 and 2, and adding 4 moves the diagonal (indices 0, 5, 10, 15) to between
// 2 and 6. The caller owns the generator, so its fixed seed repeats the same sequence of draws
// from run to run.
M randomMatrix(std::mt19937& r_random) {
  std::uniform_real_distribution<float> value(-2.0f, 2.0f);
  M result;
  for (float& element : result.m) element = value(r_random);
  // Keep it well conditioned: a strong diagonal.
  for (int i = 0; i < 4; ++i) result.m[5 * i] += 4.0f;
  return result;
}

// A tolerance of 0 demands equal values, which the tests use where a result should be an untouched
// copy or come from the same arithmetic.
void expectNear(const float* p_actual, const float* p_expected, float p_tolerance) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(p_actual[i], p_expected[i], p_tolerance) << "element " << i;
}

// Each test starts from identity tops with the model stack current.
class MatrixStacks : public ::testing::Test {
 protected:
  void SetUp() override {
    cpr::setCallback(&callback);
    // Pushing, rather than overwriting the top, keeps whatever the slot below held.
    for (uint32_t mode = 0; mode < 3; ++mode) {
      Mat::setMode(mode);
      float identity[16];
      Mat::identity(identity);
      Mat::pushMatrix(identity);
      base[mode] = 1;
    }
    Mat::setMode(Mat::MODEL);
  }
  void TearDown() override {
    for (uint32_t mode = 0; mode < 3; ++mode) {
      Mat::setMode(mode);
      Mat::pop();
    }
    Mat::setMode(Mat::MODEL);
    // Removed after the pops, so that a report from them still reaches the callback, and before
    // the fixture that owns the callback is destroyed.
    cpr::setCallback(nullptr);
  }

  cprtest::CaptureCallback callback;
  int base[3] = {};
};

TEST_F(MatrixStacks, ProjectionsGiveTheDocumentedElements) {
  Mat::setMode(Mat::PROJECTION);
  Mat::perspective(90.0f, 1.0f, 1.0f, 100.0f, 0.0f);
  // The pointer is fetched once and read again after later projection calls, which relies on them
  // rewriting the top in place.
  const float* p = Mat::getTop();
  EXPECT_FLOAT_EQ(p[0], 1.0f);
  EXPECT_FLOAT_EQ(p[5], 1.0f);
  // far / (near - far) = 100 / (1 - 100); element 14 is near * far / (near - far), which has the
  // same value here because near is 1.
  EXPECT_FLOAT_EQ(p[10], -100.0f / 99.0f);
  EXPECT_FLOAT_EQ(p[11], -1.0f);
  EXPECT_FLOAT_EQ(p[14], -100.0f / 99.0f);
  for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15}) EXPECT_EQ(p[i], 0.0f) << i;

  // Depth -near maps to 0 and -far to 1 after the divide by w.
  auto depthOf = [&](float p_z) { return (p[10] * p_z + p[14]) / (p[11] * p_z); };
  // At z = -1 the numerator is 100/99 - 100/99 = 0. At z = -100 it is 10000/99 - 100/99 = 100, and
  // dividing by w = 100 gives 1.
  EXPECT_NEAR(depthOf(-1.0f), 0.0f, 1e-6f);
  EXPECT_NEAR(depthOf(-100.0f), 1.0f, 1e-6f);

  Mat::perspectiveInfinite(90.0f, 2.0f, 0.5f, 0.0f);
  // The cotangent of half of 90 degrees is 1, divided by the aspect of 2. With no far plane,
  // element 10 becomes -1 and element 14 becomes -near.
  EXPECT_FLOAT_EQ(p[0], 0.5f);
  EXPECT_FLOAT_EQ(p[10], -1.0f);
  EXPECT_FLOAT_EQ(p[14], -0.5f);
  EXPECT_FLOAT_EQ(p[11], -1.0f);

  Mat::ortho(-2.0f, 2.0f, -1.0f, 3.0f, 1.0f, 11.0f, 0.0f);
  EXPECT_FLOAT_EQ(p[0], 0.5f);
  EXPECT_FLOAT_EQ(p[5], 0.5f);
  // -1 / (11 - 1). Element 13 is -(3 + -1) / (3 - -1) = -0.5, and element 12 is 0 because left and
  // right are symmetric.
  EXPECT_FLOAT_EQ(p[10], -0.1f);
  EXPECT_FLOAT_EQ(p[12], 0.0f);
  EXPECT_FLOAT_EQ(p[13], -0.5f);
  EXPECT_FLOAT_EQ(p[14], -0.1f);
  EXPECT_FLOAT_EQ(p[15], 1.0f);
  float unbiased = p[10];
  Mat::ortho(-2.0f, 2.0f, -1.0f, 3.0f, 1.0f, 11.0f, 1.0f);
  // The last argument is a bias: one unit lowers element 10 by this step, and the two units passed
  // to perspective below lower it by twice as much.
  EXPECT_NEAR(unbiased - p[10], 1.5259022e-05f, 1e-8f);
  Mat::perspective(90.0f, 1.0f, 1.0f, 100.0f, 2.0f);
  EXPECT_FLOAT_EQ(p[10], -100.0f / 99.0f - 2.0f * 1.5259022e-05f);
}

TEST_F(MatrixStacks, PushChangePopRestoresTheTopAndMarksTheStack) {
  Mat::translate(1.0f, 2.0f, 3.0f);
  M before;
  // A copy is needed because getTop points at the live stack, which the calls below change.
  std::memcpy(before.m, Mat::getTop(), sizeof(before));
  Mat::getModelView();  // clears the model-view bit
  Mat::push();
  EXPECT_EQ(Mat::dirtyBits() & Mat::MODEL_VIEW, 0u) << "push alone changes nothing";
  Mat::scale(2.0f, 3.0f, 4.0f);
  Mat::translate(5.0f, 0.0f, 0.0f);
  // The new translation is scaled by what is already on the top: 1 + 2 * 5 = 11.
  EXPECT_FLOAT_EQ(Mat::getTop()[12], 11.0f);
  // Clears the bit set by scale and translate, so that the bit seen after pop can only come from
  // pop.
  Mat::getModelView();
  Mat::pop();
  expectNear(Mat::getTop(), before.m, 0.0f);
  EXPECT_NE(Mat::dirtyBits() & Mat::MODEL_VIEW, 0u) << "pop marks the stack changed";
  EXPECT_FLOAT_EQ(Mat::getModelView()[12], 1.0f);
}

TEST_F(MatrixStacks, OnlyDerivedMatricesOfTheChangedStackRecompute) {
  // Asking for the derived matrices one after another brings the dirty mask to zero, the baseline
  // for the exact masks below.
  Mat::getModelViewProjection();
  Mat::getInverseProjection();
  Mat::getNormalMatrix();
  Mat::getInverseModelViewProjection();
  Mat::getModelViewNormalMatrix();
  Mat::getInverseModel();
  Mat::getInverseView();
  Mat::getViewProjection();
  Mat::getInverseModelView();
  EXPECT_EQ(Mat::dirtyBits(), 0u);

  Mat::setMode(Mat::VIEW);
  EXPECT_EQ(Mat::getMode(), 1u);
  Mat::translate(0.0f, 0.0f, -5.0f);
  uint32_t dirty = Mat::dirtyBits();
  // The mask holds what depends on the view. The inverse projection, the inverse model and the
  // normal matrix do not, so they stay cached.
  EXPECT_EQ(dirty, uint32_t{Mat::INVERSE_VIEW | Mat::MODEL_VIEW | Mat::VIEW_PROJECTION | Mat::MODEL_VIEW_PROJECTION |
                            Mat::INVERSE_MODEL_VIEW | Mat::INVERSE_MODEL_VIEW_PROJECTION | Mat::MODEL_VIEW_NORMAL});
  EXPECT_FLOAT_EQ(Mat::getModelViewProjection()[14], -5.0f);
  EXPECT_EQ(Mat::dirtyBits() & (Mat::MODEL_VIEW | Mat::MODEL_VIEW_PROJECTION), 0u)
      << "model-view-projection refreshed model-view on the way";
  EXPECT_EQ(Mat::dirtyBits() & Mat::INVERSE_PROJECTION, 0u);

  // Still stale from the view change; it is refreshed here so that the next check shows a model
  // change leaving it alone.
  Mat::getInverseView();
  Mat::setMode(Mat::MODEL);
  Mat::scale(2.0f, 2.0f, 2.0f);
  EXPECT_EQ(Mat::dirtyBits() & (Mat::INVERSE_PROJECTION | Mat::INVERSE_VIEW), 0u);
  EXPECT_FLOAT_EQ(Mat::getNormalMatrix()[0], 0.5f);
  // The model-view is a move by -5 after a scale by 2, so its inverse moves by +5 and then halves:
  // 2.5.
  EXPECT_FLOAT_EQ(Mat::getInverseModelView()[14], 2.5f);
  // Clears the remaining bits before the projection changes. The inverse projection is missing
  // from the list because it is still fresh, as checked above.
  for (const float* (*getter)() : {Mat::getInverseModel, Mat::getInverseView, Mat::getModelView,
                                    Mat::getViewProjection, Mat::getModelViewProjection, Mat::getInverseModelView,
                                    Mat::getInverseModelViewProjection, Mat::getNormalMatrix,
                                    Mat::getModelViewNormalMatrix})
    getter();
  Mat::setMode(Mat::PROJECTION);
  Mat::perspective(60.0f, 1.5f, 0.1f, 10.0f, 0.0f);
  EXPECT_EQ(Mat::dirtyBits(), uint32_t{Mat::INVERSE_PROJECTION | Mat::VIEW_PROJECTION | Mat::MODEL_VIEW_PROJECTION |
                                       Mat::INVERSE_MODEL_VIEW_PROJECTION});
  M product;
  Mat::multiply(Mat::getInverseModelViewProjection(), Mat::getModelViewProjection(), product.m);
  float identity[16];
  Mat::identity(identity);
  expectNear(product.m, identity, 1e-4f);
}

TEST_F(MatrixStacks, ModelInverseAndItsTransposeShareTheirCacheBits) {
  Mat::setMode(Mat::MODEL);
  Mat::translate(1.0f, 2.0f, 3.0f);
  Mat::scale(2.0f, 4.0f, 8.0f);
  // The transpose refreshes a stale inverse on the way, clearing both bits.
  const float* transposed = Mat::getModelInverseTranspose();
  EXPECT_EQ(Mat::dirtyBits() & (Mat::INVERSE_MODEL | Mat::NORMAL), 0u);
  M product;
  Mat::multiplyUnaligned(Mat::getModelInverse(), Mat::getTop(Mat::MODEL), product.m);
  float identity[16];
  Mat::identity(identity);
  expectNear(product.m, identity, 1e-5f);
  EXPECT_FLOAT_EQ(transposed[1 * 4 + 1], 0.25f);
  // The model maps x to 2x + 1, so the inverse's x translation is -1/2; for y it is -2/4, and
  // transposing moves these from elements 12 and 13 to 3 and 7.
  EXPECT_FLOAT_EQ(transposed[3], -0.5f) << "the inverse's translation lands in the bottom row";
  EXPECT_FLOAT_EQ(transposed[7], -0.5f);
  // A fresh inverse alone leaves the transpose stale until asked for; another stack's change
  // leaves both cached.
  Mat::scale(0.5f, 1.0f, 1.0f);
  Mat::getModelInverse();
  EXPECT_NE(Mat::dirtyBits() & Mat::NORMAL, 0u);
  // The x scale is now 2 * 0.5 = 1, so a stale transpose would still show 0.5 here.
  EXPECT_FLOAT_EQ(Mat::getModelInverseTranspose()[0], 1.0f);
  Mat::setMode(Mat::VIEW);
  Mat::translate(0.0f, 0.0f, -5.0f);
  EXPECT_EQ(Mat::dirtyBits() & (Mat::INVERSE_MODEL | Mat::NORMAL), 0u);
  Mat::setMode(Mat::MODEL);
}

TEST_F(MatrixStacks, StackOperationsComposeInColumnVectorOrder) {
  std::mt19937 random(7);
  M a = randomMatrix(random);
  M b = randomMatrix(random);
  M expected;
  Mat::multiplyUnaligned(a.m, b.m, expected.m);
  Mat::pushMatrix(a.m);
  Mat::postMultiply(b.m);
  expectNear(Mat::getTop(), expected.m, 1e-5f);
  Mat::pop();
  Mat::pushMatrix(b.m);
  Mat::preMultiply(a.m);
  expectNear(Mat::getTop(), expected.m, 1e-5f);
  Mat::pop();
  Mat::pushMatrix(a.m);
  // An unaligned argument takes the scalar product.
  float unaligned[17];
  std::memcpy(unaligned + 1, b.m, sizeof(b.m));
  // Pushes a copy of the top multiplied by the argument, hence the two pops that follow: one for
  // the product, one for a.
  Mat::pushMultiply(unaligned + 1);
  expectNear(Mat::getTop(), expected.m, 1e-5f);
  Mat::pop();
  Mat::pop();

  // translate and scale act on the top from the right.
  Mat::translate2D(3.0f, 4.0f);
  // Scaling after translating leaves the translation at 3 and 4; the opposite order would give 6
  // and 12.
  Mat::scale(2.0f, 3.0f, 1.0f);
  const float* top = Mat::getTop();
  EXPECT_FLOAT_EQ(top[0], 2.0f);
  EXPECT_FLOAT_EQ(top[5], 3.0f);
  EXPECT_FLOAT_EQ(top[10], 1.0f);
  EXPECT_FLOAT_EQ(top[12], 3.0f);
  EXPECT_FLOAT_EQ(top[13], 4.0f);
  EXPECT_FLOAT_EQ(top[15], 1.0f);
}

TEST_F(MatrixStacks, OverflowAndUnderflowAreReportedAndIgnored) {
  // The fixture pushed one slot; 30 more fill the stack.
  for (uint32_t i = 0; i < Mat::kStackDepth - 2; ++i) Mat::push();
  EXPECT_TRUE(callback.reports.empty());
  // Marks the topmost slot, so the later check shows that the refused pushes left it current and
  // unchanged.
  Mat::translate(1.0f, 0.0f, 0.0f);
  Mat::push();
  Mat::pushMatrix(Mat::getTop());
  ASSERT_EQ(callback.ids(), (std::vector<cpr::ErrorId>{cpr::ERROR_MAT_STACK_OVERFLOW, cpr::ERROR_MAT_STACK_OVERFLOW}));
  EXPECT_EQ(callback.reports[0].message, "matrix stack overflow");
  EXPECT_EQ(callback.reports[0].function, "cpr::Mat::error");
  EXPECT_EQ(callback.reports[0].file, "cpr/src/mat");
  EXPECT_FLOAT_EQ(Mat::getTop()[12], 1.0f);
  // Undoes the 30 accepted pushes. The x translation is 0 again because only the topmost slot was
  // moved.
  for (uint32_t i = 0; i < Mat::kStackDepth - 2; ++i) Mat::pop();
  EXPECT_FLOAT_EQ(Mat::getTop()[12], 0.0f);
  Mat::pop();  // to the base slot
  callback.reports.clear();
  Mat::pop();
  EXPECT_EQ(callback.ids(), std::vector<cpr::ErrorId>{cpr::ERROR_MAT_STACK_UNDERFLOW});
  float identity[16];
  Mat::identity(identity);
  Mat::pushMatrix(identity);  // what TearDown pops
}

TEST(MatrixArithmetic, FourWideAndScalarFormsAgree) {
  std::mt19937 random(11);
  for (int round = 0; round < 50; ++round) {
    M a = randomMatrix(random);
    M b = randomMatrix(random);
    M vector, scalar;
    Mat::multiply(a.m, b.m, vector.m);
    Mat::multiplyUnaligned(a.m, b.m, scalar.m);
    expectNear(vector.m, scalar.m, 1e-5f);

    // Affine products ignore the bottom rows of the inputs.
    M affine, affine4, inPlace = a;
    Mat::multiplyAffine(a.m, b.m, affine.m);
    Mat::multiplyAffine4(a.m, b.m, affine4.m);
    // Overwrites its first argument, so it works on a copy and leaves a for the comparisons below.
    Mat::multiplyAffineInPlace(inPlace.m, b.m);
    expectNear(affine4.m, affine.m, 1e-5f);
    expectNear(inPlace.m, affine.m, 0.0f);
    M a3 = a, b3 = b;
    // Sets elements 3, 7, 11 to 0 and 15 to 1, the bottom row of an affine matrix. The full
    // product of these copies is then the reference for the affine forms.
    for (int c = 0; c < 4; ++c) a3.m[4 * c + 3] = b3.m[4 * c + 3] = c == 3 ? 1.0f : 0.0f;
    Mat::multiplyUnaligned(a3.m, b3.m, scalar.m);
    expectNear(affine.m, scalar.m, 1e-5f);

    // Both inverses agree and invert.
    M inverse, cofactors = a, product;
    Mat::invert(a.m, inverse.m);
    // Inverts its argument in place, which is why cofactors starts as a copy of a.
    Mat::invertScalar(cofactors.m);
    expectNear(inverse.m, cofactors.m, 1e-4f);
    Mat::multiply(a.m, inverse.m, product.m);
    float identity[16];
    Mat::identity(identity);
    expectNear(product.m, identity, 1e-4f);
    // Input and output are the same array here. The looser tolerance allows for the rounding of
    // two inversions.
    Mat::invert(inverse.m, inverse.m);  // in place
    expectNear(inverse.m, a.m, 1e-3f);
  }
  M t;
  float source[16];
  for (int i = 0; i < 16; ++i) source[i] = static_cast<float>(i);
  // Element 4 * column + row swaps with 4 * row + column, so index 14 (column 3, row 2) receives
  // source element 11.
  Mat::transpose(source, t.m);
  EXPECT_EQ(t.m[1], 4.0f);
  EXPECT_EQ(t.m[4], 1.0f);
  EXPECT_EQ(t.m[14], 11.0f);
}

}  // namespace
