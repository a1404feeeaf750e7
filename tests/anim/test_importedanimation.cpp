/*
 * Checks ImportedAnimation as a hierarchy of keyed objects: global transforms, per-frame hashes,
 * inserted parent nodes and two storage forms. Objects refer to their parents by index, and a root
 * is its own parent, which is what ends the walk upwards. Most cases share one five-object clip
 * with keys on object 1, so that a change there must reach objects 2, 3 and 4. The packed form is
 * one buffer of exact size, while the field form goes through a Serializer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "anim/animationdeformer.h"
#include "anim/importedanimation.h"
#include "animtestutil.h"

using orvo::ImportedAnimation;
using orvo::ImportedObjectAnimation;

namespace {

// Objects 0 (root) <- 1 <- 2 <- {3, 4}; object 1 keyed in translation X.
void fiveLevels(ImportedAnimation& r_clip) {
  r_clip.allocateObjectAnimations(5);
  const uint32_t parents[5] = {0, 0, 1, 2, 2};
  for (uint32_t i = 0; i < 5; ++i) {
    ImportedObjectAnimation& o = *r_clip.getObjectAnimation(i);
    o.nodeIndex = o.targetIndex = i;
    o.parentIndex = parents[i];
    o.partName = "part" + std::to_string(i);
  }
  // The value equals the frame from 0 to 10 and holds at 10 afterwards, so expected positions can
  // be read straight off the frame number.
  orvo::KeyFrameSequence& keys = r_clip.getObjectAnimation(1)->localTransform.channels[0]->keys;
  keys.setKeyFrame(0, 0, 0);
  keys.setKeyFrame(10, 10, 0);
}

}  // namespace

TEST(ImportedAnimation, GlobalsChainParentsAndCyclesEndTheWalk) {
  ImportedAnimation clip;
  fiveLevels(clip);
  clip.getObjectAnimation(3)->localTransform.channels[1]->keys.setKeyFrame(2, 0, 0);
  orvo::AffineMatrixD m;
  ASSERT_TRUE(clip.evaluateGlobalTransformDouble(3, 5, m));
  // X 5 comes from object 1, two levels up, at frame 5; Y 2 comes from object 3 itself.
  EXPECT_DOUBLE_EQ(m.m[12], 5.0);
  EXPECT_DOUBLE_EQ(m.m[13], 2.0);
  kvtest::LogWatch log;
  EXPECT_FALSE(clip.evaluateGlobalTransformDouble(9, 0, m));
  EXPECT_TRUE(log.contains("getObjectAnimation 9 exceeds 5"));

  // A cycle 1 -> 2 -> 1 and a parent outside the clip: finite, no recursion.
  clip.getObjectAnimation(1)->parentIndex = 2;
  clip.getObjectAnimation(4)->parentIndex = 77;
  EXPECT_TRUE(clip.evaluateGlobalTransformDouble(3, 5, m));
  EXPECT_NE(clip.getObjectAnimationHashAtFrame(3, 5), 0u);
  EXPECT_TRUE(clip.evaluateGlobalTransformDouble(4, 5, m));
}

TEST(ImportedAnimation, HashFollowsTheObjectAndItsAncestors) {
  ImportedAnimation clip;
  fiveLevels(clip);
  // Object 0 has no keys and no parent above it, so its pose and hash are the same at each frame.
  EXPECT_EQ(clip.getObjectAnimationHashAtFrame(0, 0), clip.getObjectAnimationHashAtFrame(0, 7));
  // Object 3 has no keys here, but object 1 above it moves from 2 to 3, and the hash has to notice
  // that.
  EXPECT_NE(clip.getObjectAnimationHashAtFrame(3, 2), clip.getObjectAnimationHashAtFrame(3, 3));
  // Past the last key at frame 10 the value holds, so the pose and its hash stop changing.
  EXPECT_EQ(clip.getObjectAnimationHashAtFrame(3, 10), clip.getObjectAnimationHashAtFrame(3, 11));
}

TEST(ImportedAnimation, InsertsAnAnimatedParentNode) {
  ImportedAnimation clip;
  fiveLevels(clip);
  // The new node goes to the end of the list as index 5, so existing indices stay valid. It takes
  // over object 2's parent, 1, and both object 2 and its former children 3 and 4 then hang from
  // it.
  ASSERT_TRUE(clip.insertExtraTransformNode(2));
  ASSERT_EQ(clip.getObjectCount(), 6u);
  const ImportedObjectAnimation& aux = *clip.getObjectAnimation(5);
  EXPECT_EQ(aux.partName, "part2Aux");
  EXPECT_EQ(aux.nodeKind, "InsertNode");
  EXPECT_EQ(aux.parentIndex, 1u);
  EXPECT_EQ(clip.getObjectAnimation(2)->parentIndex, 5u);
  EXPECT_EQ(clip.getObjectAnimation(3)->parentIndex, 5u);
  EXPECT_EQ(clip.getObjectAnimation(4)->parentIndex, 5u);
  ASSERT_TRUE(clip.insertExtraTransformNode(0));
  EXPECT_EQ(clip.getObjectAnimation(6)->parentIndex, 6u);  // a root stays a root
  // Keys move from object 1 to its new parent.
  ASSERT_TRUE(clip.insertExtraTransformNode(1));
  EXPECT_EQ(clip.getObjectAnimation(7)->localTransform.channels[0]->keys.getKeyFrameCount(), 2u);
  EXPECT_EQ(clip.getObjectAnimation(1)->localTransform.channels[0]->keys.getKeyFrameCount(), 0u);
  // The clip has 5 + 3 = 8 objects by now, so 40 is out of range.
  EXPECT_FALSE(clip.insertExtraTransformNode(40));
}

TEST(ImportedAnimation, PackedFormsRoundTripAndRefuseHostileBlocks) {
  ImportedAnimation empty;
  empty.name = "abcdefgh";
  EXPECT_EQ(empty.getPackedSize(), 49u);
  ImportedObjectAnimation bare;
  // A new object comes with properties; clearing them leaves just the object's own data in the
  // size.
  bare.properties->clearAll();
  bare.partName = "abc";
  EXPECT_EQ(bare.getPackedSize(), 180u);

  ImportedAnimation clip, back;
  fiveLevels(clip);
  clip.name = "take";
  clip.getObjectAnimation(2)->extendedJoint = true;
  clip.getObjectAnimation(2)->rotationPivot[1] = 3;
  // The buffer has exactly the size the clip reports, and packing and unpacking both rely on it:
  // one byte less is refused further down.
  std::vector<uint8_t> bytes(clip.getPackedSize());
  ASSERT_TRUE(clip.packData(bytes.data(), bytes.size()));
  ASSERT_TRUE(back.unPackData(bytes.data(), bytes.size()));
  ASSERT_EQ(back.getObjectCount(), 5u);
  EXPECT_EQ(back.getObjectAnimation(2)->rotationPivot[1], 3.0f);
  // The hash of object 4 also depends on its ancestors, so equal values cover the parent links and
  // the keys of object 1 as well.
  EXPECT_EQ(back.getObjectAnimationHashAtFrame(4, 6), clip.getObjectAnimationHashAtFrame(4, 6));

  kvtest::LogWatch log;
  EXPECT_FALSE(back.unPackData(bytes.data(), bytes.size() - 1));
  std::vector<uint8_t> versioned = bytes;
  versioned[0] = 1;
  EXPECT_FALSE(back.unPackData(versioned.data(), versioned.size()));
  EXPECT_TRUE(log.contains("header.dataVersion != 0"));
  std::vector<uint8_t> counted = bytes;
  counted[28] = 0xFF;  // object count
  // With the low byte at 0xFF this makes the count 0x7F0000FF, over two billion objects, far more
  // than the buffer could hold.
  counted[31] = 0x7F;
  EXPECT_FALSE(back.unPackData(counted.data(), counted.size()));
  EXPECT_FALSE(back.unPackData(bytes.data(), 39));
}

TEST(ImportedAnimation, FieldFormRoundTripsTargetsAndPivots) {
  ImportedAnimation clip, back;
  fiveLevels(clip);
  // The first three numbers are the axis order and the last three their signs, so axis[0] is 2
  // with sign -1.
  clip.setAxisConversion(2, 0, 1, -1, 1, 1);
  clip.getObjectAnimation(3)->targetIndex = 1;
  clip.getObjectAnimation(4)->extendedJoint = true;
  clip.getObjectAnimation(4)->preRotation[0] = 45;
  clip.getObjectAnimation(0)->addFocalLengthProperty();
  kvtest::roundTrip([&](orvo::Serializer& s) { clip.write(s); }, [&](orvo::Serializer& s) { back.read(s); });
  ASSERT_EQ(back.getObjectCount(), 5u);
  EXPECT_EQ(back.axis[0], 2);
  EXPECT_EQ(back.axisSign[0], -1);
  EXPECT_EQ(back.getObjectAnimation(3)->targetIndex, 1u);
  EXPECT_EQ(back.getObjectAnimation(2)->targetIndex, 2u);
  EXPECT_EQ(back.getObjectAnimation(4)->preRotation[0], 45.0f);
  // Nine transform channels plus the focal length added to object 0.
  EXPECT_EQ(back.getObjectAnimation(0)->properties->getAnimatedPropertyCount(), 10u);
  // The frames lie on a key, between the keys and past the last one. The matrices are compared
  // exactly, so the stored keys and pivots may not lose any precision.
  for (uint32_t f : {0u, 5u, 12u}) {
    orvo::AffineMatrixD a, b;
    clip.evaluateGlobalTransformDouble(4, f, a);
    back.evaluateGlobalTransformDouble(4, f, b);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a.m[i], b.m[i]);
  }
}

TEST(AnimationDeformerVertexCache, PacksToFourBytes) {
  orvo::AnimationDeformerVertexCache deformer, back;
  deformer.objectIndex = 12;
  uint8_t bytes[4];
  ASSERT_EQ(deformer.totalDataSize(), 4u);
  ASSERT_TRUE(deformer.packData(bytes, 4));
  // The size has to match exactly: 5 is refused although it is larger than needed, and bytes has
  // room for just four.
  EXPECT_FALSE(deformer.packData(bytes, 5));
  ASSERT_TRUE(back.unPackData(bytes, 4));
  EXPECT_EQ(back.objectIndex, 12u);
  EXPECT_FALSE(back.unPackData(bytes, 3));
  EXPECT_EQ(back.kind, orvo::DEFORMER_VERTEX_CACHE);
  // No Alembic reader yet: deformation reports that nothing was written.
  EXPECT_FALSE(back.deformMeshSceneObject(nullptr, 0, 12, orvo::DeformTarget{}, 0.5f, false));
}
