// The colour field of a material surface editor's row works in linear values while the surface
// keeps a colour channel's colour encoded: the field shows the decoded colour, a picked colour is
// stored encoded, a picker cancelled after edits gives back the stored floats exactly, and the
// channels that hold plain values (Refraction Depth) and grey fields pass unchanged.
#include <gtest/gtest.h>

#include "gui/colorpicker.h"
#include "gui/colorsamplerservice.h"
#include "image/srgb.h"
#include "layerui/channeleditor.h"
#include "layerui/materialsurfaceeditor.h"
#include "layers/storedchannelcolor.h"
#include "material/materialsurface.h"

using namespace orvo;

namespace {

TEST(ChannelEditorColor, TheRowsColourFieldShowsAndSetsLinearColours) {
  MaterialSurface surface;
  uint32_t active = 1u << 2 | 1u << 21;
  SmartReference<MaterialSurfaceEditor> editor(new MaterialSurfaceEditor(&surface, &active, active, false));
  const struct {
    int channel;
    bool encoded;
  } cases[] = {{2, true}, {21, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    const float stored[3] = {0.7f, 0.3f, 0.1f};
    surface.channels[c.channel].setColor(stored[0], stored[1], stored[2]);
    ChannelEditor* row = editor->row(c.channel);
    ASSERT_NE(row, nullptr);
    row->buildRow();
    ColorPicker* picker = row->colorPicker;
    ASSERT_NE(picker, nullptr);
    auto now = [&](int i) {
      float rgba[4];
      surface.channels[c.channel].getColor(rgba);
      return rgba[i];
    };
    picker->clickCallback.invokeWithSender(picker, picker);  // the picker window opened on it
    const ColorRGBA start = picker->getColor();
    EXPECT_FLOAT_EQ(start.r, c.encoded ? srgbToLinear(0.7f) : 0.7f);
    EXPECT_FLOAT_EQ(start.b, c.encoded ? srgbToLinear(0.1f) : 0.1f);

    ColorRGBA picked;
    picked.r = srgbToLinear(128 / 255.0f), picked.g = srgbToLinear(64 / 255.0f), picked.b = srgbToLinear(32 / 255.0f);
    picker->setColor(picked, true);
    EXPECT_NEAR(now(0) * 255, c.encoded ? 128 : 55.0, c.encoded ? 1e-3 : 0.5);
    EXPECT_NEAR(now(2) * 255, c.encoded ? 32 : 3.7, c.encoded ? 1e-3 : 0.5);
    picked.g = 0.9f;
    picker->setColor(picked, true);

    picker->setColor(start, true);  // Cancel
    for (int i = 0; i < 3; ++i) EXPECT_EQ(now(i), stored[i]) << i;
  }
}

// Grey fields edit the value as shown; a colour field of a colour channel converts, and a value
// that decodes and encodes to other floats still comes back as stored after an opening.
TEST(ChannelEditorColor, StoredChannelColorByChannelAndField) {
  const float stored[3] = {0.1f, 0.5f, 0.9f};
  float field[3], back[3];
  StoredChannelColor grey(2, true), data(5, false), colour(2, false);
  EXPECT_FALSE(grey.isEncoded());
  EXPECT_FALSE(data.isEncoded());
  EXPECT_TRUE(colour.isEncoded());
  grey.toField(stored, field);
  EXPECT_EQ(field[1], 0.5f);
  colour.toField(stored, field);
  EXPECT_FLOAT_EQ(field[1], srgbToLinear(0.5f));

  // Find a float whose round trip through the curves moves it, then open on it.
  float odd = 0.0f;
  for (int k = 1; k < 100000 && odd == 0.0f; ++k) {
    const float v = k / 100000.0f;
    if (linearToSrgb(srgbToLinear(v)) != v) odd = v;
  }
  ASSERT_NE(odd, 0.0f);
  const float oddColor[3] = {odd, odd, odd};
  colour.open(oddColor);
  colour.toField(oddColor, field);
  colour.toStored(field, back);
  EXPECT_EQ(back[0], odd);
}

// A sampler that holds fixed linear samples for the eyedropper.
class HeldSamples : public ColorSamplerService {
 public:
  bool spawnActive(const ColorSampleRequest&) override { return true; }
  bool stopIfActive() override { return false; }
  bool waitingForInput() const override { return false; }
  bool captureScreenshots() override { return false; }
  bool requestRefresh() override { return false; }
  bool setSampleMode(int32_t) override { return true; }
  int32_t getSampleMode() const override { return 0; }
  void setSampleChannel(int32_t) override {}
  const ColorSampleSlot& slot(int32_t p_channel) const override { return slots[p_channel]; }
  void handleShortcut(const Input&) override {}
  ColorSampleSlot slots[24];
};

// The eyedropper takes the sampler's linear colours: an Albedo sampled at linear (0.2159, 0.0513,
// 0.0144) is stored as 128, 64, 32 of 255 (it was stored as 55, 13, 4), a Roughness as sampled.
TEST(ChannelEditorColor, TheEyedropperStoresSampledColoursAsTheChannelKeepsThem) {
  MaterialSurface surface;
  uint32_t active = 1u << 2 | 1u << 5;
  SmartReference<MaterialSurfaceEditor> editor(new MaterialSurfaceEditor(&surface, &active, active, false));
  HeldSamples sampler;
  const float linear[3] = {srgbToLinear(128 / 255.0f), srgbToLinear(64 / 255.0f), srgbToLinear(32 / 255.0f)};
  for (int c : {2, 5}) {
    for (int i = 0; i < 3; ++i) sampler.slots[c].colour[i] = linear[i];
    sampler.slots[c].valid = 1;
  }
  setColorSamplerService(&sampler);
  editor->applySampledColors();
  setColorSamplerService(nullptr);
  float albedo[4], rough[4];
  surface.channels[2].getColor(albedo);
  surface.channels[5].getColor(rough);
  EXPECT_NEAR(albedo[0] * 255, 128, 1e-3);
  EXPECT_NEAR(albedo[1] * 255, 64, 1e-3);
  EXPECT_NEAR(albedo[2] * 255, 32, 1e-3);
  EXPECT_EQ(rough[0], linear[0]);
}

}  // namespace
