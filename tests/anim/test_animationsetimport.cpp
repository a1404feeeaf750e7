// AnimationSet::importAnimationsFromFile: clips of another file matched to the model's parts by
// part name and kind.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "anim/animationdeformerblendshapes.h"
#include "anim/animationset.h"
#include "anim/importedanimation.h"
#include "anim/importedobjectanimation.h"
#include "animtestutil.h"

namespace {

struct Part {
  const char* name;
  const char* kind;
  uint32_t parent;
};

// A clip of objects with names, kinds and parents, one frame each.
void fillClip(orvo::ImportedAnimation& r_clip, std::initializer_list<Part> p_parts, const char* p_name) {
  r_clip.name = p_name;
  r_clip.setTiming(0.0f, 1.0f, 30.0f);
  r_clip.allocateObjectAnimations(uint32_t(p_parts.size()));
  uint32_t i = 0;
  for (const Part& part : p_parts) {
    orvo::ImportedObjectAnimation& object = *r_clip.getObjectAnimation(i);
    object.partName = part.name;
    object.nodeKind = part.kind;
    object.parentIndex = part.parent;
    object.nodeIndex = object.targetIndex = i++;
    object.frameCount = 1;
  }
}

class AnimationSetImport : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/kvanimimportXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir = folder;
    file = dir + "/walk_cycle.fbx";
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // The model: Root, Body (mesh) under it, two "Arm" nodes under Body, Tail under Body.
    set.importedSet.addAnimations(1);
    fillClip(*set.importedSet.getAnimation(0),
             {{"Root", "Node", 0}, {"Body", "Mesh", 0}, {"Arm", "Node", 1}, {"Arm", "Node", 1}, {"Tail", "Node", 1}},
             "Model");
    set.importedSet.addAnimationDeformer(new orvo::AnimationDeformerBlendShapes());
    static_cast<orvo::AnimationDeformerBlendShapes*>(set.importedSet.getAnimationDeformer(0))
        ->animations.push_back(std::make_unique<orvo::ImportededBlendShapeAnimation>());
  }
  void TearDown() override {
    std::remove(file.c_str());
    rmdir(dir.c_str());
  }
  std::string dir, file;
  orvo::AnimationSet set;
};

// The file lists its nodes in another order, has one "Arm" only, a "Body" of another kind
// (a light) besides the mesh, no Tail, and an extra node.
TEST_F(AnimationSetImport, PartsTakeTheFirstUntakenNodeOfTheirNameAndKind) {
  kvtest::LogWatch log;
  const bool added = set.importAnimationsFromFile(file, [](const std::string&, orvo::ImportedAnimationSet& r_set) {
    r_set.addAnimations(1);
    fillClip(*r_set.getAnimation(0),
             {{"Root", "Node", 0}, {"Extra", "Node", 0}, {"Body", "Light", 0}, {"Arm", "Node", 4}, {"Body", "Mesh", 0}},
             "Take 001");
    return true;
  });
  ASSERT_TRUE(added);
  ASSERT_EQ(set.importedSet.animationCount(), 2u);
  const orvo::ImportedAnimation& clip = *set.importedSet.getAnimation(1);
  EXPECT_EQ(clip.name, "walk_cycle");  // one clip: named after the file
  ASSERT_EQ(clip.getObjectCount(), 5u);
  struct Expected {
    const char* name;
    const char* kind;
    uint32_t parent;
  } expected[] = {{"Root", "Node", 0}, {"Body", "Mesh", 0}, {"Arm", "Node", 1}, {"None", "Node", 0}, {"None", "Node", 0}};
  for (uint32_t e = 0; e < 5; ++e) {
    const orvo::ImportedObjectAnimation& object = *clip.getObjectAnimation(e);
    EXPECT_EQ(object.partName, expected[e].name) << e;
    EXPECT_EQ(object.nodeKind, expected[e].kind) << e;
    EXPECT_EQ(object.parentIndex, expected[e].parent) << e;
    EXPECT_EQ(object.nodeIndex, e);
  }
  // Root (its own parent, Root), Body (Root) and Arm (Body) found their parents.
  EXPECT_TRUE(log.contains("Mapped 3 out of 5 objects - 3 parent links)"));
  EXPECT_EQ(set.currentAnimation, 1);
  // The blend shape keeps a channel list for the new clip.
  EXPECT_EQ(static_cast<orvo::AnimationDeformerBlendShapes*>(set.importedSet.getAnimationDeformer(0))->animations.size(),
            2u);
}

TEST_F(AnimationSetImport, AFileWithoutClipsOrAMissingFileChangesNothing) {
  auto none = [](const std::string&, orvo::ImportedAnimationSet&) { return true; };
  auto fails = [](const std::string&, orvo::ImportedAnimationSet& r_set) {
    r_set.addAnimations(1);
    return false;
  };
  EXPECT_FALSE(set.importAnimationsFromFile(file, none));
  EXPECT_FALSE(set.importAnimationsFromFile(file, fails));
  kvtest::LogWatch log;
  EXPECT_FALSE(set.importAnimationsFromFile(dir + "/missing.fbx", none));
  EXPECT_TRUE(log.contains("can't open file"));
  EXPECT_EQ(set.importedSet.animationCount(), 1u);
  EXPECT_EQ(set.currentAnimation, 0);
  // A set without clips takes none.
  orvo::AnimationSet empty;
  EXPECT_FALSE(empty.importAnimationsFromFile(file, [](const std::string&, orvo::ImportedAnimationSet& r_set) {
    r_set.addAnimations(1);
    return true;
  }));
  EXPECT_EQ(empty.importedSet.animationCount(), 0u);
}

}  // namespace
