// The Material Properties drawer over a channel gradient set: which channels get rows, the ramp
// an empty gradient gets, the gray state taken from the current project, the previews all
// refreshed by one picker, and the invert buttons each flipping their own channel.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "effects/gradientmap.h"
#include "effects/materialproperties.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/colorpicker.h"
#include "gui/drawer.h"
#include "gui/fontsheets.h"
#include "gui/guidraw.h"
#include "gui/imagebox.h"
#include "gui/texturedcontrol.h"
#include "layers/layerproject.h"
#include "resource/resource.h"

namespace materialproperties_test {

using namespace orvo;

class MaterialPropertiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(GUIDraw::init(1.0f));
    project = SmartReference<LayerProject>(new LayerProject());
    setCurrentProject(project.get());
  }
  void TearDown() override {
    setCurrentProject(nullptr);
    window = nullptr;
    set.reset();
    project = nullptr;
    releaseSharedGradientTextures();
    releaseAllResources();
    releaseCheckerboardTexture();
    clearFontSheetCache();
    GUIDraw::shutdown();
  }
  // The inner window's drawers, by their titles.
  std::vector<std::string> rows(AutoWindow& r_inner) const {
    std::vector<std::string> titles;
    for (const SmartReference<Control>& item : r_inner.items)
      if (auto* drawer = dynamic_cast<Drawer*>(item.get())) titles.push_back(drawer->getText());
    return titles;
  }
  // The controls of channel c's row: shadow, preview, highlight, invert.
  std::vector<Control*> row(int p_channel) const {
    std::vector<Control*> found;
    for (const SmartReference<Control>& item : inner->items) {
      auto* drawer = dynamic_cast<Drawer*>(item.get());
      if (!drawer || std::string(drawer->getText()) != projectChannelName(p_channel)) continue;
      for (const SmartReference<Control>& control : drawer->getContent()->items)
        if (control) found.push_back(control.get());
    }
    return found;
  }
  std::string icon(int p_channel) const {
    const Button* button = set->invertButtons[p_channel];
    if (!button || !button->icon || !button->icon->name()) return "";
    const char* name = button->icon->name();
    return std::strrchr(name, '/') ? std::strrchr(name, '/') + 1 : name;
  }
  void build(uint32_t p_mask) {
    window = SmartReference<AutoWindow>(new AutoWindow());
    inner = placeMaterialProperties(*set, window.get(), p_mask);
  }

  SmartReference<LayerProject> project;
  std::unique_ptr<GradientMap> set = std::make_unique<GradientMap>();
  SmartReference<AutoWindow> window, inner;
};

TEST_F(MaterialPropertiesTest, RowsForTheMaskButNormalWithBlueToRedForEmptyRamps) {
  initChannelGradients(*set, 1u << 5);  // Roughness keeps its black-to-white ramp
  build((1u << 1) | (1u << 2) | (1u << 5));
  ASSERT_EQ(window->items.size(), 2u) << "the drawer, then a row end";
  EXPECT_STREQ(window->items[0]->getText(), "Material Properties");
  EXPECT_EQ(rows(*inner), (std::vector<std::string>{"Albedo", "Roughness"})) << "Normal never gets a row";
  EXPECT_EQ(set->channelMask, (1u << 1) | (1u << 2) | (1u << 5));
  EXPECT_FALSE(set->previews[1]);
  EXPECT_TRUE(set->gradients[1].handles.empty()) << "Normal's gradient is left alone";
  const GradientData& albedo = set->gradients[2];
  ASSERT_EQ(albedo.handleCount(), 2);
  EXPECT_EQ(std::vector<float>(albedo.handles[0].color, albedo.handles[0].color + 4), (std::vector<float>{0, 0, 1, 1}));
  EXPECT_EQ(std::vector<float>(albedo.handles[1].color, albedo.handles[1].color + 4), (std::vector<float>{1, 0, 0, 1}));
  EXPECT_EQ(albedo.handles[1].position, 1.0f);
  EXPECT_EQ(set->gradients[5].handles[1].color[0], 1.0f) << "a ramp with handles keeps them";
  // The row: shadow picker bound to the first handle, preview, highlight picker, invert button.
  const std::vector<Control*> controls = row(2);
  ASSERT_EQ(controls.size(), 4u);
  auto* shadow = dynamic_cast<ColorPicker*>(controls[0]);
  auto* highlight = dynamic_cast<ColorPicker*>(controls[2]);
  ASSERT_TRUE(shadow && highlight && dynamic_cast<ImageBox*>(controls[1]) && controls[3] == set->invertButtons[2]);
  EXPECT_EQ(shadow->getColor().b, 1.0f);
  EXPECT_EQ(highlight->getColor().r, 1.0f);
  // The handle list reallocated while the panel is open: the pickers edit the new storage.
  set->gradients[2].handles.reserve(64);
  ColorRGBA gray;
  gray.r = gray.g = gray.b = 0.5f;
  highlight->setColor(gray, false);
  EXPECT_EQ(std::vector<float>(albedo.handles[1].color, albedo.handles[1].color + 3),
            (std::vector<float>{0.5f, 0.5f, 0.5f}));
  set->gradients[2].handles.resize(1);
  highlight->setColor(gray, false);  // a handle that is gone takes nothing
  EXPECT_EQ(albedo.handleCount(), 1);
  EXPECT_EQ(shadow->getTooltipKey(), "painteffect_material_properties_shadow");
  EXPECT_EQ(set->invertButtons[2]->getTooltipKey(), "painteffect_material_properties_invert");
  EXPECT_EQ(shadow->getSampleSource().channel, 2);
  EXPECT_TRUE(shadow->getSampleSource().sampleSurface && shadow->getSampleSource().showMapList &&
              shadow->getSampleSource().showSourceList);
  EXPECT_FALSE(shadow->isGrayscale());
  EXPECT_TRUE(dynamic_cast<ColorPicker*>(row(5)[0])->isGrayscale()) << "Roughness is stored in one component";
  // Built again: the references point at the new controls.
  Button* before = set->invertButtons[2];
  build(1u << 2);
  EXPECT_NE(set->invertButtons[2], before);
  EXPECT_FALSE(set->previews[5]) << "a channel no longer shown loses its preview";
}

