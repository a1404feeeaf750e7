// The layer painter on the shared software Vulkan device: every switch of the paint stroke pass
// compiles, the painter's and the live composite's textures count in the project's memory
// report while its paint layer is the target, and the hover pick follows the paint meshes.
#include <gtest/gtest.h>

#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "gpufixture.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/projectmemoryreport.h"
#include "layers/sparseimage.h"
#include "layers/sparsetexturearray.h"
#include "gui/gradientdata.h"
#include "paint/effectpaint.h"
#include "paint/layerpaintcomposite.h"
#include "paint/layerpainter.h"
#include "paint/paintsurfacecontext.h"
#include "paint/sparsemesh.h"
#include "resource/resource.h"

namespace {

using namespace orvo;
namespace LP = LayerPainter;

class LayerPainterGpu : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    registerPaintEffect();
    project = SmartReference<LayerProject>(new LayerProject());
    ProjectMapOptions options = project->mapOptions;
    options.projectWidth = options.projectHeight = 128;
    project->setMapOptions(options);
    project->channelMask = 0xFFFFFF;
    layer = project->newEffectLayer(effectTag("PINT"));
    ASSERT_TRUE(layer);
    project->insertAndSelect(layer);
    paint = dynamic_cast<EffectPaint*>(layer->contentEffect.get());
    ASSERT_NE(paint, nullptr);
    for (int slot = 0; slot < 3; ++slot) paint->tools.slot(slot).channelMask = 1u << 2;
    LP::initialize();
  }
  void TearDown() override {
    LP::setActiveEffect(nullptr, 2);
    paintSurfaceContext().subMeshes.clear();
    LP::state().paintingRequested = LP::state().compositeWanted = false;
    LP::shutdown();
    paint = nullptr;
    layer = nullptr;
    project = nullptr;
    destroySparseMeshCache();
    releaseSparseTextureArrayResources();
    releaseSparseImageResources();
    releaseSharedGradientTextures();
    releaseAllResources();
    GpuTest::TearDown();
  }
  void target() {
    LP::state().paintingRequested = LP::state().compositeWanted = true;
    LP::setActiveEffect(paint, 2);
    LP::updateFrame();
    ASSERT_TRUE(LP::state().resourcesAllocated);
  }

  SmartReference<LayerProject> project;
  SmartReference<Layer> layer;
  EffectPaint* paint = nullptr;
};

uint64_t textureBytes(const cpr::Texture* p_texture) {
  if (!p_texture || !p_texture->valid()) return 0;
  const cpr::TextureDesc& d = p_texture->getDesc();
  return uint64_t(d.width) * d.height * (cpr::bitsPerPixel(cpr::PixelFormat(d.format)) / 8);
}

TEST_F(LayerPainterGpu, EverySwitchOfTheStrokePassCompiles) {
  struct Case {
    const char* what;
    uint32_t flags;
    uint8_t count;
  };
  const Case cases[] = {
      {"plain, 13 splots", LP::PAINT_USE_FALLOFF, 13},
      {"tip texture", LP::PAINT_USE_TEXTURE | LP::PAINT_USE_FALLOFF, 5},
      {"stencil per splot", LP::PAINT_USE_STENCIL | LP::PAINT_PER_SPLOT_STENCIL | LP::PAINT_USE_FALLOFF, 3},
      {"stencil", LP::PAINT_USE_STENCIL, 1},
      {"screen aligned", LP::PAINT_USE_W | LP::PAINT_USE_FALLOFF, 7},
      {"pixel mode", LP::PAINT_PIXEL_MODE | LP::PAINT_USE_FALLOFF, 9},
      {"compensation map", LP::PAINT_COMPENSATION | LP::PAINT_USE_FALLOFF, 1},
      {"footprint coordinates", LP::PAINT_OUTPUT_UVS | LP::PAINT_USE_FALLOFF, 1},
      {"overlay", LP::PAINT_USE_OVERLAY | LP::PAINT_USE_FALLOFF, 1},
      {"generated quad", LP::PAINT_GENERATE_GEOMETRY | LP::PAINT_THIN_STROKE, 11},
      {"everything", 0xFFFu & ~uint32_t(LP::PAINT_STICKER | LP::PAINT_USE_OVERLAY), 1},
  };
  for (const Case& c : cases) {
    LP::PaintShaderKey key;
    key.flags = c.flags;
    key.splotCount = c.count;
    key.projection.testNormal = 3;
    EXPECT_TRUE(LP::compilePaintShader(key)) << c.what;
  }
}

TEST_F(LayerPainterGpu, MemoryReportCountsThePainterWhileItsLayerIsTheTarget) {
  ProjectMemoryReport before;
  project->buildMemoryReport(before);
  EXPECT_EQ(before.categoryBytes[6], 0u);
  target();
  ASSERT_NE(LP::flowBuffer(0), nullptr);
  LayerPaintComposite::refresh(true);
  ASSERT_NE(LayerPaintComposite::getSnapshot(2), nullptr);
  ProjectMemoryReport report;
  project->buildMemoryReport(report);
  // Flow and opacity buffers, the precomposite and the colour channel's snapshot; the
  // undersampled pair does not exist.
  const uint64_t flow = textureBytes(LP::flowBuffer(0));
  const uint64_t snapshot = textureBytes(LayerPaintComposite::getSnapshot(2));
  EXPECT_EQ(flow, 128u * 128u * 2u);
  EXPECT_EQ(report.categoryBytes[6], flow + 128u * 128u * 4u + 128u * 128u * 4u + snapshot);
  LP::setActiveEffect(nullptr, 2);
  ProjectMemoryReport after;
  project->buildMemoryReport(after);
  EXPECT_EQ(after.categoryBytes[6], 0u);
}

TEST_F(LayerPainterGpu, HoverPickFollowsThePaintMeshes) {
  // The unit square of preview mode serves as the paint mesh.
  ASSERT_EQ(LP::previewMeshes().size(), 1u);
  paintSurfaceContext().subMeshes = LP::previewMeshes();
  target();
  LP::CanvasInputParams params;
  struct Case {
    float u, v;
    bool hit;
  };
  for (const Case c : {Case{0.25f, 0.75f, true}, Case{1.5f, 0.5f, false}, Case{0.5f, 0.5f, true}}) {
    params.canvasU = c.u;
    params.canvasV = c.v;
    LP::pickAtCursor(params, nullptr);
    EXPECT_EQ(LP::state().pickedSubMesh, c.hit ? LP::previewMeshes()[0] : nullptr) << c.u << "," << c.v;
    if (c.hit) {
      EXPECT_NEAR(LP::state().cursorSample.position.x, c.u, 1e-4f);
      EXPECT_NEAR(LP::state().cursorSample.position.y, c.v, 1e-4f);
    }
  }
  // A view's pick hands its own sample over; nothing hit clears the picked sub-mesh.
  PaintSample none;
  LP::pickAtCursor(params, &none);
  EXPECT_EQ(LP::state().pickedSubMesh, nullptr);
  // Not painting: no query.
  LP::state().paintingRequested = false;
  LP::updateFrame();
  params.canvasU = params.canvasV = 0.5f;
  LP::pickAtCursor(params, nullptr);
  EXPECT_EQ(LP::state().pickedSubMesh, nullptr);
}

}  // namespace
