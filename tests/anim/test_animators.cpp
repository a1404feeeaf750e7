/*
 * Checks that scene object and material animators keep their animated properties and restore keys
 * through a write and read round trip. A scene object animator asks its owner for the hidden flag,
 * the parent and the selected frame range, and the fake owner lets a case change these between
 * calls. Visibility is held as a current and a default value, and counts as animated when the two
 * differ or when keys change it inside the range, on the object or on a parent.
 */
#include <gtest/gtest.h>

#include "anim/animatorowner.h"
#include "material/materialanimator.h"
#include "anim/sceneobjectanimator.h"
#include "animtestutil.h"

namespace {

// Answers the animator's questions from plain fields, so a case can alter them after the animator
// was built. The default range of 0 to 100 covers all the visibility keys used here.
class FakeOwner : public orvo::AnimatorOwner {
 public:
  uint32_t animatorTypeCode() const override { return orvo::animatorTypeCode("MSHO"); }
  const char* animatorOwnerName() const override { return "fake"; }
  orvo::SceneObjectAnimator* parentAnimator() const override { return parent; }
  bool isHiddenForAnimation() const override { return hidden; }
  float animationFrameRate() const override { return 30; }
  void selectedFrameRange(uint32_t& r_first, uint32_t& r_last) const override {
    r_first = first;
    r_last = last;
  }
  orvo::SceneObjectAnimator* parent = nullptr;
  bool hidden = false;
  uint32_t first = 0, last = 100;
};

}  // namespace

TEST(SceneObjectAnimator, ConstructsWithVisibleAndFollowsTheHiddenFlag) {
  FakeOwner owner;
  owner.hidden = true;
  orvo::SmartReference<orvo::SceneObjectAnimator> animator(new orvo::SceneObjectAnimator(&owner));
  EXPECT_FALSE(animator->visible);
  orvo::AnimatedPropertySet* set = animator->getPropertySet();
  ASSERT_EQ(set->getAnimatedPropertyCount(), 1u);
  EXPECT_STREQ(set->getRootGroup()->name, "Editable Properties");
  EXPECT_EQ(set->getAnimatedProperty(0)->name, "Visible");
  EXPECT_EQ(set->getAnimatedProperty(0)->defaultKeyMode, 2);
  EXPECT_EQ(animator->getLastTime(), -1.0f);
  owner.hidden = false;
  // Reads the owner's flag again and sets both the current and the default value from it.
  animator->syncVisibility();
  EXPECT_TRUE(animator->visible && animator->visibleDefault);
  animator->visible = false;
  // No key exists yet; a current value that differs from the default is enough.
  EXPECT_TRUE(animator->hasVisibilityAnimation());
  // The argument decides here, since owner.hidden is still false.
  animator->onHiddenChanged(true);
  EXPECT_FALSE(animator->visible || animator->visibleDefault);
}

TEST(SceneObjectAnimator, VisibilityAnimationLooksInsideTheSelectedRangeAndUpTheTree) {
  // The owners are declared before the animators, so they are destroyed after the objects that
  // hold their addresses.
  FakeOwner parentOwner, owner;
  orvo::SmartReference<orvo::SceneObjectAnimator> parent(new orvo::SceneObjectAnimator(&parentOwner));
  orvo::SmartReference<orvo::SceneObjectAnimator> child(new orvo::SceneObjectAnimator(&owner));
  owner.parent = parent.get();
  orvo::KeyFrameSequence& keys = parent->getPropertySet()->getAnimatedProperty(0)->keys;
  keys.setKeyFrame(1, 10, 2);
  keys.setKeyFrame(0, 50, 2);
  // The child has no keys of its own. The answer comes from the parent, whose value drops from 1
  // to 0 at frame 50, inside 0 to 100.
  EXPECT_TRUE(child->hasVisibilityAnimation());
  // Up to frame 40 just the key at 10 is left, and a single value is no change. The child's owner
  // still reports 0 to 100, so the parent's keys are measured against the parent's own range.
  parentOwner.last = 40;  // the change lies outside the range
  EXPECT_FALSE(child->hasVisibilityAnimation());
}

TEST(SceneObjectAnimator, AnimCtlRoundTripsAndIsOptional) {
  FakeOwner owner;
  orvo::SmartReference<orvo::SceneObjectAnimator> a(new orvo::SceneObjectAnimator(&owner));
  orvo::SmartReference<orvo::SceneObjectAnimator> b(new orvo::SceneObjectAnimator(&owner));
  a->setModelAnimationPart(7);
  a->getPropertySet()->getAnimatedProperty(0)->keys.setKeyFrame(0, 3, 2);
  kvtest::roundTrip([&](orvo::Serializer& s) { a->write(s); }, [&](orvo::Serializer& s) { b->read(s); });
  EXPECT_TRUE(b->getHasModelAnimation());
  EXPECT_EQ(b->getPartIndex(), 7u);
  EXPECT_EQ(b->getPropertySet()->getAnimatedProperty(0)->keys.getKeyFrameCount(), 1u);

  orvo::SmartReference<orvo::SceneObjectAnimator> c(new orvo::SceneObjectAnimator(&owner));
  // Writes the property group alone, without what the animator's write puts around it. The reader
  // then keeps its defaults and does not pick up the key in that group either.
  kvtest::roundTrip([&](orvo::Serializer& s) { a->getPropertySet()->getRootGroup()->write(s); },
                    [&](orvo::Serializer& s) { c->read(s); });
  EXPECT_FALSE(c->getHasModelAnimation());
  EXPECT_EQ(c->getPartIndex(), 0u);
  EXPECT_EQ(c->getPropertySet()->getAnimatedProperty(0)->keys.getKeyFrameCount(), 0u);
}

TEST(MaterialAnimator, MatAnimRoundTrips) {
  // The variables come before the animators because the property sets are given their addresses.
  float alpha = 1, alpha2 = 1;
  orvo::SmartReference<orvo::MaterialAnimator> a(new orvo::MaterialAnimator(nullptr));
  orvo::SmartReference<orvo::MaterialAnimator> b(new orvo::MaterialAnimator(nullptr));
  EXPECT_EQ(a->lastTime, -1.0f);
  // Both animators get the same group and property before anything is written, each bound to its
  // own variable, so the key read back belongs to a property that b already has.
  for (auto [animator, variable] : {std::pair{a.get(), &alpha}, std::pair{b.get(), &alpha2}}) {
    orvo::AnimatedPropertySet* set = animator->getPropertySet();
    orvo::PropertyGroup* cutout = set->addPropertyGroup("Cutout", nullptr);
    set->registerAnimatedProperty("Alpha", variable, cutout, nullptr, 0, 0);
  }
  a->getPropertySet()->getAnimatedProperty(0)->keys.setKeyFrame(0.5, 12, 1);
  kvtest::roundTrip([&](orvo::Serializer& s) { a->write(s); }, [&](orvo::Serializer& s) { b->read(s); });
  ASSERT_EQ(b->getPropertySet()->getAnimatedProperty(0)->keys.getKeyFrameCount(), 1u);
  EXPECT_EQ(b->getPropertySet()->getAnimatedProperty(0)->keys.getKeyFrame(0).frame, 12u);
}
