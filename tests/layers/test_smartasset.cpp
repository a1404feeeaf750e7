// Which selected layers a smart material or smart mask takes, and the copy it is built from:
// painted children left out of a group, a selected group's selected child taken once with the
// group, mask layers only for a smart mask, and the source tree left as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/smartasset.h"

namespace smartasset_test {

using namespace orvo;

Layer* addLayer(Layer& r_parent, const char* p_name, const char* p_tag, bool p_asMask = false) {
  SmartReference<Layer> layer(new Layer());
  layer->name = p_name;
  if (p_tag) layer->setContentEffect(createEffect(effectTag(p_tag), layer.get()));
  if (p_asMask) {
    if (!r_parent.maskBaseEffect) r_parent.setMaskBaseEffect(createEffect(effectTag("BASE"), &r_parent));
    r_parent.insertMask(layer, r_parent.masks.empty() ? nullptr : r_parent.masks.back().get());
  } else {
    r_parent.insertChild(layer, r_parent.children.empty() ? nullptr : r_parent.children.back().get());
  }
  return layer.get();
}

std::vector<std::string> names(const std::vector<SmartReference<Layer>>& p_layers) {
  std::vector<std::string> out;
  for (const SmartReference<Layer>& layer : p_layers) out.push_back(layer->name);
  return out;
}

class SmartAssetLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    project = SmartReference<LayerProject>(new LayerProject());
    for (int c : {1, 2, 5}) project->enableChannel(c);
    project->finalizeChannelList();
    project->cancelUpdates();
    group = addLayer(*project->root, "G", nullptr);
    painted = addLayer(*group, "Strokes", "PINT");
    fill = addLayer(*group, "Fill", "FILL");
    alone = addLayer(*project->root, "Alone", "PINT");
  }
  void select(std::initializer_list<Layer*> p_layers) {
    project->clearSelection();
    for (Layer* layer : p_layers) project->selectLayer(layer);
  }

  SmartReference<LayerProject> project;
  Layer* group = nullptr;
  Layer* painted = nullptr;
  Layer* fill = nullptr;
  Layer* alone = nullptr;
};

TEST_F(SmartAssetLayers, AGroupWithAProceduralChildQualifiesWithoutItsPaintedOne) {
  select({alone});
  EXPECT_TRUE(collectSmartMaterialLayers(*project).empty()) << "a painted layer alone never qualifies";
  EXPECT_FALSE(buildSmartAssetRoot(*project, false));

  select({group});
  ASSERT_EQ(collectSmartMaterialLayers(*project), std::vector<Layer*>{group});
  SmartReference<Layer> root = buildSmartAssetRoot(*project, false);
  ASSERT_TRUE(root);
  // The group alone is the root itself; its painted child is gone from the copy only.
  EXPECT_EQ(names(root->children), std::vector<std::string>{"Fill"});
  EXPECT_EQ(names(group->children), (std::vector<std::string>{"Strokes", "Fill"}));
}

TEST_F(SmartAssetLayers, ASelectedGroupTakesItsSelectedChildOnce) {
  select({fill, group});
  EXPECT_EQ(collectSmartMaterialLayers(*project), std::vector<Layer*>{group});
  SmartReference<Layer> root = buildSmartAssetRoot(*project, false);
  ASSERT_TRUE(root);
  EXPECT_EQ(names(root->children), std::vector<std::string>{"Fill"}) << "the child is not taken a second time";
}

TEST_F(SmartAssetLayers, MaskLayersMakeASmartMaskAndNoSmartMaterial) {
  Layer* target = addLayer(*project->root, "T", "FILL");
  Layer* first = addLayer(*target, "M1", "FILL", true);
  Layer* second = addLayer(*target, "M2", "FILL", true);
  select({first, second});
  EXPECT_TRUE(collectSmartMaterialLayers(*project).empty());
  EXPECT_EQ(collectSmartMaskLayers(*project), (std::vector<Layer*>{first, second}));
  SmartReference<Layer> root = buildSmartAssetRoot(*project, true);
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->children.empty());
  EXPECT_EQ(names(root->masks), (std::vector<std::string>{"M1", "M2"}));
  EXPECT_EQ(target->masks.size(), 2u) << "the source's mask stack is untouched";
}

}  // namespace smartasset_test
