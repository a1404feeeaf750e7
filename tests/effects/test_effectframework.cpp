// The effect framework below what kvtool fx reaches: pending effects keeping their class blocks
// through a layer's stored form, refused parameter edits, the base's channel and clear-colour
// rules, projector tools and units, the checkered effect's reset and stored flags, and the math
// cache of a noise base on the software device (reuse, rebuild, switch 5, stasis, slots).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "core/stasislocker.h"
#include "cpr/render.h"
#include "effects/effectcheckered.h"
#include "effects/effectclasses.h"
#include "effects/effectmapped.h"
#include "effects/effectsimple.h"
#include "gpufixture.h"
#include "layers/effectfactory.h"
#include "layers/effectpending.h"
#include "layers/layer.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/layerrenderswitches.h"
#include "resource/resource.h"

namespace effectframework_test {

using namespace orvo;

// The writer's scope closes before the stream is read, and the bytes are copied out because the
// stream dies with this function. Tests compare these vectors directly, so two effects count as
// equal when their stored forms match byte for byte.
std::vector<char> stored(const Effect& p_effect) {
  MemoryWriteStream out(4096, 4096);
  {
    Serializer writer(&out);
    p_effect.serialize(writer);
  }
  const char* data = static_cast<const char*>(out.data());
  return std::vector<char>(data, data + out.size());
}

// The result of deserialize is dropped here, so callers have to check the fields they expect to
// have been read.
void readInto(Effect& r_effect, const std::vector<char>& p_bytes) {
  MemoryReadStream in(p_bytes.data(), int64_t(p_bytes.size()));
  Serializer reader(&in);
  r_effect.deserialize(reader);
}

TEST(EffectFramework, PendingEffectKeepsItsClassBlocksAndStopsAtTheLayersNext) {
  // A gradient map as a later build stores it: "EfBase", its own block, then the layer's list.
  std::vector<char> bytes;
  {
    MemoryWriteStream out(4096, 4096);
    Serializer writer(&out);
    Serializer::WriteBlock base("EfBase", writer);
    base.addI32("numHash", 24);
    // Only the first revision is 7; the other 23 are zero by aggregate initialization.
    const uint64_t revisions[24] = {7};
    base.addBytes("hashes", revisions, sizeof(revisions));
    base.addU64("UID", 5150);
    base.finish();
    Serializer::WriteBlock own("EfGRMP", writer);
    own.addI32("chanmax", 24);
    own.addFloat("anything", 0.25f);
    own.finish();
    // This block belongs to the layer, not the effect. It sits straight after the effect's blocks
    // so that reading one block too many would swallow it.
    Serializer::WriteBlock next("colrKids", writer);
    next.addI32("count", 0);
    next.finish();
    const char* data = static_cast<const char*>(out.data());
    bytes.assign(data, data + out.size());
  }
  SmartReference<Effect> effect = createEffect(effectTag("GRMP"), nullptr);
  ASSERT_TRUE(dynamic_cast<EffectPending*>(effect.get()));
  MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
  Serializer reader(&in);
  // The effect has to consume both of its own blocks and leave the reader just before the next
  // one, which the lookup below then finds on the same reader.
  ASSERT_TRUE(effect->deserialize(reader));
  Serializer::ReadBlock after("colrKids", reader);
  EXPECT_TRUE(after.found()) << "the layer's next block is left for the layer";
  EXPECT_EQ(effect->uid, 5150u);
  EXPECT_EQ(effect->revisions[0], 7u);
  EXPECT_EQ(effect->displayName(), "Gradient Map");
  EXPECT_FALSE(effect->isChannelEnabled(1));
  EXPECT_TRUE(effect->isAdjustment());
  // Written back: the same bytes up to the layer's own block.
  const std::vector<char> again = stored(*effect);
  // The length is asserted first because the three-iterator std::equal reads as many bytes from
  // the second range as the first one has, and would run past its end if the rewritten form were
  // longer.
  ASSERT_LE(again.size(), bytes.size());
  EXPECT_TRUE(std::equal(again.begin(), again.end(), bytes.begin()));
  // The difference of 36 bytes is the whole "colrKids" block: 4 bytes for its int32 count and 32
  // for what is stored around it.
  EXPECT_EQ(again.size(), bytes.size() - (16 + 16 + 4));
}

TEST(EffectFramework, ParameterEditsOfTheWrongKindChangeNothing) {
  EffectCheckered effect;
  struct Case {
    const char* name;
    std::vector<std::string> values;
    int channel;
  };
  // Each row breaks one rule: a fraction or a word for an integer, 2 for a flag, two values for a
  // scalar, five for a four-component colour, a channel for a parameter that has none, channel 24
  // where 23 is the last, and an unknown name. In the last row 0.5 is valid and only 4e38 is not
  // (a float ends near 3.4e38), so a partly applied edit would show up as well.
  const Case refused[] = {{"tile count", {"2.5"}, -1}, {"tile count", {"x"}, -1}, {"invert", {"2"}, -1},
                          {"intensity", {"1", "2"}, -1}, {"A", {"1", "2", "3", "4", "5"}, -1},
                          {"intensity", {"0.5"}, 3}, {"A", {"1"}, 24}, {"no such", {"1"}, -1},
                          // past a float's range: stored, these would be infinities
                          {"intensity", {"1e39"}, -1}, {"warp amount", {"-1e39"}, -1}, {"A", {"0.5", "4e38"}, 5}};
  const std::vector<char> before = stored(effect);
  for (const Case& c : refused) EXPECT_FALSE(effect.setParameter(c.name, c.values, c.channel)) << c.name;
  // One comparison after all the refusals covers every stored field, not just those the rows name.
  EXPECT_EQ(stored(effect), before);
  // Two of four components are given, for channel 5 alone: x and y change, w keeps its 1, and
  // channel 4 keeps its 0.
  EXPECT_TRUE(effect.setParameter("A", {"0.5", "0.25"}, 5));
  EXPECT_FLOAT_EQ(effect.colorsA[5].x, 0.5f);
  EXPECT_FLOAT_EQ(effect.colorsA[5].y, 0.25f);
  EXPECT_FLOAT_EQ(effect.colorsA[5].w, 1.0f) << "components not given stay";
  EXPECT_FLOAT_EQ(effect.colorsA[4].x, 0.0f);
  ASSERT_TRUE(effect.parameter<int32_t>("tile count"));
  EXPECT_FALSE(effect.parameter<float>("tile count")) << "typed access checks the type";
}

TEST(EffectFramework, ChannelBitsClearColoursToolsAndUnits) {
  EffectCheckered effect;
  // Channel 33 is 32 + 1, so it shares bit 1 of the 32-bit mask with channel 1. The checkered
  // effect has that bit off, hence false for both.
  EXPECT_EQ(effect.isChannelEnabled(33), effect.isChannelEnabled(1));
  EXPECT_FALSE(effect.isChannelEnabled(33));
  float clear[4];
  channelClearColor(12, clear);
  // Exact comparison works here because 0.5 and 1 have exact float representations.
  EXPECT_EQ(std::vector<float>(clear, clear + 4), (std::vector<float>{0.5f, 0.5f, 0.5f, 1.0f}));
  channelClearColor(1, clear);
  EXPECT_EQ(std::vector<float>(clear, clear + 4), (std::vector<float>{0.5f, 0.5f, 1.0f, 1.0f}));

  std::vector<EffectToolRequest> tools;
  effect.collectTools(tools);
  EXPECT_EQ(tools.size(), 8u) << "a UV checker offers only the selection tools";
  effect.projector.surfaceMode = PROJECTOR_3D;
  // The list is emptied so that the next count belongs to the second call alone.
  tools.clear();
  effect.collectTools(tools);
  ASSERT_EQ(tools.size(), 12u);
  // In 3D mode four projector requests come first and the eight selection tools follow at indices
  // 4 to 11, which gives the 12. The order matters to the index checks below.
  const uint32_t masks[4] = {0x51, 0x82, 0x124, 0xE7};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(tools[i].handleMask, masks[i]);
    // A request points at the effect's own projector rather than at a copy, so it must not outlive
    // the effect.
    EXPECT_EQ(tools[i].projector, &effect.projector);
  }
  EXPECT_EQ(tools[4].code, effectTag("LPMS"));
  EXPECT_EQ(tools[11].code, effectTag("WAND"));

