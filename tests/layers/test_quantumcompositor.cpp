// The live (Quantum) compositor without a GPU: stasis keys against FNV-1 and FNV-1a, the noise
// images, key set resets and readiness, the quantum pass's permutations, the quality choice,
// the current compositor, the layer the keys serve, and the stasis hand-over.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/stasislocker.h"
#include "layers/constanteffectstandin.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerrenderpass.h"
#include "layers/quantumcompositor.h"
#include "resource/resource.h"

using namespace orvo;

namespace {

uint64_t fnv1a(const std::string& p_text) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char c : p_text) h = (h ^ c) * 0x100000001B3ull;
  return h;
}

// Compositors made while the test device is up create the shared noise textures and load the
// renderer's default textures; both go before the device does.
class QuantumCompositorTest : public ::testing::Test {
 protected:
  void TearDown() override {
    releaseLayerPassResources();
    releaseAllResources();
  }
};

SmartReference<Layer> addFill(Layer& r_parent, const char* p_name, bool p_mask = false) {
  SmartReference<Layer> layer(new Layer());
  layer->name = p_name;
  if (p_mask) r_parent.insertMask(layer, nullptr);
  else r_parent.insertChild(layer, nullptr);
  layer->setContentEffect(SmartReference<Effect>(new ConstantEffectStandIn(effectTag("FILL"))));
  return layer;
}

TEST_F(QuantumCompositorTest, StasisKeysAreFnv1OfTheNames) {
  // Multiply first, then xor: the empty name is the basis, one byte is basis * prime ^ byte.
  EXPECT_EQ(quantumStasisKey(""), 0xCBF29CE484222325ull);
  EXPECT_EQ(quantumStasisKey("a"), (0xCBF29CE484222325ull * 0x100000001B3ull) ^ uint64_t('a'));
  for (const char* name : {"QC_LAYER_ID", "QC_IGNORE_BITS", "QC_MASK_MODE", "QuantumCompositor_Albedo"})
    EXPECT_NE(quantumStasisKey(name), fnv1a(name)) << name;
}

TEST_F(QuantumCompositorTest, NoiseImagesCarryGreyNoiseAndTheirColumns) {
  const std::vector<uint8_t> a = QuantumCompositor::noiseImage(0), b = QuantumCompositor::noiseImage(1);
  const std::vector<uint8_t> c = QuantumCompositor::noiseImage(2), d = QuantumCompositor::noiseImage(3);
  ASSERT_EQ(a.size(), 65536u * 4);
  ASSERT_EQ(c.size(), 65536u * 2);
  // The first texel: h = 0 * a + c, v = bits 16-23.
  EXPECT_EQ(a[0], uint8_t((0x1E278E7Au >> 16) & 0xFF));
  int distinct = 0;
  for (size_t i = 0; i < 65536; ++i) {
    ASSERT_EQ(a[i * 4 + 3], 255);
    ASSERT_EQ(b[i * 4 + 3], uint8_t(i % 256));
    ASSERT_EQ(b[i * 4], a[i * 4]);
    ASSERT_EQ(c[i * 2], a[i * 4]);
    ASSERT_EQ(c[i * 2 + 1], 255);
    ASSERT_EQ(d[i * 2 + 1], uint8_t(i % 256));
    if (i >= 256 && a[i * 4] != a[(i - 256) * 4]) ++distinct;
  }
  // Rows advance the generator further, so they are not copies of each other.
  EXPECT_GT(distinct, 60000);
}

