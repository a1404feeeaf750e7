// Material surfaces and their projector record: the projector's stored and JSON forms with
// their sound reads, surface copies sharing textures, channel indices out of range, and the
// material's modes, and a channel's stored settings read soundly.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <algorithm>
#include <cmath>

#include "core/memorystream.h"
#include "core/serializer.h"
#include "material/channelsettings.h"
#include "material/materialcreate.h"
#include "material/materialsurface.h"
#include "material/projector.h"
#include "resource/texturestatistics.h"
#include "materialtestutil.h"

using namespace orvo;

namespace {

class MaterialSurfaces : public mattest::MaterialTest {};

JSONNode parse(const char* p_text) {
  cJSON* root = cJSON_Parse(p_text);
  return JSONNode(makeReference<JSONRef>(root), root);
}

TEST_F(MaterialSurfaces, ProjectorBinaryReadFollowsTilingAndMissingMode) {
  Projector written;
  written.UVScale[0] = 2.0f;
  written.UVScale[1] = 3.0f;
  written.surfaceMode = PROJECTOR_PLANAR;
  written.uvAspect = 7.0f;  // not stored
  MemoryWriteStream out(256, 256);
  {
    Serializer serializer(&out);
    Serializer::WriteBlock block("Test", serializer);
    written.write(block);
    ASSERT_TRUE(block.finish());
  }
  MemoryReadStream in(out.data(), out.size());
  Serializer reader(&in);
  Serializer::ReadBlock block("Test", reader);
  ASSERT_TRUE(block.found());
  EXPECT_EQ(block.fieldCount(), 12u);
  Projector read;
  read.read(block);
  EXPECT_EQ(read.surfaceMode, PROJECTOR_PLANAR);
  EXPECT_FLOAT_EQ(read.uvAspect, 1.5f);
  EXPECT_EQ(read.hash(FNV1_OFFSET_BASIS), written.hash(FNV1_OFFSET_BASIS));

  // A block without the fields: the mode becomes 0 and uvAspect follows the kept tiling.
  MemoryWriteStream empty(64, 64);
  {
    Serializer serializer(&empty);
    Serializer::WriteBlock other("Test", serializer);
    other.addI32("x", 1);
    ASSERT_TRUE(other.finish());
  }
  MemoryReadStream emptyIn(empty.data(), empty.size());
  Serializer emptyReader(&emptyIn);
  Serializer::ReadBlock bare("Test", emptyReader);
  Projector kept;
  kept.UVScale[0] = 0.0f;  // a zero U tiling is taken as 0.001
  kept.UVScale[1] = 0.5f;
  kept.read(bare);
  EXPECT_EQ(kept.surfaceMode, 0);
  EXPECT_FLOAT_EQ(kept.uvAspect, 500.0f);
}

TEST_F(MaterialSurfaces, ProjectorJSONStopsAtTheFirstBadComponent) {
  Projector p;
  p.uvAspect = 4.0f;
  p.clampPlanar = true;
  ASSERT_TRUE(p.fromJSON(parse(R"({"translation": {"x": 1, "y": "no", "z": 3}, "UVScale": {"x": 2, "y": 5},
                                   "useSpriteSheet": 3, "linkScale": false})")));
  EXPECT_EQ(p.translation[0], 1.0f);
  EXPECT_EQ(p.translation[1], 0.0f);
  EXPECT_EQ(p.translation[2], 0.0f);
  EXPECT_EQ(p.UVScale[1], 5.0f);
  EXPECT_EQ(p.surfaceMode, 0);
  EXPECT_TRUE(p.useSpriteSheet);
  EXPECT_FALSE(p.linkScale);
  EXPECT_FLOAT_EQ(p.uvAspect, 2.5f);  // follows the tiling read, as the binary read does
  EXPECT_TRUE(p.clampPlanar);
  EXPECT_FALSE(p.fromJSON(parse("[1, 2]")));

  const JSONNode json = p.toJSON(JSONNode());
  std::string keys;
  for (cJSON* item = json.item()->child; item; item = item->next) keys += std::string(item->string) + ",";
  EXPECT_EQ(keys, "translation,rotation,scale,UVScale,UVOffset,UVRotation,linkScale,surfaceMode,triplanarFade,"
                  "triplanarFragNormal,useSpriteSheet,");
}

TEST_F(MaterialSurfaces, CopiesShareTexturesAndOutOfRangeChannelsDoNothing) {
  MaterialSurface surface;
  const uint64_t before = surface.hash(24);
  for (int channel : {-1, 24, 1000}) {
    surface.setChannelColor(channel, 1, 1, 1);
    surface.setChannelTexture(channel, surface.whiteTexture);
    float rgba[4] = {9, 9, 9, 9};
    surface.getChannelColor(channel, rgba);
    EXPECT_EQ(rgba[0], 0.0f);
    EXPECT_FALSE(surface.getChannelTexture(channel));
    EXPECT_EQ(surface.channelSource(channel), CHANNEL_SOURCE_COLOR);
  }
  EXPECT_EQ(surface.hash(24), before);

  ASSERT_TRUE(surface.whiteTexture);
  surface.setChannelTexture(3, surface.whiteTexture);
  EXPECT_EQ(surface.channelRevision[3], 1u);
  MaterialSurface copy(surface);
  EXPECT_EQ(copy.getChannelTexture(3).get(), surface.getChannelTexture(3).get());
  EXPECT_EQ(copy.hash(24), surface.hash(24));
  copy.channels[3].toggleInvert();
  EXPECT_NE(copy.hash(3), surface.hash(3));
  EXPECT_EQ(copy.hash(2), surface.hash(2));

  // A disabled texture set again is enabled again; the same active texture changes nothing.
  surface.channels[3].textureEnabled = false;
  surface.setChannelTexture(3, surface.whiteTexture);
  EXPECT_TRUE(surface.channels[3].textureEnabled);
  EXPECT_EQ(surface.channelRevision[3], 2u);
  surface.setChannelTexture(3, surface.whiteTexture);
  EXPECT_EQ(surface.channelRevision[3], 2u);
}

TEST_F(MaterialSurfaces, DeferredTexturesAreHiddenUntilLoaded) {
  MaterialSurface surface;
  ASSERT_TRUE(surface.whiteTexture);
  surface.setChannelTexture(2, surface.whiteTexture);
  surface.evictTextures();
  EXPECT_TRUE(surface.texturesDeferred);
  EXPECT_FALSE(surface.getChannelTexture(2));
  EXPECT_FALSE(surface.channels[2].pendingTextureText.empty());
  SmartReference<TextureResource> target;
  EXPECT_FALSE(surface.fillChannel(2, target, FillSwitches(), 8));
  EXPECT_FALSE(target);
  surface.ensureTexturesLoaded();
  EXPECT_FALSE(surface.texturesDeferred);
  EXPECT_EQ(surface.getChannelTexture(2).get(), surface.whiteTexture.get());
}

}  // namespace

// A fill's colour, stored mean and contrast that are no finite numbers, as a damaged file holds
// them: each keeps the value it would replace, so no channel constant is NaN or infinite.
TEST(ChannelSettingsRead, NumbersThatAreNoFiniteNumberKeepTheValuesTheyWouldReplace) {
  const float kNaN = std::nanf(""), kInf = INFINITY;
  MemoryWriteStream out(0x1000, 0x1000);
  {
    Serializer writer(&out);
    Serializer::WriteBlock block("ChParam", writer);
    const float color[3] = {0.25f, kNaN, kInf};
    const float mean[4] = {kNaN, 0.5f, -kInf, 1.0f};
    block.addFloats("color", color, 3);
    block.addBool("custGoal", true);
    block.addFloat("cont", kNaN);
    block.addFloats("histmn", mean, 4);
    block.finish();
  }
  ChannelSettings settings;
  const float before[4] = {0.1f, 0.2f, 0.3f, 0.0f};
  std::copy(before, before + 4, settings.color);
  std::copy(before, before + 4, settings.defaultColor);
  settings.contrast = 0.75f;
  MemoryReadStream in(out.data(), int64_t(out.size()));
  Serializer reader(&in);
  ASSERT_TRUE(settings.read(reader));
  EXPECT_TRUE(settings.hasCustomColor);
  const float color[4] = {0.25f, 0.2f, 0.3f, 0.0f}, mean[4] = {0.1f, 0.5f, 0.3f, 1.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(settings.color[i], color[i]) << i;
    EXPECT_FLOAT_EQ(settings.defaultColor[i], mean[i]) << i;
  }
  EXPECT_FLOAT_EQ(settings.contrast, 0.75f);
}

namespace {

// A surface stored as JSON (a tool preset's "Material") names its reference material; read
// back, that name is the palette's material when the scene has one, as the binary form relinks it,
// and a file of that name is read only when no material has it.
TEST_F(MaterialSurfaces, JSONMaterialNameRelinksTheCachedMaterial) {
  SmartReference<MaterialResource> brick = createMaterial("Brick", nullptr, true);
  ASSERT_TRUE(brick);
  MaterialSurface surface;
  ASSERT_TRUE(surface.fromJSON(parse(R"({"material": "Brick"})")));
  EXPECT_EQ(surface.material(), brick.get());
  ASSERT_TRUE(surface.fromJSON(parse(R"({"material": "NoSuchMaterial"})")));
  EXPECT_EQ(surface.material(), nullptr);
  surface.setMaterial(brick, false);
  ASSERT_TRUE(surface.fromJSON(parse(R"({"material": ""})")));
  EXPECT_EQ(surface.material(), nullptr);
  // The channel colours were measured from the material on the statistics' own target.
  clearTextureStatistics();
}

}  // namespace
