// Scene objects outside a scene: tree editing with world matrices, visibility, picking,
// bounds, pivots and the "SObject" block in each stream mode.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "core/memorystream.h"
#include "core/serializer.h"
#include "resource/resource.h"
#include "scene/camerasceneobject.h"
#include "scene/transformsceneobject.h"

namespace {

using orvo::matrix;
using orvo::SceneObject;
using orvo::Serializer;
using orvo::SmartReference;
using orvo::Vector3;

// A unit sphere around the object's origin with counters of the notifications it hears.
class Ball : public orvo::TransformSceneObject {
 public:
  explicit Ball(const char* p_name) : TransformSceneObject(nullptr) { name = p_name; }
  uint32_t getTypeCode() const override { return orvo::fourCC("BALL"); }
  void parentChanged() override { ++parentChanges; }
  void transformChanged() override { ++transformChanges; }
  bool getBounds(orvo::Bounds& r_box) override {
    const matrix w = getWorldTransform();
    r_box = {{w.m[12] - 1, w.m[13] - 1, w.m[14] - 1}, {w.m[12] + 1, w.m[13] + 1, w.m[14] + 1}};
    return hasBounds;
  }
  bool intersectRay(const Vector3& o, const Vector3& d, float& t, bool, float, bool) override {
    const float b = o.x * d.x + o.y * d.y + o.z * d.z;
    const float c = o.x * o.x + o.y * o.y + o.z * o.z - 1.0f;
    const float disc = b * b - c;
    if (disc < 0) return false;
    const float hit = -b - std::sqrt(disc);
    if (hit < 0 || hit >= t) return false;
    t = hit;
    return true;
  }
  int parentChanges = 0;
  int transformChanges = 0;
  bool hasBounds = true;
};

SmartReference<Ball> ball(const char* p_name) { return new Ball(p_name); }

matrix trs(float p_tx, float p_ty, float p_tz, float p_rotY, float p_scale) {
  orvo::XForm x;
  x.translation[0] = p_tx, x.translation[1] = p_ty, x.translation[2] = p_tz;
  x.rotation[1] = p_rotY;
  x.scale[0] = x.scale[1] = x.scale[2] = p_scale;
  return x.getMatrix();
}

void expectMatrixNear(const matrix& p_got, const matrix& p_want) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(p_got.m[i], p_want.m[i], 1e-4f) << "element " << i;
}

TEST(SceneObjectTree, AttachingKeepsWorldOrLocalAsAsked) {
  auto root = ball("root"), a = ball("a"), b = ball("b");
  root->addChild(a, true);
  root->addChild(b, true);
  a->setLocalTransform(trs(1, 2, 3, 30, 2));
  b->setLocalTransform(trs(-4, 0, 1, -60, 0.5f));

  auto child = ball("child");
  child->setLocalTransform(trs(5, 5, 5, 10, 3));
  a->addChild(child, true);  // a detached object ends with the identity as world matrix
  expectMatrixNear(child->getWorldTransform(), matrix::identity());

  child->setLocalTransform(trs(1, 0, 0, 45, 1));
  const matrix world = child->getWorldTransform();
  b->addChild(child, true);
  expectMatrixNear(child->getWorldTransform(), world);
  EXPECT_EQ(a->getChildCount(), 0u);

  const matrix local = child->getLocalTransform();
  a->addChild(child, false);
  expectMatrixNear(child->getLocalTransform(), local);
  expectMatrixNear(child->getWorldTransform(), orvo::applyThen(local, a->getWorldTransform()));

  // Re-adding an existing child, or removing a stranger, changes nothing and notifies nobody.
  const int notices = child->parentChanges;
  a->addChild(child, true);
  EXPECT_FALSE(b->removeChild(child.get()));
  EXPECT_EQ(child->parentChanges, notices);

  // insertChild moves an existing child to the new position and keeps its world matrix.
  auto c2 = ball("c2");
  a->addChild(c2, true);
  a->insertChild(c2, 0);
  EXPECT_EQ(a->getChild(0).get(), c2.get());
  EXPECT_EQ(a->getChildCount(), 2u);
  a->insertChild(child, 99);
  EXPECT_EQ(a->getChild(1).get(), child.get());
}

