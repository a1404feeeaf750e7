// Material fields: text forms written and read back, value hashes, captions, the slider's
// response curve and the texture field's toggle and "nil"/"none" forms.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "material/matfield.h"
#include "material/matfieldtexture.h"
#include "materialtestutil.h"
#include "resource/texturereference.h"

using namespace orvo;

namespace {

class MatFields : public mattest::MaterialTest {};

uint32_t djb2Bytes(const void* p_data, size_t p_size) {
  uint32_t h = 5381;
  for (size_t i = 0; i < p_size; ++i) h = h * 33u + static_cast<const unsigned char*>(p_data)[i];
  return h;
}

TEST_F(MatFields, TextFormsAndHashesOfEachKind) {
  float f = 2.2e-05f;
  int32_t i = -7;
  bool b = true;
  int32_t e = 3;
  float rgb[3] = {0.5f, 1.0f, 0.0f};
  std::string path = "my shader.hlsl";
  int parses = 0;
  MatFieldFloat floatField("Scale", &f, "", 0, 1, 1);
  MatFieldInt intField("Count", &i, -10, 10);
  MatFieldBool boolField("On", &b, "");
  MatFieldEnum enumField("Channel;specular", &e, {"R", "G", "B", "A"}, "");
  MatFieldColor colorField("Tint", rgb, "", 0);
  MatFieldShaderFile shaderField(&path, [&parses]() { ++parses; });
  int32_t seed = 1;
  MatFieldDummyInt dummy(&seed);

  EXPECT_EQ(floatField.valueText(), "2.2e-05");
  EXPECT_EQ(intField.valueText(), "-7");
  EXPECT_EQ(boolField.valueText(), "1");
  EXPECT_EQ(enumField.valueText(), "3");
  EXPECT_EQ(colorField.valueText(), "0.5 1 0");
  EXPECT_EQ(shaderField.valueText(), "\"my shader.hlsl\"");
  EXPECT_EQ(dummy.getName(), "ReloadSeed");
  EXPECT_EQ(dummy.getTypeCode(), MATFIELD_INT);

  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  EXPECT_EQ(floatField.hashValue(), bits);
  EXPECT_EQ(intField.hashValue(), uint32_t(-7));
  EXPECT_EQ(boolField.hashValue(), 1u);
  EXPECT_EQ(colorField.hashValue(), djb2Bytes(rgb, 12));
  EXPECT_EQ(shaderField.hashValue(), djb2Bytes(path.data(), path.size()));
  EXPECT_EQ(enumField.getCaption(), "Channel");
  EXPECT_EQ(enumField.getName(), "Channel;specular");

  // Read back: each kind takes its own form and leaves the rest of the line.
  std::istringstream in(" 0.25 4 0 2 0.1 0.2 0.3 \"other file.hlsl\" rest");
  floatField.readValue(in);
  intField.readValue(in);
  boolField.readValue(in);
  enumField.readValue(in);
  colorField.readValue(in);
  shaderField.readValue(in);
  EXPECT_FLOAT_EQ(f, 0.25f);
  EXPECT_EQ(i, 4);
  EXPECT_FALSE(b);
  EXPECT_EQ(e, 2);
  EXPECT_FLOAT_EQ(rgb[2], 0.3f);
  EXPECT_EQ(path, "other file.hlsl");
  EXPECT_EQ(parses, 1);
  // Without quotes only the first word is the path.
  std::istringstream bare("two words");
  shaderField.readValue(bare);
  EXPECT_EQ(path, "two");

  // A number that does not parse fails the stream (the material text reader then skips the line).
  std::istringstream broken("x1");
  floatField.readValue(broken);
  EXPECT_TRUE(broken.fail());
}

// Floats are written in the shortest form that reads back as the same float, through a plain
// stream as every reader of the material text reads them: nothing drifts on a save and reload.
TEST_F(MatFields, FloatsReadBackBitForBit) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {{0.1234567f, "0.1234567"}, {1.0f / 3.0f, "0.33333334"}, {0.1f, "0.1"},
                        {16777216.0f, "16777216"}, {1e6f, "1e+06"},           {-0.0f, "-0"},
                        {3.4028235e38f, "3.4028235e+38"}, {1.17549435e-38f, "1.1754944e-38"}, {2.2e-05f, "2.2e-05"}};
  for (const Case& c : cases) {
    float value = c.value;
    float rgb[3] = {c.value, -c.value, 0.5f};
    MatFieldFloat field("F", &value, "", 0, 1, 1);
    MatFieldColor color("C", rgb, "", 0);
    EXPECT_EQ(field.valueText(), c.text);
    float read = 0.0f;
    std::istringstream in(field.valueText() + " " + color.valueText());
    float r = 0.0f, g = 0.0f, b = 0.0f;
    in >> read >> r >> g >> b;
    EXPECT_FALSE(in.fail()) << c.text;
    EXPECT_EQ(std::memcmp(&read, &c.value, 4), 0) << c.text;
    EXPECT_EQ(std::memcmp(&r, &rgb[0], 4), 0) << c.text;
    EXPECT_EQ(std::memcmp(&g, &rgb[1], 4), 0) << c.text;
  }
}

