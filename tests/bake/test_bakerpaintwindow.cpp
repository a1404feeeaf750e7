// The map editor's brush keys, size spinner and view limits, its dab weight, and its dabs and
// clear on the device read back into the maps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "bake/bakerdestinationsceneobject.h"
#include "bake/bakerpaintsurface.h"
#include "bake/bakerpaintwindow.h"
#include "bake/bakersceneobject.h"
#include "gui/fontsheets.h"
#include "gui/listbox.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "gui/guidraw.h"
#include "gui/menu.h"
#include "gui/textbox.h"
#include "core/actionnames.h"
#include "gpufixture.h"
#include "resource/resource.h"
#include "resource/textureresource.h"
#include "testutil/pixelspace.h"

namespace orvo {
namespace {

// A window loads its skin textures and font sheets into caches: emptied after each test, so
// the shared device closes without live objects.
struct BakerPaintWindowTest : ::testing::Test {
  void TearDown() override {
    window = nullptr;
    clearFontSheetCache();
    releaseAllResources();
  }
  SmartReference<BakerPaintWindow> window{new BakerPaintWindow()};
};

TEST_F(BakerPaintWindowTest, BrushKeysStopAtTheirLimits) {
  float cursor[4] = {};
  window->setPaintCursor(cursor);
  for (int i = 0; i < 20; ++i) window->handleKey(']', false);
  EXPECT_FLOAT_EQ(window->brushSize, kBakerBrushSizeMax);
  EXPECT_FLOAT_EQ(cursor[2], kBakerBrushSizeMax);
  for (int i = 0; i < 40; ++i) window->handleKey('[', false);
  EXPECT_FLOAT_EQ(window->brushSize, 0.001953125f);
  for (int i = 0; i < 5; ++i) window->handleKey(']', true);
  EXPECT_FLOAT_EQ(window->brushSharpness, 1.0f);
  EXPECT_FLOAT_EQ(cursor[3], 1.0f);
  window->handleKey('0', false);
  EXPECT_FLOAT_EQ(window->brushFlow, 0.1f);
  window->handleKey('9', false);
  EXPECT_FLOAT_EQ(window->brushFlow, 1.0f);
  EXPECT_FALSE(window->handleKey('x', false));
  window->onTextInput("5");
  EXPECT_FLOAT_EQ(window->brushFlow, 0.6f);
}

TEST_F(BakerPaintWindowTest, SpinnerWalksPowersOfTwoWhileBothSidesAllow) {
  struct Case {
    uint32_t width, height;
    int steps;  // spinner steps up (positive) or down
    uint32_t wantWidth, wantHeight;
  } cases[] = {
      {8192, 8192, 1, 8192, 8192}, {64, 64, -1, 64, 64}, {512, 128, 1, 1024, 256}, {512, 128, -3, 256, 64},
  };
  for (const Case& c : cases) {
    window->mapWidth = c.width;
    window->mapHeight = c.height;
    for (int i = 0; i < (c.steps < 0 ? -c.steps : c.steps); ++i)
      window->stepSizeSpinner(window->lastSpinnerValue + (c.steps < 0 ? -1 : 1));
    EXPECT_EQ(window->mapWidth, c.wantWidth) << c.width << "x" << c.height;
    EXPECT_EQ(window->mapHeight, c.wantHeight) << c.width << "x" << c.height;
  }
}

TEST_F(BakerPaintWindowTest, ZoomAndPanStayInsideTheMap) {
  for (int i = 0; i < 200; ++i) window->zoomAt(120.0f, 0.9f, 0.9f);
  EXPECT_FLOAT_EQ(window->zoom, 1.0f / 32.0f);
  EXPECT_LE(window->panU, 1.0f - window->zoom);
  window->panBy(-5.0f, 5.0f);
  EXPECT_FLOAT_EQ(window->panU, 1.0f - window->zoom);
  EXPECT_FLOAT_EQ(window->panV, 0.0f);
  for (int i = 0; i < 200; ++i) window->zoomAt(-120.0f, 0.3f, 0.3f);
  EXPECT_FLOAT_EQ(window->zoom, 1.0f);
  EXPECT_FLOAT_EQ(window->panU, 0.0f);
  EXPECT_FLOAT_EQ(window->panV, 0.0f);
}

// The list boxes of the controls: the number of entries of each.
std::vector<size_t> listSizes(BakerPaintWindow& r_window) {
  std::vector<size_t> sizes;
  for (const SmartReference<Control>& item : r_window.items)
    if (item && item->typeCode() == ListBox::kTypeCode)
      sizes.push_back(static_cast<ListBox*>(item.get())->menu()->itemCount());
  return sizes;
}

TEST(BakerPaintWindow, DabWeightIsFlatInsideAndFallsSmoothlyToTheEdge) {
  EXPECT_FLOAT_EQ(bakerDabWeight(0.0f, 0.2f, 0.5f), 1.0f);
  EXPECT_FLOAT_EQ(bakerDabWeight(0.05f, 0.2f, 0.5f), 1.0f);
  EXPECT_NEAR(bakerDabWeight(0.075f, 0.2f, 0.5f), 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(bakerDabWeight(0.1f, 0.2f, 0.5f), 0.0f);
  EXPECT_FLOAT_EQ(bakerDabWeight(0.0999f, 0.2f, 1.0f), 1.0f);
  EXPECT_FLOAT_EQ(bakerDabWeight(0.0f, 0.0f, 0.5f), 0.0f);
}

// Maps painted on the device: each entry a 512 x 512 map at 0x8080 with its render texture.
struct BakerPaintGpuTest : cprtest::GpuTest {
  void TearDown() override {
    window->clear();
    window = nullptr;
    clearFontSheetCache();
    releaseAllResources();
    cprtest::GpuTest::TearDown();
  }
  static BakerPaintEntry makeEntry() {
    BakerPaintEntry entry;
    entry.map = new BakerPaintImageRef();
    entry.map->image = makeBakerPaintMap(kBakerOffsetFillByte);
    cpr::TextureDesc desc;
    desc.width = desc.height = uint16_t(kBakerPaintMapSize);
    desc.format = cpr::R16;
    desc.renderTarget = 1;
    entry.texture = createTextureResource(desc, duplicateImage(entry.map->image), 0);
    return entry;
  }
  static const uint16_t* texels(const BakerPaintEntry& p_entry) {
    return reinterpret_cast<const uint16_t*>(p_entry.map->image->level(0, 0).data);
  }
  SmartReference<BakerPaintWindow> window{new BakerPaintWindow()};
};

TEST_F(BakerPaintGpuTest, ADabBlendsTheBrushByWeightTimesFlowSquaredAtItsPlaceInTheMap) {
  window->setEntries({makeEntry()});
  window->brushSize = 0.1f;
  window->brushFlow = 0.5f;
  window->brushSharpness = 0.5f;
  window->setBrushColor(1.0f, 1.0f, 1.0f);
  EXPECT_EQ(window->paintStroke2D(0.25f, 0.75f, 0.0f, 0.0f, 1.0f, 1.0f, 0, -1), 1u);
  ASSERT_TRUE(window->readBack());
  const uint16_t* map = texels(window->entries[0]);
  const float old = float(0x8080) / 65535.0f;
  int worst = 0, painted = 0;
  for (uint32_t y = 0; y < kBakerPaintMapSize; ++y)
    for (uint32_t x = 0; x < kBakerPaintMapSize; ++x) {
      // Map rows in image order: row y is v = (y + 0.5) / 512.
      const float du = (float(x) + 0.5f) / 512.0f - 0.25f, dv = (float(y) + 0.5f) / 512.0f - 0.75f;
      const float weight = bakerDabWeight(std::sqrt(du * du + dv * dv), 0.1f, 0.5f);
      const long want = std::lround((old + (1.0f - old) * weight * 0.25f) * 65535.0f);
      worst = std::max(worst, int(std::labs(long(map[y * kBakerPaintMapSize + x]) - want)));
      painted += map[y * kBakerPaintMapSize + x] != 0x8080;
    }
  EXPECT_LE(worst, 1);
  // About the dab's disc of radius 0.05 x 512 texels.
  EXPECT_NEAR(painted, 3.14159 * 25.6 * 25.6, 80.0);
  window->setFillColor(0.5f, 0.5f, 0.5f, 1.0f);
  ASSERT_TRUE(window->clearCanvas());
  for (uint32_t i = 0; i < kBakerPaintMapSize * kBakerPaintMapSize; i += 997) ASSERT_EQ(map[i], 32768u) << i;
}

TEST_F(BakerPaintGpuTest, TheTextureSetListShowsOnlyWithSeveralEntriesAndSwitchesTheMap) {
  std::vector<BakerPaintEntry> entries;
  for (size_t i = 0; i < 3; ++i) {
    entries.push_back(makeEntry());
    entries[i].setName = "Set" + std::to_string(i);
    entries[i].map->image = makeBakerPaintMap(uint8_t(0x10 * (i + 1)));
  }
  window->setEntries({entries[0]});
  EXPECT_EQ(listSizes(*window), std::vector<size_t>{2});  // the viewport brush list alone
  window->setEntries(entries);
  EXPECT_EQ(listSizes(*window), (std::vector<size_t>{3, 2}));
  EXPECT_TRUE(window->singleChannel);
  window->setEntry(2);
  window->pickColor(0.5f, 0.5f);
  EXPECT_FLOAT_EQ(window->brushColor[0], float(0x3030) / 65535.0f);
}

TEST_F(BakerPaintGpuTest, TypedSizesResizeTheMapAndItsTextureWithinTheSpinnersRange) {
  window->setEntries({makeEntry()});
  std::vector<TextBox*> boxes;
  for (const SmartReference<Control>& item : window->items)
    if (item && item->typeCode() == TextBox::kTypeCode) boxes.push_back(static_cast<TextBox*>(item.get()));
  ASSERT_EQ(boxes.size(), 2u);
  boxes[0]->refreshFromValue();
  EXPECT_STREQ(boxes[0]->getText(), "512");
  boxes[0]->setText("1024");
  boxes[0]->commit();
  boxes[1]->setText("100000");
  boxes[1]->commit();
  const BakerPaintEntry& entry = window->entries[0];
  EXPECT_EQ(entry.map->image->width(), 1024u);
  EXPECT_EQ(entry.map->image->height(), kBakerMapSideMax);
  EXPECT_EQ(entry.texture->desc().width, 1024u);
  EXPECT_EQ(entry.texture->desc().height, kBakerMapSideMax);
  EXPECT_EQ(texels(entry)[0], 0x8080u);
}

TEST_F(BakerPaintWindowTest, ClosingItsFrameNamesTheUndoStepUnlessOneIsPending) {
  takePendingActionName();
  window->onDetach();
  EXPECT_EQ(takePendingActionName(), "Close Baker Map Editor");
  setPendingActionName("Editing Baker Map");
  window->onDetach();
  EXPECT_EQ(takePendingActionName(), "Editing Baker Map");
}

// Loading a target group's maps into the shown editor changes nothing the history records, so it
// leaves no undo name pending for the next step (a frame selection) to take; a name already
// pending stays.
TEST_F(BakerPaintWindowTest, LoadingMapsLeavesNoUndoNamePending) {
  SmartReference<BakerSceneObject> baker(new BakerSceneObject(nullptr));
  SmartReference<BakerDestinationSceneObject> low(new BakerDestinationSceneObject(nullptr));
  baker->addChild(SmartReference<SceneObject>(low.get()), false);
  setBakerPaintWindow(window.get());
  window->shown = true;
  takePendingActionName();
  for (int which : {0, 1, 0}) {
    low->openMapEditor(which);
    EXPECT_EQ(window->entries.size(), 1u);
    EXPECT_EQ(pendingActionName(), "") << "map " << which;
  }
  setPendingActionName("Frame Selection");
  low->openMapEditor(1);
  EXPECT_EQ(takePendingActionName(), "Frame Selection");
  setBakerPaintWindow(nullptr);
}

// The canvas driven by pointer events as the GUI dispatches them (root-space units; the window
// is the root): dabs land through the view, the wheel zooms about the pointer, a right drag
// pans, Ctrl paints the inverted colour and still commits, Alt picks.
TEST_F(BakerPaintGpuTest, TheCanvasPaintsZoomsAndPansThroughTheView) {
  window->setEntries({makeEntry()});
  window->setQuad(GUIQuad::rect(0.0f, 0.0f, 526.0f, 610.0f));
  BakerPaintSurface& canvas = *window->canvas;
  ASSERT_EQ(canvas.parentControl(), window.get());
  const GUIQuad& place = canvas.getQuad();
  ASSERT_GT(place.width(), 100.0f);
  ASSERT_GT(place.height(), 100.0f);
  EXPECT_FLOAT_EQ(place.left(), 8.0f);
  EXPECT_FLOAT_EQ(place.right(), 518.0f);
  const auto at = [&](float p_u, float p_v, float& r_x, float& r_y) {
    r_x = place.left() + p_u * place.width();
    r_y = place.bottom() + p_v * place.height();
  };
  const auto texel = [&](float p_u, float p_v) {
    return texels(window->entries[0])[size_t(p_v * 512.0f) * 512 + size_t(p_u * 512.0f)];
  };
  int commits = 0;
  window->changeCallback = [&commits]() { ++commits; };
  window->brushSize = 0.05f;
  window->brushFlow = 1.0f;
  window->setBrushColor(1.0f, 1.0f, 1.0f);
  Input input;
  float x, y;
  at(0.25f, 0.75f, x, y);
  canvas.onMouseDown(Control::LEFT, x, y, input);
  canvas.onMouseDrag(Control::LEFT, x + 0.1f * place.width(), y, 0.1f * place.width(), 0.0f, input);
  canvas.onMouseUp(Control::LEFT, x + 0.1f * place.width(), y, input);
  EXPECT_EQ(commits, 1);
  EXPECT_EQ(texel(0.25f, 0.75f), 65535u);
  EXPECT_EQ(texel(0.30f, 0.75f), 65535u);  // along the drag
  EXPECT_EQ(texel(0.25f, 0.25f), 0x8080u);

  // One notch in about the centre, then a right drag to the left moves the view right.
  at(0.5f, 0.5f, x, y);
  float cursor[4] = {};
  window->setPaintCursor(cursor);
  canvas.onMouseMove(x, y, 0.0f, 0.0f, input);
  EXPECT_FLOAT_EQ(cursor[0], 0.5f);
  EXPECT_FLOAT_EQ(cursor[1], 0.5f);
  EXPECT_FLOAT_EQ(cursor[2], 0.0f);  // the canvas is not hovered
  canvas.onMouseWheel(120.0f, input);
  EXPECT_NEAR(window->zoom, 0.28f, 1e-5f);
  EXPECT_NEAR(window->panU, 0.36f, 1e-5f);
  canvas.onMouseDown(Control::RIGHT, x, y, input);
  canvas.onMouseDrag(Control::RIGHT, x - 0.25f * place.width(), y, -0.25f * place.width(), 0.0f, input);
  canvas.onMouseUp(Control::RIGHT, x - 0.25f * place.width(), y, input);
  EXPECT_NEAR(window->panU, 0.36f + 0.25f * 0.28f, 1e-5f);
  EXPECT_EQ(commits, 1);

  // A Ctrl press at the canvas's centre paints the inverted colour at the view's centre and
  // commits on release although Ctrl is held.
  input.key(Input::KEY_CTRL).down = true;
  canvas.onMouseDown(Control::LEFT, x, y, input);
  canvas.onMouseUp(Control::LEFT, x, y, input);
  EXPECT_EQ(commits, 2);
  const float u = window->panU + 0.5f * window->zoom, v = window->panV + 0.5f * window->zoom;
  EXPECT_EQ(texel(u, v), 0u);
  input.key(Input::KEY_CTRL).down = false;
  input.key(Input::KEY_ALT).down = true;
  at(0.25f, 0.25f, x, y);
  canvas.onMouseDown(Control::LEFT, x, y, input);
  EXPECT_FLOAT_EQ(window->brushColor[0], float(0x8080) / 65535.0f);
}

// The canvas drawn by the GUI into an offscreen target: the current map in grey through the
// view, v up (a dab low on the map shows low on the canvas), zoomed about the pointer.
TEST_F(BakerPaintGpuTest, TheCanvasShowsTheMapThroughTheViewVUp) {
  window->setEntries({makeEntry()});
  window->setQuad(GUIQuad::rect(0.0f, 0.0f, 526.0f, 610.0f));
  window->brushSize = 0.1f;
  window->brushFlow = 1.0f;
  window->setBrushColor(1.0f, 1.0f, 1.0f);
  window->paintStroke2D(0.25f, 0.25f, 0.0f, 0.0f, 1.0f, 1.0f, 0, -1);
  constexpr int32_t kWidth = 526, kHeight = 610;
  ASSERT_TRUE(GUIDraw::init(1.0f));
  cpr::Texture target;
  cpr::TextureDesc desc;
  desc.width = kWidth;
  desc.height = kHeight;
  desc.format = cpr::BGRA8;
  desc.renderTarget = 1;
  ASSERT_TRUE(target.create(desc, nullptr, 0));
  cpr::Output output;
  ASSERT_TRUE(output.createFromTexture(&target, nullptr));
  const auto draw = [&]() {
    cpr::Render::setOutput(&output);
    cpr::Render::setViewport({0, 0, kWidth, kHeight});
    cpr::Render::setScissor({0, 0, kWidth, kHeight});
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1, 0);
    kvtest::pushPixelSpace(kWidth, kHeight);
    GUIDraw::begin(false);
    Control::drawTree(window->canvas.get());
    GUIDraw::end();
    kvtest::popPixelSpace();
    // Rows from the bottom, BGRA.
    std::vector<uint8_t> texels(size_t(kWidth) * kHeight * 4);
    EXPECT_TRUE(cpr::Render::copyOutputToMemory(texels.data(), cpr::Rect{0, 0, kWidth, kHeight}, 0));
    cpr::Render::setOutput(nullptr);
    return texels;
  };
  const GUIQuad place = window->canvas->getQuad();
  // The grey of the canvas at map (u, v) under the current view.
  const auto greyAt = [&](const std::vector<uint8_t>& p_texels, float p_u, float p_v) {
    const float fx = (p_u - window->panU) / window->zoom, fy = (p_v - window->panV) / window->zoom;
    const int x = int(place.left() + fx * place.width()), y = int(place.bottom() + fy * place.height());
    return p_texels[(size_t(y) * kWidth + size_t(x)) * 4 + 1];
  };
  std::vector<uint8_t> texels = draw();
  EXPECT_GT(greyAt(texels, 0.25f, 0.25f), 200);
  EXPECT_LT(greyAt(texels, 0.25f, 0.75f), 160);
  EXPECT_GT(greyAt(texels, 0.25f, 0.75f), 100);
  window->zoomAt(120.0f, 0.25f, 0.25f);
  texels = draw();
  EXPECT_GT(greyAt(texels, 0.25f, 0.25f), 200);
  EXPECT_LT(greyAt(texels, 0.25f, 0.25f + 0.06f), 160);
  GUIDraw::shutdown();
}

TEST_F(BakerPaintGpuTest, ADabOnAnotherEntryPaintsOnlyThatMap) {
  window->setEntries({makeEntry(), makeEntry()});
  window->brushSize = 0.05f;
  window->brushFlow = 1.0f;
  window->setBrushColor(0.0f, 0.0f, 0.0f);
  window->paintStroke2D(0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 0, 1);
  ASSERT_TRUE(window->readBack());
  const size_t centre = 256 * kBakerPaintMapSize + 256;
  EXPECT_EQ(texels(window->entries[0])[centre], 0x8080u);
  EXPECT_EQ(texels(window->entries[1])[centre], 0u);
}

}  // namespace
}  // namespace orvo
