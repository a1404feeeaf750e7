// The map editor's brush keys, size spinner and view limits, and its dab weight.
#include <gtest/gtest.h>

#include "bake/bakerdestinationsceneobject.h"
#include "bake/bakerpaintwindow.h"
#include "gui/fontsheets.h"
#include "gui/listbox.h"
#include "gui/menu.h"
#include "resource/resource.h"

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

TEST_F(BakerPaintWindowTest, TheTextureSetListShowsOnlyWithSeveralEntriesAndSwitchesTheMap) {
  std::vector<BakerPaintEntry> entries(3);
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].setName = "Set" + std::to_string(i);
    entries[i].map = new BakerPaintImageRef();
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

TEST(BakerPaintWindow, DabWeightIsFlatInsideAndFallsSmoothlyToTheEdge) {
  EXPECT_FLOAT_EQ(bakerDabWeight(0.0f, 0.2f, 0.5f), 1.0f);
  EXPECT_FLOAT_EQ(bakerDabWeight(0.05f, 0.2f, 0.5f), 1.0f);
  EXPECT_NEAR(bakerDabWeight(0.075f, 0.2f, 0.5f), 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(bakerDabWeight(0.1f, 0.2f, 0.5f), 0.0f);
  EXPECT_FLOAT_EQ(bakerDabWeight(0.0999f, 0.2f, 1.0f), 1.0f);
  EXPECT_FLOAT_EQ(bakerDabWeight(0.0f, 0.0f, 0.5f), 0.0f);
}

}  // namespace
}  // namespace orvo
