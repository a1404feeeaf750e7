// Which selected layers a smart material or smart mask takes, and the copy it is built from:
// painted children left out of a group, a selected group's selected child taken once with the
// group, mask layers only for a smart mask, and the source tree left as it was; a package file
// cut short anywhere opens as nothing rather than as part of its stack.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/smartasset.h"
#include "testutil/tempdir.h"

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

TEST_F(SmartAssetLayers, APackageCutShortAnywhereOpensAsNothing) {
  Layer* target = addLayer(*project->root, "T", "FILL");
  addLayer(*target, "M1", "CXRD", true);
  addLayer(*target, "M2", "FILL", true);
  kvtest::TempDir folder;
  for (const bool isMask : {false, true}) {
    select({isMask ? target : group});
    SmartReference<Layer> root = buildSmartAssetRoot(*project, isMask);
    ASSERT_TRUE(root);
    const SmartPackResult packed = packSmartAsset(*root, isMask, folder.path(), "Whole");
    ASSERT_TRUE(packed.ok) << packed.error;
    const std::string whole = folder.file(isMask ? "Whole.smartmask" : "Whole.smartmat");
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 64u);
    const auto open = [&](const std::string& p_path) {
      return isMask ? openSmartMask(p_path, nullptr) : openSmartMaterial(p_path);
    };
    SmartReference<Layer> full = open(whole);
    ASSERT_TRUE(full);
    EXPECT_EQ(isMask ? full->masks.size() : full->children.size(), isMask ? 2u : 1u);
    const std::string cut = folder.file(isMask ? "Cut.smartmask" : "Cut.smartmat");
    // Every length short of the whole: the last blocks are the stack's lists, so an early end
    // anywhere loses part of the stack.
    for (size_t length = 1; length < bytes.size(); ++length) {
      std::ofstream(cut, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(length));
      EXPECT_FALSE(open(cut)) << (isMask ? "mask" : "material") << " cut at " << length << " of " << bytes.size();
    }
  }
}

}  // namespace smartasset_test
