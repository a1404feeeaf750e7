// The texture canvas: the map choice's defaults and cycling over a project's
// enabled channels, the saved view state with values out of range, the label's refresh on a
// project request, tool drags held back while a frame moves, and the colour sampler's canvas
// source, the tool overlay's viewport, and picking in texture space.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/framelayout.h"
#include "cpr/render.h"
#include "gpufixture.h"
#include "gui/desktop.h"
#include "gui/guidraw.h"
#include "gui/listbox.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "headlessdesktop/headlessdesktop.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerprojectevents.h"
#include "layers/projectchannels.h"
#include "mesh/meshfixtures.h"
#include "resource/resource.h"
#include "scene/fourcc.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "scene/vptool.h"
#include "viewport/canvastoolinput.h"
#include "viewport/canvastooloverlaydrawer.h"
#include "viewport/colorsampler.h"
#include "viewport/viewportcanvas.h"
#include "viewport/viewportlink.h"

namespace {

using orvo::SmartReference;
using orvo::ViewportCanvas;

// Each test starts with a fresh scene and a project whose active channel is 5. Both reach the
// canvas through globals, the viewport link and the current project, rather than through its
// constructor, so TearDown has to unhook them again.
class ViewportCanvasTest : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    scene = new orvo::Scene(true);
    // The callback captures the fixture and reads the member on each call, so it follows whatever
    // scene the fixture holds at that moment. It must not outlive the fixture.
    orvo::viewportLink().currentScene = [this] { return scene.get(); };
    project = new orvo::LayerProject();
    // Albedo, Roughness and Normal.
    project->channelMask = (1u << 2) | (1u << 5) | (1u << 1);
    project->activeChannel = 5;
    orvo::setCurrentProject(project.get());
  }
  void TearDown() override {
    // The current project was set from a raw pointer, so it is cleared before the reference behind
    // it is released.
    orvo::setCurrentProject(nullptr);
    project.release();
    orvo::WindowRegistry::clearWindows();
    // Assigning a fresh link drops the callback that captured this fixture, and that happens
    // before the scene it would return is released.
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
  // The walk starts at the current map, which is -1. It passes the enabled channels in display
  // order (2, 5, 1, not numeric order), then the mask at 0, then -1 again, and the last 2 proves
  // that it wraps round.
  const int walk[] = {2, 5, 1, 0, -1, 2};
  for (int want : walk) {
    canvas->nextViewMode();
    EXPECT_EQ(canvas->surface().getChannel(), want);
  }
  canvas->resetViewMode();
  // One step back from the current map lands on the mask, and the next on channel 1, the last
  // enabled channel: the same ring as above in reverse.
  canvas->previousViewMode();
  EXPECT_EQ(canvas->surface().getChannel(), 0);
  EXPECT_EQ(canvas->viewModeLabel(), "Mask");
  canvas->previousViewMode();
  EXPECT_EQ(canvas->surface().getChannel(), 1);
  // Without a project nothing cycles.
  orvo::setCurrentProject(nullptr);
  // The channel stays at the 1 left by the backward steps; it neither moves on nor falls back to
  // the current map.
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
  // The saved record has no field of its own for the UV overlay here: the flag travels in the
  // wireframe field, and loading turns it back into showUVOverlay.
  EXPECT_TRUE(saved.wireframe);
  // No opacity was set above, so 0.6 is the value a canvas starts with.
  EXPECT_FLOAT_EQ(saved.wireframeA, 0.6f);

  // Three fields go bad in different ways: a channel number with no valid target, a zoom far too
  // large and a pan that is not a number. The composite flag is changed to a valid value that must
  // still load alongside them.
  orvo::ViewportNodeState odd = saved;
  odd.channelID = 30;
  odd.canvasZoom = 500.0f;
  odd.canvasPanX = std::numeric_limits<float>::quiet_NaN();
  odd.showComposite = false;
  SmartReference<ViewportCanvas> other(new ViewportCanvas());
  other->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 400.0f, 300.0f));
  // Channel 1 is neither the starting channel 5 nor the saved 2, so finding it after the load
  // shows that the bad channel number was ignored and not replaced by a default.
  other->surface().setChannel(1);
  other->loadViewState(odd);
  EXPECT_EQ(other->surface().getChannel(), 1);
  EXPECT_FALSE(other->surface().getShowComposite());
  // The zoom of 500 is pulled back to the upper limit instead of being rejected, while the NaN
  // pan, which has no nearest valid value, becomes 0.
  EXPECT_FLOAT_EQ(other->surface().getViewState().zoom, 133.333f);
  EXPECT_FLOAT_EQ(other->surface().getViewState().panX, 0.0f);
  EXPECT_TRUE(other->surface().getViewState().showUVOverlay);
}

