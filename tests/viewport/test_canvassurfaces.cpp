// The canvas surfaces without a device: zoom and pan clamping with values that are not finite,
// the pan limits and zooming about a point, texture references and the provider, the pixel rect, the painter surface's displayed channel, title and
// aspect over a texture project, the selection framing and the selection scissor.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "layers/layerproject.h"
#include "layers/sparseimage.h"
#include "viewport/canvasinputsurface.h"
#include "viewport/layerpaintersurface.h"

using namespace orvo;

namespace {

// Drives the canvas surfaces through their setters and compares the view state, coordinate
// mappings and rectangles they give back. Several tests start from a square control at the origin,
// where a pan fraction times the side gives control units at zoom 1. The painter tests run in a
// fixture that makes a project current; the surface reads it on each query, so a test can change
// the project between two calls. The last two tests pass plain values to static functions and need
// neither.
SmartReference<CanvasInputSurface> squareSurface(float p_side) {
  SmartReference<CanvasInputSurface> surface(new CanvasInputSurface());
  surface->setQuad(GUIQuad::rect(0.0f, 0.0f, p_side, p_side));
  return surface;
}

TEST(CanvasInputSurface, ZoomClampsAndIgnoresValuesThatAreNotFinite) {
  SmartReference<CanvasInputSurface> s = squareSurface(200.0f);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float given, want;
  };
  // The rows share one surface and their order matters: 2.0 comes before the values that are not
  // finite, so an ignored call shows as the zoom still being 2.
  const Case cases[] = {{0.05f, 0.1f}, {500.0f, 133.333f}, {2.0f, 2.0f}, {nan, 2.0f}, {inf, 2.0f}, {-inf, 2.0f}};
  for (const Case& c : cases) {
    s->setZoom(c.given);
    EXPECT_FLOAT_EQ(s->getViewState().zoom, c.want) << c.given;
  }
  s->setPan(0.25f, -0.25f);
  // One bad component refuses the whole call: the good 0.0 beside it must not reach the other
  // axis, so the pan stays at 0.25, -0.25. The same holds for zoomAt, where a bad point also drops
  // the valid zoom of 4.
  s->setPan(nan, 0.0f);
  s->setPan(0.0f, inf);
  s->zoomAt(0.5f, 0.5f, nan);
  s->zoomAt(inf, 0.5f, 4.0f);
  EXPECT_FLOAT_EQ(s->getViewState().panX, 0.25f);
  EXPECT_FLOAT_EQ(s->getViewState().panY, -0.25f);
  EXPECT_FLOAT_EQ(s->getViewState().zoom, 2.0f);
}

TEST(CanvasInputSurface, PanLimitsKeepAStripOfTheCanvasInside) {
  SmartReference<CanvasInputSurface> s = squareSurface(200.0f);
  // At zoom 1 on a side of 200 the limit is 1 - 12/200 = 0.94.
  const CanvasInputSurface::CanvasPanLimits limits = s->getPanLimits();
  EXPECT_FLOAT_EQ(limits.maxX, 1.0f - 12.0f / 200.0f);
  EXPECT_FLOAT_EQ(limits.maxY, 1.0f - 12.0f / 200.0f);
  EXPECT_FLOAT_EQ(limits.minX, -limits.maxX);
  s->setPan(10.0f, -10.0f);
  EXPECT_FLOAT_EQ(s->getViewState().panX, limits.maxX);
  EXPECT_FLOAT_EQ(s->getViewState().panY, limits.minY);
  // At the limit 12 units of the canvas remain inside the control: its bottom-right corner
  // lies 12 units in from the control's top-left one.
  float xy[4];
  // Pan moves the view's centre: at 0.94, -0.94 it lies at 1.44, -0.44 of the canvas. Canvas x 1
  // is then at 100 + (1 - 1.44) x 200 = 12, and canvas y 0 at 100 + 0.44 x 200 = 188, with y
  // running upwards.
  s->canvasToControl(1.0f, 0.0f, xy);
  EXPECT_NEAR(xy[0], 12.0f, 1e-3f);
  EXPECT_NEAR(xy[1], 200.0f - 12.0f, 1e-3f);
}

TEST(CanvasInputSurface, ZoomAtKeepsThePointWhereItWas) {
  SmartReference<CanvasInputSurface> s = squareSurface(200.0f);
  s->setZoom(3.0f);
  s->setPan(0.1f, -0.05f);
  const float points[][2] = {{0.3f, 0.7f}, {0.55f, 0.45f}, {0.4f, 0.4f}};
  for (const auto& p : points) {
    float before[4], after[4], uv[4];
    s->canvasToControl(p[0], p[1], before);
    // Each pass starts from the view the last one left, so zoom runs 3, 3.9, 5.07, 6.591. To hold
    // a point still, its distance from the view's centre must shrink by 1.3: for x 0.3 and centre
    // 0.6, -0.3 becomes about -0.231, which takes the pan from 0.1 to about 0.031.
    s->zoomAt(p[0], p[1], s->getViewState().zoom * 1.3f);
    s->canvasToControl(p[0], p[1], after);
    EXPECT_NEAR(after[0], before[0], 1e-3f);
    EXPECT_NEAR(after[1], before[1], 1e-3f);
    s->controlToCanvas(after[0], after[1], uv);
    EXPECT_NEAR(uv[0], p[0], 1e-5f);
    EXPECT_NEAR(uv[1], p[1], 1e-5f);
  }
}