  effect.projector.translation[0] = 1.5f;
  effect.projector.rotation[1] = 30.0f;
  // Only lengths follow the unit scale: the translation goes from 1.5 to 3, while the rotation is
  // an angle and stays at 30.
  effect.scaleUnits(2.0f);
  EXPECT_FLOAT_EQ(effect.projector.translation[0], 3.0f);
  EXPECT_FLOAT_EQ(effect.projector.rotation[1], 30.0f);
  EXPECT_TRUE(effect.usesPositionalData());
}

TEST(EffectFramework, CheckeredResetKeepsInvertAndModeAndStoredWarpFlagReadsOff) {
  EffectCheckered effect;
  effect.invert = true;
  effect.projector.surfaceMode = PROJECTOR_TRIPLANAR;
  effect.projector.translation[2] = 4.0f;
  effect.tileCount = 3;
  effect.colorsB[7] = {0.1f, 0.2f, 0.3f, 0.4f};
  // Taken after the direct field writes above, so the later comparison isolates what the reset
  // itself does to the revision.
  const uint64_t revision = effect.revisions[2];
  effect.resetDefaults(nullptr);
  EXPECT_TRUE(effect.invert);
  EXPECT_EQ(effect.projector.surfaceMode, PROJECTOR_TRIPLANAR);
  EXPECT_FLOAT_EQ(effect.projector.translation[2], 0.0f);
  EXPECT_EQ(effect.tileCount, 128);
  EXPECT_FLOAT_EQ(effect.colorsB[7].x, 1.0f);
  EXPECT_EQ(effect.revisions[2], revision) << "the constructor's and a sender-less reset mark nothing";

  // The flag is set before storing, so a false after reading can't simply be the source's value;
  // surface mode and invert show that the rest did come through.
  effect.proportionalWarp = true;
  EffectCheckered back;
  readInto(back, stored(effect));
  EXPECT_FALSE(back.proportionalWarp);
  EXPECT_EQ(back.projector.surfaceMode, PROJECTOR_TRIPLANAR);
  EXPECT_TRUE(back.invert);
}

