// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The tools a texture project offers the tool bar for its selected layer, made by the scene
// tools' makers as the program makes them: a projecting effect's four projector tools over one
// projector (then its selection tools), and a custom direction's rotation tool first, whose
// target follows the effect's axis mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/eventqueue.h"
#include "effects/effectdirection.h"
#include "effects/effectnoise.h"
#include "gpufixture.h"
#include "gui/gradientdata.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/paintersceneobject.h"
#include "resource/resource.h"
#include "scene/scene.h"
#include "viewport/scenetools.h"
#include "viewport/eventtoolchange.h"
#include "viewport/toolbar.h"
#include "viewport/vptoolfactory.h"
#include "viewport/vptooldirection.h"
#include "viewport/vptoolprojector.h"

namespace {

using orvo::SmartReference;

// Stands in for the tools the tool library makes (the paint-selection tools).
class CodedTool : public orvo::VPTool {
 public:
  explicit CodedTool(uint32_t p_code) : m_code(p_code) {}
  uint32_t getTypeCode() const override { return m_code; }
  const char* getName() const override { return "Coded"; }

 private:
  uint32_t m_code;
};

class EffectSceneTools : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    orvo::registerSceneTools();
    orvo::ToolBar::missingToolMaker = [](uint32_t p_code) -> orvo::VPTool* { return new CodedTool(p_code); };
    scene = SmartReference<orvo::Scene>(new orvo::Scene(true));
    object = SmartReference<orvo::PainterSceneObject>(new orvo::PainterSceneObject(scene.get(), true));
    object->uid = scene->newUid();
    scene->addObject(SmartReference<orvo::SceneObject>(object.get()));
  }
  void TearDown() override {
    tools.clear();
    orvo::ToolBar::missingToolMaker = nullptr;
    orvo::setCurrentProject(nullptr);
    if (object && object->project()) object->project()->cancelUpdates();
    object = nullptr;
    scene = nullptr;
    orvo::releaseTransformToolResources();
    orvo::discardEvents();
    // The effects' gradients share their lookup textures.
    orvo::releaseSharedGradientTextures();
    orvo::releaseAllResources();
    GpuTest::TearDown();
  }
  // The selected layer's tools, by code.
  std::string offered() {
    tools.clear();
    object->addViewportTools(tools);
    std::string codes;
    for (const SmartReference<orvo::VPTool>& tool : tools) codes += orvo::fourCCText(tool->getTypeCode()) + " ";
    return codes;
  }
  orvo::Effect* selectLayerWith(orvo::Effect* p_effect) {
    SmartReference<orvo::Layer> layer(new orvo::Layer());
    layer->setContentEffect(SmartReference<orvo::Effect>(p_effect));
    orvo::LayerProject* project = object->project();
    project->root->insertChild(layer, nullptr);
    project->clearSelection();
    project->selectLayer(layer.get());
    return p_effect;
  }

  SmartReference<orvo::Scene> scene;
  SmartReference<orvo::PainterSceneObject> object;
  std::vector<SmartReference<orvo::VPTool>> tools;
};

TEST_F(EffectSceneTools, ProjectingEffectOffersTheProjectorToolsOverItsProjector) {
  auto* noise = static_cast<orvo::EffectNoise*>(selectLayerWith(new orvo::EffectNoise()));
  // UV projection places nothing in the scene: the selection tools alone.
  EXPECT_EQ(offered(), "LPMS LPME LPPL LPPS LPFS LPUS LPCS WAND ");
  noise->projector.surfaceMode = orvo::PROJECTOR_PLANAR;
  EXPECT_EQ(offered(), "PTRS PROT PSCL XFRM LPMS LPME LPPL LPPS LPFS LPUS LPCS WAND ");
  ASSERT_GE(tools.size(), 4u);
  auto* first = dynamic_cast<orvo::VPToolProjector*>(tools[0].get());
  ASSERT_NE(first, nullptr);
  for (int i = 1; i < 4; ++i) {
    auto* tool = dynamic_cast<orvo::VPToolProjector*>(tools[i].get());
    ASSERT_NE(tool, nullptr) << i;
    EXPECT_EQ(tool->projectorTarget(), first->projectorTarget()) << "one target for the four tools";
  }
  EXPECT_EQ(first->projectorTarget()->projector, &noise->projector);
  EXPECT_EQ(first->projectorTarget()->project, object->project());
}