TEST_F(MaterialPropertiesTest, ChannelsStoredInOneComponentTurnGrayAtOnce) {
  ProjectMapOptions options = project->mapOptions;
  options.formats[2] |= 4;  // Albedo as gray
  project->setMapOptions(options);
  initChannelGradients(*set, 1u << 2);
  const uint64_t colourHash = set->gradients[2].textureHash;
  build(1u << 2);
  EXPECT_TRUE(set->gradients[2].gray);
  EXPECT_NE(set->gradients[2].textureHash, colourHash) << "the textures are rebuilt gray";
  EXPECT_TRUE(dynamic_cast<ColorPicker*>(row(2)[0])->isGrayscale());
  // Stored in colour again: the next build expands it back.
  options.formats[2] &= ~4;
  project->setMapOptions(options);
  build(1u << 2);
  EXPECT_FALSE(set->gradients[2].gray);
  EXPECT_FALSE(dynamic_cast<ColorPicker*>(row(2)[0])->isGrayscale());
}

TEST_F(MaterialPropertiesTest, OnePickerRefreshesEveryPreviewAndInvertFlipsOnlyItsChannel) {
  initChannelGradients(*set, (1u << 2) | (1u << 3));
  build((1u << 2) | (1u << 3));
  // A preview that lost its picture, and a shadow colour edited through the picker.
  set->previews[3]->setTexture(SmartReference<TextureResource>());
  auto* shadow = dynamic_cast<ColorPicker*>(row(2)[0]);
  ColorRGBA green;
  green.g = 1.0f;
  shadow->setColor(green, true);
  EXPECT_EQ(set->gradients[2].handles[0].color[1], 1.0f);
  EXPECT_EQ(set->previews[2]->getTexture().get(), set->gradients[2].srgbTexture.get());
  EXPECT_TRUE(set->previews[3]->getTexture()) << "every shown channel is refreshed";
  EXPECT_EQ(set->previews[3]->getTexture().get(), set->gradients[3].srgbTexture.get());

  EXPECT_EQ(icon(2), "invert_off.tga");
  Button* invert = set->invertButtons[2];
  invert->clickCallback(invert);
  EXPECT_TRUE(set->invert[2]);
  EXPECT_FALSE(set->invert[3]);
  EXPECT_EQ(icon(2), "invert_on.tga");
  EXPECT_EQ(icon(3), "invert_off.tga");
  invert->clickCallback(invert);
  EXPECT_FALSE(set->invert[2]);
  EXPECT_EQ(icon(2), "invert_off.tga");
  // A control that is no invert button changes nothing.
  toggleChannelGradientInvert(shadow, *set);
  toggleChannelGradientInvert(nullptr, *set);
  EXPECT_FALSE(set->invert[2] || set->invert[3]);
  // An effect's Reset Defaults clears the flag behind the open panel: the button shows it cleared
  // from the next frame on.
  invert->clickCallback(invert);
  ASSERT_EQ(icon(2), "invert_on.tga");
  resetChannelGradients(*set, true, (1u << 2) | (1u << 3));
  EXPECT_FALSE(set->invert[2]);
  set->invertButtons[2]->animateSelf();
  EXPECT_EQ(icon(2), "invert_off.tga");
}

}  // namespace materialproperties_test