TEST(CanvasInputSurface, ViewChangesAreToldAfterTheWheelOnly) {
  SmartReference<CanvasInputSurface> s = squareSurface(200.0f);
  int told = 0;
  s->onViewChanged = [&told](CanvasInputSurface*) { ++told; };
  s->setZoom(2.0f);
  s->setPan(0.1f, 0.1f);
  s->zoomAt(0.5f, 0.5f, 3.0f);
  EXPECT_EQ(told, 0);
  // Twelve units of negative wheel travel zoom out by 0.99 to the power 12, from 3 to about 2.66.
  s->wheelZoomAt(-12.0f, 100.0f, 100.0f);
  EXPECT_EQ(told, 1);
  EXPECT_NEAR(s->getViewState().zoom, 3.0f * std::pow(0.99f, 12.0f), 1e-5f);
}

TEST(CanvasInputSurface, TextureReferencesAndTheProvider) {
  SmartReference<CanvasInputSurface> s = squareSurface(100.0f);
  SmartReference<TextureResource> a(new TextureResource()), b(new TextureResource());
  s->setTexture(a);
  // One reference is the local's and one the surface's. Setting the same texture again must not
  // add a third, and replacing it must give the surface's reference back.
  EXPECT_EQ(a->refCount(), 2);
  s->setTexture(a);
  EXPECT_EQ(a->refCount(), 2);
  s->setTexture(b);
  EXPECT_EQ(a->refCount(), 1);
  EXPECT_EQ(b->refCount(), 2);
  // A set provider answers even when it answers nothing.
  int calls = 0;
  s->textureProvider = [&calls]() {
    ++calls;
    return SmartReference<TextureResource>();
  };
  EXPECT_FALSE(s->getCanvasTexture());
  EXPECT_EQ(calls, 1);
  // The texture set earlier was kept while the provider answered, so clearing the provider brings
  // it back.
  s->textureProvider = nullptr;
  EXPECT_EQ(s->getCanvasTexture().get(), b.get());
  s->setTexture(SmartReference<TextureResource>());
  EXPECT_EQ(b->refCount(), 1);
  EXPECT_FALSE(s->getCanvasTexture());
}

TEST(CanvasInputSurface, PixelRectFailsLeftOfOrBelowTheRoot) {
  struct Case {
    float x, y;
    bool ok;
  };
  const Case cases[] = {{10.5f, 20.7f, true}, {-1.0f, 20.0f, false}, {10.0f, -0.5f, false}};
  for (const Case& c : cases) {
    SmartReference<CanvasInputSurface> s(new CanvasInputSurface());
    s->setQuad(GUIQuad::rect(c.x, c.y, c.x + 50.9f, c.y + 30.2f));
    // The -7 marks values the call did not write; a failed call must leave them.
    int32_t x = -7, y = -7, w = -7, h = -7;
    EXPECT_EQ(s->getPixelRect(x, y, w, h), c.ok) << c.x << "," << c.y;
    if (c.ok) {
      // Position and size are each cut to whole pixels on their own: the width is 50 from 50.9,
      // not 51 from the cut edges 61 - 10.
      EXPECT_EQ(x, 10);
      EXPECT_EQ(y, 20);
      EXPECT_EQ(w, 50);
      EXPECT_EQ(h, 30);
    } else {
      EXPECT_EQ(x, -7);
      EXPECT_EQ(w, -7);
    }
  }
}

class PainterSurface : public ::testing::Test {
 protected:
  void SetUp() override {
    project = SmartReference<LayerProject>(new LayerProject());
    setCurrentProject(project.get());
  }
  // The current project is set from a raw pointer, so it is cleared here, before the fixture's
  // reference goes away.
  void TearDown() override { setCurrentProject(nullptr); }
  SmartReference<LayerProject> project;
};

TEST_F(PainterSurface, DisplayedChannelAndTitle) {
  // Only channels 4 and 11 are enabled. With no active channel, -1 resolves to 11.
  project->channelMask = (1u << 4) | (1u << 11);
  project->activeChannel = -1;
  SmartReference<LayerPainterSurface> s(new LayerPainterSurface());
  s->setChannel(-1);
  EXPECT_EQ(s->displayedChannel(), 11);
  EXPECT_EQ(s->getCanvasTitle(), "Current Map");
  s->setChannel(4);
  // 24 and -2 are refused, and the earlier choice of 4 stays.
  s->setChannel(24);
  s->setChannel(-2);
  EXPECT_EQ(s->getChannel(), 4);
  EXPECT_EQ(s->displayedChannel(), 4);
  // The mask channel shows even while disabled; another disabled channel falls back.
  s->setChannel(0);
  EXPECT_EQ(s->displayedChannel(), 0);
  s->setChannel(2);
  EXPECT_EQ(s->displayedChannel(), 11);
  // The title follows the fallback too, as channel 2 is not what is shown.
  EXPECT_EQ(s->getCanvasTitle(), "Current Map");
  // The fallback prefers an enabled active channel, so the same choice of 2 now shows 4 instead of
  // 11.
  project->activeChannel = 4;
  EXPECT_EQ(s->displayedChannel(), 4);
  project->channelMask = 0;
  project->activeChannel = -1;
  s->setChannel(-1);
  EXPECT_EQ(s->displayedChannel(), LayerPainterSurface::kNoChannel);
}