// A group of 200000 children (a large model's parts) is built in time that grows with the
// count, where each addition searched the children before it (four seconds); the order is the
// order of addition and an existing child added again stays where it is.
TEST(SceneObjectTree, ManyChildrenAreAddedInLinearTime) {
  auto group = ball("group");
  std::vector<SmartReference<Ball>> parts;
  for (int i = 0; i < 200000; ++i) parts.push_back(ball("part"));
  const auto start = std::chrono::steady_clock::now();
  for (const SmartReference<Ball>& part : parts) group->addChild(part, false);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 0.5) << "adding 200000 children";
  group->addChild(parts[0], false);
  ASSERT_EQ(group->getChildCount(), parts.size());
  EXPECT_EQ(parts[0]->parentChanges, 1);
  for (size_t i : {size_t(0), size_t(1), parts.size() - 1}) EXPECT_EQ(group->getChild(uint32_t(i)).get(), parts[i].get());
  EXPECT_TRUE(group->removeChild(parts.back().get()));
  EXPECT_FALSE(group->removeChild(parts.back().get()));
  EXPECT_EQ(group->getChildCount(), parts.size() - 1);
}

TEST(SceneObjectTree, RefusesCyclesAndKeepsLocalUnderCollapsedSpaces) {
  auto root = ball("root"), group = ball("group"), leaf = ball("leaf");
  root->addChild(group, true);
  group->addChild(leaf, true);
  leaf->addChild(root, true);   // an ancestor
  leaf->insertChild(group, 0);  // its parent
  group->addChild(group, true);  // itself
  EXPECT_EQ(root->getParent(), nullptr);
  EXPECT_EQ(group->getParent(), root.get());
  EXPECT_EQ(leaf->getChildCount(), 0u);

  // A parent scaled to zero has no inverse: the moved object keeps its local matrix.
  auto flat = ball("flat");
  root->addChild(flat, true);
  flat->setLocalTransform(trs(0, 0, 0, 0, 0));
  leaf->setLocalTransform(trs(1, 2, 3, 0, 1));
  const matrix local = leaf->getLocalTransform();
  flat->addChild(leaf, true);
  expectMatrixNear(leaf->getLocalTransform(), local);
  leaf->setWorldTransform(trs(7, 7, 7, 0, 1));
  expectMatrixNear(leaf->getLocalTransform(), local);
  for (float v : leaf->getWorldTransform().m) EXPECT_TRUE(std::isfinite(v));
}

TEST(SceneObjectTree, TinyMatrixChangesAreIgnored) {
  auto object = ball("o");
  object->setLocalTransform(trs(1, 0, 0, 0, 1));
  const int before = object->transformChanges;
  matrix almost = object->getLocalTransform();
  almost.m[12] += 1e-8f;
  object->setLocalTransform(almost);
  EXPECT_EQ(object->transformChanges, before);
  almost.m[12] += 1e-3f;
  object->setLocalTransform(almost);
  EXPECT_EQ(object->transformChanges, before + 1);
}

TEST(SceneObjectTree, HidingPropagatesAndKeepsOwnFlags) {
  auto root = ball("root"), parent = ball("parent"), child = ball("child"), grand = ball("grand");
  root->addChild(parent, true);
  parent->addChild(child, true);
  child->addChild(grand, true);
  child->setHidden(true, true);
  parent->setHidden(true, true);
  EXPECT_TRUE(grand->isEffectivelyHidden());
  parent->setHidden(false, true);
  EXPECT_FALSE(parent->isEffectivelyHidden());
  EXPECT_TRUE(child->isEffectivelyHidden());
  EXPECT_TRUE(grand->isEffectivelyHidden());
  EXPECT_FALSE(child->getAnimator()->visible);  // the animator mirrors the hidden state

  // A visible object attached below a hidden parent is hidden without its own flag.
  parent->setHidden(true, true);
  auto late = ball("late");
  parent->addChild(late, true);
  EXPECT_TRUE(late->isEffectivelyHidden());
  EXPECT_EQ(late->flags & orvo::SOF_HIDDEN, 0u);
}

