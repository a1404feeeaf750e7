/*
 * Checks how AnimationSet maps scene time to a time inside a clip, and how a set is read back from
 * blocks or picked up from the StasisLocker. Keyed properties live on the animator and have to be
 * applied to the set's fields before the time is computed, which Model::at does in that order.
 * Clip indices run through the imported clips first, then one base pose, then the custom frame
 * ranges. The storage cases write a marker block behind the set, so that a reader left at the
 * wrong position shows up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "anim/animationset.h"
#include "anim/importedanimation.h"
#include "anim/importedobjectanimation.h"
#include "anim/animatorowner.h"
#include "anim/sceneobjectanimator.h"
#include "animtestutil.h"
#include "core/stasislocker.h"

using orvo::AnimationSet;

namespace {

// A model whose animator holds the set's three properties, with clips of the given starts and
// lengths at 30 fps.
struct Model {
  // The properties are registered before any case looks one up by name, since property() hands out
  // what the animator's set holds.
  explicit Model(std::initializer_list<std::pair<float, float>> p_clips) {
    set.registerModelProperties(*animator);
    set.importedSet.addAnimations(uint32_t(p_clips.size()));
    uint32_t i = 0;
    for (const auto& clip : p_clips) {
      orvo::ImportedAnimation& c = *set.importedSet.getAnimation(i++);
      c.start = clip.first;
      c.len = clip.second;
      c.fps = 30.0f;
    }
  }
  orvo::AnimatedProperty* property(const char* p_name) {
    return animator->propertySet->findAnimatedProperty(p_name, nullptr, true);
  }
  // The clip time at a scene time, the properties applied at time x 30 first.
  float at(float p_time, int32_t p_index = -1, int32_t* r_sampled = nullptr) {
    // Applying the keys first matters: getAnimationTime works with the set's current values, so
    // without this call a keyed clip or progress would lag behind p_time.
    animator->propertySet->applyAtFrame(p_time * 30.0f);
    int32_t sampled = 0;
    float clip = -1.0f;
    EXPECT_TRUE(set.getAnimationTime(animator, p_time, sampled, clip, p_index));
    if (r_sampled) *r_sampled = sampled;
    return clip;
  }
  orvo::SmartReference<orvo::SceneObjectAnimator> animator{new orvo::SceneObjectAnimator(nullptr)};
  AnimationSet set;
};

}  // namespace

TEST(AnimationSet, TimeMappingOfClipsSpeedsAndKeys) {
  Model model({{0.0f, 3.0f}, {10.0f, 4.0f}, {0.0f, 8.0f}});
  model.set.playbackSpeed = 2.0f;
  EXPECT_FLOAT_EQ(model.at(2.0f, 0), 1.0f);  // 4 mod 3
  model.set.playbackSpeed = -1.0f;
  // Backwards, the time runs down from the clip's end: 0 + 3 - 1 = 2.
  EXPECT_FLOAT_EQ(model.at(1.0f, 0), 2.0f);   // 3 - 1
  EXPECT_FLOAT_EQ(model.at(1.0f, 1), 13.0f);  // backwards from 10 + 4
  model.set.playbackSpeed = 1.0f;
  // "CurrentAnimation" switches to clip 2 at frame 60: clip time restarts there, but at the
  // key's own frame the key before it is still the reference.
  orvo::KeyFrameSequence& keys = model.property("CurrentAnimation")->keys;
  keys.setKeyFrame(0, 0, orvo::KEYFRAME_STEP);
  keys.setKeyFrame(2, 60, orvo::KEYFRAME_STEP);
  int32_t sampled = -1;
  // Scene time 3 s is frame 90, 30 frames after the key at 60, so clip 2 has run for 1 s.
  EXPECT_FLOAT_EQ(model.at(3.0f, -1, &sampled), 1.0f);
  EXPECT_EQ(sampled, 2);
  // At frame 60 clip 2 is already the one sampled, but its time still counts from the key at frame
  // 0, giving 2 s instead of 0.
  EXPECT_FLOAT_EQ(model.at(2.0f, -1, &sampled), 2.0f);
  EXPECT_EQ(sampled, 2);
  EXPECT_FLOAT_EQ(model.at(-4.0f, 0), 0.0f);  // scene times before 0 start the clip
}

TEST(AnimationSet, WithoutLoopTheClipHoldsItsEnd) {
  Model model({{1.0f, 2.0f}});
  // Custom frames count from the start of the clip: 30 / 30 fps = 1 s, plus the clip's own start
  // of 1 s, puts the range at 2 s to 2.5 s. That is why a local time of 0.25 maps to 2.25 below.
  model.set.customAnimations[0].startFrame = 30;
  model.set.customAnimations[0].endFrame = 45;
  model.set.loop = false;
  // Clip 0 from 1 s for 2 s; the custom range (index 2) from 1 s for 0.5 s.
  const struct {
    int32_t index;
    float speed, local, clip;
  } cases[] = {{0, 1.0f, 0.5f, 1.5f}, {0, 1.0f, 2.0f, 3.0f}, {0, 1.0f, 25.0f, 3.0f}, {0, -1.0f, 0.5f, 2.5f},
               {0, -1.0f, 25.0f, 1.0f}, {2, 1.0f, 0.25f, 2.25f}, {2, 1.0f, 7.0f, 2.5f}};
  for (const auto& c : cases) {
    model.set.playbackSpeed = c.speed;
    EXPECT_FLOAT_EQ(model.set.getLoopedAnimationTime(c.index, c.local), c.clip) << c.index << " " << c.local;
  }
  // Looping, the clip reaches its last frame at its own length before it starts again.
  model.set.loop = true;
  // The clip covers 1 s to 3 s. 25 mod 2 = 1 gives 2, and 2.5 mod 2 = 0.5 gives 1.5. The exact
  // multiples 2 and 4 give the end, 3, and not the start; only time 0 gives 1.
  for (const auto& c : {std::pair<float, float>{25.0f, 2.0f}, {2.0f, 3.0f}, {4.0f, 3.0f}, {2.5f, 1.5f}, {0.0f, 1.0f}}) {
    model.set.playbackSpeed = 1.0f;
    EXPECT_FLOAT_EQ(model.set.getLoopedAnimationTime(0, c.first), c.second) << c.first;
    model.set.playbackSpeed = -1.0f;
    // Playing backwards mirrors the result within the clip: start 1 + end 3 = 4, so a forward 1.5
    // becomes 2.5.
    EXPECT_FLOAT_EQ(model.set.getLoopedAnimationTime(0, c.first), 4.0f - c.second) << c.first;
  }
}

TEST(AnimationSet, PercentModeCustomRangesAndBadIndices) {
  Model model({{0.0f, 10.0f}});
  model.set.customAnimations[0].startFrame = 30;
  model.set.customAnimations[0].endFrame = 90;
  // Frames 30 to 90 at 30 fps are 1 s to 3 s, so half way is 1 + 0.5 * 2 = 2.
  EXPECT_FLOAT_EQ(model.set.getAnimationTimeAtPercent(2, 0.5f), 2.0f);
  EXPECT_FLOAT_EQ(model.set.getLoopedAnimationTime(2, 3.0f), 2.0f);  // 1 + (3 mod 2)
  EXPECT_FLOAT_EQ(model.set.getAnimationLength(2), 2.0f);
  EXPECT_EQ(model.set.getSampledAnimationIndex(2), 0);
  EXPECT_EQ(model.set.getSampledAnimationIndex(1), 1);  // the base pose samples one past the clips
  EXPECT_FLOAT_EQ(model.at(5.0f, 1), 0.0f);
  {
    kvtest::LogWatch log;
    // With one clip, index 0 is the clip, 1 the base pose and 2 the single custom range; 3 is the
    // first index past the end and gives time 0 with a log line.
    EXPECT_FLOAT_EQ(model.set.getLoopedAnimationTime(3, 1.0f), 0.0f);
    EXPECT_TRUE(log.contains("AnimationSet::getLoopedAnimationTime - Bad custom animation index 3"));
  }
  model.set.customAnimations.clear();
  {
    kvtest::LogWatch log;
    // With no custom ranges at all, the same index gives 0 without logging, and no clip is sampled
    // for it.
    EXPECT_FLOAT_EQ(model.set.getLoopedAnimationTime(3, 1.0f), 0.0f);
    EXPECT_EQ(log.count(), 0u);
    EXPECT_EQ(model.set.getSampledAnimationIndex(3), -1);
  }
  // "AnimationProgress" keyed 0 at frame 0 and 1 at frame 100: the fraction of the clip, back
  // to its start at 1.
  orvo::KeyFrameSequence& keys = model.property("AnimationProgress")->keys;
  keys.setKeyFrame(0.0, 0, orvo::KEYFRAME_LINEAR);
  keys.setKeyFrame(1.0, 100, orvo::KEYFRAME_LINEAR);
  EXPECT_FLOAT_EQ(model.at(50.0f / 30.0f, 0), 5.0f);
  // Progress 1 wraps to the start, 10 mod 10 = 0, unlike a looped play time equal to the clip's
  // length, which gives the end.
  EXPECT_FLOAT_EQ(model.at(100.0f / 30.0f, 0), 0.0f);
}

TEST(AnimationSet, DegenerateClipsAndValuesStayDefined) {
  Model model({{2.0f, 0.0f}});
  model.set.customAnimations[0].endFrame = 30;
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  for (float t : {0.0f, 1.5f, 1e30f, inf, nan}) {
    EXPECT_FLOAT_EQ(model.set.getLoopedAnimationTime(0, t), 2.0f) << t;  // no length: its start
  }
  // Without a frame rate custom frames cannot be turned into seconds, so the range's time and
  // length both come out as 0 rather than as a division by zero.
  model.set.importedSet.getAnimation(0)->fps = 0.0f;
  EXPECT_FLOAT_EQ(model.set.getLoopedAnimationTime(2, 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(model.set.getAnimationTimeAtPercent(2, 0.5f), 0.0f);
  EXPECT_FLOAT_EQ(model.set.getAnimationLength(2), 0.0f);
  model.set.importedSet.getAnimation(0)->len = 4.0f;
  for (float v : {inf, -inf, nan, 3e19f}) {
    model.set.progress = v;
    model.property("AnimationProgress")->keys.setKeyFrame(0.0, 0, orvo::KEYFRAME_LINEAR);
    int32_t sampled = 0;
    float clip = -1.0f;
    // Called directly and not through at(), whose applyAtFrame would put the keyed 0 in place of
    // v.
    model.set.getAnimationTime(model.animator, 0.0f, sampled, clip, 0);
    EXPECT_TRUE(std::isfinite(clip)) << v;
  }
  for (float t : {1e30f, inf, nan}) EXPECT_TRUE(std::isfinite(model.set.getLoopedAnimationTime(0, t))) << t;
}

TEST(AnimationSet, ReadKeepsDefaultsAndStopsAtMissingRanges) {
  AnimationSet set;
  kvtest::roundTrip(
      [](orvo::Serializer& p_out) {
        orvo::Serializer::WriteBlock block("AnimSet", p_out);
        // The block announces three custom ranges but just one follows. Reading has to end with
        // the one it found instead of adding empty entries.
        block.addU32("cstanims", 3);
        block.finish();
        orvo::Serializer::WriteBlock range("CustAnim", p_out);
        range.addString("name", "walk");
        range.addU32("endF", 12);
        range.finish();
      },
      [&](orvo::Serializer& p_in) { set.read(p_in, 0); });
  ASSERT_EQ(set.customAnimations.size(), 1u);
  EXPECT_EQ(set.customAnimations[0].name, "walk");
  // No start frame was written for the range, so it keeps 0.
  EXPECT_EQ(set.customAnimations[0].startFrame, 0u);
  EXPECT_EQ(set.customAnimations[0].endFrame, 12u);
  EXPECT_EQ(set.playbackSpeed, 1.0f);
  AnimationSet bare;
  kvtest::roundTrip([](orvo::Serializer& p_out) { orvo::Serializer::WriteBlock("Other", p_out).finish(); },
                    [&](orvo::Serializer& p_in) { bare.read(p_in, 0); });
  // Without the set's own block the range that a new set starts with stays as it was.
  ASSERT_EQ(bare.customAnimations.size(), 1u);
  EXPECT_EQ(bare.customAnimations[0].name, "Custom #1");
  EXPECT_EQ(bare.customAnimations[0].endFrame, 5u);
}

TEST(AnimationSet, StasisPayloadIsTakenOrRefusedByType) {
  Model source({{0.0f, 4.0f}, {0.0f, 2.0f}});
  source.set.importedSet.setScale(3.0f);
  orvo::MemoryWriteStream out(4096, 4096);
  {
    orvo::Serializer writer(&out);
    source.set.write(writer);
    orvo::Serializer::WriteBlock("Marker", writer).finish();
  }
  const uint64_t key = 0x545534f41ull;
  orvo::StasisLocker::open();
  // Both passes must end with the same two clips and scale 3. The first finds a parked set under
  // the key; the second finds an int there, logs the type mismatch and falls back to the bytes.
  for (bool sameType : {true, false}) {
    if (sameType) {
      // What the model parks on the stasis-gather event: a set read from the same blocks.
      AnimationSet parked;
      orvo::MemoryReadStream in(out.data(), out.size());
      orvo::Serializer reader(&in);
      parked.read(reader, 0);
      // parked is destroyed at the end of this branch, before the other set reads, so what is
      // stored here has to outlive it.
      parked.importedSet.storeToStasis(key);
    } else {
      orvo::StasisLocker::store(new orvo::StasisLocker::StoragePayload<int>(1), key);
    }
    AnimationSet set;
    orvo::MemoryReadStream in(out.data(), out.size());
    orvo::Serializer reader(&in);
    kvtest::LogWatch log;
    EXPECT_TRUE(set.read(reader, key));
    EXPECT_EQ(set.importedSet.animationCount(), 2u);
    EXPECT_EQ(set.importedSet.scale, 3.0f);
    EXPECT_EQ(log.contains("Stasis::retrieve payload is of type"), !sameType);
    orvo::Serializer::BlockHeader next;
    // The set's bytes have to be consumed in both passes, even when the clips come from the
    // locker; otherwise the next block found would not be the marker.
    ASSERT_TRUE(reader.findBlock(0, next));
    EXPECT_EQ(orvo::serializerNameText(next.name), "Marker");  // the set's bytes skipped or read
  }
  orvo::StasisLocker::close();
}

// Undo snapshots (packed sets): the parked set is the model's latest, taken only when the
// snapshot holds the same bytes; an older snapshot (the model's file reloaded since) reads its own.
TEST(AnimationSet, PackedSnapshotTakesTheParkedSetOnlyWhenItIsTheSame) {
  Model stored({{0.0f, 4.0f}, {0.0f, 2.0f}});
  orvo::MemoryWriteStream out(4096, 4096);
  {
    // The second argument selects the packed form, and the readers below pass the same value.
    orvo::Serializer writer(&out, 1);
    stored.set.write(writer);
    orvo::Serializer::WriteBlock("Marker", writer).finish();
  }
  const uint64_t key = 0x745534f41ull;
  orvo::StasisLocker::open();
  for (uint32_t parkedClips : {2u, 3u}) {
    SCOPED_TRACE(parkedClips);
    Model parked({{0.0f, 4.0f}, {0.0f, 2.0f}, {1.0f, 1.0f}});
    // For 2 the parked set is rebuilt from the snapshot's own bytes and so equals it. For 3 it
    // keeps its extra clip, and taking it by mistake would show as three clips below.
    if (parkedClips == 2) {
      orvo::MemoryReadStream in(out.data(), out.size());
      orvo::Serializer reader(&in, 1);
      parked.set.importedSet.clear();
      parked.set.read(reader, 0);
    }
    ASSERT_EQ(parked.set.importedSet.animationCount(), parkedClips);
    parked.set.importedSet.storeToStasis(key);
    AnimationSet set;
    orvo::MemoryReadStream in(out.data(), out.size());
    orvo::Serializer reader(&in, 1);
    kvtest::LogWatch log;
    EXPECT_TRUE(set.read(reader, key));
    EXPECT_EQ(set.importedSet.animationCount(), 2u);
    EXPECT_FLOAT_EQ(set.importedSet.getAnimation(1)->len, 2.0f);
    EXPECT_FALSE(log.contains("cannot skip"));
    orvo::Serializer::BlockHeader next;
    ASSERT_TRUE(reader.findBlock(0, next));
    EXPECT_EQ(orvo::serializerNameText(next.name), "Marker");
  }
  orvo::StasisLocker::close();
}

TEST(AnimationSetParts, MatchPartByNameOnlyMovesArchivePartsToANamedNode) {
  orvo::AnimationSet set;
  uint32_t part = 7;
  EXPECT_TRUE(set.matchPartByName("arm", part));  // not from an archive: indices stand
  EXPECT_EQ(part, 7u);
  set.fromAlembic = true;
  // Part names are looked up in clip 0, so an archive set without clips cannot match and must not
  // pretend that the old index stands.
  EXPECT_FALSE(set.matchPartByName("arm", part));  // no clip 0
  ASSERT_TRUE(set.importedSet.addAnimations(1));
  orvo::ImportedAnimation* clip = set.importedSet.getAnimation(0);
  ASSERT_TRUE(clip->allocateObjectAnimations(4));
  const char* names[4] = {"body", "arm", "arm", "armature"};
  for (uint32_t i = 0; i < 4; ++i) clip->getObjectAnimation(i)->partName = names[i];
  EXPECT_TRUE(set.matchPartByName("arm", part));
  EXPECT_EQ(part, 1u);  // the first of equal names
  // A failed lookup leaves part at its earlier value, so callers have to go by the return value.
  EXPECT_FALSE(set.matchPartByName("ar", part));  // a prefix is not a match
  EXPECT_EQ(part, 1u);
}