TEST_F(ViewportCanvasTest, AProjectRequestRefreshesTheViewModeLabel) {
  SmartReference<ViewportCanvas> canvas(new ViewportCanvas());
  EXPECT_EQ(canvas->viewModeLabel(), "Roughness");
  canvas->surface().setChannel(11);  // not enabled: the current map
  orvo::EventLayerProjectRequest request;
  // Setting the channel did not touch the label, and a null event is accepted and ignored, so the
  // old text is still there until a real request arrives.
  canvas->handleEvent(nullptr);
  EXPECT_EQ(canvas->viewModeLabel(), "Roughness");
  canvas->handleEvent(&request);
  EXPECT_EQ(canvas->viewModeLabel(), "Current Map");
  // The surface kept channel 11 while the label read as the current map, so enabling its bit is
  // enough for the next request to show the channel's name.
  project->channelMask |= 1u << 11;
  canvas->handleEvent(&request);
  EXPECT_EQ(canvas->viewModeLabel(), orvo::projectChannelName(11));
}

// Journals the canvas calls it gets.
class CanvasCallTool : public orvo::VPTool {
 public:
  uint32_t getTypeCode() const override { return orvo::fourCC("TEST"); }
  const char* getName() const override { return "CanvasCalls"; }
  bool canvasMouseDown(const orvo::CanvasToolInput&) override {
    calls.push_back("down");
    return false;
  }
  void canvasMouseDrag(const orvo::CanvasToolInput&) override { calls.push_back("drag"); }
  // Hands over the journal and leaves it empty, so each expectation sees only the calls made since
  // the previous one.
  std::vector<std::string> take() { return std::exchange(calls, {}); }
  std::vector<std::string> calls;
};

TEST_F(ViewportCanvasTest, ToolDragsWaitWhileAFrameMovesPressesDoNot) {
  platform::HeadlessDesktop desktop;
  orvo::MonitorInfo monitor;
  monitor.width = monitor.workWidth = 800;
  monitor.height = monitor.workHeight = 600;
  desktop.addMonitor(monitor);
  // The desktop is a local object known globally by pointer, so the end of the test destroys the
  // frames and then clears that pointer before the object goes out of scope.
  orvo::setDesktop(&desktop);
  orvo::FrameDesc desc;
  desc.width = 300;
  desc.height = 200;
  orvo::UIFrame* frame = orvo::UIFrame::create(desc);
  ASSERT_NE(frame, nullptr);
  SmartReference<CanvasCallTool> tool(new CanvasCallTool());
  scene->toolSlot.current = tool;
  SmartReference<ViewportCanvas> canvas(new ViewportCanvas());
  canvas->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 200.0f, 200.0f));
  canvas->surface().onDrag();
  EXPECT_EQ(tool->take(), std::vector<std::string>{"drag"});
  frame->beginMove();
  ASSERT_TRUE(frame->isMoving());
  // The press reaches the tool in the middle of the move, but the drag after it does not.
  canvas->surface().onDown();
  canvas->surface().onDrag();
  EXPECT_EQ(tool->take(), std::vector<std::string>{"down"});
  frame->endMove();
  // Exactly one drag is journalled here: the one held back during the move was dropped, not queued
  // for later.
  canvas->surface().onDrag();
  EXPECT_EQ(tool->take(), std::vector<std::string>{"drag"});
  scene->toolSlot.current = nullptr;
  canvas = nullptr;
  orvo::UIFrame::destroyAllFrames();
  orvo::setDesktop(nullptr);
}