TEST_F(QuantumCompositorTest, KeySetResetReadinessAndBaseValues) {
  SmartReference<LayerProject> project(new LayerProject());
  QuantumCompositor compositor(project.get());
  QuantumCompositor::KeySet set;
  SmartReference<TextureResource> t1(new TextureResource), t2(new TextureResource), t3(new TextureResource);
  set.keys[0].texture = t1;
  set.keys[1].texture = t2;
  EXPECT_FALSE(set.isReady(compositor)) << "no absent key outside mask mode";
  compositor.maskMode = true;
  EXPECT_FALSE(set.isReady(compositor)) << "mode 1 needs its curves";
  set.mode = 0;
  EXPECT_TRUE(set.isReady(compositor));
  compositor.maskMode = false;
  set.keys[2].texture = t3;
  EXPECT_TRUE(set.isReady(compositor));

  const uint8_t tried[6] = {10, 60, 100, 150, 200, 240};
  set.subKeyCache[10] = t3;
  set.setBaseValues(tried);
  EXPECT_EQ(set.keys[0].texture.get(), t3.get());
  EXPECT_FALSE(set.keys[1].texture) << "no sub key of level 240";
  EXPECT_EQ(set.rms, -1.0f);
  set.bestBadness = 1.0f;
  set.reset(false);
  EXPECT_EQ(set.baseValues[0], 10) << "a partial reset keeps the calibration";
  EXPECT_EQ(set.bestBadness, 1.0f);
  set.reset(true);
  const uint8_t defaults[6] = {0, 51, 102, 153, 204, 255};
  EXPECT_EQ(std::memcmp(set.baseValues, defaults, 6), 0);
  EXPECT_FALSE(set.subKeyCache[10]);
  EXPECT_EQ(set.piecewiseBadness, 999999.0f);
  EXPECT_EQ(set.bestBadness, 9999999.0f);
}

TEST_F(QuantumCompositorTest, PermutationDefinesAndFragments) {
  struct Case {
    uint8_t flags;
    const char* defines;
    const char* fragment;
  };
  const Case cases[] = {
      {0x00, "", "quantumrender.frag"},
      {0x03, "SINGLE_CHANNEL", "quantumrender.frag"},  // split blue is not defined for one component
      {0x02 | 0x10, "QC_SPLIT_BLUE,NORMAL_CHANNEL", "quantumnormals.frag"},
      {0x04 | 0x10, "MASK_SHADER,NORMAL_CHANNEL", "quantumrender.frag"},
      {0x3E, "QC_SPLIT_BLUE,MASK_SHADER,NORMAL_CHANNEL,QC_FOUR_CHANNEL_CURVES,QC_NO_PIECEWISE", "quantumrender.frag"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& d : QuantumCompositor::permutationDefines(c.flags)) joined += (joined.empty() ? "" : ",") + d;
    EXPECT_EQ(joined, c.defines) << int(c.flags);
    EXPECT_EQ(QuantumCompositor::fragmentFile(c.flags), std::string("data/shader/paint/quantum/") + c.fragment);
  }
}

TEST_F(QuantumCompositorTest, QualityChoiceAndCurrentCompositor) {
  SmartReference<LayerProject> project(new LayerProject());
  project->cancelUpdates();
  EXPECT_TRUE(project->setCompositorType("FAST"));
  EXPECT_EQ(project->liveCompositor->typeTag(), kQuantumTag);
  EXPECT_EQ(project->finalCompositor->typeTag(), kQuantumTag);
  EXPECT_FALSE(project->setCompositorType("fast")) << "unchanged";
  auto* live = dynamic_cast<QuantumCompositor*>(project->liveCompositor.get());
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(live->ignoredChannels, 0xFFFFFFu) << "every channel is ignored until the keys are checked";
  EXPECT_EQ(project->compositorType(), "Fast");
  EXPECT_TRUE(project->setCompositorType("Slow"));
  EXPECT_EQ(project->liveCompositor->typeTag(), effectTag("FULL"));
  EXPECT_EQ(QuantumCompositor::current(), nullptr) << "destroying a Quantum compositor clears the current one";
  project->cancelUpdates();
}