TEST_F(MatFields, SliderResponseCurve) {
  float value = 0.25f;
  MatFieldFloat linear("A", &value, "", 0, 1, 0);  // exponent 0 counts as 1
  MatFieldFloat curved("B", &value, "", 0, 1, 2);
  EXPECT_EQ(linear.exponent(), 1.0f);
  EXPECT_FLOAT_EQ(linear.knobPosition(), 0.25f);
  EXPECT_FLOAT_EQ(curved.knobPosition(), 0.5f);
  value = 7.0f;
  EXPECT_FLOAT_EQ(curved.knobPosition(), 1.0f);
}

TEST_F(MatFields, TextureFieldToggleAndTextForms) {
  SmartReference<TextureResource> slot;
  int commits = 0, textureSets = 0;
  MatFieldTexture field("Map", &slot, "tip", cpr::TextureDesc(), TEXTURE_FLAG_WATCH, false);
  field.setOnCommit([&commits]() { ++commits; });
  field.setOnTextureSet([&textureSets]() { ++textureSets; });
  EXPECT_EQ(field.valueText(), "nil");
  EXPECT_EQ(field.hashValue(), 5381u);

  SmartReference<TextureResource> white = getTextureResource("data/texture/white.tga", cpr::TextureDesc(), 0, true);
  ASSERT_TRUE(white);
  field.setTexture(white, true);
  EXPECT_EQ(slot.get(), white.get());
  EXPECT_EQ(textureSets, 1);
  EXPECT_EQ(commits, 1);
  EXPECT_EQ(field.hashValue(), white->settingsHash());
  EXPECT_NE(field.valueText().find("visible 1 @EndTex"), std::string::npos) << field.valueText();

  // "none" switches the toggle off: the texture moves to the stash, the hash is 5381 and the
  // reference is written hidden.
  std::istringstream none("none\n");
  field.readValue(none);
  field.finishLoad();
  EXPECT_FALSE(field.box().isTextureEnabled());
  EXPECT_EQ(slot.get(), nullptr);
  EXPECT_EQ(field.box().stashedTexture(), white.get());
  EXPECT_EQ(field.hashValue(), 5381u);
  EXPECT_NE(field.valueText().find("visible 0 @EndTex"), std::string::npos);

  // A reference read in the background shows in the box only after finishLoad.
  std::istringstream reference(white->writeReference(true) + "\n");
  field.box().setTextureEnabled(true, false);
  slot = nullptr;
  field.readValue(reference);
  EXPECT_TRUE(field.hasPendingLoad());
  field.finishLoad();
  EXPECT_FALSE(field.hasPendingLoad());
  EXPECT_EQ(slot.get(), white.get());
  EXPECT_EQ(commits, 1) << "reading notifies nobody";
}

// A reference whose file is not there leaves the slot empty and is written back as it was read,
// its "fileFull" fallback kept; a copy of the field keeps it, and a texture put in ends it.
TEST_F(MatFields, TextureFieldKeepsTheReferenceOfAMissingFile) {
  const std::string read = "@Tex file \"/no/such/folder/wood.png\" fileFull \"/no/such/other/wood.png\" srgb 1 "
                           "filter 1 mip 1 aniso 4 wrap 1 visible 0 @EndTex";
  SmartReference<TextureResource> slot, copySlot;
  MatFieldTexture field("Map", &slot, "tip", cpr::TextureDesc(), TEXTURE_FLAG_WATCH, true);
  std::istringstream in(read + "\n");
  field.readValue(in);
  field.finishLoad();
  EXPECT_EQ(slot.get(), nullptr);
  EXPECT_EQ(field.hashValue(), 5381u);
  EXPECT_EQ(field.box().missingTexture().shownPath(), "/no/such/folder/wood.png");
  EXPECT_EQ(field.valueText(), read);

  MatFieldTexture copy("Map", &copySlot, "tip", cpr::TextureDesc(), TEXTURE_FLAG_WATCH, true);
  int commits = 0;
  copy.setOnCommit([&commits]() { ++commits; });
  copy.copyFrom(field);
  EXPECT_EQ(commits, 1);
  EXPECT_NE(copy.valueText().find("file \"/no/such/folder/wood.png\""), std::string::npos) << copy.valueText();

  SmartReference<TextureResource> white = getTextureResource("data/texture/white.tga", cpr::TextureDesc(), 0, true);
  ASSERT_TRUE(white);
  copy.setTexture(white, false);
  copy.setTexture(nullptr, false);
  EXPECT_EQ(copy.valueText(), "nil") << "a cleared box names nothing";
}

TEST_F(MatFields, ControlCharactersInTexturePathsAreRefused) {
  cpr::TextureDesc desc;
  const uint32_t mark = logEntryCount();
  EXPECT_EQ(formatTextureReference("/tmp/a\nb.tga", desc, 0, true), "nil");
  EXPECT_EQ(formatTextureReference("/tmp/a\"b.tga", desc, 0, true), "nil");
  EXPECT_TRUE(kvtest::logContains(mark, "texture file paths with control characters are not allowed"));
  EXPECT_TRUE(kvtest::logContains(mark, "texture file paths with quotes are not allowed"));
}

}  // namespace
