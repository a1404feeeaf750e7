// AutoWindow beyond the placement table its kvtool check covers: which items become children,
// removing, laying out again, sizing to the content and the size request, shrinking stretch
// items in a row wider than the window.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gui/autowindow.h"
#include "gui/fontsheets.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "resource/resource.h"

using orvo::AutoWindow;
using orvo::Control;
using orvo::SmartReference;

namespace {

class CacheCleaner : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    orvo::clearFontSheetCache();
    orvo::releaseAllResources();
  }
};
const bool g_cleanerInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new CacheCleaner);
  return true;
}();

// Asks for a fixed size whatever quad it was given, as real controls with a natural size do.
class Sized : public Control {
 public:
  Sized(float p_width, float p_height, bool p_stretch = false) : m_width(p_width), m_height(p_height) {
    setStretch(p_stretch, false);
  }
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override {
    r_width = m_width;
    r_height = m_height;
    r_stretchX = stretchX;
    r_stretchY = stretchY;
  }

 private:
  float m_width, m_height;
};

SmartReference<Control> sized(float p_width, float p_height, bool p_stretch = false) {
  return SmartReference<Control>(new Sized(p_width, p_height, p_stretch));
}

void place(AutoWindow& p_window, float p_width, float p_height) {
  orvo::GUIQuad q;
  q.setRect(0, 0, p_width, p_height);
  p_window.setQuad(q);
}

bool isChild(const AutoWindow& p_window, const Control* p_control) {
  for (const SmartReference<Control>& child : p_window.getChildren())
    if (child.get() == p_control) return true;
  return false;
}

}  // namespace

TEST(AutoWindow, VisibleItemsBecomeTheOnlyChildren) {
  SmartReference<AutoWindow> window(new AutoWindow("panel"));
  EXPECT_EQ(window->typeCode(), AutoWindow::kTypeCode);
  EXPECT_EQ(window->contentHeight, 16.0f);  // until the first layout
  SmartReference<Control> shown = sized(20, 10), hidden = sized(30, 10), stray = sized(5, 5);
  window->add(shown);
  window->add(hidden);
  window->addRowBreaks(2);
  EXPECT_EQ(window->itemCount(), 4u);
  hidden->setHidden(true);
  window->addChild(SmartReference<Control>(stray));
  place(*window, 100, 50);
  EXPECT_TRUE(isChild(*window, shown.get()));
  EXPECT_FALSE(isChild(*window, hidden.get()));
  EXPECT_FALSE(isChild(*window, stray.get()));  // added past the items: gone at the layout
  EXPECT_EQ(window->childCount(), 1u);

  hidden->setHidden(false);
  window->layout();
  ASSERT_TRUE(isChild(*window, hidden.get()));
  EXPECT_EQ(hidden->getQuad().left(), 30.0f);  // 6 + 20 + 4
  // Two trailing row breaks: one empty row, so one more row spacing.
  EXPECT_EQ(window->contentHeight, 6 + 10 + 4 + 0 + 4 + 6 - 4.0f);

  float w = 0, h = 0;
  bool sx = true, sy = false;
  window->getLayoutSize(w, h, sx, sy);
  EXPECT_EQ(w, 100.0f);
  EXPECT_EQ(h, window->contentHeight);
  EXPECT_FALSE(sx);
  EXPECT_TRUE(sy);

  window->setItemsEnabled(false);  // row breaks are skipped
  EXPECT_FALSE(shown->isEnabled());
  EXPECT_FALSE(hidden->isEnabled());
  window->clear();
  EXPECT_EQ(window->itemCount(), 0u);
  EXPECT_TRUE(window->getChildren().empty());
}

// A window laid out again while one of its knobs is dragged (a slider whose change rebuilds what
// the window shows, as the Materials window's swatch size does) keeps the knob's drag: the
// knob never left the tree. An item the layout no longer places (hidden) has left it, and its
// drag ends.
TEST(AutoWindow, LayingOutAgainKeepsAKnobsDragAndEndsTheDragOfAnItemLeftOut) {
  SmartReference<AutoWindow> window(new AutoWindow("panel"));
  SmartReference<orvo::Slider> slider(new orvo::Slider("Size"));
  float value = 0.0f;
  slider->bindFloat(&value);
  slider->setRange(0.0f, 3.0f);
  int layouts = 0;
  slider->onChange = [&](Control*) {
    ++layouts;
    window->layout();
  };
  window->add(SmartReference<Control>(slider.get()));
  place(*window, 200, 40);
  ASSERT_TRUE(isChild(*window, slider.get()));
  // The window lies at the origin of its root: its children's quads are root points.
  const orvo::GUIQuad q = slider->getQuad();
  const float y = (q.bottom() + q.top()) * 0.5f;
  const float w = slider->knobWidth();
  const auto at = [&](float p_position) { return q.left() + w * 0.5f + (q.width() - w) * p_position; };
  orvo::Input input;
  slider->onMouseDown(Control::LEFT, at(0.0f), y, input);  // on the knob at 0
  ASSERT_TRUE(slider->isDragging());
  for (float position : {1.0f / 3.0f, 2.0f / 3.0f, 1.0f, 0.0f, 0.5f}) {
    slider->onMouseDrag(Control::LEFT, at(position), y, 1, 0, input);
    EXPECT_NEAR(value, 3.0f * position, 1e-3f) << "the knob follows every step of one drag";
    EXPECT_TRUE(slider->isDragging());
  }
  EXPECT_EQ(layouts, 5);
  slider->onMouseUp(Control::LEFT, at(0.5f), y, input);
  EXPECT_FALSE(slider->isDragging());

  slider->onMouseDown(Control::LEFT, at(0.5f), y, input);
  ASSERT_TRUE(slider->isDragging());
  slider->setHidden(true);
  window->layout();
  EXPECT_FALSE(isChild(*window, slider.get()));
  EXPECT_FALSE(slider->isDragging()) << "a knob the layout leaves out lets go";
}

