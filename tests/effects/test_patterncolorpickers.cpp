// The colour fields of the checkered and tiles effects work in linear values while the effects
// keep a colour channel's colours encoded, as they render them: a field shows the decoded colour,
// a colour picked as #804020 is kept as 128, 64, 32 of 255, and a picker cancelled after edits
// gives the kept floats back exactly; a Roughness colour passes unchanged.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "effects/effectcheckered.h"
#include "effects/effectcolormask.h"
#include "effects/effecttiles.h"
#include "gui/autowindow.h"
#include "gui/colorpicker.h"
#include "gui/drawer.h"
#include "gui/fontsheets.h"
#include "gui/gradientdata.h"
#include "gui/guidraw.h"
#include "gui/texturedcontrol.h"
#include "image/srgb.h"
#include "layers/layerproject.h"
#include "resource/resource.h"

using namespace orvo;

namespace {

// The colour field whose sampling label is the given one, anywhere in the panel.
ColorPicker* fieldLabelled(Control* p_control, const std::string& p_label) {
  if (auto* picker = dynamic_cast<ColorPicker*>(p_control))
    return picker->getSampleSource().label == p_label ? picker : nullptr;
  if (auto* drawer = dynamic_cast<Drawer*>(p_control))
    return drawer->getContent() ? fieldLabelled(drawer->getContent().get(), p_label) : nullptr;
  if (auto* window = dynamic_cast<AutoWindow*>(p_control))
    for (const SmartReference<Control>& item : window->items)
      if (ColorPicker* found = item ? fieldLabelled(item.get(), p_label) : nullptr) return found;
  return nullptr;
}

TEST(PatternColorPickers, FieldsShowAndSetLinearColoursOfTheKeptOnes) {
  ASSERT_TRUE(GUIDraw::init(1.0f));
  {
    SmartReference<LayerProject> project(new LayerProject());
    setCurrentProject(project.get());
    EffectCheckered checkered;
    EffectTiles tiles;
    const uint32_t mask = 1u << 2 | 1u << 5;
    const struct {
      Effect* effect;
      std::string label;
      float* kept;
      bool encoded;
    } cases[] = {{&checkered, "Albedo A", &checkered.colorsA[2].x, true},
                 {&checkered, "Roughness B", &checkered.colorsB[5].x, false},
                 {&tiles, "Tile Albedo", &tiles.tileColors[2].x, true},
                 {&tiles, "Grout Roughness", &tiles.groutColors[5].x, false}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.label);
      const float stored[3] = {0.7f, 0.3f, 0.1f};
      for (int i = 0; i < 3; ++i) c.kept[i] = stored[i];
      SmartReference<AutoWindow> outer(new AutoWindow());
      c.effect->placeGUI(outer.get(), nullptr, mask);
      ColorPicker* picker = fieldLabelled(outer.get(), c.label);
      ASSERT_NE(picker, nullptr);
      picker->clickCallback.invokeWithSender(picker, picker);  // the picker window opened on it
      const ColorRGBA start = picker->getColor();
      EXPECT_FLOAT_EQ(start.r, c.encoded ? srgbToLinear(0.7f) : 0.7f);
      EXPECT_FLOAT_EQ(start.g, c.encoded ? srgbToLinear(0.3f) : 0.3f);

      ColorRGBA picked;
      picked.r = srgbToLinear(128 / 255.0f), picked.g = srgbToLinear(64 / 255.0f), picked.b = srgbToLinear(32 / 255.0f);
      picker->setColor(picked, true);
      if (c.encoded) {
        EXPECT_NEAR(c.kept[0] * 255, 128, 1e-3);
        EXPECT_NEAR(c.kept[1] * 255, 64, 1e-3);
        EXPECT_NEAR(c.kept[2] * 255, 32, 1e-3);
      } else {
        EXPECT_EQ(c.kept[0], picked.r);
      }
      picked.g = 0.9f;
      picker->setColor(picked, true);
      picker->setColor(start, true);  // Cancel
      for (int i = 0; i < 3; ++i) EXPECT_EQ(c.kept[i], stored[i]) << i;
    }
    setCurrentProject(nullptr);
  }
  releaseSharedGradientTextures();
  releaseAllResources();
  releaseCheckerboardTexture();
  clearFontSheetCache();
  GUIDraw::shutdown();
}

// The colour selection compares its entries with the ID map's colours as stored: the "Mask Color"
// swatch shows an entry decoded and keeps a colour picked as #804020 as 128, 64, 32 of 255, the
// colour an ID map stores for it; a cancelled picker gives the entry back exactly.
TEST(PatternColorPickers, MaskColorSwatchShowsAndSetsTheStoredIdColourLinear) {
  ASSERT_TRUE(GUIDraw::init(1.0f));
  {
    SmartReference<LayerProject> project(new LayerProject());
    setCurrentProject(project.get());
    SmartReference<EffectColorMask> mask(new EffectColorMask());
    const float stored[4] = {0.7f, 0.3f, 0.1f, 1.0f};
    ASSERT_TRUE(mask->addColor(stored));
    SmartReference<AutoWindow> outer(new AutoWindow());
    mask->placeGUI(outer.get(), nullptr, 1u << 2);
    ColorMaskEntry& entry = mask->colors[0];
    ColorPicker* picker = entry.swatch;
    ASSERT_NE(picker, nullptr);
    picker->clickCallback.invokeWithSender(picker, picker);  // the picker window opened on it
    const ColorRGBA start = picker->getColor();
    EXPECT_FLOAT_EQ(start.r, srgbToLinear(0.7f));
    EXPECT_FLOAT_EQ(start.g, srgbToLinear(0.3f));
    EXPECT_FLOAT_EQ(start.b, srgbToLinear(0.1f));

    ColorRGBA picked;
    picked.r = srgbToLinear(128 / 255.0f), picked.g = srgbToLinear(64 / 255.0f), picked.b = srgbToLinear(32 / 255.0f);
    picker->setColor(picked, true);
    EXPECT_NEAR(entry.red * 255, 128, 1e-3);
    EXPECT_NEAR(entry.green * 255, 64, 1e-3);
    EXPECT_NEAR(entry.blue * 255, 32, 1e-3);
    EXPECT_EQ(entry.threshold, 0.0f);
    picker->setColor(start, true);  // Cancel
    EXPECT_EQ(entry.red, 0.7f);
    EXPECT_EQ(entry.green, 0.3f);
    EXPECT_EQ(entry.blue, 0.1f);
    mask = SmartReference<EffectColorMask>();
    outer = SmartReference<AutoWindow>();
    setCurrentProject(nullptr);
  }
  releaseSharedGradientTextures();
  releaseAllResources();
  releaseCheckerboardTexture();
  clearFontSheetCache();
  GUIDraw::shutdown();
}

}  // namespace
