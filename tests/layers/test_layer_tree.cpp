// The layer tree's editing, copying and queries that the kvtool check cannot reach.
#include <gtest/gtest.h>

#include "core/actionnames.h"
#include "layers/constanteffectstandin.h"
#include "layers/layer.h"
#include "layers/layerproject.h"

using namespace orvo;

namespace {

// The layer starts outside any tree, and the returned reference is its sole owner until it is
// inserted somewhere.
SmartReference<Layer> named(const char* p_name) {
  SmartReference<Layer> layer(new Layer());
  layer->name = p_name;
  return layer;
}

// Replaces the layer's content with a fill effect and returns a bare pointer to it. The layer owns
// the effect, so the pointer is good while some layer holds it, which is how the settings test can
// follow an effect from one layer to another.
ConstantEffectStandIn* constant(Layer& r_layer) {
  r_layer.setContentEffect(createEffect(effectTag("FILL"), &r_layer));
  return dynamic_cast<ConstantEffectStandIn*>(r_layer.contentEffect.get());
}

}  // namespace

TEST(LayerTree, CloneCopiesSettingsEffectsAndSubtreesButNotIdentity) {
  SmartReference<LayerProject> project(new LayerProject());
  SmartReference<Layer> source = named("Source");
  project->root->insertChild(source, nullptr);
  constant(*source)->setColor(2, 0.1f, 0.2f, 0.3f, 1.0f);
  // Blend modes and opacities are kept per channel; values other than the defaults on channel 4
  // show that the arrays are copied.
  source->blendMode[4] = 6;
  source->channelOpacity[4] = 0.25f;
  source->maskDisabled = true;
  source->colorTag = 3;
  source->insertMask(named("Mask"), nullptr);
  source->insertChild(named("Child"), nullptr);

  SmartReference<Layer> copy = Layer::clone(*source);
  EXPECT_EQ("Source", copy->name);
  EXPECT_NE(source->uid, copy->uid);
  EXPECT_EQ(6, copy->blendMode[4]);
  EXPECT_FLOAT_EQ(0.25f, copy->channelOpacity[4]);
  EXPECT_FALSE(copy->maskDisabled) << "the mask switch is not copied";
  EXPECT_EQ(0, copy->colorTag) << "the colour tag is not copied";
  ASSERT_TRUE(copy->contentEffect && copy->maskBaseEffect);
  EXPECT_NE(source->contentEffect.get(), copy->contentEffect.get());
  EXPECT_EQ(copy.get(), copy->contentEffect->owner);
  EXPECT_NE(source->contentEffect->uid, copy->contentEffect->uid) << "a cloned effect keeps its fresh id";
  // Equal hashes with different ids show that the settings hash leaves out the effect's identity,
  // so a clone hashes like its source.
  EXPECT_EQ(source->contentEffect->settingsHash(2), copy->contentEffect->settingsHash(2));
  ASSERT_EQ(1u, copy->masks.size());
  ASSERT_EQ(1u, copy->children.size());
  EXPECT_EQ(copy.get(), copy->masks[0]->parent);
  // A mask layer writes bit 0 alone, the mask channel, and its clone must do the same.
  EXPECT_EQ(1u, copy->masks[0]->channelMask);
}

TEST(LayerTree, CopySettingsMovesAContentEffectOfTheSameType) {
  SmartReference<Layer> target = named("T"), other = named("O");
  // The target needs a content effect of the same type beforehand, as that is the case in which
  // the other layer's effect is moved over.
  constant(*target);
  ConstantEffectStandIn* moved = constant(*other);
  other->channelMask = 0x24;
  other->opacityMultiplier = 0.5f;
  target->copySettingsFrom(*other);
  // The same pointer means the effect changed hands and was not copied, so its owner has to be
  // updated with it.
  EXPECT_EQ(moved, target->contentEffect.get());
  EXPECT_EQ(target.get(), moved->owner);
  EXPECT_FALSE(other->contentEffect) << "the other layer loses its effect";
  EXPECT_EQ(0x24u, target->channelMask);
  EXPECT_FLOAT_EQ(0.5f, target->opacityMultiplier);
}

