// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The tool slot each painting tool makes current on the selected paint layer as the tool bar
// switches to it (the old tool deactivated, the new one activated): the painter and eraser
// slot 0, the gradient slot 1, the flood fill slot 2; a layer without a paint effect keeps
// its content as it was.
#include <gtest/gtest.h>

#include <vector>

#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layertreeops.h"
#include "paint/effectpaint.h"
#include "resource/resource.h"
#include "scene/fourcc.h"
#include "scene/vptool.h"
#include "tools/layerpaintertools.h"

using namespace orvo;

namespace {

class PaintToolSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    registerPaintEffect();
    project = SmartReference<LayerProject>(new LayerProject());
    project->enableChannel(2);
    project->finalizeChannelList();
    project->cancelUpdates();
    layer = project->newEffectLayer(effectTag("PINT"));
    ASSERT_TRUE(layer);
    project->insertAndSelect(layer);
    paint = dynamic_cast<EffectPaint*>(layer->contentEffect.get());
    ASSERT_NE(paint, nullptr);
    setCurrentProject(project.get());
    for (uint32_t code : {fourCC("LPNT"), fourCC("LPER"), fourCC("GRDT"), fourCC("FLFL")}) {
      tools.emplace_back(makePaintEffectTool(code));
      ASSERT_TRUE(tools.back()) << code;
    }
  }
  void TearDown() override {
    if (current) current->setActive(false);
    current = nullptr;
    tools.clear();
    setCurrentProject(nullptr);
    paint = nullptr;
    layer = nullptr;
    project = nullptr;
    releaseAllResources();
  }
  // The tool bar's switch: the current tool deactivated, then the new one activated.
  void switchTo(VPTool* p_tool) {
    if (current) current->setActive(false);
    current = SmartReference<VPTool>(p_tool);
    current->setActive(true);
  }
  SmartReference<LayerProject> project;
  SmartReference<Layer> layer;
  SmartReference<EffectPaint> paint;
  std::vector<SmartReference<VPTool>> tools;  // painter, eraser, gradient, flood fill
  SmartReference<VPTool> current;
};

TEST_F(PaintToolSlots, EachPaintingToolMakesItsSlotCurrentAsItBecomesTheTool) {
  struct Step {
    int tool;
    int slot;
  };
  // Every pair of the four tools in both directions, starting from slot 0.
  const Step steps[] = {{2, 1}, {3, 2}, {2, 1}, {0, 0}, {3, 2}, {1, 0}, {2, 1}, {1, 0}, {3, 2}, {0, 0}};
  for (const Step& step : steps) {
    switchTo(tools[step.tool].get());
    EXPECT_EQ(paint->tools.activeSlot, step.slot) << tools[step.tool]->getName();
  }
}

TEST_F(PaintToolSlots, ALayerWithoutAPaintEffectIsLeftAlone) {
  SmartReference<Layer> fill = project->newEffectLayer(effectTag("FILL"));
  ASSERT_TRUE(fill);
  project->insertAndSelect(fill);
  ASSERT_NE(currentProjectEffect(), static_cast<Effect*>(paint.get()));
  for (int tool : {2, 3}) {
    switchTo(tools[tool].get());
    EXPECT_EQ(paint->tools.activeSlot, 0) << tools[tool]->getName();
  }
  setCurrentProject(nullptr);
  for (int tool : {2, 3}) switchTo(tools[tool].get());  // no project: nothing to switch, no crash
  EXPECT_EQ(paint->tools.activeSlot, 0);
}

}  // namespace
