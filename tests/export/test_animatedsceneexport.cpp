// The consolidated animation's rules that a package cannot show on its own: the hierarchy check
// on a hand-made clip whose parents loop, the material export-name lookup, the 16-bit cut of
// long sequences, and the showcase's clip numbering on a hand-made model, whose choice of clip
// comes back after the export.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

#include "anim/animatedproperty.h"
#include "anim/animatedpropertyset.h"
#include "anim/importedanimation.h"
#include "anim/importedobjectanimation.h"
#include "core/memorystream.h"
#include "export/animatedsceneexport.h"
#include "export/viewerexport.h"
#include "exportscenefixture.h"
#include "scene/externalsceneobject.h"

namespace {

using namespace orvo;

// Objects 0..5:   0 root     1 -> 0     2 -> 3     3 <-> 4     5 -> 9 (outside the clip)
TEST(AnimatedSceneExport, LoopingParentsBecomeRoots) {
  AnimatedSceneExport animated;
  auto clip = std::make_unique<ImportedAnimation>();
  clip->allocateObjectAnimations(6);
  // An object that names itself as parent is a root, as object 0 does. Object 2 is not in the loop
  // itself, but its chain runs into the one between 3 and 4.
  const uint32_t parents[6] = {0, 0, 3, 4, 3, 9};
  for (uint32_t i = 0; i < 6; ++i) {
    clip->getObjectAnimation(i)->nodeIndex = i;
    clip->getObjectAnimation(i)->parentIndex = parents[i];
  }
  // The clip's ownership moves here, so the checks below read the objects through
  // animated.element() and no longer through clip.
  animated.appendAnimation(std::move(clip));
  // False reports that a loop was found. The same call has already mended the parents in place,
  // which is why the second call further down returns true.
  EXPECT_FALSE(animated.checkRecursiveHierarchy());
  // Both members of the loop become their own parent: 3 goes from 4 to 3, and 4 from 3 to 4.
  // Object 2 keeps its parent 3, now a root, and the 9 that matches no object stays as it was.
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
  // A set drops duplicates, so a size equal to the row count proves that no path and no name
  // occurs twice.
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
  // The last two paths come back exactly as given, which is also what a path without a row gives.
  for (const Case& c : cases) EXPECT_EQ(index.exportNameForPath(c.path), c.name);
  AnimatedSceneExport animated;
  animated.reset();
  // After reset() the lookup hands the path back unchanged, although the index built above turns
  // the same path into AlbedoR.
  EXPECT_EQ(animated.index.exportNameForPath("AlbedoColorColorR"), "AlbedoColorColorR");
}

TEST(AnimatedSceneExport, LongSequencesAreCutToTheCountField) {
  float value = 0.0f;
  SmartReference<AnimatedPropertySet> set(new AnimatedPropertySet());
  PropertyGroup* root = set->addPropertyGroup("ImportedAnimationData", nullptr);
  ASSERT_TRUE(set->registerAnimatedProperty("Long", &value, root, "Long", 0.0f, 0.0f));
  ASSERT_TRUE(set->registerAnimatedProperty("Sparse", &value, root, "Sparse", 0.0f, 0.0f));
  AnimatedProperty* dense = set->getAnimatedProperty(0);
  // Each key's value equals its frame number, so a sample read back tells which frame it came
  // from.
  for (uint32_t f = 0; f < 70000; ++f) dense->keys.setKeyFrame(double(f), f, 1);
  AnimatedProperty* sparse = set->getAnimatedProperty(1);
  sparse->keys.setKeyFrame(1.0, 0, 1);
  // This key lies past the last frame that can be kept, while the one at frame 0 lies within it.
  sparse->keys.setKeyFrame(2.0, 80000, 1);
  // The buffer alone cuts the sample count; the value at the last frame kept is the sample.
  std::vector<uint8_t> bytes = AnimatedSceneExport::propertyBuffer(*set, "part");
  // 12 bytes come before the samples, then two properties of 65535 four-byte floats each: 12 +
  // 524280 = 524292 bytes.
  ASSERT_EQ(bytes.size(), 4u + 8u + 2u * 4u * 65535u);
  uint16_t count = 0;
  std::memcpy(&count, bytes.data() + 4, 2);
  EXPECT_EQ(count, 65535);
  float last = 0.0f;
  // Samples count from 0, so the last of 65535 is number 65534. One further would already be the
  // first sample of the second property.
  std::memcpy(&last, bytes.data() + 12 + 4 * 65534, 4);
  EXPECT_EQ(last, 65534.0f);
  // Unlike propertyBuffer, this removes keys from the set itself, so it has to follow the buffer
  // check, which needs all 70000 keys. Frames 0 to 65534 stay in the dense property, and the
  // sparse one loses its key at 80000.
  AnimatedSceneExport::limitFrames(*set, "part");
  EXPECT_EQ(dense->keys.getKeyFrameCount(), 65535u);
  EXPECT_EQ(sparse->keys.getKeyFrameCount(), 1u);
}

using AnimatedShowcase = exporttest::ExportScene;

// A model of two clips (48 and 24 frames at 24 fps, two parts each) and its one custom range.
TEST_F(AnimatedShowcase, NumbersClipsAndRangesAndRestoresTheChoice) {
  ExternalSceneObject* model = add<ExternalSceneObject>("Model", nullptr);
  AnimationSet& set = model->getAnimationSet();
  ASSERT_TRUE(set.importedSet.addAnimations(2));
  const uint32_t frames[2] = {48, 24};
  for (uint32_t c = 0; c < 2; ++c) {
    ImportedAnimation* clip = set.importedSet.getAnimation(c);
    ASSERT_NE(clip, nullptr);
    // The end time is frames over rate: 48 / 24 gives 2 seconds for the first clip, 24 / 24 gives
    // 1 for the second.
    clip->setTiming(0.0f, float(frames[c]) / 24.0f, 24.0f);
    clip->name = c ? "Twist" : "Bend";
    ASSERT_TRUE(clip->allocateObjectAnimations(2));
    for (uint32_t o = 0; o < 2; ++o) {
      clip->getObjectAnimation(o)->frameCount = frames[c];
      clip->getObjectAnimation(o)->nodeIndex = o;
      // Part 0 names itself and so is the root; part 1 hangs below it.
      clip->getObjectAnimation(o)->parentIndex = 0;
      clip->getObjectAnimation(o)->partName = o ? "Joint" : "Top";
    }
  }
  // The set holds this range without the test adding one. Choice 3 below relies on it.
  ASSERT_EQ(set.customAnimations.size(), 1u);
  // The model's choice 3 is the custom range (index 2 skipped), the viewer's animation 2.
  const int32_t choices[2][2] = {{3, 2}, {1, 1}};
  // The second row is a plain clip, whose number is the same for the model and the viewer.
  for (const auto& choice : choices) {
    set.currentAnimation = choice[0];
    ViewerPackageRequest request;
    request.scene = scene.get();
    request.exportAnimations = true;
    request.settings.animationShowcase = true;
    ViewerExportContext context;
    MemoryWriteStream archive(1024, 1024);
    context.request = &request;
    context.archive = &archive;
    context.scene = scene.get();
    context.mainCamera = scene->mainCamera;
    // writeAnimation adds its fields to an object that is already open, so the object is begun
    // before the call and ended before the text is read.
    context.json.beginObject(nullptr, true);
    ASSERT_TRUE(ViewerExport::writeAnimation(context));
    context.json.end();
    const std::string& text = context.json.text();
    // Two clips and one range make three; the skipped index 2 is not counted.
    EXPECT_NE(text.find("\"numAnimations\":3"), std::string::npos) << text.substr(0, 600);
    EXPECT_NE(text.find("\"selectedAnimation\":" + std::to_string(choice[1])), std::string::npos);
    EXPECT_NE(text.find("\"name\":\"Twist\""), std::string::npos);
    EXPECT_NE(text.find("Anim3Obj0.dat"), std::string::npos) << "the range is the viewer's animation 2";
    EXPECT_EQ(text.find("Anim4Obj0.dat"), std::string::npos);
    EXPECT_EQ(set.currentAnimation, choice[0]) << "the model's choice comes back";
  }
}

// A model whose parts 1 and 2 name each other as parents: consolidation ends with both as roots.
TEST_F(AnimatedShowcase, ModelWithLoopingPartsGivesRoots) {
  ExternalSceneObject* model = add<ExternalSceneObject>("Loop", nullptr);
  ImportedAnimationSet& imported = model->getAnimationSet().importedSet;
  ASSERT_TRUE(imported.addAnimations(1));
  ImportedAnimation* clip = imported.getAnimation(0);
  clip->setTiming(0.0f, 1.0f, 24.0f);
  ASSERT_TRUE(clip->allocateObjectAnimations(3));
  // Part 0 is a proper root, while 1 and 2 form the loop.
  const uint32_t parents[3] = {0, 2, 1};
  for (uint32_t o = 0; o < 3; ++o) {
    clip->getObjectAnimation(o)->nodeIndex = o;
    clip->getObjectAnimation(o)->parentIndex = parents[o];
    clip->getObjectAnimation(o)->frameCount = 24;
  }
  model->getAnimationSet().currentAnimation = 0;
  AnimatedSceneExport animated;
  // Consolidation mends the loop on its own, without a separate call to checkRecursiveHierarchy,
  // and still reports success.
  ASSERT_TRUE(animated.consolidateScene(*scene));
  ASSERT_EQ(animated.index.nodeCount(), 3u);
  // Part numbers serve as element indices here because the model's three parts are the only nodes.
  // A parent equal to the part's own index marks a root.
  for (uint32_t o = 0; o < 3; ++o) EXPECT_EQ(animated.element(o)->parentIndex, o) << "part " << o;
  EXPECT_EQ(animated.element(0)->nodeKind, "ImportedModelRoot");
  EXPECT_TRUE(animated.bakeAnimations(0, 30, 1.0f));
}

}  // namespace
