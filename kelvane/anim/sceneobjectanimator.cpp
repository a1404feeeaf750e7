/*
 * Keeps a scene object's visibility as a keyable property and stores it together with the object's
 * model animation part. The constructor copies the owner's hidden state, inverted, into visible
 * and visibleDefault, and registers the address of visible with the property set. Later hidden
 * changes move both values together, so hasVisibilityAnimation can compare them once keys and
 * ancestors have shown no change. The AnimCtl block comes before the root group's blocks in both
 * write and read.
 */
#include "anim/sceneobjectanimator.h"

#include "anim/animatorowner.h"
#include "core/serializer.h"

namespace orvo {

SceneObjectAnimator::SceneObjectAnimator(AnimatorOwner* p_owner) : owner(p_owner) {
  visible = owner ? !owner->isHiddenForAnimation() : true;
  visibleDefault = visible;
  propertySet = new AnimatedPropertySet();
  PropertyGroup* root = propertySet->addPropertyGroup("Editable Properties", nullptr);
  // Registered like any bool property: step keys, shown under its own name.
  propertySet->registerAnimatedProperty("Visible", &visible, root, nullptr);
}

SceneObjectAnimator::~SceneObjectAnimator() {
  owner = nullptr;
  propertySet.release();
}

void SceneObjectAnimator::onHiddenChanged(bool p_hidden) {
  visible = !p_hidden;
  visibleDefault = visible;
}

// Without an owner the object counts as visible, as in the constructor.
void SceneObjectAnimator::syncVisibility() { onHiddenChanged(owner ? owner->isHiddenForAnimation() : false); }

void SceneObjectAnimator::setModelAnimationPart(uint32_t p_partIndex) {
  hasModelAnimation = true;
  partIndex = p_partIndex;
}

bool SceneObjectAnimator::hasVisibilityAnimation() const {
  AnimatedProperty* property = propertySet ? propertySet->findAnimatedProperty("Visible", nullptr, false) : nullptr;
  if (property && owner) {
    uint32_t first = 0, last = 0;
    owner->selectedFrameRange(first, last);
    bool haveReference = false;
    double reference = 0.0;
    for (uint32_t i = 0; i < property->keys.getKeyFrameCount(); ++i) {
      const KeyFrame& key = property->keys.keys()[i];
      // Both ends of the range are included. With values 1, 1, 0 at frames 0, 10, 20, the range 0
      // to 10 finds no change, while 0 to 20 returns true at the third key.
      if (key.frame < first || key.frame > last) continue;
      if (!haveReference) {
        reference = key.value;
        haveReference = true;
      } else if (key.value != reference) {
        return true;
      }
    }
  }
  // Ancestors are asked one level at a time up to the root.
  const SceneObjectAnimator* parent = owner ? owner->parentAnimator() : nullptr;
  if (parent && parent != this && parent->hasVisibilityAnimation()) return true;
  // True when visible was changed by something other than onHiddenChanged, which sets both.
  return visible != visibleDefault;
}

bool SceneObjectAnimator::write(Serializer& p_serializer) const {
  bool ok = true;
  {
    Serializer::WriteBlock block("AnimCtl", p_serializer);
    block.addBool("fbxLoad", hasModelAnimation);
    block.addU32("anmPrtID", partIndex);
    ok = block.finish();
  }
  if (propertySet && propertySet->getRootGroup()) ok = propertySet->getRootGroup()->write(p_serializer) && ok;
  return ok;
}

void SceneObjectAnimator::read(Serializer& p_serializer) {
  {
    Serializer::ReadBlock block("AnimCtl", p_serializer);
    if (!block.found()) return;
    bool flag = hasModelAnimation;
    // A field that cannot be read leaves the member's current value.
    if (block.readBlockBool("fbxLoad", &flag)) hasModelAnimation = flag;
    uint32_t part = partIndex;
    if (block.readBlockU32("anmPrtID", &part)) partIndex = part;
  }
  if (propertySet && propertySet->getRootGroup()) propertySet->getRootGroup()->read(p_serializer);
}

}  // namespace orvo
