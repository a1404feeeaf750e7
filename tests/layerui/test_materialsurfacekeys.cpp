// The material surface editor's X key: while the current layer effect is a mask effect and the
// viewport tool is the layer painter, X flips the Mask channel's invert with the step "Invert
// Color"; with another tool, or a layer's own content selected, it does nothing. (P and the
// eyedropper: check_surface_editor.py, which has the colour sampler.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/actionnames.h"
#include "gui/input.h"
#include "layers/constanteffectstandin.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layerui/materialsurfaceeditor.h"
#include "material/materialsurface.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "viewport/viewportlink.h"
#include "../viewport/recordingtool.h"

using namespace orvo;

namespace {

class SurfaceEditorKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    project = SmartReference<LayerProject>(new LayerProject());
    project->enableChannel(2);
    project->finalizeChannelList();
    project->cancelUpdates();
    fill = SmartReference<Layer>(new Layer());
    fill->setContentEffect(SmartReference<Effect>(new ConstantEffectStandIn(effectTag("FILL"))));
    project->root->insertChild(fill, nullptr);
    mask = SmartReference<Layer>(new Layer());
    mask->setContentEffect(SmartReference<Effect>(new ConstantEffectStandIn(effectTag("PINT"))));
    fill->insertMask(mask, nullptr);
    setCurrentProject(project.get());
    scene = SmartReference<Scene>(new Scene(false));
    Scene* s = scene.get();
    viewportLink().currentScene = [s] { return s; };
    takePendingActionName();
  }
  void TearDown() override {
    scene->toolSlot.current = nullptr;
    viewportLink().currentScene = nullptr;
    setCurrentProject(nullptr);
    project->cancelUpdates();
    takePendingActionName();
  }
  void useTool(uint32_t p_code) {
    scene->toolSlot.current = SmartReference<VPTool>(new vptest::RecordingTool(journal, "tool", p_code));
  }
  bool pressX(MaterialSurfaceEditor& r_editor) {
    Input input;
    input.key(Input::KEY_A + ('X' - 'A')).pressed = 1;
    input.key(Input::KEY_A + ('X' - 'A')).down = 1;
    const bool before = surface.channels[0].getInvert();
    r_editor.processKeyboard(input);
    return surface.channels[0].getInvert() != before;
  }

  SmartReference<LayerProject> project;
  SmartReference<Layer> fill, mask;
  SmartReference<Scene> scene;
  std::vector<std::string> journal;
  MaterialSurface surface;
  uint32_t active = 1;
};

TEST_F(SurfaceEditorKeys, XInvertsTheMaskWhileTheLayerPainterPaintsAMask) {
  SmartReference<MaterialSurfaceEditor> editor(new MaterialSurfaceEditor(&surface, &active, 1u, true));
  project->selectLayer(mask.get());
  const struct {
    uint32_t tool;
    bool flips;
  } cases[] = {{fourCC("LPNT"), true}, {fourCC("LFLF"), true}, {fourCC("XFRM"), false}, {0, false}};
  for (const auto& c : cases) {
    if (c.tool) useTool(c.tool);
    else scene->toolSlot.current = nullptr;
    EXPECT_EQ(pressX(*editor), c.flips) << std::hex << c.tool;
    EXPECT_EQ(takePendingActionName(), c.flips ? "Invert Color" : "") << std::hex << c.tool;
  }
  // A layer's own content is not a mask effect.
  project->clearSelection();
  project->selectLayer(fill.get());
  useTool(fourCC("LPNT"));
  EXPECT_FALSE(pressX(*editor));
}

}  // namespace