TEST(AutoWindow, RemoveTakesEveryOccurrence) {
  SmartReference<AutoWindow> window(new AutoWindow());
  SmartReference<Control> twice = sized(10, 10), other = sized(10, 10);
  window->add(twice);
  window->add(other);
  window->add(twice);
  EXPECT_TRUE(window->remove(twice));
  EXPECT_EQ(window->itemCount(), 1u);
  EXPECT_EQ(window->items[0].get(), other.get());
  EXPECT_FALSE(window->remove(twice));
  EXPECT_FALSE(window->remove(nullptr));
}

TEST(AutoWindow, StretchSharesRepeatAndShrinkWhenTheRowIsTooWide) {
  struct Case {
    float windowWidth;
    std::vector<float> ownWidths;        // every item stretches
    std::vector<float> expectedWidths;  // placed quad widths
  };
  const Case cases[] = {
      // Free width 10 among three: 3, 3 and the remainder to the last.
      {12 + 8 + 10, {0, 0, 0}, {3, 3, 4}},
      // A row of 34 (15 + 4 + 15) where 24 fits: each shrinks by 5.
      {12 + 24, {15, 15}, {10, 10}},
      // A negative width counts as 0.
      {12 + 4 + 20, {-5, 0}, {10, 10}},
  };
  for (const Case& c : cases) {
    SmartReference<AutoWindow> window(new AutoWindow());
    std::vector<SmartReference<Control>> items;
    for (float w : c.ownWidths) {
      items.push_back(sized(w, 10, true));
      window->add(items.back());
    }
    place(*window, c.windowWidth, 40);
    for (int pass = 0; pass < 2; ++pass) {  // laying out again changes nothing
      for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i]->getQuad().width(), c.expectedWidths[i]) << "window " << c.windowWidth << " item " << i;
      window->layout();
    }
  }
}

TEST(AutoWindow, SizeToContentTakesTheContentHeightAndTellsTheRequest) {
  SmartReference<AutoWindow> window(new AutoWindow());
  window->add(sized(50.5f, 20));
  window->add(nullptr);
  window->add(sized(30, 11.5f));
  orvo::GUIQuad q;
  q.setRect(10, 20, 110, 220);
  window->setQuad(q);
  std::vector<float> requested;
  window->sizeRequest.set([&](float p_w, float p_h) { requested = {p_w, p_h}; });

  window->sizeToContent(true, true);
  const float content = 6 + 20 + 4 + 11.5f + 6;
  EXPECT_EQ(window->getQuad().left(), 10.0f);
  EXPECT_EQ(window->getQuad().bottom(), 20.0f);
  EXPECT_EQ(window->getQuad().height(), content);
  EXPECT_EQ(window->contentWidth, 12 + 51.0f);
  EXPECT_EQ(window->preferredHeight, content);
  EXPECT_EQ(requested, (std::vector<float>{63, std::ceil(content)}));

  window->sizeToContent(false, false);
  EXPECT_EQ(window->contentWidth, 100.0f);  // the current width
  EXPECT_EQ(requested, (std::vector<float>{100, std::ceil(content)}));
  window->sizeRequest.reset();
}

namespace {

// A slider row: the slider and its number box edit one variable, share the change callback and
// the tooltip key; a step not above 0 becomes 1.
TEST(AutoWindow, SliderFieldBindsSliderAndNumberBoxToOneValue) {
  SmartReference<AutoWindow> w(new AutoWindow("panel"));
  float value = 2.0f;
  int changes = 0;
  w->addSliderField("Pan Speed", "no_such_key", &value, 0.1f, 10.0f, 0.0f, [&](Control*) { ++changes; });
  ASSERT_EQ(w->itemCount(), 3u);
  EXPECT_EQ(w->items[2].get(), nullptr) << "the row ends";
  auto* slider = static_cast<orvo::Slider*>(w->items[0].get());
  auto* box = static_cast<orvo::TextBox*>(w->items[1].get());
  ASSERT_EQ(slider->typeCode(), orvo::Slider::kTypeCode);
  ASSERT_EQ(box->typeCode(), orvo::TextBox::kTypeCode);
  EXPECT_EQ(slider->step, 1.0f);
  EXPECT_STREQ(box->getText(), "2.0");
  slider->setValue(5.0f);
  EXPECT_EQ(value, 5.0f);
  EXPECT_EQ(changes, 1);
  box->animateSelf();
  EXPECT_STREQ(box->getText(), "5.0") << "the box follows the slider's edit";
  box->setText("3");
  box->commit();
  EXPECT_EQ(value, 3.0f);
  EXPECT_EQ(changes, 2);
  EXPECT_FLOAT_EQ(slider->value(), 3.0f);
}

}  // namespace