TEST_F(EffectSceneTools, CustomDirectionOffersItsRotationToolFollowingTheAxisMode) {
  auto* effect = static_cast<orvo::EffectDirection*>(selectLayerWith(new orvo::EffectDirection()));
  EXPECT_EQ(offered().rfind("ROT8", 0), std::string::npos) << "a fixed axis has no direction tool";
  effect->directionType = 3;
  effect->onAxisChanged();
  EXPECT_EQ(offered().rfind("ROT8 ", 0), 0u);
  auto* tool = dynamic_cast<orvo::VPToolDirection*>(tools[0].get());
  ASSERT_NE(tool, nullptr);
  orvo::ToolTargetDirection* target = tool->directionTarget();
  EXPECT_EQ(target->direction, effect->customRotation);
  EXPECT_FALSE(target->isEmpty());
  EXPECT_FALSE(target->isLocked());
  // Back to a fixed axis while the tool is still on the bar: no gizmo, no edits.
  effect->directionType = 0;
  effect->onAxisChanged();
  EXPECT_TRUE(target->isEmpty());
  EXPECT_TRUE(target->isLocked());
}

TEST_F(EffectSceneTools, ToolBarFollowsTheSelectedLayerAndItsDeletion) {
  auto* noise = static_cast<orvo::EffectNoise*>(selectLayerWith(new orvo::EffectNoise()));
  noise->projector.surfaceMode = orvo::PROJECTOR_PLANAR;
  SmartReference<orvo::ToolBar> bar(new orvo::ToolBar());
  bar->scene = scene.get();
  scene->selection = {SmartReference<orvo::SceneObject>(object.get())};
  orvo::ToolBar::toolsChanged = true;
  bar->update();
  EXPECT_TRUE(bar->hasTool(orvo::fourCC("PTRS")));
  // Deleting the layer (nothing else asks for a rebuild) takes its projector's tools away.
  object->project()->deleteLayer(object->project()->root->children.back().get());
  bar->update();
  EXPECT_FALSE(bar->hasTool(orvo::fourCC("PTRS")));
  bar->selectTool(0);
  bar = nullptr;
  scene->selection.clear();
}

// The axis list's Custom, through the hooks as the program installs them: the bar collects the
// tools again at its next update and the direction tool asked for becomes current (not merely the
// first entry: another tool of the new list was current); a fixed axis takes it off again. The
// pending switch is applied once: the current tool asked for again is not reselected, and a code
// the bar lacks is dropped.
TEST_F(EffectSceneTools, CustomAxisMakesTheDirectionToolCurrentAtTheBarsNextUpdate) {
  orvo::effectToolSelectionHook() = [](uint32_t p_code) { orvo::setPendingToolType(p_code); };
  orvo::effectToolListRefreshHook() = []() { orvo::ToolBar::toolsChanged = true; };
  auto* effect = static_cast<orvo::EffectDirection*>(selectLayerWith(new orvo::EffectDirection()));
  SmartReference<orvo::ToolBar> bar(new orvo::ToolBar());
  bar->scene = scene.get();
  scene->selection = {SmartReference<orvo::SceneObject>(object.get())};
  orvo::ToolBar::toolsChanged = true;
  bar->update();
  const uint32_t rot8 = orvo::fourCC("ROT8"), lpme = orvo::fourCC("LPME");
  EXPECT_FALSE(bar->hasTool(rot8));
  ASSERT_TRUE(bar->selectTool(lpme));

  effect->directionType = 3;
  effect->onAxisChanged();
  orvo::discardEvents();
  bar->update();
  EXPECT_TRUE(dynamic_cast<orvo::VPToolDirection*>(bar->currentTool().get())) << "the direction tool is current";
  EXPECT_TRUE(bar->hasTool(lpme));
  EXPECT_EQ(orvo::getPendingToolType(), 0u);
  // The rebuild keeps LPME (its event), then the switch.
  SmartReference<orvo::Event> change;
  while (SmartReference<orvo::Event> next = orvo::takeEvent()) change = next;
  auto* event = dynamic_cast<orvo::EventToolChange*>(change.get());
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->previousType, lpme);
  EXPECT_EQ(event->requestedType, rot8);

  for (const char* code : {"ROT8", "BAKS"}) {
    orvo::setPendingToolType(orvo::fourCC(reinterpret_cast<const char(&)[5]>(*code)));
    bar->update();
    EXPECT_EQ(orvo::getPendingToolType(), 0u) << code;
    EXPECT_EQ(orvo::queuedEventCount(), 0u) << code << ": no tool switch";
    EXPECT_EQ(bar->currentTool()->getTypeCode(), rot8) << code;
  }

  effect->directionType = 0;
  effect->onAxisChanged();
  bar->update();
  EXPECT_FALSE(bar->hasTool(rot8)) << "a fixed axis has no direction tool";
  EXPECT_NE(bar->currentTool()->getTypeCode(), rot8);
  orvo::effectToolSelectionHook() = nullptr;
  orvo::effectToolListRefreshHook() = nullptr;
  bar->selectTool(0);
  bar = nullptr;
  scene->selection.clear();
}

}  // namespace
