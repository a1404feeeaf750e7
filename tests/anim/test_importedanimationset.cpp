/*
 * Builds small animation sets in memory and checks how they are baked, deformed, packed,
 * serialised and remapped. Helpers make the input: a three-object clip, a four-vertex skin rig, a
 * parent chain and a mesh wrapper that the deformers write into. A typical test fills a set, hands
 * it heap-allocated deformers, bakes the world transforms, then deforms a mesh or turns the set
 * into bytes and reads them back. Baking has to come before skinning, because the skin takes its
 * bone matrices from the baked transforms. Round trips are judged by comparing packed bytes, and
 * refusals by the returned value together with the logged message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "anim/animationdeformerblendshapes.h"
#include "anim/animationdeformerskeleton.h"
#include "anim/importedanimationset.h"
#include "animtestutil.h"
#include "core/stasislocker.h"
#include "mesh/mesh.h"
#include "mesh/meshnormals.h"
#include "scene/meshsceneobject.h"

using orvo::AnimationDeformerBlendShapes;
using orvo::AnimationDeformerSkeleton;
using orvo::ImportedAnimationSet;
using orvo::ImportedObjectAnimation;
using orvo::matrix;

namespace {

// One clip of three root objects over 10 frames at 10 fps: 0 the skinned mesh (static),
// 1 a bone moving +X by one unit per frame, 2 a static bone. The clip lasts 10 s, so its
// objects may claim up to 101 frames.
void threeObjects(ImportedAnimationSet& r_set) {
  r_set.addAnimations(1);
  orvo::ImportedAnimation& clip = *r_set.getAnimation(0);
  clip.fps = 10;
  clip.len = 10;
  clip.allocateObjectAnimations(3);
  for (uint32_t i = 0; i < 3; ++i) {
    ImportedObjectAnimation& o = *clip.getObjectAnimation(i);
    // An object that names itself as its parent is a root, so the three transforms do not
    // influence one another.
    o.nodeIndex = o.targetIndex = o.parentIndex = i;
    o.fps = 10;
    o.frameCount = 10;
  }
  // The frame number doubles as the x translation, so a test can read the expected bone offset
  // straight from the time: 0.3 s at 10 fps is frame 3, an offset of 3.
  for (uint32_t f = 0; f < 10; ++f) clip.getObjectAnimation(1)->localTransform.setTranslationKey(f, f, 0, 0, 0);
}

// A rig of 4 vertices: 0 on bone 1, 1 half on each bone, 2 with weights 2 and 2 (normalised),
// 3 without links.
AnimationDeformerSkeleton* fourVertexRig() {
  // The caller receives a raw pointer and has to give it an owner: tests either pass it to a set
  // or wrap it in a unique_ptr.
  auto* skin = new AnimationDeformerSkeleton();
  skin->allocateVertexArrays(4);
  for (uint32_t v = 0; v < 4; ++v) {
    // The rest x equals the vertex index, with y and z left at 0, so a deformed or remapped
    // position tells which vertex it came from.
    skin->restPositions[v * 3] = float(v);
    skin->restNormals[v * 3 + 2] = 1.0f;
    skin->restTangents[v * 3] = 1.0f;
    skin->restBitangents[v * 3 + 1] = 1.0f;
  }
  skin->allocateClusters(2);
  // Cluster 0 follows object 1, the moving bone, and cluster 1 follows object 2, the static one.
  const uint32_t links[2] = {1, 2};
  // Each pair is a vertex index and its weight. Vertex 2 has a weight sum of 4, which gives wrong
  // positions unless the deformer divides by the sum. The lists hold 3 + 2 = 5 links in total, the
  // number the stream and remap tests count on.
  const std::vector<std::vector<std::pair<uint32_t, float>>> lists = {{{0, 1.0f}, {1, 0.5f}, {2, 2.0f}},
                                                                      {{1, 0.5f}, {2, 2.0f}}};
  for (uint32_t c = 0; c < 2; ++c) {
    AnimationDeformerSkeleton::Cluster& cluster = *skin->getCluster(c);
    cluster.allocate(uint32_t(lists[c].size()));
    cluster.linkIndex = links[c];
    for (size_t k = 0; k < lists[c].size(); ++k) {
      cluster.vertexIndices[k] = lists[c][k].first;
      cluster.weights[k] = lists[c][k].second;
    }
  }
  // The per-vertex map is derived from the cluster lists, so it has to be generated after they are
  // filled; later edits to the lists would need another call.
  skin->generateVertexClusterLinkMap();
  return skin;
}

// A scene object with a mesh that has positions but no normals, so a test can tell from a null
// normal attribute that a deformer refused the mesh before adding anything to it.
struct MeshObject {
  explicit MeshObject(uint32_t p_vertices) {
    orvo::MeshDesc desc;
    desc.numVertices = p_vertices;
    // The member initialiser of object runs before this constructor body, so the scene object
    // already exists here although it is declared further down.
    object->mesh = new orvo::Mesh(desc);
    object->mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
  }
  const float* attribute(uint32_t p_slot) { return object->mesh->attribute(p_slot); }
  orvo::SmartReference<orvo::MeshSceneObject> object{new orvo::MeshSceneObject(nullptr)};
};

// Returns the packed bytes of a set, used as its fingerprint when two sets are compared. The
// buffer is sized by totalDataSize, so a mismatch between the computed size and the bytes written
// fails here.
std::vector<uint8_t> packed(const ImportedAnimationSet& p_set) {
  std::vector<uint8_t> bytes(size_t(p_set.totalDataSize()));
  // EXPECT is used because ASSERT returns without a value and so cannot be used in a function that
  // returns the bytes.
  EXPECT_TRUE(p_set.packData(bytes.data(), bytes.size()));
  return bytes;
}

}  // namespace

// All 300 clusters claim vertex 0. The link count per vertex is stored in one byte, so 255 links
// is the limit; the first 255 clusters in order are kept and the later ones dropped, even though
// their weights are larger here.
TEST(AnimationDeformerSkeleton, LinkMapKeepsClusterOrderCapsAt255AndSkipsBadIndices) {
  AnimationDeformerSkeleton skin;
  skin.allocateVertexArrays(2);
  skin.allocateClusters(300);
  for (uint32_t c = 0; c < 300; ++c) {
    // Cluster 0 gets a second link that is filled with an out-of-range vertex below. It must be
    // skipped with a warning and must not be counted for vertex 1.
    skin.getCluster(c)->allocate(c == 0 ? 2 : 1);
    skin.getCluster(c)->vertexIndices[0] = 0;
    skin.getCluster(c)->weights[0] = float(c);
  }
  skin.getCluster(0)->vertexIndices[1] = 2;  // equal to the vertex count
  kvtest::LogWatch log;
  skin.generateVertexClusterLinkMap();
  EXPECT_TRUE(log.contains("vertexIndex(2)>=mExpectedVertexCount(2)?"));
  EXPECT_EQ(skin.linkCount, 255u);
  EXPECT_EQ(skin.linkCounts[0], 255);
  EXPECT_EQ(skin.linkCounts[1], 0);
  for (uint32_t k = 0; k < 255; ++k) EXPECT_EQ(skin.linkClusters[k], k);
}

// A rig becomes rigid when its single cluster holds weights of exactly 1; 0.999 on one vertex is
// enough to keep it a normal skin.
TEST(AnimationDeformerSkeleton, RigidOnlyWithOneClusterOfExactWeights) {
  for (float last : {1.0f, 0.999f}) {
    AnimationDeformerSkeleton skin;
    skin.allocateVertexArrays(3);
    skin.allocateClusters(1);
    skin.getCluster(0)->allocate(3);
    for (uint32_t k = 0; k < 3; ++k) {
      skin.getCluster(0)->vertexIndices[k] = k;
      skin.getCluster(0)->weights[k] = k == 2 ? last : 1.0f;
    }
    skin.generateVertexClusterLinkMap();
    // Runs after the link map has been generated, and drops the per-vertex data from the packed
    // size when the rig qualifies.
    skin.makeRigidIfSingleCluster();
    EXPECT_EQ(skin.rigid, last == 1.0f);
    // 68 bytes are the 40 of the header and 28 for one cluster. The non-rigid rig adds 49 per
    // vertex (four rest arrays of three floats and a one-byte link count) and 6 per link (a 16-bit
    // cluster index and a float weight): 68 + 147 + 18 = 233.
    EXPECT_EQ(skin.totalDataSize(), last == 1.0f ? 68u : 68u + 49 * 3 + 6 * 3);
  }
}

TEST(AnimationDeformerSkeleton, DeformsNormalisedScaledAndKeepsUnlinkedVerticesInPlace) {
  ImportedAnimationSet set;
  threeObjects(set);
  AnimationDeformerSkeleton* skin = fourVertexRig();
  set.addAnimationDeformer(skin);
  set.setScale(2.0f);
  // The deformer reads bone matrices from this cache, so it is filled after the clip is complete
  // and before the first deform call.
  set.cacheAllWorldTransforms();
  MeshObject mesh(4);
  // Frame 3: bone 1 moved +3, bone 2 still; B, O identity.
  ASSERT_TRUE(skin->deformMeshSceneObject(&set, 0, 0, orvo::deformTargetOf(mesh.object.get()), 0.3f, false));
  const float* p = mesh.attribute(orvo::MESH_ATTR_POSITION);
  const float* n = mesh.attribute(orvo::MESH_ATTR_NORMAL);
  EXPECT_NEAR(p[0], 2 * 3.0f, 1e-4);       // (0 + 3) x 2
  // Vertex 1 rests at x = 1 and gets half of the bone's move of 3, so it lands at 2.5 and the
  // scale makes it 5.
  EXPECT_NEAR(p[3], 2 * (1 + 1.5f), 1e-4);  // half the move
  // Weights 2 and 2 become 0.5 and 0.5, giving (2 + 1.5) x 2 = 7. Unnormalised they would count
  // the vertex four times over.
  EXPECT_NEAR(p[6], 2 * (2 + 1.5f), 1e-4);  // weights 2 and 2 normalised
  // No links: the vertex stays at its rest position times the scale, with its rest normal.
  EXPECT_FLOAT_EQ(p[9], 2 * 3.0f);
  EXPECT_EQ(p[10], 0.0f);
  EXPECT_EQ(p[11], 0.0f);
  EXPECT_EQ(n[9], 0.0f);
  EXPECT_EQ(n[10], 0.0f);
  EXPECT_EQ(n[11], 1.0f);
  EXPECT_FLOAT_EQ(n[2], 1.0f);  // the scale leaves normals unit length

  // A clip past the set writes the rest pose; a mesh of another size is refused untouched.
  ASSERT_TRUE(skin->deformMeshSceneObject(&set, 5, 0, orvo::deformTargetOf(mesh.object.get()), 0.3f, false));
  // Vertex 1 is back at x = 1: the rest pose is written without the set's scale of 2, unlike the
  // unlinked vertex above, which was scaled.
  EXPECT_EQ(mesh.attribute(orvo::MESH_ATTR_POSITION)[3], 1.0f);
  MeshObject other(5);
  kvtest::LogWatch log;
  EXPECT_FALSE(skin->deformMeshSceneObject(&set, 0, 0, orvo::deformTargetOf(other.object.get()), 0.3f, false));
  EXPECT_TRUE(log.contains("unexpected vertex count 5, skinning rig setup for 4"));
  // The refusal comes before any attribute is created, so the mesh still has no normals.
  EXPECT_EQ(other.attribute(orvo::MESH_ATTR_NORMAL), nullptr);
}

TEST(AnimationDeformerSkeleton, AssociateFormAndMissingTableEntries) {
  ImportedAnimationSet set;
  threeObjects(set);
  matrix m = matrix::identity();
  m.m[13] = 5.0f;
  // Entry 0 of the table is the identity, so this matrix gets index 1 and index 99 is well past
  // the end.
  const uint32_t bind = set.addMatrix(m);
  AnimationDeformerSkeleton::Cluster cluster;
  // Link mode 1 selects the form that includes the associate matrix; its inverse is what turns the
  // +2 on z below into -2.
  cluster.linkMode = 1;
  cluster.associateMatrixIndex = bind;
  cluster.worldMatrixIndex = 99;  // outside the table: identity with a warning
  matrix link = matrix::identity(), associate = matrix::identity();
  link.m[12] = 1.0f;
  associate.m[14] = 2.0f;
  kvtest::LogWatch log;
  // B · L · A⁻¹ · M · W⁻¹ on the origin: +1 x, -2 z, +5 y.
  const matrix s = orvo::skinClusterMatrix(set, cluster, link, associate, matrix::identity());
  EXPECT_TRUE(log.contains("matrix index 99"));
  // The factors are pure translations, so their offsets simply add up and each axis checks one of
  // them: x the link, y the matrix from the table, z the inverted associate. The missing world
  // matrix contributes nothing.
  EXPECT_FLOAT_EQ(s.m[12], 1.0f);
  EXPECT_FLOAT_EQ(s.m[13], 5.0f);
  EXPECT_FLOAT_EQ(s.m[14], -2.0f);
}

// Covers what the set does with duplicates, null and repeated object indices while it is being
// built, and what clear puts back.
TEST(ImportedAnimationSet, BuildingRules) {
  ImportedAnimationSet set;
  EXPECT_EQ(set.matrixCount(), 1u);
  matrix nan = matrix::identity();
  nan.m[0] = std::nanf("");
  // The table starts with the identity at index 0, and adding an equal matrix returns the existing
  // index without growing it.
  EXPECT_EQ(set.addMatrix(matrix::identity()), 0u);
  EXPECT_EQ(set.addMatrix(nan), 1u);
  // NaN compares unequal to itself, so a matrix that contains one never matches an earlier entry
  // and is appended again under a new index.
  EXPECT_EQ(set.addMatrix(nan), 2u);
  auto* skin = new AnimationDeformerSkeleton();
  kvtest::LogWatch log;
  EXPECT_TRUE(set.addAnimationDeformer(skin));
  // The same pointer is refused a second time; holding it twice would give one deformer two
  // entries in a set that owns its deformers.
  EXPECT_FALSE(set.addAnimationDeformer(skin));
  EXPECT_FALSE(set.addAnimationDeformer(nullptr));
  set.addAnimationDeformerVertexCache(3);
  set.addAnimationDeformerVertexCache(3);
  EXPECT_TRUE(log.contains("addAnimationDeformerVertexCache object 3 already used"));
  // The skin plus two vertex caches: the second cache for object 3 causes a warning but is still
  // added.
  EXPECT_EQ(set.deformerCount(), 3u);
  // Kind 0 matches a deformer of whatever kind on that object, while a specific kind, as in the
  // next check, has to match exactly.
  EXPECT_EQ(set.findAnimationDeformer(3, 0)->kind, orvo::DEFORMER_VERTEX_CACHE);
  EXPECT_EQ(set.findAnimationDeformer(0, orvo::DEFORMER_BLEND_SHAPES), nullptr);
  // Moves the scale away from 1 so that the check after clear proves it was reset.
  set.multiplyScale(3.0f);
  set.clear();
  EXPECT_EQ(set.deformerCount(), 0u);
  // Clearing leaves the identity in the table, so index 0 stays valid for whatever is added next.
  EXPECT_EQ(set.matrixCount(), 1u);
  EXPECT_EQ(set.scale, 1.0f);
}

TEST(ImportedAnimationSet, PackedSizesAndRoundTrip) {
  // 2 clusters, 4 vertices, 6 links: 40 + 56 + 196 + 36.
  AnimationDeformerSkeleton skin;
  skin.allocateVertexArrays(4);
  skin.allocateClusters(2);
  for (uint32_t c = 0; c < 2; ++c) {
    skin.getCluster(c)->allocate(3);
    for (uint32_t k = 0; k < 3; ++k) {
      // Cluster 0 links vertices 0 to 2 and cluster 1 links 1 to 3, which makes six links in
      // total.
      skin.getCluster(c)->vertexIndices[k] = c + k;
      skin.getCluster(c)->weights[k] = 0.5f;
    }
  }
  skin.generateVertexClusterLinkMap();
  EXPECT_EQ(skin.totalDataSize(), 328u);
  // The buffer has room for the extra byte, so the refusal comes from the size check: packing
  // demands the exact size, not merely enough space.
  std::vector<uint8_t> bytes(329);
  kvtest::LogWatch log;
  EXPECT_FALSE(skin.packData(bytes.data(), 329));  // one byte more than its size
  EXPECT_TRUE(log.contains("AnimationDeformerSkeleton::packData - offset 328 expectedSize 329"));

  AnimationDeformerBlendShapes shapes;
  shapes.vertexCount = 10;
  shapes.restPositions.assign(30, 0.0f);
  shapes.shapes.resize(1);
  shapes.shapes[0].vertexIndices = {1, 2, 3};
  shapes.shapes[0].positions.assign(9, 1.0f);
  // 30 rest floats take 120 bytes, three vertex indices 12 and nine shape floats 36. These 168
  // bytes leave 44 for the fixed fields.
  EXPECT_EQ(shapes.totalDataSize(), 212u);

  ImportedAnimationSet set;
  threeObjects(set);
  set.setScale(0.5f);
  set.addAnimationDeformer(fourVertexRig());
  set.addAnimationDeformerVertexCache(2);
  const std::vector<uint8_t> first = packed(set);
  ImportedAnimationSet back;
  ASSERT_TRUE(back.unPackData(first.data(), first.size()));
  EXPECT_EQ(back.scale, 0.5f);
  EXPECT_EQ(back.deformerCount(), 2u);
  // Packing the restored set again must give identical bytes, which compares the whole content
  // without naming each field.
  EXPECT_EQ(packed(back), first);
}

// Imported tracks that lack some of the nine translation, rotation and scale channels (a
// camera with only its focal length, a joint without scale keys) are read with a warning by the
// field form; the packed clip and the set's undo form ("BkdAnms" + "pData") keep them too.
TEST(ImportedAnimationSet, TracksMissingTransformChannelsSurviveEveryForm) {
  const struct {
    const char* name;
    int firstRemoved;  // channels from this one to Scale Z are removed
  } cases[] = {{"no transform channel", 0}, {"no Scale Z", 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImportedAnimationSet set;
    threeObjects(set);
    ImportedObjectAnimation& track = *set.getAnimation(0)->getObjectAnimation(1);
    for (int i = c.firstRemoved; i < orvo::AnimatedTransform::kChannelCount; ++i)
      track.properties->removeProperty(track.localTransform.channels[i]);
    // The channel table still refers to the properties just removed, so it is bound again to the
    // property list before anything uses it.
    track.localTransform.bindChannels(track.properties, false);
    static_cast<orvo::AnimatedPropertyScalar<float>*>(track.addFocalLengthProperty())->keys.setKeyFrame(3, 35.0f, 0);
    // Counted after the removal and after the focal length was added, so this is the number every
    // form has to bring back.
    const uint32_t propertyCount = track.properties->getAnimatedPropertyCount();
    set.cacheAllWorldTransforms();

    // The packed clip.
    orvo::ImportedAnimation& clip = *set.getAnimation(0);
    std::vector<uint8_t> clipBytes(size_t(clip.getPackedSize()));
    ASSERT_TRUE(clip.packData(clipBytes.data(), clipBytes.size()));
    orvo::ImportedAnimation clipBack;
    kvtest::LogWatch log;
    ASSERT_TRUE(clipBack.unPackData(clipBytes.data(), clipBytes.size()));
    // The missing channels cause a warning while reading still succeeds; the property count and
    // the bytes below show that nothing was added or lost.
    EXPECT_TRUE(log.contains("ImportedObjectAnimation::unPackData got xform but no linked TRS props?"));
    EXPECT_EQ(clipBack.getObjectAnimation(1)->properties->getAnimatedPropertyCount(), propertyCount);
    std::vector<uint8_t> clipAgain(size_t(clipBack.getPackedSize()));
    ASSERT_TRUE(clipBack.packData(clipAgain.data(), clipAgain.size()));
    EXPECT_EQ(clipAgain, clipBytes);

    // The set's undo form (purpose 1: packed into one data block) and its scene form.
    for (uint16_t purpose : {uint16_t(1), uint16_t(0)}) {
      SCOPED_TRACE(purpose);
      orvo::MemoryWriteStream out(1024, 1024);
      orvo::Serializer writer(&out, purpose);
      ASSERT_GT(set.write(writer), 0u);
      orvo::MemoryReadStream in(out.data(), out.size());
      orvo::Serializer reader(&in, purpose);
      ImportedAnimationSet back;
      ASSERT_TRUE(back.read(reader));
      ASSERT_EQ(back.animationCount(), 1u);
      EXPECT_EQ(back.getAnimation(0)->getObjectAnimation(1)->properties->getAnimatedPropertyCount(), propertyCount);
      EXPECT_EQ(packed(back), packed(set));
    }
  }
}

// Baking stores one matrix per run of unchanged frames and an index per frame that points to it.
// This checks a long still track, a track without frames and one that moves on every frame.
TEST(ImportedAnimationSet, BakesDistinctFramesOnly) {
  ImportedAnimationSet set;
  threeObjects(set);
  ImportedObjectAnimation& still = *set.getAnimation(0)->getObjectAnimation(2);
  still.frameCount = 100;
  // x is 1 for frames 0 to 49 and 2 for frames 50 to 99, so 100 frames need two matrices and the
  // switch falls exactly at frame 50.
  for (uint32_t f = 0; f < 100; ++f) still.localTransform.setTranslationKey(f, f < 50 ? 1 : 2, 0, 0, 0);
  set.getAnimation(0)->getObjectAnimation(0)->frameCount = 0;
  set.cacheAllWorldTransforms();
  const orvo::AnimatedTransform& two = still.worldTransform;
  ASSERT_EQ(two.cachedFrameCount(), 100u);
  EXPECT_EQ(two.matrixCache.size(), 2u);
  EXPECT_EQ(two.frameMatrixIndex[49], 0u);
  EXPECT_EQ(two.frameMatrixIndex[50], 1u);
  const orvo::AnimatedTransform& none = set.getAnimation(0)->getObjectAnimation(0)->worldTransform;
  // A frame count of 0 still bakes one frame, so there is a matrix to read even for an object
  // without frames.
  EXPECT_EQ(none.cachedFrameCount(), 1u);
  EXPECT_EQ(none.matrixCache.size(), 1u);
  // Object 1 moves by one unit per frame, so none of its 10 frames can share a matrix.
  EXPECT_EQ(set.getAnimation(0)->getObjectAnimation(1)->worldTransform.matrixCache.size(), 10u);
}

// Stasis holds a set's content under a key. Storing moves the content out, retrieving takes it
// back once, and a payload of another type under the same key is refused.
TEST(ImportedAnimationSet, StasisRoundTripAndTypeMismatch) {
  ImportedAnimationSet set;
  threeObjects(set);
  set.addAnimationDeformer(fourVertexRig());
  set.serializedSize = 100;
  const uint64_t key = 0x145534f41ull;
  // Retrieving before the locker is opened has to fail quietly with false.
  EXPECT_FALSE(set.retrieveFromStasis(key));  // no locker
  orvo::StasisLocker::open();
  set.storeToStasis(key);
  EXPECT_EQ(set.animationCount(), 0u);
  // Storing leaves the table with no entries at all, not even the identity that clear keeps.
  EXPECT_EQ(set.matrixCount(), 0u);
  EXPECT_TRUE(set.retrieveFromStasis(key));
  EXPECT_EQ(set.animationCount(), 1u);
  EXPECT_EQ(set.deformerCount(), 1u);
  // The first retrieval removed the payload, so the key finds nothing the second time.
  EXPECT_FALSE(set.retrieveFromStasis(key));
  // Puts an int under the same key, so the key is found but the type does not match what the set
  // expects.
  orvo::StasisLocker::store(new orvo::StasisLocker::StoragePayload<int>(3), key);
  kvtest::LogWatch log;
  EXPECT_FALSE(set.retrieveFromStasis(key));
  EXPECT_TRUE(log.contains("Stasis::retrieve payload is of type"));
  // The locker is shared state reached through static calls, so it is closed here and does not
  // carry over into other tests.
  orvo::StasisLocker::close();
}

TEST(ImportedAnimationSet, RandomMutationsOfAPackedSetAreRefusedOrReadSafely) {
  ImportedAnimationSet set;
  threeObjects(set);
  set.addAnimationDeformer(fourVertexRig());
  auto* shapes = new AnimationDeformerBlendShapes();
  shapes->objectIndex = 0;
  shapes->vertexCount = 4;
  // The shape uses the skin's rest positions; object 0 has a skin in this set, so the flag has to
  // be true or the deformer would refuse to run.
  shapes->shared = true;
  shapes->animations.push_back(std::make_unique<orvo::ImportededBlendShapeAnimation>());
  shapes->animations[0]->channels.push_back(std::make_unique<orvo::ImportededBlendShapeChannel>());
  shapes->animations[0]->channels[0]->setInBetweenCount(1);
  shapes->animations[0]->channels[0]->fullWeights[0] = 1.0;
  shapes->animations[0]->channels[0]->influence->keys.setKeyFrame(1.0, 0, 0);
  shapes->shapes.resize(1);
  shapes->shapes[0].vertexIndices = {1, 3};
  shapes->shapes[0].positions.assign(6, 1.0f);
  set.addAnimationDeformer(shapes);
  const std::vector<uint8_t> original = packed(set);
  // The fixed seed makes the same 200 rounds of edits come back on each run, so a failing round
  // can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> bytes = original;
    const int edits = 1 + int(random() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = random() % bytes.size();
      switch (random() % 3) {
        case 0: bytes[at] = uint8_t(random()); break;
        case 1: bytes[at] ^= uint8_t(1u << (random() % 8)); break;
        // Four 0xFF bytes turn a 32-bit count or index into its largest value and a float into
        // NaN. The bound stops the run at the end of the buffer.
        default: for (size_t k = at; k < std::min(bytes.size(), at + 4); ++k) bytes[k] = 0xFF; break;
      }
    }
    // About one round in five also cuts the data short, at a random length that may be 0.
    if (random() % 5 == 0) bytes.resize(random() % bytes.size());
    ImportedAnimationSet back;
    // Being refused is a valid outcome for changed bytes, so the round simply ends.
    if (!back.unPackData(bytes.data(), bytes.size())) continue;
    // Whatever was accepted can be deformed and packed again without harm.
    MeshObject mesh(4);
    for (uint32_t d = 0; d < back.deformerCount(); ++d) {
      // The result is ignored, since a deformer may well refuse the mesh. The test is about these
      // calls finishing without a crash or a bad memory access.
      back.getAnimationDeformer(d)->deformMeshSceneObject(&back, 0, 0, orvo::deformTargetOf(mesh.object.get()), 0.25f, false);
    }
    std::vector<uint8_t> again(size_t(back.totalDataSize()));
    back.packData(again.data(), again.size());
  }
}

// A blend shape may share the skin's rest positions only if its object has a skin, and has to
// share them if it has one. Either mismatch makes the deform call return false with a warning.
TEST(AnimationDeformerBlendShapes, SharingMustMatchTheSkinAndAffectedVerticesAreSorted) {
  ImportedAnimationSet set;
  threeObjects(set);
  auto* shapes = new AnimationDeformerBlendShapes();
  shapes->vertexCount = 4;
  shapes->restPositions.assign(12, 0.0f);
  shapes->shapes.resize(2);
  shapes->shapes[0].vertexIndices = {3, 1, 9};  // 9 is past the mesh
  shapes->shapes[1].vertexIndices = {1, 2};
  std::vector<uint32_t> affected;
  shapes->collectAffectedVertices(affected);
  // Shapes alone do not count: without a channel in some clip nothing can move a vertex, so the
  // list stays empty.
  EXPECT_TRUE(affected.empty());  // no channel in any clip
  shapes->animations.push_back(std::make_unique<orvo::ImportededBlendShapeAnimation>());
  shapes->animations[0]->channels.push_back(std::make_unique<orvo::ImportededBlendShapeChannel>());
  shapes->collectAffectedVertices(affected);
  // The lists {3, 1, 9} and {1, 2} are merged, sorted and freed of duplicates; 9 is dropped
  // because the mesh has 4 vertices.
  EXPECT_EQ(affected, (std::vector<uint32_t>{1, 2, 3}));
  set.addAnimationDeformer(shapes);
  MeshObject mesh(4);
  // Own rest positions while the object has a skin, then sharing without one.
  AnimationDeformerSkeleton* skin = fourVertexRig();
  set.addAnimationDeformer(skin);
  const struct {
    bool shared;
    bool withSkin;
    const char* warning;
  } cases[] = {{false, true, "object 0 does not expect shared buffer"}, {true, false, "object 0 expects shared buffer"}};
  for (const auto& c : cases) {
    shapes->shared = c.shared;
    // Moving the skin to object 1 leaves object 0 without one, which avoids building a second set.
    skin->objectIndex = c.withSkin ? 0 : 1;
    kvtest::LogWatch log;
    EXPECT_FALSE(shapes->deformMeshSceneObject(&set, 0, 0, orvo::deformTargetOf(mesh.object.get()), 0.0f, false));
    EXPECT_TRUE(log.contains(c.warning)) << c.warning;
  }
}

// A square of two triangles skinned to static bones, with a shape key that lifts one corner:
// the skin takes over the shape's normals, so the lifted corner still shades as tilted.
TEST(AnimationDeformerBlendShapes, ASkinMovingTheBlendKeepsTheShapesNormals) {
  ImportedAnimationSet set;
  threeObjects(set);
  auto* skin = new AnimationDeformerSkeleton();
  skin->allocateVertexArrays(4);
  const float square[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  std::copy(square, square + 12, skin->restPositions.begin());
  for (uint32_t v = 0; v < 4; ++v) {
    skin->restNormals[v * 3 + 2] = 1.0f;
    skin->restTangents[v * 3] = 1.0f;
    skin->restBitangents[v * 3 + 1] = 1.0f;
  }
  skin->allocateClusters(1);
  AnimationDeformerSkeleton::Cluster& cluster = *skin->getCluster(0);
  cluster.allocate(4);
  cluster.linkIndex = 2;  // the static bone
  for (uint32_t v = 0; v < 4; ++v) {
    cluster.vertexIndices[v] = v;
    cluster.weights[v] = v == 3 ? 0.0f : 1.0f;  // vertex 3 keeps its place, unlinked
  }
  skin->generateVertexClusterLinkMap();
  auto* shapes = new AnimationDeformerBlendShapes();
  shapes->shared = true;
  shapes->vertexCount = 4;
  shapes->shapes.resize(1);
  shapes->shapes[0].vertexIndices = {2};
  shapes->shapes[0].positions = {1.0f, 1.0f, 1.0f};
  shapes->animations.push_back(std::make_unique<orvo::ImportededBlendShapeAnimation>());
  auto channel = std::make_unique<orvo::ImportededBlendShapeChannel>();
  channel->setInBetweenCount(1);
  // The influence below is keyed at 100, the same as this full weight, so the shape is applied
  // completely.
  channel->fullWeights = {100.0};
  channel->shapeIndices = {0};
  channel->influence->keys.setKeyFrame(100.0, 0, orvo::KEYFRAME_LINEAR);
  shapes->animations[0]->channels.push_back(std::move(channel));
  set.addAnimationDeformer(shapes);
  set.addAnimationDeformer(skin);
  set.cacheAllWorldTransforms();

  MeshObject mesh(4);
  // The mesh made by MeshObject has no indices, and normals need triangles, so it is replaced by
  // one with six indices.
  mesh.object->mesh = new orvo::Mesh([] {
    orvo::MeshDesc desc;
    desc.numVertices = 4;
    desc.numIndices = 6;
    return desc;
  }());
  mesh.object->mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
  const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
  std::copy(triangles, triangles + 6, mesh.object->mesh->indices());
  // The call goes to the blend shapes, and the skin on the same object is applied to their result,
  // as sharing requires.
  ASSERT_TRUE(shapes->deformMeshSceneObject(&set, 0, 0, orvo::deformTargetOf(mesh.object.get()), 0.0f, false));
  const float* p = mesh.attribute(orvo::MESH_ATTR_POSITION);
  EXPECT_FLOAT_EQ(p[8], 1.0f);  // the corner lifted
  // The shape's own normals, from its positions.
  orvo::SmartReference<orvo::Mesh> shaped(new orvo::Mesh([] {
    orvo::MeshDesc desc;
    desc.numVertices = 4;
    desc.numIndices = 6;
    return desc;
  }()));
  // The skin's one bone does not move, so the deformed positions are still those of the shape and
  // can serve as input for the expected normals.
  std::copy(p, p + 12, shaped->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3));
  std::copy(triangles, triangles + 6, shaped->indices());
  shaped->setVertexAttribute(orvo::MESH_ATTR_NORMAL, 3);
  ASSERT_TRUE(orvo::computeFusedNormals(shaped));
  const float* expected = shaped->attribute(orvo::MESH_ATTR_NORMAL);
  const float* n = mesh.attribute(orvo::MESH_ATTR_NORMAL);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(n[i], expected[i], 1e-5) << i;
  // This is the z of vertex 0, which belongs to both triangles. With the corner lifted their
  // normals point along (0, -1, 1) and (-1, 0, 1); the sum (-1, -1, 2) has a unit z of about 0.82,
  // against 1 for the flat square.
  EXPECT_LT(n[2], 0.99f);  // tilted, not the flat rest normal
}

TEST(AnimationDeformerSkeleton, RigStreamHoldsCountsClustersAndTheLinkMap) {
  std::unique_ptr<AnimationDeformerSkeleton> skin(fourVertexRig());
  orvo::MemoryWriteStream out(256, 256);
  ASSERT_TRUE(skin->writeRigToStream(out));
  // 6 values, 2 clusters of 7, then 4 link counts, 5 cluster indices and 5 weights.
  ASSERT_EQ(out.size(), 24 + 56 + 4 + 10 + 20);
  uint32_t head[6];
  // Copied out with memcpy, so the stream's bytes need not be aligned for 32-bit reads.
  std::memcpy(head, out.data(), sizeof(head));
  // The first three values are the cluster, vertex and link counts; the last one is stored signed,
  // hence the cast below.
  EXPECT_EQ(head[0], 2u);
  EXPECT_EQ(head[1], 4u);
  EXPECT_EQ(head[2], 5u);
  EXPECT_EQ(int32_t(head[5]), -2);
}

// Finding the place of an influence between full weights involves a division by their distance.
// The sets cover a zero weight, a negative one, two equal ones, an unsorted list and one so small
// that 2.5 / 1e-300 fits a double but overflows a float.
TEST(AnimationDeformerBlendShapes, FullWeightsOutOfOrderNeverGiveNonFinitePositions) {
  const std::vector<std::vector<double>> weightSets = {{0.0}, {-1.0}, {0.0, 0.0}, {3.0, 1.0, 2.0}, {1e-300}};
  for (const std::vector<double>& weights : weightSets) {
    ImportedAnimationSet set;
    threeObjects(set);
    auto* shapes = new AnimationDeformerBlendShapes();
    shapes->vertexCount = 4;
    // There is no skin in this set, so the shape brings its own rest positions.
    shapes->restPositions.assign(12, 0.0f);
    shapes->shapes.resize(1);
    shapes->shapes[0].vertexIndices = {1};
    shapes->shapes[0].positions = {1.0f, 1.0f, 1.0f};
    shapes->animations.push_back(std::make_unique<orvo::ImportededBlendShapeAnimation>());
    auto channel = std::make_unique<orvo::ImportededBlendShapeChannel>();
    channel->setInBetweenCount(uint32_t(weights.size()));
    channel->fullWeights = weights;
    // The influence of 2.5 lies beyond the single weights and inside the range of the unsorted
    // list.
    channel->influence->keys.setKeyFrame(2.5, 0, orvo::KEYFRAME_LINEAR);
    shapes->animations[0]->channels.push_back(std::move(channel));
    set.addAnimationDeformer(shapes);
    MeshObject mesh(4);
    ASSERT_TRUE(shapes->deformMeshSceneObject(&set, 0, 0, orvo::deformTargetOf(mesh.object.get()), 0.0f, false));
    const float* p = mesh.attribute(orvo::MESH_ATTR_POSITION);
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(std::isfinite(p[i])) << weights[0] << " " << i;
  }
}

namespace {

// A clip of p_objects objects chained each to the one before (object 0 the root), each claiming
// p_frames frames; the clip is long enough for them at 30 fps.
void chainedObjects(ImportedAnimationSet& r_set, uint32_t p_objects, uint32_t p_frames) {
  r_set.addAnimations(1);
  orvo::ImportedAnimation& clip = *r_set.getAnimation(0);
  clip.fps = 30;
  // A clip holds its length times fps plus one frames, so this length leaves room for p_frames.
  clip.len = float(p_frames) / 30.0f;
  clip.allocateObjectAnimations(p_objects);
  for (uint32_t i = 0; i < p_objects; ++i) {
    ImportedObjectAnimation& o = *clip.getObjectAnimation(i);
    o.nodeIndex = o.targetIndex = i;
    // Object 0 is its own parent and thus the root. Since an object depends on the whole chain
    // above it, a key on object 0 changes the baked frames of the others too.
    o.parentIndex = i == 0 ? 0 : i - 1;
    o.fps = 30;
    o.frameCount = p_frames;
  }
}

// The frames where a new baked matrix starts, found by hashing every frame as the baking rule
// states it.
std::vector<uint32_t> startsByHashingEveryFrame(const orvo::ImportedAnimation& p_clip, uint32_t p_object) {
  // Frame 0 starts the first matrix whatever its content, which also fits an object without
  // frames, as that one still bakes a single frame.
  std::vector<uint32_t> starts{0};
  const uint32_t frames = p_clip.getObjectAnimation(p_object)->frameCount;
  for (uint32_t f = 1; f < frames; ++f) {
    if (p_clip.getObjectAnimationHashAtFrame(p_object, f) != p_clip.getObjectAnimationHashAtFrame(p_object, f - 1))
      starts.push_back(f);
  }
  return starts;
}

// A file that cannot be opened gives an empty vector, so callers have to check for that before
// they use the bytes.
std::vector<uint8_t> fileBytes(const std::filesystem::path& p_path) {
  std::ifstream in(p_path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(ImportedAnimationSet, BakingHashesOnlyFramesWhereAKeyCanChangeTheObject) {
  // Random keys on a chain of three, some stored out of frame order: the baked starts are those
  // of hashing every frame.
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    ImportedAnimationSet set;
    chainedObjects(set, 3, 120);
    orvo::ImportedAnimation& clip = *set.getAnimation(0);
    for (uint32_t i = 0; i < 3; ++i) {
      for (int c = 0; c < orvo::AnimatedTransform::kChannelCount; ++c) {
        if (random() % 3 != 0) continue;
        orvo::KeyFrameSequence& keys = clip.getObjectAnimation(i)->localTransform.channels[c]->keys;
        const uint32_t count = random() % 4;
        // The arguments are value, frame and interpolation. Frames run up to 139 while the objects
        // end at 119, so some keys lie past the last baked frame.
        for (uint32_t k = 0; k < count; ++k) keys.setKeyFrame(double(random() % 5), random() % 140, random() % 3);
        if (keys.getKeyFrameCount() > 1 && random() % 2) {
          orvo::KeyFrame first = keys.getKeyFrame(0), last = keys.getKeyFrame(keys.getKeyFrameCount() - 1);
          // Swapping the first and last key leaves the sequence out of frame order, so baking
          // cannot rely on neighbouring keys being neighbours in time.
          keys.overwriteKeyFrame(0, last);
          keys.overwriteKeyFrame(keys.getKeyFrameCount() - 1, first);
        }
      }
    }
    set.cacheAllWorldTransforms();
    for (uint32_t i = 0; i < 3; ++i) {
      // cacheFrames lists the frame where each baked matrix begins, so it can be compared directly
      // with the starts found by hashing all frames.
      EXPECT_EQ(clip.getObjectAnimation(i)->worldTransform.cacheFrames, startsByHashingEveryFrame(clip, i))
          << "round " << round << " object " << i;
    }
  }
  // Two million frames keyed over ten of them: ten changes, the rest share two matrices.
  ImportedAnimationSet set;
  // Two million stays just below the limit of 2097152 baked frames. Hashing each of them would be
  // slow, which is why this part checks known numbers.
  chainedObjects(set, 1, 2000000);
  ImportedObjectAnimation& object = *set.getAnimation(0)->getObjectAnimation(0);
  object.localTransform.setTranslationKey(1000, 0, 0, 0, orvo::KEYFRAME_LINEAR);
  object.localTransform.setTranslationKey(1010, 10, 0, 0, orvo::KEYFRAME_LINEAR);
  set.cacheAllWorldTransforms();
  const orvo::AnimatedTransform& baked = object.worldTransform;
  ASSERT_EQ(baked.cachedFrameCount(), 2000000u);
  // One matrix for the frames up to 1000 and one for each of the frames 1001 to 1010; the last of
  // them holds until the end of the clip.
  EXPECT_EQ(baked.matrixCache.size(), 11u);
  EXPECT_EQ(baked.frameMatrixIndex[1000], 0u);
  EXPECT_EQ(baked.frameMatrixIndex[1001], 1u);
  EXPECT_EQ(baked.frameMatrixIndex[1999999], 10u);
  EXPECT_FLOAT_EQ(baked.getMatrixAtFrameIndex(1999999).m[12], 10.0f);
}

// Reading a set checks the claimed frame counts before baking. Packing does not, so the oversized
// sets can be made with the normal writer. The frames a clip holds are its length times fps,
// rounded up, plus one: 31.5 / 30 s at 30 fps gives 32 + 1 = 33.
TEST(ImportedAnimationSet, FrameCountsBeyondTheClipOrTheBakingBoundsAreRefused) {
  struct Case {
    const char* name;
    uint32_t objects, frames;
    float len;  // below 0: as long as the frames need
    bool accepted;
    const char* message;
  };
  // In the last case 16 x 70000 = 1120000 frames stay within the frame limit, but object n of the
  // chain needs n evaluations: 1 + 2 + ... + 16 = 136, times 70000 gives 9520000.
  const Case cases[] = {
      {"a 1 s clip at 30 fps holds 31 frames", 1, 31, 1.0f, true, ""},
      {"one frame more than the clip", 1, 32, 1.0f, false, "claims 32 frames, but the clip holds 31"},
      {"a last partial frame counts", 1, 33, 31.5f / 30.0f, true, ""},
      {"a clip without a length holds one frame", 1, 2, std::nanf(""), false, "claims 2 frames, but the clip holds 1"},
      {"more frames in all than a set may bake", 3, 1000000, -1.0f, false, "the set bakes 3000000 frames, more than 2097152"},
      {"chains evaluated too often", 16, 70000, -1.0f, false, "over 9520000 object evaluations, more than 8388608"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportedAnimationSet set;
    chainedObjects(set, c.objects, c.frames);
    // Written as a negated comparison so that the NaN length is stored as well; a test for len >=
    // 0 would skip it and leave the clip at its computed length.
    if (!(c.len < 0.0f)) set.getAnimation(0)->len = c.len;
    const std::vector<uint8_t> bytes = packed(set);
    ImportedAnimationSet back;
    kvtest::LogWatch log;
    EXPECT_EQ(back.unPackData(bytes.data(), bytes.size()), c.accepted);
    // A refused set reports exactly one error, so a check that logs once per object or per frame
    // would fail here.
    EXPECT_EQ(log.errors(), c.accepted ? 0u : 1u);
    if (!c.accepted) {
      EXPECT_TRUE(log.contains(c.message));
    }
  }
}

TEST(ImportedAnimationSet, DamagedFilesAreRefusedWithOneError) {
  // Sets found by fuzzing and made by hand, each claiming millions of frames of a short clip:
  // refused once, before anything is baked (the fuzzed one also has damaged keys, which their
  // own reader reports).
  const char* source = std::getenv("KV_SOURCE_DIR");
  // Without the environment variable the files are looked up relative to the working directory.
  const std::filesystem::path folder = std::filesystem::path(source ? source : ".") / "tests/data/anim/hostile";
  const struct {
    const char* file;
    const char* message;
  } cases[] = {
      {"slow-8x16m.blk", "object 0 of clip 0 claims 16777216 frames, but the clip holds 31"},
      {"slow-16m-frames.blk", "claims 16777216 frames, but the clip holds 2"},
      {"fuzz-timeout-8m-frames.blk", "claims 8257538 frames"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> bytes = fileBytes(folder / c.file);
    // A missing file would also be refused by the reader, so the test stops here before that could
    // pass for a correct refusal.
    ASSERT_FALSE(bytes.empty());
    orvo::MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    orvo::Serializer serializer(&in);
    ImportedAnimationSet set;
    kvtest::LogWatch log;
    EXPECT_FALSE(set.read(serializer));
    // Counts the refusal message instead of all errors, because the fuzzed file makes the key
    // reader log errors of its own.
    EXPECT_EQ(log.count("the set is refused"), 1u);
    EXPECT_TRUE(log.contains(c.message));
  }
}

namespace {

// Reads a set, writes it, reads that and writes again. The two written forms are compared with
// each other and not with the input, since the input announces links it does not hold. A failed
// ASSERT leaves this helper alone, and the caller goes on with the next file.
void checkRigWritesBack(const std::vector<uint8_t>& p_bytes) {
  ASSERT_FALSE(p_bytes.empty());
  auto readSet = [](const std::vector<uint8_t>& p_data, ImportedAnimationSet& r_set) {
    orvo::MemoryReadStream in(p_data.data(), int64_t(p_data.size()));
    orvo::Serializer reader(&in);
    return r_set.read(reader);
  };
  auto writeSet = [](ImportedAnimationSet& r_set) {
    orvo::MemoryWriteStream out(0, 4096);
    orvo::Serializer writer(&out);
    r_set.write(writer);
    return std::vector<uint8_t>(out.data(), out.data() + out.size());
  };
  ImportedAnimationSet read, reread;
  ASSERT_TRUE(readSet(p_bytes, read));
  // The packed copy must be smaller than the file; a size computed from the announced link count
  // would be far larger.
  EXPECT_LT(read.totalDataSize(), p_bytes.size());
  const std::vector<uint8_t> once = writeSet(read);
  ASSERT_TRUE(readSet(once, reread));
  EXPECT_EQ(writeSet(reread), once);
}

}  // namespace

TEST(ImportedAnimationSet, ARigReadWithoutItsLinkArraysWritesBackWithoutThem) {
  // Found by fuzzing: a skin rig whose link blocks are missing is kept (the reader warns).
  // Writing the set back must leave the missing arrays out instead of reading past them, and
  // the link count the rig announced without the arrays behind it (over a billion in the second
  // file) must not size the set's packed copy.
  const char* source = std::getenv("KV_SOURCE_DIR");
  const std::filesystem::path folder = std::filesystem::path(source ? source : ".") / "tests/data/anim/hostile";
  for (const char* file : {"fuzz-rig-without-link-arrays.blk", "fuzz-rig-claiming-gigabytes-of-links.blk"}) {
    SCOPED_TRACE(file);
    checkRigWritesBack(fileBytes(folder / file));
  }
}

// A tangent step that split vertex 1 into new vertices 1 and 2 (and renumbered 2 and 3): the
// rig's links, rest arrays and cluster lists follow, and the blend shapes' lists too; a source
// that names no vertex leaves both unchanged.
TEST(AnimationDeformerSkeleton, RemapFollowsSplitVertices) {
  std::unique_ptr<AnimationDeformerSkeleton> skin(fourVertexRig());
  // Entry k names the old vertex that new vertex k is copied from, so old vertex 1 appears twice
  // and old 2 and 3 become 3 and 4.
  const std::vector<uint32_t> sources = {0, 1, 1, 2, 3};
  // The rig has vertices 0 to 3, so source 4 is out of range; the whole list is checked before
  // anything changes.
  EXPECT_FALSE(skin->remapVertices({0, 4}));
  EXPECT_EQ(skin->vertexCount, 4u);
  ASSERT_TRUE(skin->remapVertices(sources));
  EXPECT_EQ(skin->vertexCount, 5u);
  EXPECT_EQ(skin->linkCounts, (std::vector<uint8_t>{1, 2, 2, 2, 0}));
  // The five links grow by the two of the duplicated vertex 1. The unlinked vertex, now number 4,
  // keeps a count of 0.
  EXPECT_EQ(skin->linkCount, 7u);
  EXPECT_EQ(skin->linkClusters, (std::vector<uint16_t>{0, 0, 1, 0, 1, 0, 1}));
  // Links are stored vertex by vertex, and the weights are copied as they were: the 2 and 2 of the
  // old vertex 2 stay unnormalised.
  EXPECT_EQ(skin->linkWeights, (std::vector<float>{1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 2.0f, 2.0f}));
  for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(skin->restPositions[3 * k], float(sources[k])) << k;
  EXPECT_EQ(skin->restNormals.size(), 15u);
  // The cluster lists are renumbered along with the map: old vertices 1 and 2 turn into 1, 2 and
  // 3, so generating the map again would give the same links.
  EXPECT_EQ(skin->getCluster(1)->vertexIndices, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(skin->getCluster(1)->vertexCount, 3u);
  EXPECT_EQ(skin->getCluster(0)->weights, (std::vector<float>{1.0f, 0.5f, 0.5f, 2.0f}));

  AnimationDeformerBlendShapes blend;
  blend.vertexCount = 4;
  blend.restPositions = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0};
  blend.shapes.resize(1);
  blend.shapes[0].vertexIndices = {1, 3};
  blend.shapes[0].positions = {1, 1, 0, 3, 1, 0};
  EXPECT_FALSE(blend.remapVertices({7}));
  ASSERT_TRUE(blend.remapVertices(sources));
  EXPECT_EQ(blend.vertexCount, 5u);
  // Old vertex 1 becomes 1 and 2, old vertex 3 becomes 4. The shape positions are repeated in
  // step, three floats per index, so both copies of the split vertex move together and no gap
  // opens between them.
  EXPECT_EQ(blend.shapes[0].vertexIndices, (std::vector<uint32_t>{1, 2, 4}));
  EXPECT_EQ(blend.shapes[0].positions, (std::vector<float>{1, 1, 0, 1, 1, 0, 3, 1, 0}));
  EXPECT_EQ(blend.restPositions, (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}));
}
