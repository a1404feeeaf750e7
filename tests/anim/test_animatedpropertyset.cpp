/*
 * Tests a set of animated properties arranged in a tree of named groups: registration and lookup,
 * serializing, retiming and cropping, keying, and copying between sets. Most tests start from one
 * small tree whose properties point at its own float members. Serializer tests write one tree and
 * read into a second with the same layout, since reading fills properties that are already
 * registered. Property indices follow the order of registration, which several tests rely on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/animatedpropertyset.h"
#include "animtestutil.h"

using orvo::AnimatedPropertySet;
using orvo::PropertyGroup;

namespace {

// Root "Root" {Brightness}, children "Light" {Brightness, Color(vector)} and "Light".
struct Tree {
  float brightness = 1, lightBrightness = 2, color[4] = {1, 0.5f, 0.25f, 1}, second = 3;
  // The floats are declared before the set, so they outlive the properties that point at them. The
  // group pointers come after it because their initializers use the set.
  orvo::SmartReference<AnimatedPropertySet> set{new AnimatedPropertySet()};
  PropertyGroup* root = set->addPropertyGroup("Root", nullptr);
  // With a null parent the first group became the root; this one and the next become children of
  // that root.
  PropertyGroup* light = set->addPropertyGroup("Light", nullptr);
  PropertyGroup* light2 = set->addPropertyGroup("Light", nullptr);
  Tree() {
    set->registerAnimatedProperty("Brightness", &brightness, root, nullptr, 0, 10);
    set->registerAnimatedProperty("Brightness", &lightBrightness, light, "Power", 0, 10);
    // The vector becomes a subgroup "Color" with four properties. The last argument gives X the
    // display name "R".
    set->registerAnimatedVector("Color", color, light, true);
    set->registerAnimatedProperty("Second", &second, light2, nullptr, 0, 1);
  }
};

}  // namespace

TEST(AnimatedPropertySet, RegistersLooksUpAndRefusesDuplicates) {
  Tree t;
  // Root brightness, light brightness, four color components and "Second" make seven, with the
  // indices 0 to 6.
  EXPECT_EQ(t.set->getAnimatedPropertyCount(), 7u);
  kvtest::LogWatch log;
  float other = 0;
  // Names must be unique within a group, not within the set: the root and the first light both
  // hold a "Brightness" already.
  EXPECT_FALSE(t.set->registerAnimatedProperty("Brightness", &other, t.light, nullptr, 0, 1));
  EXPECT_TRUE(log.contains("The name \"Brightness\" is already in use"));
  EXPECT_FALSE(t.set->registerAnimatedVector("Color", t.color, t.light, false));
  EXPECT_EQ(t.set->getAnimatedProperty(7), nullptr);
  EXPECT_TRUE(log.contains("got bad index 7 exceeds 7"));

  PropertyGroup* color = t.set->findGroup("Color", t.light);
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->properties[0]->name, "X");
  EXPECT_EQ(color->properties[0]->displayName, "R");
  // The index counts from 0 in child order, so 1 is the second light. The list fetched below comes
  // in the opposite order.
  EXPECT_EQ(t.set->findGroupNth("Light", 1, nullptr), t.light2);
  std::vector<PropertyGroup*> lights;
  ASSERT_TRUE(t.set->findGroupsByName("Light", lights));
  // Stack order: the root's children are visited from the last to the first.
  ASSERT_EQ(lights.size(), 2u);
  EXPECT_EQ(lights[0], t.light2);
  EXPECT_EQ(t.set->findGroupOfProperty(t.set->findAnimatedProperty("Y", color, false)), color);
  // With no group given the whole set is searched, and the root's property is found before the
  // light's.
  EXPECT_EQ(t.set->findAnimatedProperty("Brightness", nullptr, false)->valuePointer(), &t.brightness);
}

TEST(AnimatedPropertySet, RemovesSubtreesAndReplacesProperties) {
  Tree t;
  kvtest::LogWatch log;
  EXPECT_FALSE(t.set->removePropertyGroup(t.root));
  EXPECT_TRUE(log.contains("has no parent - can't remove root node"));
  EXPECT_TRUE(t.set->removePropertyGroup(t.light));
  // The first light takes its brightness and the four color components with it, so 7 - 5 = 2
  // remain.
  EXPECT_EQ(t.set->getAnimatedPropertyCount(), 2u);
  EXPECT_EQ(t.root->children.size(), 1u);

  orvo::AnimatedProperty* old = t.set->findAnimatedProperty("Second", nullptr, false);
  old->keys.setKeyFrame(4.0, 2, 1);
  float moved = 0;
  ASSERT_TRUE(t.set->relinkFloatProperty(old, &moved));
  // Looking the property up by name shows that the replacement sits in the same group and carries
  // the old keys.
  orvo::AnimatedProperty* relinked = t.set->findAnimatedProperty("Second", t.light2, false);
  ASSERT_NE(relinked, nullptr);
  EXPECT_EQ(relinked->valuePointer(), &moved);
  EXPECT_EQ(relinked->keys.getKeyFrame(0).value, 4.0);

  // A property in no group cannot be replaced; the new one is disposed of (no leak).
  float loose = 0;
  auto* free = new orvo::AnimatedPropertyScalar<float>(&loose);
  t.set->addAnimatedProperty(free, nullptr);
  // A null group puts the property at the end of the root's list. Taking that entry out leaves it
  // in the set but in no group.
  t.set->getRootGroup()->properties.pop_back();
  EXPECT_FALSE(t.set->relinkFloatProperty(free, &moved));
  EXPECT_TRUE(t.set->containsProperty(free));
}

TEST(AnimatedPropertySet, TreeRoundTripsWithRenamedAndDuplicateGroups) {
  Tree t;
  t.set->findAnimatedProperty("Brightness", t.light, false)->keys.setKeyFrame(9.0, 1, 0);
  t.set->findAnimatedProperty("Second", t.light2, false)->keys.setKeyFrame(8.0, 2, 0);
  t.set->findAnimatedProperty("Z", t.light, true)->setSelected(1);
  std::strcpy(t.light2->name, "Fluorsescent");  // written under the old label

  Tree u;
  // The two trees spell the name differently. That the key 8.0 arrives in this group shows that
  // reading maps the old label to the new one.
  std::strcpy(u.light2->name, "Fluorescent");
  kvtest::roundTrip([&](orvo::Serializer& s) { t.root->write(s); }, [&](orvo::Serializer& s) { u.root->read(s); });
  EXPECT_EQ(u.set->findAnimatedProperty("Brightness", u.light, false)->keys.getKeyFrame(0).value, 9.0);
  EXPECT_EQ(u.set->findAnimatedProperty("Second", u.light2, false)->keys.getKeyFrame(0).value, 8.0);
  EXPECT_EQ(u.set->findAnimatedProperty("Z", u.light, true)->selected(), 1);

  // Same-named siblings are filled in file order.
  Tree v, w;
  // Now both lights hold a "Second", so a mix-up of the two groups would show as swapped values,
  // 1.0 against 2.0.
  v.set->registerAnimatedProperty("Second", &v.second, v.light, nullptr, 0, 1);
  w.set->registerAnimatedProperty("Second", &w.second, w.light, nullptr, 0, 1);
  v.set->findAnimatedProperty("Second", v.light, false)->keys.setKeyFrame(1.0, 0, 0);
  v.set->findAnimatedProperty("Second", v.light2, false)->keys.setKeyFrame(2.0, 0, 0);
  kvtest::roundTrip([&](orvo::Serializer& s) { v.root->write(s); }, [&](orvo::Serializer& s) { w.root->read(s); });
  EXPECT_EQ(w.set->findAnimatedProperty("Second", w.light, false)->keys.getKeyFrame(0).value, 1.0);
  EXPECT_EQ(w.set->findAnimatedProperty("Second", w.light2, false)->keys.getKeyFrame(0).value, 2.0);
}

namespace {

// The tree's blocks written one by one with the serializer's own blocks: the bytes a tree's
// write must give.
void writeBlockByBlock(const PropertyGroup& p_group, orvo::Serializer& p_serializer) {
  {
    orvo::Serializer::WriteBlock block("PropGrp", p_serializer);
    block.addU32("numGrps", uint32_t(p_group.children.size()));
    block.addU32("numProps", uint32_t(p_group.properties.size()));
    block.finish();
  }
  for (const orvo::AnimatedProperty* property : p_group.properties) {
    orvo::Serializer::WriteBlock block("AnimProp", p_serializer);
    block.addString("propname", property->name);
    block.finish();
    property->write(p_serializer);
  }
  for (const PropertyGroup* child : p_group.children) {
    orvo::Serializer::WriteBlock block("APSubGrp", p_serializer);
    block.addString("grpname", child->name);
    block.finish();
    writeBlockByBlock(*child, p_serializer);
  }
}

// Notes where each flush falls.
class FlushWatch : public orvo::MemoryWriteStream {
 public:
  FlushWatch() : MemoryWriteStream(1024, 1024) {}
  bool flush() override {
    // The position tells after how many bytes a flush was asked for, so two writers can be
    // compared by where they flush as well as by content.
    flushes.push_back(tell());
    return true;
  }
  std::vector<int64_t> flushes;
};

}  // namespace

TEST(AnimatedPropertySet, TreeWritesTheBytesAndFlushesOfItsBlocks) {
  Tree t;
  // Keys of every mode, a selected property, an empty subgroup, a name past the serializer's
  // inline data, an empty group name and a name with bytes above 127.
  orvo::AnimatedProperty* brightness = t.set->findAnimatedProperty("Brightness", t.light, false);
  brightness->keys.setKeyFrame(9.0, 1, orvo::KEYFRAME_SPLINE);
  brightness->keys.setKeyFrame(-2.5, 40, orvo::KEYFRAME_STEP);
  brightness->keys.setKeyFrame(0.125, 7, orvo::KEYFRAME_SPLINE_BREAK);
  t.set->findAnimatedProperty("Second", t.light2, false)->keys.setKeyFrame(8.0, 2, 0);
  t.set->findAnimatedProperty("Z", t.light, true)->setSelected(7);
  t.set->addPropertyGroup("Empty", t.light2);
  t.set->addPropertyGroup("", t.root);
  float more = 0, other = 0;
  t.set->registerAnimatedProperty(std::string(300, 'n').c_str(), &more, t.light2, nullptr, 0, 1);
  // The literal is split because a hex escape takes in all hex digits that follow, and the "e"
  // would become part of it.
  t.set->registerAnimatedProperty("Gr\xc3\xbc\xc3\x9f" "e", &other, t.root, nullptr, 0, 1);

  FlushWatch expected;
  orvo::Serializer reference(&expected);
  writeBlockByBlock(*t.root, reference);

  FlushWatch written;
  orvo::Serializer serializer(&written);
  EXPECT_TRUE(t.root->write(serializer));
  // The sizes must match before the comparison, or memcmp could read past the shorter buffer.
  ASSERT_EQ(written.size(), expected.size());
  EXPECT_EQ(std::memcmp(written.data(), expected.data(), size_t(expected.size())), 0);
  EXPECT_EQ(written.flushes, expected.flushes);

  // Inside a batch of blocks the tree leaves the flush to the batch.
  FlushWatch batched;
  orvo::Serializer batch(&batched);
  // With this set the bytes must stay the same, while the list of flushes must stay empty.
  batch.noFlush = 1;
  EXPECT_TRUE(t.root->write(batch));
  ASSERT_EQ(batched.size(), expected.size());
  EXPECT_EQ(std::memcmp(batched.data(), expected.data(), size_t(expected.size())), 0);
  EXPECT_TRUE(batched.flushes.empty());
}

TEST(AnimatedPropertySet, HostileGroupCountsStopAtTheFirstMissingBlock) {
  Tree t;
  kvtest::LogWatch log;
  kvtest::roundTrip(
      [&](orvo::Serializer& s) {
        orvo::Serializer::WriteBlock block("PropGrp", s);
        // Both counts claim over four billion entries, yet no block follows.
        block.addU32("numGrps", 0xFFFFFFFFu);
        block.addU32("numProps", 0xFFFFFFFFu);
        block.finish();
      },
      [&](orvo::Serializer& s) { t.root->read(s); });
  // A handful of log entries shows that reading gave up early and did not report each claimed
  // entry.
  EXPECT_LE(log.count(), 4u);
}

TEST(AnimatedPropertySet, RetimesCropsAndCountsCollisions) {
  float f = 0;
  AnimatedPropertySet set;
  set.addPropertyGroup("Root", nullptr);
  set.registerAnimatedProperty("A", &f, nullptr, nullptr, 0, 0);
  orvo::AnimatedProperty* a = set.getAnimatedProperty(0);
  for (uint32_t i = 0; i < 4; ++i) a->keys.setKeyFrame(i, i, 0);
  uint32_t count = 0;
  EXPECT_TRUE(set.checkRetimeCollisions(30, 0.5f, count));
  // Halved with the fraction dropped, the frames 0, 1, 2, 3 become 0, 0, 1, 1, so two keys land on
  // a taken frame. Doubling keeps them all apart.
  EXPECT_EQ(count, 2u);
  EXPECT_FALSE(set.checkRetimeCollisions(30, 2.0f, count));
  a->keys.removeKeyFrames(3, 1);
  set.retimeKeyFrames(30, 0.5f, false);
  // Halving 0, 1, 2 would give 0, 0, 1, but the three keys must still stand on separate frames
  // afterwards.
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(a->keys.getKeyFrame(i).frame, i);
  set.retimeKeyFrames(30, 2.0f, false);
  EXPECT_EQ(a->keys.getKeyFrame(2).frame, 4u);
  // Four times this frame does not fit in 32 bits; the result stops at the largest value instead
  // of wrapping to a small one.
  EXPECT_EQ(AnimatedPropertySet::retimedFrame(0xFFFFFFF0u, 30, 4.0f), 0xFFFFFFFFu);

  a->keys.clear();
  a->keys.setKeyFrame(0, 0, 0);
  a->keys.setKeyFrame(15, 15, 0);
  a->keys.setKeyFrame(30, 30, 0);
  // The range 10 to 20 has no key at either end, so both ends get one with the interpolated value.
  // All frames then move back by 10: the values 10, 15, 20 stand at 0, 5, 10.
  ASSERT_TRUE(set.cropToRange(10, 20));
  ASSERT_EQ(a->keys.getKeyFrameCount(), 3u);
  const double values[] = {10, 15, 20};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(a->keys.getKeyFrame(i).frame, 5 * i);
    EXPECT_DOUBLE_EQ(a->keys.getKeyFrame(i).value, values[i]);
  }
  kvtest::LogWatch log;
  // A range whose end lies before its start is refused and logged.
  EXPECT_FALSE(set.cropToRange(20, 10));
  EXPECT_TRUE(log.contains("cropToRange"));
}

TEST(AnimatedPropertySet, NormalizeSortsAndResetsWeights) {
  float f = 0;
  AnimatedPropertySet set;
  set.registerAnimatedProperty("A", &f, nullptr, nullptr, 0, 0);
  orvo::KeyFrameSequence& keys = set.getAnimatedProperty(0)->keys;
  keys.setKeyFrame(1, 0, 0);
  keys.setKeyFrame(2, 5, 3);
  orvo::KeyFrame k = keys.getKeyFrame(1);
  k.frame = 0;
  k.weighIn = 0.2;
  keys.overwriteKeyFrame(0, k);
  // The fields are value, mode, frame and the two weights, so this key stands at frame 2 with both
  // weights at 0.5.
  keys.overwriteKeyFrame(1, orvo::KeyFrame{1.0, 1, 2, 0.5, 0.5});
  // A factor of 1.0 leaves the frames at 0 and 2. The last argument asks for the normalizing,
  // which sets the weights back to 1.0.
  set.retimeKeyFrames(30, 1.0f, true);
  ASSERT_EQ(keys.getKeyFrameCount(), 2u);
  EXPECT_EQ(keys.getKeyFrame(0).frame, 0u);
  EXPECT_EQ(keys.getKeyFrame(1).frame, 2u);
  EXPECT_EQ(keys.getKeyFrame(0).weighIn, 1.0);
  EXPECT_EQ(keys.getKeyFrame(1).weighOut, 1.0);
}

// Merging keys that a lower frame rate puts on one frame keeps every key's tangents: only the
// keys that land together become one (the first's mode and weights, the last's value).
TEST(AnimatedPropertySet, ResampleMergingOverlapsKeepsTangents) {
  float f = 0;
  AnimatedPropertySet set;
  set.registerAnimatedProperty("A", &f, nullptr, nullptr, 0, 0);
  orvo::KeyFrameSequence& keys = set.getAnimatedProperty(0)->keys;
  keys.appendKeyFrame(orvo::KeyFrame{1.0, 3, 0, 0.25, -2.5});
  keys.appendKeyFrame(orvo::KeyFrame{2.0, 1, 10, 0.5, 0.75});
  keys.appendKeyFrame(orvo::KeyFrame{3.0, 0, 11, 1.0, 1.0});
  keys.appendKeyFrame(orvo::KeyFrame{4.0, 3, 40, 4.0, 8.0});
  // Halving takes the frames 0, 10, 11, 40 to 0, 5, 5, 20. The two keys on frame 5 merge into one
  // with mode 1 and the weights 0.5 and 0.75 from the first, and the value 3.0 from the second.
  ASSERT_TRUE(set.resampleKeyFrames(15, 0.5f, true));
  ASSERT_EQ(keys.getKeyFrameCount(), 3u);
  const orvo::KeyFrame want[3] = {{1.0, 3, 0, 0.25, -2.5}, {3.0, 1, 5, 0.5, 0.75}, {4.0, 3, 20, 4.0, 8.0}};
  for (uint32_t i = 0; i < 3; ++i) {
    const orvo::KeyFrame got = keys.getKeyFrame(i);
    // Comparing bytes demands exact values, so a weight that was recomputed and came out slightly
    // different would fail.
    EXPECT_EQ(std::memcmp(&got, &want[i], sizeof(got)), 0) << "key " << i << " frame " << got.frame << " weights "
                                                            << got.weighIn << " " << got.weighOut;
  }
}

TEST(AnimatedPropertySet, KeysOnlyEditedUnlockedProperties) {
  Tree t;
  // This makes the current values the baseline, so the call below finds no edit and sets no key.
  t.set->storeLastValues();
  EXPECT_FALSE(t.set->setKeysAtFrame(3, false));
  t.lightBrightness = 7;
  EXPECT_TRUE(t.set->setKeysAtFrame(3, false));
  EXPECT_EQ(t.set->findAnimatedProperty("Brightness", t.light, false)->keys.getKeyFrameCount(), 1u);
  t.set->getAnimatedProperty(0)->locked = 1;
  // Forcing keys the properties that were not edited too, such as index 6, but not the locked one
  // at index 0.
  EXPECT_TRUE(t.set->setKeysAtFrame(4, true));
  EXPECT_EQ(t.set->getAnimatedProperty(0)->keys.getKeyFrameCount(), 0u);
  EXPECT_EQ(t.set->getAnimatedProperty(6)->keys.getKeyFrameCount(), 1u);
}

TEST(AnimatedPropertySet, CopiesBetweenSetsAndNamesPaths) {
  Tree t, u;
  t.set->getAnimatedProperty(1)->keys.setKeyFrame(5, 5, 0);
  t.set->getAnimatedProperty(1)->keys.setKeyFrame(9, 9, 0);
  // The copy pairs properties by index and needs equal counts; the empty set below is refused for
  // that reason.
  ASSERT_TRUE(u.set->copyKeyFramesFromDuplicate(t.set.get()));
  EXPECT_EQ(u.set->getAnimatedProperty(1)->keys.getKeyFrameCount(), 2u);
  AnimatedPropertySet small;
  kvtest::LogWatch log;
  EXPECT_FALSE(small.copyKeyFramesFromDuplicate(t.set.get()));
  EXPECT_TRUE(log.contains("expected 7 properties, dst has 0"));

  AnimatedPropertySet mirror;
  ASSERT_TRUE(t.set->mirrorPropertiesInto(mirror));
  // Five frames from frame 5 on are copied to frame 0 and after, so the source's key at frame 9
  // arrives at frame 4.
  ASSERT_TRUE(t.set->copyAllPropertiesOverRange(mirror, 5, 5, nullptr));
  const orvo::KeyFrameSequence& copied = mirror.getAnimatedProperty(1)->keys;
  ASSERT_EQ(copied.getKeyFrameCount(), 5u);
  EXPECT_EQ(copied.getKeyFrame(4).frame, 4u);
  EXPECT_DOUBLE_EQ(copied.getKeyFrame(4).value, 9.0);
  // The source has no keys here, and the copy holds a single one instead of one for each frame.
  EXPECT_EQ(mirror.getAnimatedProperty(0)->keys.getKeyFrameCount(), 1u);

  std::string path;
  ASSERT_TRUE(t.set->getPropertyPath(t.set->getAnimatedProperty(0), path));
  EXPECT_EQ(path, "RootBrightness");
  ASSERT_TRUE(t.set->getPropertyPath(t.set->findAnimatedProperty("X", t.light, true), path));
  // The path lists the groups below the root, then the property's own group once more, then its
  // display name: "Light", "Color", "Color", "R". For a property of the root itself, the root's
  // name appears once.
  EXPECT_EQ(path, "LightColorColorR");
  std::vector<std::string> paths;
  t.set->collectPropertyPaths(mirror, paths);
  ASSERT_EQ(paths.size(), 7u);
  // Index 1 is the light's brightness, shown under the display name "Power" it was registered
  // with.
  EXPECT_EQ(paths[1], "LightLightPower");
}
