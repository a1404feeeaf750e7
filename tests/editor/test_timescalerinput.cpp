// The pointer logic of the time scaler's region and of the keyframe scaler box, without a
// scene: which end a Shift-click moves or grabs, and which edges a box drag moves.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/keyframe.h"
#include "editor/keyframescaler.h"
#include "editor/timescaler.h"

namespace orvo {
namespace {

float tenPixelsPerFrame(int32_t p_frame) { return float(p_frame) * 10.0f; }

TEST(TimeScalerInput, ClicksPlaceMoveOrGrabTheRegionEnds) {
  TimeScaler scaler;
  ASSERT_TRUE(scaler.press(100));
  EXPECT_EQ(scaler.targetStart, 100);
  EXPECT_EQ(scaler.targetEnd, 100);
  EXPECT_TRUE(scaler.dragRight) << "the first click grabs its end at once";
  EXPECT_FALSE(scaler.press(120)) << "nothing while a handle is held";
  scaler.dragRight = false;  // released

  scaler.press(140);  // the second click sets the end
  EXPECT_EQ(scaler.sourceStart, 100);
  EXPECT_EQ(scaler.sourceEnd, 140);
  scaler.press(110);  // between the ends, left of the middle: the start follows
  EXPECT_EQ(scaler.targetStart, 110);
  scaler.press(130);  // right of the middle: the end
  EXPECT_EQ(scaler.targetEnd, 130);
  EXPECT_EQ(scaler.targetStart, 110);

  // Within the handle radius (6 px: under one frame here) a click grabs instead of placing.
  EXPECT_TRUE(scaler.hoverTest(tenPixelsPerFrame, 130));
  EXPECT_TRUE(scaler.hoverRight && !scaler.hoverLeft);
  ASSERT_TRUE(scaler.press(130));
  EXPECT_TRUE(scaler.dragRight);
  scaler.drag(90);  // never past the other handle
  EXPECT_EQ(scaler.targetEnd, 110);
  EXPECT_TRUE(scaler.hasMoved());
  EXPECT_FALSE(scaler.hoverTest(tenPixelsPerFrame, 200) || scaler.hoverLeft || scaler.hoverRight);

  scaler.reset();
  EXPECT_EQ(scaler.targetStart, -1);
  EXPECT_FALSE(scaler.drag(5));
}

// A box fitted around keys 10 and 20 drawn from x 100 to x 200, values 0 to 1 from y 100 to 300.
KeyFrameScaler fittedBox() {
  KeyFrameScaler box;
  box.minFrame = 10;
  box.maxFrame = 20;
  box.minValue = 0.0f;
  box.maxValue = 1.0f;
  box.fittedBox.setRect(100.0f - box.margin, 100.0f - box.margin, 200.0f + box.margin, 300.0f + box.margin);
  box.currentBox = box.fittedBox;
  return box;
}

TEST(KeyFrameScalerInput, EdgesCornersAndTheSymmetricModifier) {
  KeyFrameScaler box = fittedBox();
  const GUIQuad a = box.fittedBox;
  // The top-right corner takes the top and the right edges.
  ASSERT_TRUE(box.hitTest(a.right(), a.top()));
  EXPECT_TRUE(box.hoverTop && box.hoverRight && !box.hoverLeft && !box.hoverBottom);
  ASSERT_TRUE(box.beginDrag(a.right(), a.top()));
  box.drag(-50.0f, -20.0f, false);  // the pointer moved by (+50, +20)
  EXPECT_EQ(box.currentBox.right(), a.right() + 50.0f);
  EXPECT_EQ(box.currentBox.top(), a.top() + 20.0f);
  EXPECT_EQ(box.currentBox.left(), a.left());
  EXPECT_EQ(box.currentBox.bottom(), a.bottom());

  // The right edge alone; with the modifier the left edge moves the other way.
  box.hitTest(a.right(), (a.top() + a.bottom()) / 2.0f);
  box.beginDrag(a.right(), 0.0f);
  box.drag(-50.0f, 0.0f, true);
  EXPECT_EQ(box.currentBox.right(), a.right() + 50.0f);
  EXPECT_EQ(box.currentBox.left(), a.left() - 50.0f);
  EXPECT_TRUE(box.isScaled());

  // Doubling the inner width to the right maps 15 to 20 and 20 to 30.
  box.beginDrag(a.right(), 0.0f);
  box.drag(-100.0f, 0.0f, false);
  KeyFrame key;
  key.frame = 15;
  key.value = 0.5;
  double frame = 0.0;
  ASSERT_TRUE(box.scaleKeyFrame(key, frame));
  EXPECT_NEAR(frame, 20.0, 1e-9);
  key.frame = 20;
  ASSERT_TRUE(box.scaleKeyFrame(key, frame));
  EXPECT_NEAR(frame, 30.0, 1e-9);

  // A box moved back to its size maps nothing; outside the handles nothing is hovered.
  box.drag(0.0f, 0.0f, false);
  EXPECT_FALSE(box.isScaled());
  EXPECT_FALSE(box.scaleKeyFrame(key, frame));
  EXPECT_FALSE(box.hitTest(a.left() - 50.0f, a.bottom()));
  EXPECT_FALSE(box.beginDrag(0.0f, 0.0f));
  EXPECT_FALSE(box.drag(10.0f, 10.0f, false));
}

TEST(KeyFrameScalerInput, ABoxWithoutAFrameSpanMapsNoKey) {
  KeyFrameScaler box = fittedBox();
  box.maxFrame = box.minFrame;
  box.currentBox.setRect(0.0f, 0.0f, 500.0f, 500.0f);
  KeyFrame key;
  key.frame = 10;
  double frame = -1.0;
  EXPECT_FALSE(box.scaleKeyFrame(key, frame));
  EXPECT_EQ(key.frame, 10u);
  EXPECT_EQ(frame, -1.0);
}

// Keys past frame 16777216 (the last frame a float counts one by one) keep their frames when
// the box is stretched only in value, and the key under the edge that stays keeps its frame when
// the box is stretched in time: 16777217 came out as 16777216.
TEST(KeyFrameScalerInput, FramesPastTheFloatRangeStayWhereTheEdgesStay) {
  KeyFrameScaler box = fittedBox();
  box.minFrame = 16777217;
  box.maxFrame = 16777219;
  const GUIQuad a = box.fittedBox;
  KeyFrame key;
  double frame = 0.0;
  ASSERT_TRUE(box.hitTest((a.left() + a.right()) / 2.0f, a.top()));
  ASSERT_TRUE(box.beginDrag((a.left() + a.right()) / 2.0f, a.top()));
  box.drag(0.0f, -50.0f, false);  // the top edge up by 50
  for (uint32_t f : {16777217u, 16777218u, 16777219u}) {
    key.frame = f;
    key.value = 0.5;
    ASSERT_TRUE(box.scaleKeyFrame(key, frame));
    EXPECT_EQ(frame, double(f));
    EXPECT_EQ(key.frame, f);
  }
  ASSERT_TRUE(box.hitTest(a.right(), (a.bottom() + a.top()) / 2.0f));
  ASSERT_TRUE(box.beginDrag(a.right(), (a.bottom() + a.top()) / 2.0f));
  box.drag(-100.0f, 0.0f, false);  // the right edge out by the inner width: twice as long
  key.frame = 16777217;
  ASSERT_TRUE(box.scaleKeyFrame(key, frame));
  EXPECT_EQ(Timeline::roundFramePosition(frame), 16777217u);
  key.frame = 16777219;
  ASSERT_TRUE(box.scaleKeyFrame(key, frame));
  EXPECT_EQ(Timeline::roundFramePosition(frame), 16777221u);
}

TEST(KeyFrameScalerInput, FrameRoundingOfAFractionalFrame) {
  const struct {
    double frame;
    uint32_t rounded;
  } rows[] = {{-0.7, 0}, {0.5, 0}, {0.51, 1}, {16777218.6, 16777219}, {1e12, 0xFFFFFFFFu}, {std::nan(""), 0}};
  for (const auto& row : rows) EXPECT_EQ(Timeline::roundFramePosition(row.frame), row.rounded) << row.frame;
}

}  // namespace
}  // namespace orvo
