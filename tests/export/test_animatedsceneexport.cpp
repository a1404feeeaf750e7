// The consolidated animation's rules that a package cannot show on its own: the hierarchy check
// on a hand-made clip whose parents loop, the material export-name lookup, and the 16-bit cut of
// long sequences.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

#include "anim/animatedproperty.h"
#include "anim/animatedpropertyset.h"
#include "anim/importedanimation.h"
#include "anim/importedobjectanimation.h"
#include "export/animatedsceneexport.h"

namespace {

using namespace orvo;

// Objects 0..5:   0 root     1 -> 0     2 -> 3     3 <-> 4     5 -> 9 (outside the clip)
TEST(AnimatedSceneExport, LoopingParentsBecomeRoots) {
  AnimatedSceneExport animated;
  auto clip = std::make_unique<ImportedAnimation>();
  clip->allocateObjectAnimations(6);
  const uint32_t parents[6] = {0, 0, 3, 4, 3, 9};
  for (uint32_t i = 0; i < 6; ++i) {
    clip->getObjectAnimation(i)->nodeIndex = i;
    clip->getObjectAnimation(i)->parentIndex = parents[i];
  }
  animated.appendAnimation(std::move(clip));
  EXPECT_FALSE(animated.checkRecursiveHierarchy());
  const uint32_t repaired[6] = {0, 0, 3, 3, 4, 9};
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(animated.element(i)->parentIndex, repaired[i]) << "object " << i;
  // Once repaired, every chain ends.
  EXPECT_TRUE(animated.checkRecursiveHierarchy());
  EXPECT_EQ(animated.element(6), nullptr);
}

TEST(AnimatedSceneExport, MaterialExportNames) {
  AnimatedSceneGlobalIndex index;
  ASSERT_EQ(index.exportNames().size(), 63u);
  std::set<std::string> paths, names;
  for (const auto& row : index.exportNames()) {
    paths.insert(row.first);
    names.insert(row.second);
  }
  EXPECT_EQ(paths.size(), 63u);
  EXPECT_EQ(names.size(), 63u) << "every channel has a name of its own";
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {{"AlbedoColorColorR", "AlbedoR"},
               {"GlossGlossHorizon Smoothing", "GlossHorizonSmoothing"},
               {"Subsurface ScatterFuzz ColorFuzz ColorG", "SubsurfaceScatterFuzzG"},
               {"AddTintTintB", "AddTintB"},
               {"albedoColorColorR", "albedoColorColorR"},  // letter case counts
               {"RoughnessRoughnessRoughness", "RoughnessRoughnessRoughness"}};
  for (const Case& c : cases) EXPECT_EQ(index.exportNameForPath(c.path), c.name);
  AnimatedSceneExport animated;
  animated.reset();
  EXPECT_EQ(animated.index.exportNameForPath("AlbedoColorColorR"), "AlbedoColorColorR");
}

TEST(AnimatedSceneExport, LongSequencesAreCutToTheCountField) {
  float value = 0.0f;
  SmartReference<AnimatedPropertySet> set(new AnimatedPropertySet());
  PropertyGroup* root = set->addPropertyGroup("ImportedAnimationData", nullptr);
  ASSERT_TRUE(set->registerAnimatedProperty("Long", &value, root, "Long", 0.0f, 0.0f));
  ASSERT_TRUE(set->registerAnimatedProperty("Sparse", &value, root, "Sparse", 0.0f, 0.0f));
  AnimatedProperty* dense = set->getAnimatedProperty(0);
  for (uint32_t f = 0; f < 70000; ++f) dense->keys.setKeyFrame(double(f), f, 1);
  AnimatedProperty* sparse = set->getAnimatedProperty(1);
  sparse->keys.setKeyFrame(1.0, 0, 1);
  sparse->keys.setKeyFrame(2.0, 80000, 1);
  // The buffer alone cuts the sample count; the value at the last frame kept is the sample.
  std::vector<uint8_t> bytes = AnimatedSceneExport::propertyBuffer(*set, "part");
  ASSERT_EQ(bytes.size(), 4u + 8u + 2u * 4u * 65535u);
  uint16_t count = 0;
  std::memcpy(&count, bytes.data() + 4, 2);
  EXPECT_EQ(count, 65535);
  float last = 0.0f;
  std::memcpy(&last, bytes.data() + 12 + 4 * 65534, 4);
  EXPECT_EQ(last, 65534.0f);
  AnimatedSceneExport::limitFrames(*set, "part");
  EXPECT_EQ(dense->keys.getKeyFrameCount(), 65535u);
  EXPECT_EQ(sparse->keys.getKeyFrameCount(), 1u);
}

}  // namespace