TEST_F(QuantumCompositorTest, QuantumLayerLeavesMaskStacks) {
  SmartReference<LayerProject> project(new LayerProject());
  QuantumCompositor compositor(project.get());
  EXPECT_EQ(compositor.quantumLayer(), nullptr) << "no selection";
  SmartReference<Layer> owner = addFill(*project->root, "Owner");
  SmartReference<Layer> mask = addFill(*owner, "Mask", true);
  project->selectLayer(mask.get());
  EXPECT_EQ(compositor.quantumLayer(), owner.get());
  project->clearSelection();
  project->selectLayer(owner.get());
  EXPECT_EQ(compositor.quantumLayer(), owner.get());
  // Another layer, or the mask of the same one, clears the keys' layer.
  compositor.validateKeys(0xFFFFFF);
  EXPECT_EQ(compositor.quantumLayerId, owner->uid);
  EXPECT_FALSE(compositor.maskMode);
  project->clearSelection();
  project->selectLayer(mask.get());
  compositor.validateKeys(0xFFFFFF);
  EXPECT_TRUE(compositor.maskMode);
  project->clearSelection();
  mask = nullptr;
  owner = nullptr;
  project->cancelUpdates();
}

TEST_F(QuantumCompositorTest, StasisHandOver) {
  SmartReference<LayerProject> project(new LayerProject());
  {
    // No locker: nothing is stored, a restore changes nothing.
    QuantumCompositor first(project.get());
    first.quantumLayerId = 77;
    first.storeStasis();
    QuantumCompositor second(project.get());
    second.quantumLayerId = 5;
    second.restoreStasis();
    EXPECT_EQ(second.quantumLayerId, 5u);
  }
  StasisLocker::open();
  {
    // An open but empty locker: key sets default, the three values kept.
    QuantumCompositor empty(project.get());
    empty.quantumLayerId = 9;
    empty.maskMode = true;
    empty.ignoredChannels = 3;
    empty.keySets[2].keys[0].texture = SmartReference<TextureResource>(new TextureResource);
    empty.restoreStasis();
    EXPECT_FALSE(empty.keySets[2].keys[0].texture);
    EXPECT_EQ(empty.quantumLayerId, 9u);
    EXPECT_TRUE(empty.maskMode);
    EXPECT_EQ(empty.ignoredChannels, 3u);
  }
  SmartReference<TextureResource> key(new TextureResource);
  {
    QuantumCompositor a(project.get()), b(project.get());
    a.quantumLayerId = 42;
    a.ignoredChannels = 0x10;
    a.keySets[2].keys[0].texture = key;
    a.keySets[2].baseValues[3] = 150;
    a.calibrationKeySet(5).baseValues[1] = 40;
    a.storeStasis();
    b.storeStasis();  // the project's second compositor: already stored, no collision
    QuantumCompositor restored(project.get());
    restored.restoreStasis();
    EXPECT_EQ(restored.quantumLayerId, 42u);
    EXPECT_EQ(restored.ignoredChannels, 0x10u);
    EXPECT_FALSE(restored.maskMode);
    EXPECT_EQ(restored.keySets[2].keys[0].texture.get(), key.get());
    EXPECT_EQ(restored.keySets[2].baseValues[3], 150);
    ASSERT_EQ(restored.calibrationKeySets.count(5u), 1u);
    EXPECT_EQ(restored.calibrationKeySets[5].baseValues[1], 40);
    // Key sets are taken once; the values stay for the other compositor.
    QuantumCompositor other(project.get());
    other.restoreStasis();
    EXPECT_FALSE(other.keySets[2].keys[0].texture);
    EXPECT_EQ(other.quantumLayerId, 42u);
  }
  StasisLocker::close();
  StasisLocker::open();
  {
    // A stored mask mode of 2 reads back as true.
    StasisLocker::store(new StasisLocker::StoragePayload<unsigned int>(2u), quantumStasisKey("QC_MASK_MODE"));
    QuantumCompositor restored(project.get());
    restored.restoreStasis();
    EXPECT_TRUE(restored.maskMode);
  }
  StasisLocker::close();
  project->cancelUpdates();
}

}  // namespace