TEST(LayerTree, RestrictChannelsNarrowsLayersAndWidensPaintLayersOutsideMasks) {
  SmartReference<LayerProject> project(new LayerProject());
  Layer& root = *project->root;
  SmartReference<Layer> plain = named("Plain"), owner = named("Owner");
  root.insertChild(plain, nullptr);
  root.insertChild(owner, nullptr);
  owner->insertMask(named("M"), nullptr);
  plain->channelMask = 0x0000f0;
  // 0x36 is channels 1, 2, 4 and 5, and Plain writes 4 to 7, so channels 4 and 5 remain: 0xf0 &
  // 0x36 = 0x30. Owner ends with the allowed channels less bit 0, which belongs to masks.
  root.restrictChannels(0x000036);
  EXPECT_EQ(0x36u, root.channelMask);
  EXPECT_EQ(0x30u, plain->channelMask);
  EXPECT_EQ(0x36u & 0xfffffeu, owner->channelMask);
  EXPECT_EQ(1u, owner->masks[0]->channelMask) << "mask stacks are not restricted";
}

TEST(LayerTree, QueriesOverMaskStacksAndSiblings) {
  SmartReference<LayerProject> project(new LayerProject());
  Layer& root = *project->root;
  SmartReference<Layer> owner = named("Owner"), mask = named("Mask"), inner = named("Inner"), next = named("Next");
  root.insertChild(owner, nullptr);
  root.insertChild(next, nullptr);
  owner->insertMask(mask, nullptr);
  mask->insertChild(inner, nullptr);
  constant(*owner);

  ASSERT_TRUE(owner->maskBaseEffect) << "a first mask makes the mask base";
  EXPECT_EQ(effectTag("BASE"), owner->maskBaseEffect->typeTag());
  EXPECT_EQ(owner.get(), owner->maskBaseEffect->owner);
  // Being a mask means sitting directly in an owner's mask list. Inner is a child of Mask, so it
  // is no mask itself, yet it lies in the stack and finds Owner by walking up.
  EXPECT_TRUE(mask->isMask());
  EXPECT_FALSE(inner->isMask());
  EXPECT_TRUE(inner->isInMaskStack());
  EXPECT_EQ(owner.get(), inner->getMaskOwner());
  EXPECT_EQ(nullptr, root.getMaskOwner());
  EXPECT_EQ(project.get(), inner->getProject());
  EXPECT_TRUE(owner->isAncestorOf(inner.get()));
  EXPECT_TRUE(root.contains(inner.get()));
  EXPECT_EQ(next.get(), owner->nextSibling());
  EXPECT_EQ(owner.get(), next->previousSibling());
  // Siblings are sought in the list that holds the layer. Mask is alone in Owner's mask list, so
  // Next, which stands beside Owner, is not its sibling.
  EXPECT_EQ(nullptr, mask->nextSibling());
  EXPECT_TRUE(inner->isInGroup()) << "Mask is a group below the root";
  owner->maskDisabled = true;
  EXPECT_TRUE(inner->isMaskDisabledEffective()) << "inside a mask stack the owner's switch counts";
  EXPECT_FALSE(next->isMaskDisabledEffective());
  EXPECT_EQ(nullptr, root.findHierarchyError());

  SmartReference<Layer> loose = named("Loose");
  loose->insertChild(named("Below"), nullptr);
  EXPECT_EQ(loose.get(), loose->findHierarchyError()) << "a layer reaching no project";
}

TEST(LayerTree, HierarchyErrorsForChainsTooDeepToReachTheTop) {
  SmartReference<LayerProject> project(new LayerProject());
  Layer* at = project->root.get();
  std::vector<Layer*> chain;
  for (int i = 0; i < 1001; ++i) {
    if (i == 1000) {
      // Entry i of the chain has i + 1 parents, the root included. At this point the deepest is
      // entry 999 with exactly 1000, the last depth accepted; the next layer has 1001.
      EXPECT_EQ(nullptr, project->root->findHierarchyError()) << "1000 parents up to the root";
    }
    // Linked by hand, as a damaged record would leave them: placing refuses such depths.
    SmartReference<Layer> next = named("Deep");
    at->children.push_back(next);
    next->parent = at;
    at = next.get();
    chain.push_back(at);
  }
  EXPECT_EQ(chain[1000], chain[1000]->findHierarchyError()) << "a walk past 1000 parents counts as a loop";
  EXPECT_EQ(chain[1000], project->root->findHierarchyError()) << "the first error below the root";
}