TEST_F(ViewportCanvasTest, TheColourSamplerTakesACanvasPointThroughTheSelectedLayer) {
  // A square project in a 400 x 300 canvas: the texture spans x 50..350.
  SmartReference<ViewportCanvas> canvas(new ViewportCanvas());
  canvas->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 400.0f, 300.0f));
  orvo::ColorSampler sampler;
  using Source = orvo::MaterialColorSource;
  // x = 20 lies in the empty strip left of the texture, which begins at 50.
  Source off = sampler.getMaterialColorSource(canvas.get(), 20.0f, 150.0f);
  EXPECT_EQ(off.kind, Source::NOTHING);
  EXPECT_FALSE(off.inProject);
  // Without a selected layer the point is found but nothing is sampled.
  Source bare = sampler.getMaterialColorSource(canvas.get(), 125.0f, 75.0f);
  EXPECT_EQ(bare.kind, Source::NOTHING);
  EXPECT_TRUE(bare.inProject);
  EXPECT_NEAR(bare.position[0], 0.25f, 1e-5f);
  EXPECT_NEAR(bare.position[1], 0.25f, 1e-5f);
  SmartReference<orvo::Layer> layer(new orvo::Layer());
  // Albedo is enabled in the project but not in this layer, and Normal is in the layer but is not
  // sampled, so Roughness alone remains in the result.
  layer->channelMask = (1u << 1) | (1u << 5);
  project->insertAndSelect(layer);
  ASSERT_EQ(project->firstSelected(), layer.get());
  Source hit = sampler.getMaterialColorSource(canvas.get(), 275.0f, 225.0f);
  EXPECT_EQ(hit.kind, Source::CANVAS);
  EXPECT_EQ(hit.layerId, layer->uid);
  EXPECT_EQ(hit.channels, 1u << 5) << "the layer's channels without Normal";
  EXPECT_NEAR(hit.position[0], 0.75f, 1e-5f);
  EXPECT_NEAR(hit.position[1], 0.75f, 1e-5f);
}

TEST_F(ViewportCanvasTest, TheToolOverlayDrawsInTheCanvasPixelsAtTheGuiScale) {
  // The canvas's root rectangle (10, 20)-(110, 80) at scale 1.5.
  SmartReference<orvo::Control> host(new orvo::Control());
  host->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 400.0f, 300.0f));
  SmartReference<ViewportCanvas> canvas(new ViewportCanvas());
  host->addChild(SmartReference<orvo::Control>(canvas.get()));
  canvas->setQuad(orvo::GUIQuad::rect(10.0f, 20.0f, 110.0f, 80.0f));
  // The GUI scale is global state, so it is put back right after the draw, before any expectation
  // runs.
  const float scale = orvo::GUIDraw::getScale();
  orvo::GUIDraw::setScale(1.5f);
  const cpr::Rect before = cpr::Render::getViewport();
  canvas->overlay()->drawSelf();
  orvo::GUIDraw::setScale(scale);
  // Position and size both scale by 1.5: 10 and 20 become 15 and 30, and the 100 x 60 size becomes
  // 150 x 90.
  const cpr::Rect drawn = canvas->overlay()->lastViewport();
  EXPECT_EQ(drawn.x, 15);
  EXPECT_EQ(drawn.y, 30);
  EXPECT_EQ(drawn.width, 150);
  EXPECT_EQ(drawn.height, 90);
  const cpr::Rect after = cpr::Render::getViewport();
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.width, before.width) << "the viewport is restored";
  host->removeChild(SmartReference<orvo::Control>(canvas.get()));
}

