// The picker windows' fixed layouts: OK and Cancel against the right edge, the Map list beside
// or in place of the From list, and the grayscale ramp's bands and cursor.
#include <gtest/gtest.h>

#include <cmath>

#include "gui/button.h"
#include "gui/colorpickerwindow.h"
#include "gui/fontsheets.h"
#include "gui/grayscalepickerwindow.h"
#include "gui/imagebox.h"
#include "gui/listbox.h"
#include "resource/resource.h"

using orvo::SmartReference;

namespace {

// Edges in the order left, bottom, right, top, which rectOf's braced return relies on. Y grows
// upward, so a height is t - b.
struct Rect {
  float l, b, r, t;
};

Rect rectOf(const orvo::Control* p_control) {
  const orvo::GUIQuad& q = p_control->getQuad();
  return {q.left(), q.bottom(), q.right(), q.top()};
}

class PickerLayout : public ::testing::Test {
 protected:
  // Runs after the test body has returned, so the windows' local references have already been
  // dropped when the cache and resources go.
  void TearDown() override {
    orvo::clearFontSheetCache();
    orvo::releaseAllResources();
  }
};

TEST_F(PickerLayout, OkAndCancelKeepToTheRightEdge) {
  SmartReference<orvo::ColorPickerWindow> colour(new orvo::ColorPickerWindow);
  colour->buildControls();
  SmartReference<orvo::GrayscalePickerWindow> gray(new orvo::GrayscalePickerWindow);
  gray->buildControls();
  struct Case {
    orvo::PickerWindow* window;
    float width, okTop;
  };
  // Each window is laid out at two widths in turn, so the second case also proves that a resize
  // moves the buttons. The height stays 305 throughout. At width 500 Cancel spans 430 to 490.
  for (const Case& c : {Case{colour.get(), 500, 296}, Case{colour.get(), 640, 296}, Case{gray.get(), 226, 244},
                        Case{gray.get(), 300, 244}}) {
    c.window->setQuad(orvo::GUIQuad::rect(0, 0, c.width, 305));
    const Rect cancel = rectOf(c.window->cancelButton), ok = rectOf(c.window->okButton);
    const float h = cancel.t - cancel.b;
    EXPECT_EQ(cancel.l, c.width - 70) << c.width;
    EXPECT_EQ(cancel.r, c.width - 10) << c.width;
    EXPECT_EQ(ok.l, cancel.l);
    EXPECT_EQ(ok.t, c.okTop) << "OK's top never moves";
    EXPECT_EQ(ok.b, c.okTop - h);
    EXPECT_EQ(cancel.t, c.okTop - 5 - h) << "Cancel sits under OK";
  }
}

TEST_F(PickerLayout, MapListBesideOrInPlaceOfTheFromList) {
  SmartReference<orvo::ColorPickerWindow> colour(new orvo::ColorPickerWindow);
  colour->buildControls();
  orvo::ColorSampleSource source;
  source.showMapList = true;
  colour->applySampleSource(source);
  EXPECT_TRUE(colour->fromList->isHidden());
  EXPECT_FALSE(colour->mapList->isHidden());
  EXPECT_EQ(rectOf(colour->mapList).l, 40);
  EXPECT_EQ(rectOf(colour->mapList).r, 194);
  // showMapList is still true from above, so both lists are now asked for. The Map list keeps its
  // width of 154 and shifts right by 150, from 40 to 190.
  source.showSourceList = true;
  colour->applySampleSource(source);
  EXPECT_EQ(rectOf(colour->mapList).l, 190);
  EXPECT_EQ(rectOf(colour->mapList).r, 344);
  // "Match" first, then every channel but Normal when no texture project limits them.
  ASSERT_GT(colour->mapList->menu()->itemCount(), 2u);
  EXPECT_EQ(colour->mapList->menu()->item(0)->label, "Match");
  EXPECT_EQ(colour->mapList->menu()->item(1)->label, "Mask");
  EXPECT_EQ(colour->mapList->menu()->item(2)->label, "Normal");
}

TEST_F(PickerLayout, GrayscaleRampCursorSitsOnTheValuesBand) {
  SmartReference<orvo::GrayscalePickerWindow> gray(new orvo::GrayscalePickerWindow);
  gray->buildControls();
  const Rect cursor0 = rectOf(gray->rampCursor);
  // Only the cursor's height is taken from this first layout; its position is read again after
  // each refresh.
  const float ih = cursor0.t - cursor0.b;
  struct Case {
    float value;
    int band;
    int valueField;
  };
  // Bands run from 0 to 10, and full value shares the last one with 0.95 instead of starting an
  // eleventh.
  for (const Case& c : {Case{0.0f, 0, 0}, Case{0.95f, 10, 95}, Case{1.0f, 10, 100}, Case{0.5f, 5, 50}}) {
    gray->value = c.value;
    gray->refreshControls();
    // Middle of the band as a fraction of the ramp: band 5 gives 5/11 + 1/22 = 0.5, so the cursor
    // is centred 117 units up the 234, before flooring and the offset of 10.
    const float centre = static_cast<float>(c.band) / 11.0f + 1.0f / 22.0f;
    EXPECT_EQ(rectOf(gray->rampCursor).b, std::floor(centre * 234.0f - ih / 2.0f) + 10.0f) << c.value;
    EXPECT_EQ(gray->valueField, c.valueField);
    // lround takes halves away from zero, so 0.5 gives 127.5 and then 128.
    EXPECT_EQ(gray->redField, static_cast<int>(std::lround(c.value * 255.0f)));
  }
}

}  // namespace
