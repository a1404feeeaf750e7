// The texture export preview's choices that need no GPU: the slot table by packing type, the
// switches with no project (every slot the fallback), and the viewport of a control that lies
// partly outside the root.
#include <gtest/gtest.h>

#include "layers/outputmapdef.h"
#include "scenepanel/painterexportpreview.h"

namespace {

using namespace orvo;

TEST(PainterExportPreview, SlotsAndSwitchesByPackingType) {
  struct Case {
    int32_t type;
    int32_t slots[4];
    int32_t rgba, rgb;
  } cases[] = {{0, {0, 0, 0, -1}, 0, 1}, {1, {0, 0, 0, 1}, 0, 1}, {2, {0, 0, 0, 0}, 1, 0}, {3, {0, 1, 2, -1}, 0, 1},
               {4, {0, 1, 2, 3}, 0, 1},  {5, {0, 0, 0, 0}, 1, 0},  {6, {-1, -1, -1, -1}, 1, 0}, {-1, {-1, -1, -1, -1}, 1, 0}};
  for (const Case& c : cases) {
    for (int32_t slot = 0; slot < 4; ++slot) EXPECT_EQ(PainterExportPreview::slotSource(c.type, slot), c.slots[slot]) << c.type;
    OutputMapDef map;
    map.type = c.type;
    map.channels[0] = 2;
    map.channels[1] = 5;
    map.channels[2] = 30;  // outside 0-23: the fallback
    map.channels[3] = 5;
    // Without a project every slot is the fallback, and the alpha switch stays off.
    const PainterExportPreview::Binding b = PainterExportPreview::bindingFor(map, nullptr);
    for (const int32_t bound : b.slots) EXPECT_EQ(bound, -1) << c.type;
    EXPECT_EQ(b.swizzleRGBA, c.rgba) << c.type;
    EXPECT_EQ(b.swizzleRGB, c.rgb) << c.type;
    EXPECT_EQ(b.swizzleAlpha, 0) << c.type;
  }
}

TEST(PainterExportPreview, ViewportsFromTheRootsTopLeft) {
  struct Case {
    float left, top, right, bottom, rootHeight, scale;
    int32_t want[4];
  } cases[] = {
      {10, 290, 90, 210, 300, 1, {10, 10, 80, 80}},
      {10, 290, 90, 210, 300, 2, {20, 20, 160, 160}},
      // 30 units above the top: the height loses them.
      {0, 330, 80, 250, 300, 1, {0, 0, 80, 50}},
      // Left of the root: x clamps to 0 (the width stays).
      {-20, 100, 60, 20, 300, 1, {0, 200, 80, 80}},
      // Wholly above: nothing left; a degenerate control still counts one unit.
      {0, 500, 80, 420, 300, 1, {0, 0, 80, 0}},
      {5, 100, 5, 100, 300, 1, {5, 200, 1, 1}},
  };
  for (const Case& c : cases) {
    int32_t v[4];
    PainterExportPreview::viewportFor(c.left, c.top, c.right, c.bottom, c.rootHeight, c.scale, v);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(v[k], c.want[k]) << c.left << "," << c.top << " item " << k;
  }
}

}  // namespace