// A shader-driven effect of the simple base, as the generators derive from it.
class PlainSimple : public EffectSimple {
 public:
  PlainSimple() : EffectSimple("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/effectcheckered.frag") {
    // Clears bit 1, which turns channel 1 off for this effect.
    channelBits &= ~2u;
  }
  EffectType typeTag() const override { return effectTag("gCUR"); }
  std::string displayName() const override { return "Plain"; }
};

// Gradient sets build their lookup textures on the device.
class SimpleGpu : public cprtest::GpuTest {
 protected:
  // Derived resources go first and the base fixture last, since the textures must be released
  // while the device still exists.
  void TearDown() override {
    releaseSharedGradientTextures();
    releaseAllResources();
    GpuTest::TearDown();
  }
};

TEST_F(SimpleGpu, HashesItsChannelsGradientAndReadsGradientsWithoutItsBlock) {
  PlainSimple effect;
  EXPECT_EQ(effect.projector.surfaceMode, PROJECTOR_UV);
  EXPECT_FALSE(effect.usesPositionalData());
  ASSERT_TRUE(effect.parameter<GradientMap>("material properties"));
  // The hash is taken per channel, so an edit for channel 5 must change only that channel's value
  // and leave channel 2's cached results usable.
  const uint64_t albedo = effect.settingsHash(2), roughness = effect.settingsHash(5);
  const float red[4] = {1, 0, 0, 1};
  effect.gradients.gradients[5].addHandle(0.5f, -1.0f, red, false);
  EXPECT_EQ(effect.settingsHash(2), albedo) << "another channel's gradient leaves the hash";
  EXPECT_NE(effect.settingsHash(5), roughness);
  // Hashed again after the handle was added, so that the next check sees the invert flag's effect
  // alone.
  const uint64_t edited = effect.settingsHash(5);
  effect.gradients.invert[5] = true;
  EXPECT_NE(effect.settingsHash(5), edited) << "the invert flag is hashed";

  // Stored without "EfSimp": the projector stays as constructed, the gradients are read.
  effect.projector.surfaceMode = PROJECTOR_PLANAR;
  std::vector<char> bytes = stored(effect);
  PlainSimple back;
  const char name[8] = {'E', 'f', 'S', 'i', 'm', 'p', 0, 0};
  // Overwriting one letter in place keeps every length and offset, so the blocks that follow can
  // still be found. Writing the bound as at + 8 avoids an unsigned underflow on a short buffer.
  for (size_t at = 0; at + 8 <= bytes.size(); ++at)
    if (std::memcmp(&bytes[at], name, 8) == 0) bytes[at] = 'X';  // the block no longer matches
  readInto(back, bytes);
  EXPECT_EQ(back.projector.surfaceMode, PROJECTOR_UV);
  // Three handles are the two a new gradient starts with and the one added above.
  EXPECT_EQ(back.gradients.gradients[5].handleCount(), 3);
  EXPECT_TRUE(back.gradients.invert[5]);
}

// A noise base whose field is one colour per key, counting its renders.
class FlatNoise : public EffectMapped {
 public:
  FlatNoise() : EffectMapped("data/shader/paint/layer/effectcheckered.frag") {}
  EffectType typeTag() const override { return effectTag("TURB"); }
  std::string displayName() const override { return "Flat"; }
  SmartReference<BufferPool::Buffer> renderMathCache(LayerRenderer& r_renderer,
                                                     SmartReference<BufferPool::Buffer> p_target) override {
    ++fieldRenders;
    // The colour follows the key: key 1 gives 1/7 in red and key 2 gives 2/7.
    const float value[4] = {float(key % 7) / 7.0f, 0.0f, 0.0f, 1.0f};
    r_renderer.fillBuffer(*p_target, value);
    return p_target;
  }
  // Stands in for the hash of a real noise's settings; a test changes it to make the cache stale.
  uint64_t mathCacheKey() const override { return key; }
  uint64_t key = 1;
  int fieldRenders = 0;
};