// The animation's hiding (a part scaled to zero) reaches the subtree, follows the objects that
// move in or out of it, and leaves the user's flags and the animators' visibility alone.
TEST(SceneObjectTree, AnimationHidingCoversTheSubtreeBesideTheUsersFlag) {
  auto root = ball("root"), part = ball("part"), child = ball("child"), other = ball("other");
  root->addChild(part, true);
  part->addChild(child, true);
  root->addChild(other, true);
  part->setAnimationHidden(true);
  for (SceneObject* o : {part.get(), child.get()}) {
    EXPECT_TRUE(o->isEffectivelyHidden()) << o->name;
    EXPECT_FALSE(o->isHiddenForAnimation()) << o->name;
    EXPECT_EQ(o->flags & orvo::SOF_HIDDEN, 0u) << o->name;
    EXPECT_TRUE(o->getAnimator()->visible && o->getAnimator()->visibleDefault) << o->name;
  }
  // In and out of the hidden part.
  part->addChild(other, true);
  EXPECT_TRUE(other->isEffectivelyHidden());
  root->addChild(child, true);
  EXPECT_FALSE(child->isEffectivelyHidden());
  // The user's hiding and showing under it: shown only once the animation shows it too.
  other->setHidden(true, true);
  other->setHidden(false, true);
  EXPECT_TRUE(other->isEffectivelyHidden());
  part->setAnimationHidden(false);
  EXPECT_FALSE(part->isEffectivelyHidden());
  EXPECT_FALSE(other->isEffectivelyHidden());
  // Hidden by the user and by the animation, shown by the animation: the user's hiding holds.
  part->setHidden(true, true);
  part->setAnimationHidden(true);
  part->setAnimationHidden(false);
  EXPECT_TRUE(part->isEffectivelyHidden());
  EXPECT_TRUE(other->isEffectivelyHidden());
  EXPECT_NE(part->flags & orvo::SOF_HIDDEN, 0u);
}

TEST(SceneObjectTree, PicksTheNearestVisibleHit) {
  auto root = ball("root"), near = ball("near"), far = ball("far"), twin = ball("twin");
  root->setLocalTransform(trs(0, 0, 100, 0, 1));  // out of the ray's way
  root->addChild(near, false);
  root->addChild(far, false);
  near->setLocalTransform(trs(0, 0, -105, 0, 1));
  far->setLocalTransform(trs(0, 0, -110, 0, 1));
  far->addChild(twin, false);  // the same place as its parent: the child comes first

  SmartReference<SceneObject> hit;
  float distance = 1000.0f;
  root->pick(hit, {0, 0, 0}, {0, 0, -1}, distance, false, 45.0f, true);
  EXPECT_EQ(hit.get(), near.get());
  EXPECT_NEAR(distance, 4.0f, 1e-4f);

  near->setHidden(true, true);
  distance = 1000.0f;
  root->pick(hit, {0, 0, 0}, {0, 0, -1}, distance, false, 45.0f, true);
  EXPECT_EQ(hit.get(), twin.get());
  EXPECT_NEAR(distance, 9.0f, 1e-4f);

  root->setHidden(true, true);
  distance = 1000.0f;
  root->pick(hit, {0, 0, 0}, {0, 0, -1}, distance, false, 45.0f, true);
  EXPECT_FALSE(hit);
  EXPECT_EQ(distance, 1000.0f);

  // A collapsed space cannot be hit.
  root->setHidden(false, true);
  near->setHidden(false, true);
  near->setLocalTransform(trs(0, 0, -105, 0, 0));
  distance = 1000.0f;
  root->pick(hit, {0, 0, 0}, {0, 0, -1}, distance, false, 45.0f, true);
  EXPECT_EQ(hit.get(), twin.get());
}

TEST(SceneObjectTree, BoundsSkipHiddenSubtreesUnlessAsked) {
  auto root = ball("root"), hidden = ball("hidden"), inside = ball("inside");
  root->hasBounds = false;
  hidden->hasBounds = false;
  root->addChild(hidden, true);
  hidden->addChild(inside, true);
  inside->setLocalTransform(trs(10, 0, 0, 0, 1));
  hidden->setLocalTransform(trs(-3, 0, 0, 0, 1));
  hidden->setHidden(true, true);
  const float inf = std::numeric_limits<float>::infinity();
  orvo::Bounds box{{inf, inf, inf}, {-inf, -inf, -inf}};
  root->accumulateBounds(box, true, false);
  EXPECT_EQ(box.minimum.x, 0.0f);  // the root's own position only
  EXPECT_EQ(box.maximum.x, 0.0f);
  root->accumulateBounds(box, true, true);
  EXPECT_EQ(box.minimum.x, -3.0f);
  EXPECT_EQ(box.maximum.x, 8.0f);
}

