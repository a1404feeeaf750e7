// Stroke samples: the defaults and the records the paint views hand over.
#include <gtest/gtest.h>

#include <cstring>

#include "layers/strokesample.h"

using namespace orvo;

namespace {

// The pointer kind and pressure differ from the defaults of 1 and 1.0, so a conversion that
// dropped the pointer state would show up.
StrokeInput input(const void* p_view, float p_x, float p_y, uint32_t p_button) {
  StrokeInput record;
  record.view = p_view;
  record.cursorX = p_x;
  record.cursorY = p_y;
  record.button = p_button;
  record.pointer.pointerKind = 0;
  record.pointer.pressure = 0.25f;
  record.pointer.further[0] = 7;
  record.pointer.further[2] = 9;
  return record;
}

}  // namespace

TEST(StrokeSample, DefaultsAndInputRecords) {
  StrokeSample sample;
  EXPECT_EQ(nullptr, sample.view);
  EXPECT_EQ(1u, sample.pointer.pointerKind);
  EXPECT_FLOAT_EQ(1.0f, sample.pointer.pressure);
  EXPECT_EQ(0u, sample.reserved);
  // Only the address of this variable matters: it serves as a recognisable view pointer.
  const int view = 0;
  const StrokeInput record = input(&view, 3, 4, 1);
  for (const StrokeSample& built : {StrokeSample::fromSceneInput(input(&view, 3, 4, 1)),
                                    StrokeSample::fromCanvasInput(input(&view, 3, 4, 1))}) {
    EXPECT_EQ(&view, built.view);
    EXPECT_FLOAT_EQ(4.0f, built.y);
    EXPECT_EQ(0u, built.reserved);
    // Comparing raw bytes also covers further[0] and further[2], which a check of kind and
    // pressure alone would miss.
    EXPECT_EQ(0, std::memcmp(&built.pointer, &record.pointer, sizeof(PointerSample)))
        << "the whole 20-byte pointer state, the unread values too";
  }
}
