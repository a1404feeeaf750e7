// The texture canvas without drawing: the map choice's defaults and cycling over a project's
// enabled channels, the saved view state with values out of range, and Escape's deselection.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/framelayout.h"
#include "cpr/render.h"
#include "gpufixture.h"
#include "gui/listbox.h"
#include "gui/windowregistry.h"
#include "layers/layerproject.h"
#include "resource/resource.h"
#include "scene/scene.h"
#include "viewport/viewportcanvas.h"
#include "viewport/viewportlink.h"

namespace {

using orvo::SmartReference;
using orvo::ViewportCanvas;

class ViewportCanvasTest : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    scene = new orvo::Scene(true);
    orvo::viewportLink().currentScene = [this] { return scene.get(); };
    project = new orvo::LayerProject();
    // Albedo, Roughness and Normal.
    project->channelMask = (1u << 2) | (1u << 5) | (1u << 1);
    project->activeChannel = 5;
    orvo::setCurrentProject(project.get());
  }
  void TearDown() override {
    orvo::setCurrentProject(nullptr);
    project.release();
    orvo::WindowRegistry::clearWindows();
    orvo::viewportLink() = orvo::ViewportLink();
    scene.release();
    cpr::Render::finish(0);
    orvo::releaseAllResources();
    GpuTest::TearDown();
  }
  SmartReference<orvo::Scene> scene;
  SmartReference<orvo::LayerProject> project;
};

TEST_F(ViewportCanvasTest, DefaultsAndViewModesInDisplayOrder) {
  SmartReference<ViewportCanvas> canvas(new ViewportCanvas());
  EXPECT_EQ(canvas->surface().getChannel(), 5);  // the project's active channel
  EXPECT_TRUE(canvas->surface().getShowComposite());
  EXPECT_EQ(canvas->cameraList->selectedLabel(), "Canvas");
  EXPECT_EQ(canvas->viewModeLabel(), "Roughness");
  canvas->resetViewMode();
  EXPECT_EQ(canvas->viewModeLabel(), "Current Map");
  const int walk[] = {2, 5, 1, 0, -1, 2};
  for (int want : walk) {
    canvas->nextViewMode();
    EXPECT_EQ(canvas->surface().getChannel(), want);
  }
  canvas->resetViewMode();
  canvas->previousViewMode();
  EXPECT_EQ(canvas->surface().getChannel(), 0);
  EXPECT_EQ(canvas->viewModeLabel(), "Mask");
  canvas->previousViewMode();
  EXPECT_EQ(canvas->surface().getChannel(), 1);
  // Without a project nothing cycles.
  orvo::setCurrentProject(nullptr);
  canvas->nextViewMode();
  EXPECT_EQ(canvas->surface().getChannel(), 1);
}

TEST_F(ViewportCanvasTest, SavedStateComesBackClampedAndKeepsWhatIsOutOfRange) {
  SmartReference<ViewportCanvas> canvas(new ViewportCanvas());
  canvas->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 400.0f, 300.0f));
  canvas->surface().setChannel(2);
  canvas->surface().setZoom(2.0f);
  canvas->surface().setPan(0.25f, -0.1f);
  canvas->surface().viewState().showUVOverlay = true;
  orvo::ViewportNodeState saved;
  canvas->saveViewState(saved);
  EXPECT_TRUE(saved.isCanvas);
  EXPECT_EQ(saved.channelID, 2);
  EXPECT_FLOAT_EQ(saved.canvasZoom, 2.0f);
  EXPECT_FLOAT_EQ(saved.canvasPanX, 0.25f);
  EXPECT_TRUE(saved.wireframe);
  EXPECT_FLOAT_EQ(saved.wireframeA, 0.6f);

  orvo::ViewportNodeState odd = saved;
  odd.channelID = 30;
  odd.canvasZoom = 500.0f;
  odd.canvasPanX = std::numeric_limits<float>::quiet_NaN();
  odd.showComposite = false;
  SmartReference<ViewportCanvas> other(new ViewportCanvas());
  other->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 400.0f, 300.0f));
  other->surface().setChannel(1);
  other->loadViewState(odd);
  EXPECT_EQ(other->surface().getChannel(), 1);
  EXPECT_FALSE(other->surface().getShowComposite());
  EXPECT_FLOAT_EQ(other->surface().getViewState().zoom, 133.333f);
  EXPECT_FLOAT_EQ(other->surface().getViewState().panX, 0.0f);
  EXPECT_TRUE(other->surface().getViewState().showUVOverlay);
}

}  // namespace
