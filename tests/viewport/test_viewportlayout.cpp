// The viewport layout tree read from damaged workspace records: a tree nested far deeper than
// any layout is read to its depth limit, and a half-empty split keeps the side that loaded;
// a split keeps its share through a window shrunk and grown again.
#include <gtest/gtest.h>

#include <cmath>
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

// A split whose separator was dragged and whose window was then shrunk until a view stopped at
// its minimum width gets its share back when the window grows again; a separator dragged while
// the window is small sets the share from there on.
//   676 wide:  [ 533 |4| 139 ]  ->  120 wide: [ 66 |4| 50 ]  ->  676 wide: [ 533 |4| 139 ]
TEST_F(ViewportLayoutTest, AShrunkenSplitGetsItsShareBack) {
  SmartReference<orvo::ViewportContainer> container(new orvo::ViewportContainer());
  auto resize = [&](float p_width) { container->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, p_width, 600.0f)); };
  auto firstWidth = [&] { return container->root()->first()->getQuad().width(); };
  auto drag = [&](float p_delta) {
    orvo::ViewportSeparator* separator = container->separators()[0].get();
    container->beginSeparatorDrag(separator);
    container->moveSeparator(separator, p_delta);
    container->endSeparatorDrag();
  };
  resize(676.0f);
  SmartReference<orvo::Viewport> viewport(new orvo::ViewportScene());
  viewport->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 676.0f, 600.0f));
  container->setSingleViewport(viewport);
  container->root()->splitVertical();
  drag(197.0f);
  ASSERT_EQ(firstWidth(), 533.0f);
  for (float width : {120.0f, 60.0f, 0.0f, 676.0f}) resize(width);
  EXPECT_EQ(firstWidth(), 533.0f) << "the share before the squeeze";
  for (float width : {120.0f, 300.0f, 676.0f}) resize(width);
  EXPECT_NEAR(firstWidth(), 533.0f, 1.0f) << "through a size with room for the share";

  resize(120.0f);
  drag(-10.0f);
  ASSERT_EQ(firstWidth(), 56.0f);
  resize(676.0f);
  EXPECT_EQ(firstWidth(), roundf(672.0f * 56.0f / 116.0f)) << "the share dragged in the small window";
}

// A separator dragged past its neighbour's minimum width stays at the limit while the pointer
// goes on, and moves back only once the pointer comes back to it: it stays under the pointer.
//   [ 336 |4| 336 ]  pointer -500: [ 50 |4| 622 ]  pointer back +500: [ 336 |4| 336 ]
TEST_F(ViewportLayoutTest, ADraggedSeparatorStaysUnderThePointerPastItsLimits) {
  SmartReference<orvo::ViewportContainer> container(new orvo::ViewportContainer());
  container->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 676.0f, 600.0f));
  SmartReference<orvo::Viewport> viewport(new orvo::ViewportScene());
  viewport->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 676.0f, 600.0f));
  container->setSingleViewport(viewport);
  container->root()->splitVertical();
  auto firstWidth = [&] { return container->root()->first()->getQuad().width(); };
  container->beginSeparatorDrag(container->separators()[0].get());
  struct Step {
    float pointer, firstWidth;
  } steps[] = {{-500.0f, 50.0f}, {200.0f, 50.0f}, {300.0f, 336.0f}, {400.0f, 622.0f}, {-286.0f, 450.0f}};
  for (const Step& step : steps) {
    container->draggedSeparator()->onDrag(step.pointer);
    EXPECT_EQ(firstWidth(), step.firstWidth) << "after a pointer move of " << step.pointer;
  }
  container->endSeparatorDrag();
  // A new drag starts from where the separator is.
  container->beginSeparatorDrag(container->separators()[0].get());
  container->draggedSeparator()->onDrag(-10.0f);
  container->endSeparatorDrag();
  EXPECT_EQ(firstWidth(), 440.0f);
}

}  // namespace
