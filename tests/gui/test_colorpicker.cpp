// Colour field: HSV conversions, the clipboard text and "color" payload of Copy Color, Paste
// Color's refusals and the accessors.
#include <gtest/gtest.h>

#include <cstring>

#include "image/srgb.h"

#include "gui/clipboard.h"
#include "gui/colorpicker.h"
#include "gui/shell.h"

namespace {

using orvo::ColorPicker;
using orvo::ColorRGBA;
using orvo::Control;
using orvo::SmartReference;

TEST(ColorPicker, HsvConversions) {
  struct Case {
    float hsv[3];
    float rgb[3];
  };
  const Case cases[] = {
      {{360, 1, 1}, {1, 0, 0}},       {{0, 1, 1}, {1, 0, 0}},         {{120, 1, 1}, {0, 1, 0}},
      {{240, 1, 0.5f}, {0, 0, 0.5f}}, {{300, 0.5f, 1}, {1, 0.5f, 1}}, {{30, 1, 1}, {1, 0.5f, 0}},
      {{-20, 1, 1}, {1, 0, 0}},       {{0, 0, 0}, {0, 0, 0}},         {{200, 0, 0.25f}, {0.25f, 0.25f, 0.25f}},
  };
  for (const Case& c : cases) {
    float rgb[3];
    orvo::hsvToRgb(rgb, c.hsv);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(rgb[i], c.rgb[i], 1e-6f) << c.hsv[0] << " channel " << i;
    float hsv[3];
    orvo::rgbToHsv(hsv, rgb);
    float back[3];
    orvo::hsvToRgb(back, hsv);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], c.rgb[i], 1e-6f) << "round trip of " << c.hsv[0];
  }
  const float black[3] = {0, 0, 0};
  float hsv[3] = {9, 9, 9};
  orvo::rgbToHsv(hsv, black);
  EXPECT_EQ(hsv[0], 0.0f);
  EXPECT_EQ(hsv[1], 0.0f);
  EXPECT_EQ(hsv[2], 0.0f);
}

struct Field {
  Field() : field(new ColorPicker("Tint")) {
    orvo::clearClipboard();
    orvo::takeErrorBeepCount();
    field->bindColor(rgb);
    field->changeCallback = [this](Control*) { ++changes; };
  }
  float rgb[3] = {0.5f, 0.5f, 0.5f};
  SmartReference<ColorPicker> field;
  int changes = 0;
};

std::vector<float> clipboardFloats() {
  std::unique_ptr<orvo::PastePayload> p = orvo::pasteFromClipboard("color");
  if (!p) return {};
  std::vector<float> out(p->bytes().size() / 4);
  std::memcpy(out.data(), p->bytes().data(), out.size() * 4);
  return out;
}

TEST(ColorPicker, CopyColorGivesTruncatedHexAndSrgbPayload) {
  struct Case {
    float linear;
    const char* hex;
  };
  for (const Case& c : {Case{1.0f, "#FFFFFF"}, Case{0.5f, "#BBBBBB"}, Case{0.0f, "#000000"}, Case{2.0f, "#FFFFFF"}}) {
    Field f;
    f.rgb[0] = f.rgb[1] = f.rgb[2] = c.linear;
    f.field->copyColor();
    std::string text;
    ASSERT_TRUE(orvo::pasteTextFromClipboard(text));
    EXPECT_EQ(text, c.hex);
    const std::vector<float> payload = clipboardFloats();
    ASSERT_EQ(payload.size(), 4u) << "the payload sits beside the text";
    EXPECT_NEAR(payload[0], orvo::linearToSrgb(c.linear), 1e-6f);
    EXPECT_EQ(payload[3], 1.0f);
  }
}

TEST(ColorPicker, PasteWritesOnlyAChangedColourAndRefusesAShortPayload) {
  Field f;
  f.rgb[0] = f.rgb[1] = f.rgb[2] = 1.0f;
  f.field->copyColor();
  EXPECT_FALSE(f.field->pasteColor()) << "the colour already set";
  EXPECT_EQ(f.changes, 0);
  f.rgb[1] = 0.25f;
  EXPECT_TRUE(f.field->pasteColor());
  EXPECT_EQ(f.rgb[1], 1.0f);
  EXPECT_EQ(f.changes, 1);

  const uint8_t shortPayload[12] = {0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(orvo::addEncodedPayloadToClipboard(orvo::encodeClipboardPayload("color", shortPayload, 12)));
  f.rgb[0] = 0.25f;
  EXPECT_FALSE(f.field->pasteColor());
  EXPECT_EQ(f.rgb[0], 0.25f);
  EXPECT_EQ(f.changes, 1);
  EXPECT_EQ(orvo::takeErrorBeepCount(), 1u);
  EXPECT_FALSE(orvo::addEncodedPayloadToClipboard("kelvane-payload:color:AAA")) << "broken base64 is refused";
}

TEST(ColorPicker, AccessorsReadThroughTheGetterAndTellTheSetter) {
  Field f;
  std::vector<bool> told;
  ColorPicker::Getter getter;
  getter.set([](ColorRGBA& r_c) { r_c.r = 0.1f, r_c.g = 0.2f, r_c.b = 0.3f; });
  ColorPicker::Setter setter;
  setter.set([&told](const ColorRGBA&, bool p_notify, float*) { told.push_back(p_notify); });
  f.field->setAccessors(std::move(getter), std::move(setter));
  EXPECT_EQ(f.field->getColor().g, 0.2f);
  f.field->setColor(ColorRGBA{0.7f, 0.7f, 0.7f, 1.0f}, false);
  f.field->setColor(ColorRGBA{0.6f, 0.6f, 0.6f, 1.0f}, true);
  EXPECT_EQ(told, (std::vector<bool>{false, true}));
  EXPECT_EQ(f.changes, 1);
  EXPECT_EQ(f.rgb[0], 0.5f) << "the bound storage is no longer written";
  EXPECT_EQ(f.field->getColorStorage()[0], 0.6f);
}

TEST(ColorPicker, PasteOnAFieldOverAccessorsGoesThroughTheSetter) {
  Field f;
  f.rgb[0] = f.rgb[1] = f.rgb[2] = 1.0f;
  f.field->copyColor();  // white on the clipboard
  float stored[3] = {0.1f, 0.2f, 0.3f};
  ColorPicker::Getter getter;
  getter.set([&stored](ColorRGBA& r_c) { r_c.r = stored[0], r_c.g = stored[1], r_c.b = stored[2], r_c.a = 1.0f; });
  ColorPicker::Setter setter;
  setter.set([&stored](const ColorRGBA& p_c, bool, float*) { stored[0] = p_c.r, stored[1] = p_c.g, stored[2] = p_c.b; });
  f.field->setAccessors(std::move(getter), std::move(setter));
  EXPECT_TRUE(f.field->pasteColor());
  EXPECT_EQ(f.field->getColor().r, 1.0f) << "the field shows the pasted colour";
  EXPECT_EQ(stored[1], 1.0f);
  EXPECT_EQ(f.changes, 1);
  EXPECT_FALSE(f.field->pasteColor()) << "the colour the getter reads already";
  EXPECT_EQ(f.changes, 1);
}

}  // namespace