// A mesh of the unit quad (UVs 0..1, two triangles) under the root with one sub-mesh over it.
orvo::SubMeshSceneObject* addCanvasQuad(orvo::Scene& r_scene, const char* p_name) {
  SmartReference<orvo::MeshSceneObject> mesh(new orvo::MeshSceneObject(&r_scene));
  mesh->name = p_name;
  r_scene.addObject(mesh);
  SmartReference<orvo::Mesh> quad =
      kvtest::buildMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3}, {0, 0, 1, 0, 1, 1, 0, 1});
  // The tangent frame a picked corner carries: +z out, u along x, v along y.
  const std::pair<uint32_t, std::array<float, 3>> frame[] = {
      {orvo::MESH_ATTR_NORMAL, {0, 0, 1}}, {orvo::MESH_ATTR_TANGENT, {1, 0, 0}}, {orvo::MESH_ATTR_BITANGENT, {0, 1, 0}}};
  for (const auto& attribute : frame) {
    float* values = static_cast<float*>(quad->setVertexAttribute(attribute.first, 3));
    // All four corners get the same vector, three floats per vertex, because the quad is flat.
    for (int v = 0; v < 4; ++v) std::copy(attribute.second.begin(), attribute.second.end(), values + 3 * v);
  }
  if (!mesh->setMesh(quad, 0)) return nullptr;
  SmartReference<orvo::SubMeshSceneObject> sub(new orvo::SubMeshSceneObject(&r_scene));
  sub->name = "Default";
  sub->uid = r_scene.newUid();
  mesh->addChild(sub, false);
  // The sub-mesh spans the whole index range and the whole wireframe range, so both triangles
  // belong to it.
  sub->setup(nullptr, 0, mesh->mesh->numIndices(), 0, mesh->mesh->numWireframeIndices());
  // The returned pointer owns nothing: it relies on the scene holding the mesh and the mesh
  // holding its child.
  return sub.get();
}

TEST_F(ViewportCanvasTest, DegenerateCoordinatesAndIdsPastThirtyTwoBitsAreMisses) {
  orvo::SubMeshSceneObject* shown = addCanvasQuad(*scene, "Shown");
  orvo::SubMeshSceneObject* other = addCanvasQuad(*scene, "Other");
  ASSERT_TRUE(shown && other);
  SmartReference<ViewportCanvas> canvas(new ViewportCanvas());
  canvas->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 300.0f, 300.0f));
  // Only the first quad is offered to the ID pass. The other one exists just so that its id can be
  // found in the scene by mistake.
  canvas->surface().uvMeshProvider = [shown]() { return std::vector<orvo::SubMeshSceneObject*>{shown}; };
  orvo::ViewportPickHit hit;
  // The point maps to u = 75 / 300 = 0.25 and v = 225 / 300 = 0.75. With v above u it lies beyond
  // the diagonal, in the second triangle (corners 0, 2, 3), hence index 1.
  canvas->pick(hit, 75.0f, 225.0f, 0);
  ASSERT_EQ(hit.object.get(), shown);
  EXPECT_EQ(hit.triangle, 1);
  // The mesh's texture coordinates collapse to one point after the ID pass (the view unchanged,
  // so the buffer still names the triangle): a miss with the canvas position, no weights.
  float* uv = shown->getParentMesh()->mesh->attribute(orvo::MESH_ATTR_TEXCOORD0);
  const std::vector<float> kept(uv, uv + 8);
  std::fill(uv, uv + 8, 0.5f);
  canvas->pick(hit, 75.0f, 225.0f, 0);
  // A count still at 1 after two picks proves that the second reused the buffer, so the miss comes
  // from the collapsed coordinates and not from an empty buffer.
  EXPECT_EQ(canvas->pickRenderCount, 1u);
  EXPECT_FALSE(hit.object);
  EXPECT_NEAR(hit.uv[0], 0.25f, 1e-5f);
  EXPECT_NEAR(hit.uv[1], 0.75f, 1e-5f);
  // The hit structure is reused from the successful pick, so zeros here mean that a miss clears
  // the old weights.
  for (float w : hit.barycentric) EXPECT_EQ(w, 0.0f);
  // With the coordinates restored, the next miss can only be caused by the id.
  std::copy(kept.begin(), kept.end(), uv);
  // Its low word is the other sub-mesh's id: the pass leaves it out instead of drawing that id.
  shown->uid = (uint64_t(1) << 32) | other->uid;
  // A changed uid does not change the view, and an unchanged view reuses the buffer, so the pass
  // is run again explicitly before picking.
  canvas->updatePickBuffer(true, false);
  canvas->pick(hit, 75.0f, 225.0f, 0);
  EXPECT_FALSE(hit.object) << "found " << (hit.object ? hit.object->getParentMesh()->name : std::string());
  EXPECT_NEAR(hit.uv[0], 0.25f, 1e-5f);
  EXPECT_NEAR(hit.uv[1], 0.75f, 1e-5f);
}

}  // namespace