TEST(SceneObjectTree, PivotEditsKeepTheObjectInPlace) {
  auto parent = ball("parent"), object = ball("object");
  parent->addChild(object, true);
  parent->setLocalTransform(trs(1, 2, 3, 40, 2));
  object->setLocalTransform(trs(-1, 0.5f, 2, 25, 1.5f));
  const matrix world = object->getWorldTransform();

  object->centerPivotOnBounds();  // the box centre is the object's origin: pivot 0
  expectMatrixNear(object->getWorldTransform(), world);
  object->hasBounds = false;
  object->transform.pivot[0] = 3.0f;  // as the drawer writes it
  object->pivotEdited();
  expectMatrixNear(object->getWorldTransform(), world);
  object->centerPivotOnBounds();  // no bounds: the pivot goes to the origin, the object stays
  EXPECT_EQ(object->getPivot().x, 0.0f);
  expectMatrixNear(object->getWorldTransform(), world);

  object->movePivotTo(trs(4, 4, 4, 0, 1));
  expectMatrixNear(object->getWorldTransform(), world);
  const matrix pivotWorld = object->getPivotWorldTransform();
  EXPECT_NEAR(pivotWorld.m[12], 4.0f, 1e-4f);
  EXPECT_NEAR(pivotWorld.m[14], 4.0f, 1e-4f);
}

// The object's "SObject" block written in a stream mode, then read into a fresh object.
std::vector<char> written(SceneObject& p_object, uint16_t p_mode) {
  orvo::MemoryWriteStream out(4096, 4096);
  Serializer writer(&out, p_mode);
  EXPECT_TRUE(p_object.write(writer));
  return std::vector<char>(out.data(), out.data() + out.size());
}

TEST(SceneObjectBlocks, ModesDecideIdentityPlacementAndFlags) {
  auto source = ball("source");
  source->uid = 77;
  source->flags |= orvo::SOF_BUILTIN | orvo::SOF_COLLAPSED;
  source->setLocalTransform(trs(1, 2, 3, 30, 2));

  struct Case {
    uint16_t mode;
    bool copy;
    uint64_t uid;
    uint32_t flags;
    float x;
  };
  const Case cases[] = {
      {orvo::STREAM_SCENE_FILE, false, 77, 0x7, 1.0f},
      {orvo::STREAM_UNDO_SNAPSHOT, false, 77, 0x6, 1.0f},  // the collapse bit is stored as 0
      {orvo::STREAM_SCENE_FILE, true, 5, 0x5, 1.0f},       // copies: no uid, no built-in or marker bit
      {orvo::STREAM_PROPERTIES, false, 5, 0x4, 0.0f},      // properties: identity and placement kept
  };
  for (const Case& c : cases) {
    if (c.copy) source->flags |= orvo::SOF_COPY_MARKER;
    const std::vector<char> bytes = written(*source, c.mode);
    source->flags &= ~uint32_t(orvo::SOF_COPY_MARKER);
    auto target = ball("target");
    target->uid = 5;
    orvo::MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in, c.mode);
    target->read(reader);
    EXPECT_EQ(target->uid, c.uid) << "mode " << c.mode;
    EXPECT_EQ(target->flags, c.flags) << "mode " << c.mode;
    EXPECT_NEAR(target->getLocalTransform().m[12], c.x, 1e-5f) << "mode " << c.mode;
    EXPECT_EQ(target->name, c.mode == orvo::STREAM_PROPERTIES ? "target" : "source");
  }

  // Cameras keep their placement out of undo snapshots; their own history has it.
  orvo::CameraSceneObject camera(nullptr);
  camera.addReference();
  camera.setLocalTransform(trs(1, 2, 3, 0, 1));
  const std::vector<char> snapshot = written(camera, orvo::STREAM_UNDO_SNAPSHOT);
  orvo::MemoryReadStream in(snapshot.data(), int64_t(snapshot.size()));
  Serializer reader(&in, orvo::STREAM_UNDO_SNAPSHOT);
  Serializer::ReadBlock block("SObject", reader);
  EXPECT_EQ(block.findField("xformT"), nullptr);
  EXPECT_NE(block.findField("flags"), nullptr);
  // The camera's aperture texture leaves the cache before the device goes.
  orvo::releaseAllResources();
}

}  // namespace