class MathCacheGpu : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    // The switches are global and tests here turn them off, so they are put back even when an
    // assertion ended the test early.
    LayerRenderSwitches::set(3, true);
    LayerRenderSwitches::set(5, true);
    StasisLocker::close();
    releaseSharedGradientTextures();
    cpr::Render::setOutput(nullptr);
    releaseLayerPassResources();
    releaseAllResources();
    GpuTest::TearDown();
  }
};

TEST_F(MathCacheGpu, ReusedUntilItsKeySizeOrSlotChanges) {
  // With switch 3 off the cache stays uncompressed, which is why R16 is expected although 64 x 64
  // could be block compressed.
  LayerRenderSwitches::set(3, false);
  LayerRenderer renderer;
  renderer.setSize(64, 64);
  FlatNoise noise;
  SmartReference<BufferPool::Buffer> first = noise.acquireMathCache(renderer);
  ASSERT_TRUE(first);
  EXPECT_EQ(noise.acquireMathCache(renderer).get(), first.get());
  EXPECT_EQ(noise.fieldRenders, 1) << "unchanged settings and size render the field once";
  EXPECT_EQ(first->description.format.toTextureFormat(), uint32_t(cpr::R16));

  // Bit 0 of the renderer's flags picks the slot. The empty second slot costs one render, and
  // clearing the bit finds slot 0 as it was, so the count stays at 2.
  renderer.flags |= 1u;  // the other G-buffer level has a slot of its own
  noise.acquireMathCache(renderer);
  EXPECT_EQ(noise.fieldRenders, 2);
  renderer.flags &= ~1u;
  EXPECT_EQ(noise.acquireMathCache(renderer).get(), first.get()) << "slot 0 kept its cache";

  noise.key = 2;
  noise.acquireMathCache(renderer);
  EXPECT_EQ(noise.fieldRenders, 3);
  // The key is still 2 here, so the fourth render is due to the size alone.
  renderer.setSize(32, 32);
  noise.acquireMathCache(renderer);
  EXPECT_EQ(noise.fieldRenders, 4);

  LayerRenderSwitches::set(5, false);
  EXPECT_FALSE(noise.acquireMathCache(renderer));
  EXPECT_FALSE(noise.cacheBuffer(0)) << "switch 5 off gives the cache back";
}

TEST_F(MathCacheGpu, StasisRoundTripRestoresTheSameBuffersUnrendered) {
  LayerRenderSwitches::set(3, false);
  LayerRenderer renderer;
  renderer.setSize(32, 32);
  FlatNoise noise;
  // Holding this reference keeps the buffer alive through the round trip, so an equal pointer
  // later means the same buffer and not a reused address.
  SmartReference<BufferPool::Buffer> cache = noise.acquireMathCache(renderer);
  ASSERT_TRUE(cache);
  StasisLocker::open();
  noise.storeToStasis();
  // Emptying the slots after storing means that whatever they hold next came from stasis.
  noise.releaseCaches();
  EXPECT_FALSE(noise.cacheBuffer(0));
  noise.restoreFromStasis();
  EXPECT_EQ(noise.cacheBuffer(0).get(), cache.get());
  EXPECT_EQ(noise.cacheKey(0), 1u);
  // The key came back along with the buffer, so this request matches and renders nothing.
  noise.acquireMathCache(renderer);
  EXPECT_EQ(noise.fieldRenders, 1);
}

TEST_F(MathCacheGpu, CompressedOnlyWhenBothSidesAreMultiplesOfFour) {
  LayerRenderer renderer;
  FlatNoise noise;
  // 1026 leaves a remainder of 2 when divided by 4, so 4 x 4 blocks don't fit the width, even
  // though 1024 would do.
  renderer.setSize(1026, 1024);
  SmartReference<BufferPool::Buffer> wide = noise.acquireMathCache(renderer);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->description.format.toTextureFormat(), uint32_t(cpr::R16));
  renderer.setSize(64, 64);
  SmartReference<BufferPool::Buffer> square = noise.acquireMathCache(renderer);
  ASSERT_TRUE(square);
  // Block compression needs the compressor's program; where it ran the cache is BC5.
  const uint32_t format = square->description.format.toTextureFormat();
  EXPECT_TRUE(format == uint32_t(cpr::BC5) || format == uint32_t(cpr::RG16)) << format;
}

}  // namespace effectframework_test