TEST(LayerTree, InsertingIntoItselfOrNothingChangesNothing) {
  SmartReference<Layer> layer = named("L");
  layer->insertChild(layer, nullptr);
  layer->insertMask(layer, nullptr);
  layer->insertChild(nullptr, nullptr);
  // The missing mask base matters too: a refused insertMask() must return before it sets one up. A
  // layer put into itself would hold a reference to itself and never be freed.
  EXPECT_TRUE(layer->children.empty() && layer->masks.empty() && !layer->parent && !layer->maskBaseEffect);
}

TEST(LayerTree, MaskSwitchNamesTheUndoStepUnlessOneIsPending) {
  // The pending name is shared by the process, so one left by an earlier test is taken away first;
  // otherwise the switch would not set its own.
  takePendingActionName();
  SmartReference<Layer> layer = named("L");
  layer->setMaskDisabled(true);
  EXPECT_EQ("Layer Mask Disabled", takePendingActionName());
  setPendingActionName("Something Else");
  layer->setMaskDisabled(false);
  EXPECT_EQ("Something Else", takePendingActionName());
  EXPECT_FALSE(layer->maskDisabled);
}

TEST(LayerTree, MaskBaseZeroWithoutMasksAffectsNothingWhenVisibilityCounts) {
  SmartReference<LayerProject> project(new LayerProject());
  project->enableChannel(2);
  SmartReference<Layer> layer = named("L");
  project->root->insertChild(layer, nullptr);
  constant(*layer);
  layer->setMaskBaseEffect(createEffect(effectTag("BASE"), layer.get()));
  // With no mask layers the base is the whole mask, and at 0 it hides the layer. The layer then
  // affects channel 2 only when visibility is ignored, and its hash stays at the basis as if it
  // added nothing.
  dynamic_cast<ConstantEffectStandIn*>(layer->maskBaseEffect.get())->setColor(0, 0, 0, 0, 1);
  EXPECT_FALSE(layer->affectsChannel(2, true));
  EXPECT_TRUE(layer->affectsChannel(2, false));
  LayerHashQuery query;
  query.channel = 2;
  EXPECT_EQ(kLayerHashBasis, layer->channelHash(query));
}

TEST(LayerTree, DeepMaskStacksHashInLinearTime) {
  SmartReference<LayerProject> project(new LayerProject());
  SmartReference<Layer> owner = named("Owner");
  project->root->insertChild(owner, nullptr);
  Layer* at = owner.get();
  // The first layer enters as the owner's mask and the other 59 nest as children below it, so the
  // hash has to go down 60 levels of one mask stack.
  for (int i = 0; i < 60; ++i) {
    SmartReference<Layer> next = named("M");
    if (i == 0) {
      at->insertMask(next, nullptr);
    } else {
      at->insertChild(next, nullptr);
    }
    at = next.get();
  }
  LayerHashQuery query;
  query.channel = 0;
  query.withMask = true;
  // Without sharing sub-results this would take 2^60 steps.
  EXPECT_NE(kLayerHashBasis, owner->channelHash(query));
}

TEST(LayerNames, ColorTagsAndRowColors) {
  EXPECT_STREQ("Purple", colorTagName(7));
  EXPECT_STREQ("Gray", colorTagName(8));
  float group[4], row[4], fallback[4];
  colorTagRowColor(0, true, group);
  colorTagRowColor(0, false, row);
  // Tag 12 is outside the known tags and has to give the colours of tag 0 instead of reading past
  // the table.
  colorTagRowColor(12, true, fallback);
  // 0x4D is 77, and 77 / 255 = 0.302 in sRGB is about 0.0742 in linear.
  EXPECT_NEAR(0.0742f, group[0], 0.001f) << "#4D in linear";
  EXPECT_LT(row[0], group[0]);
  EXPECT_EQ(group[0], fallback[0]);
  EXPECT_FLOAT_EQ(1.0f, group[3]);
  EXPECT_STREQ("", blendModeName(15));
}