TEST_F(PainterSurface, AspectFollowsTheProjectAndFallsBackWithoutOne) {
  SmartReference<LayerPainterSurface> s(new LayerPainterSurface());
  project->mapOptions.projectWidth = 4096;
  project->mapOptions.projectHeight = 2048;
  EXPECT_FLOAT_EQ(s->getCanvasAspect(), 2.0f);
  // A height of 0 has no ratio to give, so the aspect falls back to 1.
  project->mapOptions.projectHeight = 0;
  EXPECT_FLOAT_EQ(s->getCanvasAspect(), 1.0f);
  setCurrentProject(nullptr);
  EXPECT_FLOAT_EQ(s->getCanvasAspect(), 1.0f);
  EXPECT_EQ(s->getCanvasTitle(), "No Project Selected");
  EXPECT_FALSE(s->getCanvasTexture());
  EXPECT_FALSE(s->useLinearPreviewGamma());
  s->setZoom(4.0f);
  s->setPan(0.2f, 0.2f);
  // Framing without a project still resets the view to zoom 1 and no pan.
  s->frameView();
  EXPECT_FLOAT_EQ(s->getViewState().zoom, 1.0f);
  EXPECT_FLOAT_EQ(s->getViewState().panX, 0.0f);
}

TEST(SelectionFrame, OneTileAndBoxesThatCannotBeFramed) {
  SparseImage selection;
  selection.chunkSize = 64;
  float panX = 0.0f, panY = 0.0f, zoom = 0.0f;
  EXPECT_FALSE(LayerPainterSurface::selectionFrame(selection, 1024, 1024, panX, panY, zoom));
  selection.chunks.push_back(SparseImage::Chunk());
  ASSERT_TRUE(LayerPainterSurface::selectionFrame(selection, 1024, 1024, panX, panY, zoom));
  // The default chunk covers 0 to 64, and 8 pixels of margin on each side make it -8 to 72. The
  // zoom is 1024 / 80 = 12.8, and the pan takes the box's centre, 32 / 1024 - 0.5 = -0.46875.
  EXPECT_NEAR(zoom, 12.8f, 1e-6f);
  EXPECT_NEAR(panX, (-8.0f + 72.0f) / 2.0f / 1024.0f - 0.5f, 1e-6f);
  EXPECT_NEAR(panY, (-8.0f + 72.0f) / 2.0f / 1024.0f - 0.5f, 1e-6f);
  EXPECT_FALSE(LayerPainterSurface::selectionFrame(selection, 0, 1024, panX, panY, zoom));
  EXPECT_FALSE(LayerPainterSurface::selectionFrame(selection, 1024, 0, panX, panY, zoom));
}

TEST(SelectionScissor, ClippedToTheOutputOnAllSides) {
  struct Case {
    float x, y, w, h, scale;
    int32_t want[4];
  };
  // Scaling comes before clipping to the 400 x 300 output: y -5 and height 50 at scale 2 span -10
  // to 90, which leaves 0 to 90. A box wholly outside gives width 0, never a negative one, with x
  // held at the nearer edge.
  const Case cases[] = {
      {10.0f, 20.0f, 100.0f, 50.0f, 1.0f, {10, 20, 100, 50}},     // inside
      {-30.0f, 20.0f, 100.0f, 50.0f, 1.0f, {0, 20, 70, 50}},      // left of the window
      {10.0f, -5.0f, 100.0f, 50.0f, 2.0f, {20, 0, 200, 90}},      // below, at scale 2
      {350.0f, 280.0f, 100.0f, 50.0f, 1.0f, {350, 280, 50, 20}},  // past the right and top edges
      {-200.0f, 10.0f, 100.0f, 50.0f, 1.0f, {0, 10, 0, 50}},      // wholly left
      {500.0f, 10.0f, 100.0f, 50.0f, 1.0f, {400, 10, 0, 50}},     // wholly right
  };
  for (const Case& c : cases) {
    int32_t r[4];
    LayerPainterSurface::selectionScissor(c.x, c.y, c.w, c.h, c.scale, 400, 300, r);
    EXPECT_EQ(r[0], c.want[0]) << c.x << "," << c.y;
    EXPECT_EQ(r[1], c.want[1]) << c.x << "," << c.y;
    EXPECT_EQ(r[2], c.want[2]) << c.x << "," << c.y;
    EXPECT_EQ(r[3], c.want[3]) << c.x << "," << c.y;
  }
}

}  // namespace
