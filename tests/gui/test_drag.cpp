// Drag and drop below the dispatcher: the start threshold at the main frame's scale, the drag
// window's size and transparency, how the frame's move starts, finding the drag source, and the
// preview snapshot's size, clamping and backing on the device.
#include <gtest/gtest.h>

#include <vector>

#include "core/timesource.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "gpufixture.h"
#include "gui/dragpayload.h"
#include "gui/dragstate.h"
#include "gui/dragwindow.h"
#include "gui/fontsheets.h"
#include "gui/windowregistry.h"
#include "gui/framegui.h"
#include "gui/frameguiservices.h"
#include "gui/guiclock.h"
#include "gui/guidraw.h"
#include "gui/imagebox.h"
#include "gui/uiframe.h"
#include "headlessdesktop/headlessdesktop.h"
#include "headlessdesktop/headlessframe.h"

namespace {

using orvo::Control;
using orvo::DragPayload;
using orvo::SmartReference;
using orvo::UIFrame;

class Box : public Control {
 public:
  Box(float p_x0, float p_y0, float p_x1, float p_y1) { quad.setRect(p_x0, p_y0, p_x1, p_y1); }
};

// A drag source whose payload is made by the test (or empty).
class Source : public Box {
 public:
  using Box::Box;
  bool isDragSource(float, float) override { return true; }
  SmartReference<DragPayload> createDragPayload(float, float) override { return payload; }
  SmartReference<DragPayload> payload;
};

// A headless desktop with a scale-1 monitor and a scale-1.5 monitor right of it. The main frame
// sets the scale every later control asks its font at; it is put back for the tests that follow.
class DragFrames {
 public:
  DragFrames() {
    orvo::MonitorInfo one, wide;
    wide.x = wide.workX = 1920;
    wide.scale = 1.5f;
    desktop.addMonitor(one);
    desktop.addMonitor(wide);
    orvo::setDesktop(&desktop);
    clock.install();
    orvo::tickGUIClock(-1.0f);
  }
  ~DragFrames() {
    orvo::resetGUIRouting();
    UIFrame::destroyAllFrames();
    orvo::WindowRegistry::clearWindows();
    orvo::setDesktop(nullptr);
    clock.uninstall();
    orvo::setGuiFontScale(fontScale);
  }
  UIFrame* makeMain(float p_scale) {
    orvo::FrameDesc desc;
    desc.x = p_scale == 1.0f ? 0 : 2000;
    desc.width = 600;
    desc.height = 400;
    desc.hasCaption = 0;
    return UIFrame::create(desc);
  }

  platform::HeadlessDesktop desktop;
  orvo::ManualClock clock{100.0};
  const float fontScale = orvo::guiFontScale();
};

class DragTest : public ::testing::Test {
 protected:
  DragFrames frames;
};

TEST_F(DragTest, StartsFromCeilOfFiveTimesTheMainScale) {
  struct Case {
    float scale, below, at;
  };
  for (const Case c : {Case{1.0f, 4.0f, 5.0f}, Case{1.5f, 7.0f, 8.0f}}) {
    SCOPED_TRACE(c.scale);
    ASSERT_NE(frames.makeMain(c.scale), nullptr);
    SmartReference<Source> source(new Source(10, 10, 90, 40));
    source->payload = new DragPayload;
    orvo::setDragCandidate(SmartReference<Control>(source.get()), 50, 25);
    EXPECT_EQ(orvo::startDrag(50 + c.below, 25), nullptr);
    EXPECT_EQ(orvo::startDrag(50, 25 - c.below), nullptr);
    EXPECT_FALSE(orvo::isDragging());
    EXPECT_NE(orvo::startDrag(50 + c.at, 25), nullptr);
    EXPECT_TRUE(orvo::isDragging());
    orvo::resetGUIRouting();
    UIFrame::destroyAllFrames();
  }
}

TEST_F(DragTest, DragWindowTakesTheSourceSizeAndThePreviewOpacity) {
  frames.makeMain(1.0f);
  SmartReference<Source> source(new Source(10, 10, 90, 40));
  // An empty payload keeps the candidate armed and opens nothing.
  orvo::setDragCandidate(SmartReference<Control>(source.get()), 50, 25);
  EXPECT_EQ(orvo::startDrag(80, 25), nullptr);
  EXPECT_EQ(orvo::getDragCandidate().get(), source.get());

  struct Case {
    float opacity;
    int transparency;
  };
  for (const Case c : {Case{0.7f, 30}, Case{1.0f, 0}, Case{0.25f, 75}}) {
    SCOPED_TRACE(c.opacity);
    source->payload = new DragPayload;
    source->payload->previewOpacity = c.opacity;
    orvo::setDragCandidate(SmartReference<Control>(source.get()), 50, 25);
    UIFrame* frame = orvo::startDrag(80, 25);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(static_cast<platform::HeadlessFrame*>(frame)->transparency(), c.transparency);
    // Without a preview the window is as large as the dragged control; no caption, no border.
    EXPECT_EQ(frame->getClientWidth(), 80);
    EXPECT_EQ(frame->getClientHeight(), 30);
    EXPECT_NE(dynamic_cast<orvo::DragWindow*>(orvo::getCapturedControl(Control::LEFT).get()), nullptr);
    UIFrame::scheduleDestroy(frame);
    orvo::clearDragState();
  }
}

TEST_F(DragTest, FirstDragBeginsTheMoveWhereThePointerIsLaterOnesPlaceThePointer) {
  frames.makeMain(1.0f);
  SmartReference<Source> source(new Source(10, 10, 90, 40));
  const auto drag = [&]() {
    source->payload = new DragPayload;
    orvo::setDragCandidate(SmartReference<Control>(source.get()), 50, 25);
    frames.desktop.setCursorPos(300, 200);
    UIFrame* frame = orvo::startDrag(80, 25);
    EXPECT_NE(frame, nullptr);
    EXPECT_TRUE(frame && frame->isMoving());
    int32_t x = 0, y = 0;
    frames.desktop.getCursorPos(x, y);
    UIFrame::scheduleDestroy(frame);
    orvo::clearDragState();
    return std::vector<int32_t>{x - 300, y - 200};
  };
  EXPECT_EQ(drag(), (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(drag(), (std::vector<int32_t>{20, 24}));  // the frame's corner is at the pointer
  orvo::resetDragMoveFlag();
  EXPECT_EQ(drag(), (std::vector<int32_t>{0, 0}));
}

TEST(DragSource, FoundOnTheControlOrItsNearestSourceAncestor) {
  SmartReference<Source> outer(new Source(0, 0, 100, 100));
  SmartReference<Box> inner(new Box(10, 10, 50, 50));
  outer->addChild(SmartReference<Control>(inner.get()));
  SmartReference<Box> alone(new Box(0, 0, 10, 10));
  EXPECT_EQ(orvo::findDragSource(inner.get(), 20, 20).get(), outer.get());
  EXPECT_EQ(orvo::findDragSource(alone.get(), 5, 5).get(), nullptr);
  EXPECT_EQ(orvo::findDragSource(nullptr, 5, 5).get(), nullptr);

  EXPECT_EQ(orvo::beginDragCandidate(alone.get(), 5, 5).get(), nullptr);
  EXPECT_EQ(orvo::getDragCandidate().get(), nullptr);
  EXPECT_EQ(orvo::beginDragCandidate(inner.get(), 20, 30).get(), outer.get());
  float x = 0, y = 0;
  orvo::getDragPressPoint(x, y);
  EXPECT_EQ(orvo::getDragCandidate().get(), outer.get());
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 30);
  orvo::cancelDragNow();
  EXPECT_EQ(orvo::getDragCandidate().get(), nullptr);
}

class DragPreviewTest : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    ASSERT_TRUE(orvo::GUIDraw::init(1.0f));
    frames.reset(new DragFrames);
    ASSERT_NE(frames->makeMain(1.5f), nullptr);
  }
  void TearDown() override {
    frames.reset();
    orvo::GUIDraw::shutdown();
    GpuTest::TearDown();
  }

