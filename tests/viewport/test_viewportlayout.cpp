// The viewport layout tree read from damaged workspace records: a tree nested far deeper than
// any layout is read to its depth limit, and a half-empty split keeps the side that loaded.
#include <gtest/gtest.h>

#include <memory>

#include "cpr/render.h"
#include "gpufixture.h"
#include "core/framelayout.h"
#include "gui/windowregistry.h"
#include "resource/resource.h"
#include "scene/scene.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"
#include "viewportcontainer/viewportcontainer.h"

namespace {

using orvo::SmartReference;

class ViewportLayoutTest : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    scene = new orvo::Scene(true);
    orvo::viewportLink().currentScene = [this] { return scene.get(); };
  }
  void TearDown() override {
    orvo::WindowRegistry::clearWindows();
    orvo::viewportLink() = orvo::ViewportLink();
    orvo::ViewportScene::releaseCameraScene();
    scene.release();
    cpr::Render::finish(0);
    orvo::releaseAllResources();
    GpuTest::TearDown();
  }
  SmartReference<orvo::Scene> scene;
};

std::unique_ptr<orvo::ViewportNodeState> leaf(const char* p_name) {
  auto node = std::make_unique<orvo::ViewportNodeState>();
  node->id = p_name;
  node->width = 200;
  node->height = 100;
  return node;
}

int depth(orvo::ViewportNode* p_node) {
  if (!p_node || p_node->isLeaf()) return 0;
  return 1 + std::max(depth(p_node->first()), depth(p_node->second()));
}

TEST_F(ViewportLayoutTest, DeepRecordsAreReadToTheDepthLimit) {
  orvo::ViewportContainerState layout;
  layout.root = std::make_unique<orvo::ViewportNodeState>();
  orvo::ViewportNodeState* node = layout.root.get();
  for (int i = 0; i < 1000; ++i) {
    node->width = 200;
    node->height = 100;
    node->left = leaf(("viewport" + std::to_string(i + 1)).c_str());
    node->right = std::make_unique<orvo::ViewportNodeState>();
    node = node->right.get();
  }
  node->id = "viewport1001";
  SmartReference<orvo::ViewportContainer> container(new orvo::ViewportContainer());
  ASSERT_TRUE(container->loadLayout(layout));
  EXPECT_LE(depth(container->root()), orvo::ViewportNode::kMaxLoadDepth);
  EXPECT_GT(container->countViewports(), 1u);
  container->clearLayout();
  EXPECT_EQ(orvo::WindowRegistry::findWindow("viewport1"), nullptr) << "clearing unregisters the names";
}

TEST_F(ViewportLayoutTest, AHalfEmptySplitKeepsTheSideThatLoaded) {
  orvo::ViewportContainerState layout;
  layout.root = std::make_unique<orvo::ViewportNodeState>();
  layout.root->width = 200;
  layout.root->height = 100;
  layout.root->left = leaf("viewport1");
  layout.root->right = std::make_unique<orvo::ViewportNodeState>();  // no name, no children
  SmartReference<orvo::ViewportContainer> container(new orvo::ViewportContainer());
  ASSERT_TRUE(container->loadLayout(layout));
  ASSERT_TRUE(container->root()->isLeaf());
  EXPECT_EQ(container->root()->viewport()->getName(), "viewport1");

  orvo::ViewportContainerState empty;
  empty.root = std::make_unique<orvo::ViewportNodeState>();
  EXPECT_FALSE(container->loadLayout(empty)) << "a record without a viewport loads nothing";
}

}  // namespace