  static orvo::ImageBox* previewBox(DragPayload& p_payload) {
    Control* preview = p_payload.preview.get();
    return preview && preview->typeCode() == orvo::ImageBox::kTypeCode ? static_cast<orvo::ImageBox*>(preview)
                                                                       : nullptr;
  }

  std::unique_ptr<DragFrames> frames;
};

TEST_F(DragPreviewTest, ThreeRowsGiveOneTextureOfTheirUnionAtTheMainScale) {
  // Rows inside a panel at (30, 40); row 2 is shorter, with a 4-unit gap below and above it.
  SmartReference<Box> panel(new Box(30, 40, 230, 140));
  SmartReference<Box> rows[3] = {SmartReference<Box>(new Box(0, 48, 120, 68)),
                                 SmartReference<Box>(new Box(0, 24, 100, 44)),
                                 SmartReference<Box>(new Box(0, 0, 140, 20))};
  for (SmartReference<Box>& row : rows) panel->addChild(SmartReference<Control>(row.get()));
  Control* dragged[4] = {rows[0].get(), nullptr, rows[1].get(), rows[2].get()};
  DragPayload payload;
  payload.renderPreview(dragged, 4);
  orvo::ImageBox* box = previewBox(payload);
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->texture);
  EXPECT_EQ(box->texture->desc().width, 210);  // 140 x 1.5
  EXPECT_EQ(box->texture->desc().height, 102);  // 68 x 1.5
  EXPECT_FLOAT_EQ(box->getQuad().width(), 140.0f);
  EXPECT_FLOAT_EQ(box->getQuad().height(), 68.0f);

  // Each row sits on an opaque near-black backing; the gaps and the space right of the short
  // row stay clear.
  cpr::Output output;
  ASSERT_TRUE(output.createFromTexture(&box->texture->texture(), nullptr));
  cpr::Render::setOutput(&output);
  std::vector<uint8_t> texels(210 * 102 * 4);
  ASSERT_TRUE(cpr::Render::copyOutputToMemory(texels.data(), cpr::Rect{0, 0, 210, 102}, 0));
  cpr::Render::setOutput(nullptr);
  const auto alpha = [&](int x, int y) { return texels[(y * 210 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(15, 15), 255);   // row 3
  EXPECT_EQ(alpha(15, 50), 255);   // row 2
  EXPECT_EQ(alpha(15, 90), 255);   // row 1
  EXPECT_EQ(alpha(15, 33), 0);     // between rows 3 and 2
  EXPECT_EQ(alpha(180, 50), 0);    // right of row 2
  EXPECT_LT(texels[(15 * 210 + 15) * 4 + 0], 80);  // near black
}

TEST_F(DragPreviewTest, TextureSizeIsClampedAndEmptySelectionsChangeNothing) {
  SmartReference<Box> huge(new Box(0, 0, 5000, 0.2f));
  Control* one[1] = {huge.get()};
  DragPayload payload;
  payload.renderPreview(one, 1);
  orvo::ImageBox* box = previewBox(payload);
  ASSERT_TRUE(box && box->texture);
  EXPECT_EQ(box->texture->desc().width, 4096);
  EXPECT_EQ(box->texture->desc().height, 1);

  Control* none[2] = {nullptr, nullptr};
  payload.renderPreview(none, 2);
  payload.renderPreview(one, 0);
  EXPECT_EQ(previewBox(payload), box);
}

}  // namespace
