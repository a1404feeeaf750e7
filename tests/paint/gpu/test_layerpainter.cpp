// The layer painter on the shared software Vulkan device: every switch of the paint stroke pass
// compiles, the painter's and the live composite's textures count in the project's memory
// report while its paint layer is the target, the hover pick follows the paint meshes, single
// splots keep to the splot budget, strokes are recorded only when they drew, and the frame
// update keeps the undersampling factor and the budget within their bounds; the brush cursor's
// footprint, drawn between a stroke's frames, changes neither its pixels nor its boxes, a moved
// cursor clears only where its last footprint was, and shut down, the painter holds none of the
// cursor's brush textures.
#include <gtest/gtest.h>

#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/projectmemoryreport.h"
#include "layers/sparseimage.h"
#include "layers/sparsetexturearray.h"
#include "material/projector.h"
#include "gui/gradientdata.h"
#include "paint/effectpaint.h"
#include "paint/layerpaintcomposite.h"
#include "paint/layerpainter.h"
#include "paint/layerpaintercursor.h"
#include "paint/paintsurfacecontext.h"
#include "paint/sparsemesh.h"
#include "paint/surfacesample.h"
#include "paintlayerfixture.h"
#include "paintsupport/layerpaintsupport.h"
#include "resource/resource.h"
#include "resource/textureresource.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace orvo;
namespace LP = LayerPainter;

class LayerPainterGpu : public painttest::PaintLayerGpuTest {
 protected:
  void SetUp() override {
    PaintLayerGpuTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(makePaintProject(128));
    for (int slot = 0; slot < 3; ++slot) paint->tools.slot(slot).channelMask = 1u << 2;
    LP::initialize();
  }
  void TearDown() override {
    LP::setActiveEffect(nullptr, 2);
    paintSurfaceContext().subMeshes.clear();
    LP::state().paintingRequested = LP::state().compositeWanted = false;
    LP::shutdown();
    PaintLayerGpuTest::TearDown();
  }
  void target() {
    LP::state().paintingRequested = LP::state().compositeWanted = true;
    LP::setActiveEffect(paint, 2);
    LP::updateFrame();
    ASSERT_TRUE(LP::state().resourcesAllocated);
  }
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

// The unit square as the one paint mesh, painted through the canvas handlers.
class LayerPainterStrokes : public LayerPainterGpu {
 protected:
  void SetUp() override {
    LayerPainterGpu::SetUp();
    ASSERT_EQ(LP::previewMeshes().size(), 1u);
    paintSurfaceContext().subMeshes = LP::previewMeshes();
    BrushSettings& brush = paint->tools.slot(0).brush;
    brush.projection.mode = PROJECTION_UV;
    brush.tip.param(BRUSH_SIZE).value = 20.0f;
    brush.tip.param(BRUSH_SPACING).value = 0.05f;
  }
  static void press(float p_u, float p_v) {
    LP::CanvasInputParams params;
    params.canvasU = p_u;
    params.canvasV = p_v;
    LP::onCanvasPress(params);
  }
  // An opaque grey Albedo (0.5), then a selection of the left half; null when it cannot be made.
  SmartReference<TextureResource> greyAlbedoWithLeftHalfSelected() {
    SmartReference<TextureResource> albedo = paint->getChannelTexture(2);
    if (!albedo) {
      const BufferPool::Description d = project->channelBufferDesc(2, 2);
      cpr::TextureDesc desc = d.format.makeTextureDesc(uint32_t(d.width), uint32_t(d.height), false, cpr::SamplerDesc());
      desc.sRGB = 0;
      paint->createChannelTexture(2, desc);
      albedo = paint->getChannelTexture(2);
    }
    if (!albedo) return albedo;
    {
      cpr::RenderStateScope scope(true);
      cpr::Output output;
      if (!output.createFromTexture(&albedo->texture(), nullptr)) return SmartReference<TextureResource>();
      cpr::Render::setOutput(&output);
      cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 0);
      cpr::Render::setOutput(nullptr);
    }
    LayerPaintComposite::refresh(true);
    ImageDesc maskDesc;
    maskDesc.width = maskDesc.height = 128;
    maskDesc.format = cpr::R8;
    ImageHandle mask = createImage(maskDesc);
    uint8_t* bytes = mask->level(0, 0).data;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) bytes[y * 128 + x] = x < 64 ? 255 : 0;
    if (!LP::setSelectionImage(mask)) return SmartReference<TextureResource>();
    return albedo;
  }
  static void drag(float p_u, float p_v, bool p_noProcess = false) {
    LP::CanvasInputParams params;
    params.canvasU = p_u;
    params.canvasV = p_v;
    LP::onCanvasDrag(params, p_noProcess);
  }
};

TEST_F(LayerPainterStrokes, SingleSplotsOfAFittedMaterialKeepToTheBudget) {
  // Mirror symmetry about x = 0.5: two splots per dab, the copy re-hit on the square.
  PaintToolSettings& slot = paint->tools.slot(0);
  slot.material.projector.surfaceMode = PROJECTOR_FIT_TO_BRUSH;
  slot.brush.symmetry.enabled = 1;
  slot.brush.symmetry.mode = SYMMETRY_MIRROR;
  slot.brush.symmetry.mirrorAxis = AXIS_CUSTOM;
  slot.brush.symmetry.mirrorPlane.translation[0] = 0.5f;
  target();
  ASSERT_TRUE(LP::usesFitToBrush());
  press(0.2f, 0.3f);
  LP::Stroke& stroke = LP::globalStroke();
  ASSERT_TRUE(LP::state().strokeInProgress);
  const size_t drawnAtPress = stroke.committedDabs.size();
  EXPECT_EQ(drawnAtPress, 1u) << "the press draws the first dab";
  for (float u : {0.25f, 0.3f, 0.35f, 0.4f}) drag(u, 0.3f, true);
  stroke.generateDabs(false);
  ASSERT_GE(stroke.newDabs.size(), 25u);
  stroke.newDabs.resize(25);
  LP::state().splotBudget = 10;
  const int32_t splotsBefore = LP::state().splotsDrawn;
  stroke.renderPortion();
  // 25 dabs x 2 copies pending, 2 x 10 splots drawn: ten dabs drawn, fifteen left for later frames.
  EXPECT_EQ(LP::state().splotsDrawn - splotsBefore, 20);
  EXPECT_EQ(stroke.committedDabs.size(), drawnAtPress + 10u);
  EXPECT_EQ(stroke.newDabs.size(), 15u);
  LP::onRelease();
  EXPECT_TRUE(stroke.newDabs.empty()) << "finishing drains the pending dabs";
  EXPECT_EQ(paint->strokes.size(), 1u);
}

TEST_F(LayerPainterStrokes, StrokesAreRecordedOnlyWhenTheyDrewAndANewOneEndsTheRunningOne) {
  target();
  // A stroke that placed nothing records nothing.
  LP::beginStroke(LP::globalStroke(), LP::getToolBrushSettings());
  ASSERT_TRUE(LP::state().strokeInProgress);
  LP::globalStroke().finish();
  EXPECT_FALSE(LP::state().strokeInProgress);
  EXPECT_TRUE(paint->strokes.empty());
  // A press during a stroke finishes and records it before the new one starts, with the brush
  // it was painted with, not the one the new press takes.
  BrushParam& size = paint->tools.slot(0).brush.tip.param(BRUSH_SIZE);
  const float painted = size.value;
  press(0.2f, 0.3f);
  drag(0.4f, 0.3f);
  ASSERT_FALSE(LP::globalStroke().committedDabs.empty());
  size.value = painted * 2.0f;
  press(0.6f, 0.6f);
  ASSERT_EQ(paint->strokes.size(), 1u);
  EXPECT_EQ(paint->strokes[0].points.size(), 2u);
  EXPECT_EQ(paint->strokes[0].brush.tip.param(BRUSH_SIZE).value, painted);
  EXPECT_EQ(LP::globalStroke().brush.tip.param(BRUSH_SIZE).value, painted * 2.0f);
  EXPECT_TRUE(LP::state().strokeInProgress);
  LP::onRelease();
  ASSERT_EQ(paint->strokes.size(), 2u);
  EXPECT_EQ(paint->strokes[1].points.size(), 1u);
  EXPECT_FALSE(paint->strokes[0].erase || paint->strokes[1].erase);
}

TEST_F(LayerPainterStrokes, UndersamplingFollowsTheProjectOnlyForFadeBrushes) {
  struct Case {
    int32_t setting;
    bool fade;
    int32_t factor;
  };
  for (const Case c : {Case{0, true, 1}, Case{40, true, 16}, Case{4, true, 4}, Case{4, false, 1}}) {
    paint->tools.slot(0).brush.tip.param(BRUSH_FLOW).pressureSource = c.fade ? PRESSURE_FADE : PRESSURE_OFF;
    project->mapOptions.previewUndersample = c.setting;
    LP::setActiveEffect(nullptr, 2);
    target();
    LP::updateFrame();
    EXPECT_EQ(LP::state().undersampling, c.factor) << c.setting << (c.fade ? " fade" : "");
    // The buffer index is chosen as the stroke begins, and goes back at its end.
    press(0.5f, 0.5f);
    EXPECT_EQ(LP::state().bufferIndex, c.factor != 1 ? 1 : 0);
    LP::onRelease();
    EXPECT_EQ(LP::state().bufferIndex, 0);
  }
}

TEST_F(LayerPainterStrokes, SplotBudgetStaysWithinItsBounds) {
  target();
  LP::State& s = LP::state();
  press(0.5f, 0.5f);
  ASSERT_TRUE(s.strokeInProgress);
  auto frame = [&s](int32_t p_splots, int p_milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(p_milliseconds));
    s.splotsDrawn += p_splots;
    LP::updateFrame();
  };
  frame(0, 0);  // the first update only records the time
  // Very slow splots: the budget bottoms out at 2.
  s.perSplotTime = 5.0f;
  frame(1, 3);
  EXPECT_EQ(s.splotBudget, 2);
  // Very fast ones: it tops out at 1000 and stays there.
  for (int i = 0; i < 120; ++i) frame(1000000, 2);
  EXPECT_EQ(s.splotBudget, 1000);
  EXPECT_GT(s.perSplotTime, 0.0f);
  // No splots drawn: nothing to average, the budget stays.
  frame(0, 2);
  EXPECT_EQ(s.splotBudget, 1000);
  LP::onRelease();
}

TEST(LayerPainterBatches, OddSizesUpToTheLimitAndOneSubMeshPerBatch) {
  // Sub-meshes by letter; the batches the pass draws them in.
  struct Case {
    const char* meshes;
    int32_t limit;
    std::vector<int32_t> batches;
  };
  const Case cases[] = {
      {"AAAAAAAAAAAAAA", 13, {13, 1}},
      {"AAAA", 13, {3, 1}},
      {"AA", 13, {1, 1}},
      {"A", 13, {1}},
      {"AAB", 13, {2, 1}},
      {"ABAB", 13, {1, 1, 1, 1}},
      {"AAAAAAB", 13, {6, 1}},
      {"AAAAA", 1, {1, 1, 1, 1, 1}},
  };
  SubMeshSceneObject* const a = reinterpret_cast<SubMeshSceneObject*>(uintptr_t(0x10));
  SubMeshSceneObject* const b = reinterpret_cast<SubMeshSceneObject*>(uintptr_t(0x20));
  for (const Case& c : cases) {
    std::vector<LP::Splot> splots;
    for (const char* m = c.meshes; *m; ++m) {
      splots.emplace_back();
      splots.back().subMesh = *m == 'A' ? a : b;
    }
    EXPECT_EQ(LP::splotBatches(splots, c.limit), c.batches) << c.meshes << " limit " << c.limit;
  }
}

TEST_F(LayerPainterStrokes, ShaderDefinesFollowTheKeyOnAPaintMesh) {
  target();
  struct Case {
    const char* what;
    uint32_t flags;
    int32_t mode;
    uint8_t testNormal, count;
    std::vector<std::string> defines;
    const char* vertex;
  };
  const char* const paint3d = "data/shader/paint/layerpaint3d.vert";
  const Case cases[] = {
      {"a thin batch", LP::PAINT_THIN_STROKE | LP::PAINT_USE_FALLOFF, PROJECTION_UV, 3, 5,
       {"THIN_STROKE=1", "USE_FALLOFF=1", "TEST_NORMAL=WORLD_SPACE", "SPLOT_COUNT=5"}, paint3d},
      {"a tip clears thin", LP::PAINT_USE_TEXTURE | LP::PAINT_THIN_STROKE, PROJECTION_UV, 7, 13,
       {"USE_TEXTURE=1", "SPLOT_COUNT=13"}, paint3d},
      {"compensation draws one splot", LP::PAINT_COMPENSATION | LP::PAINT_USE_W | LP::PAINT_PIXEL_MODE, PROJECTION_UV, 0, 9,
       {"USE_COMPENSATION_MAP=1", "USE_W=1", "PIXEL_MODE=1", "TEST_NORMAL=FACE", "SPLOT_COUNT=1"}, paint3d},
      {"the overlay drops the stencil", LP::PAINT_USE_OVERLAY | LP::PAINT_USE_STENCIL | LP::PAINT_PER_SPLOT_STENCIL,
       PROJECTION_UV, 1, 3, {"USE_OVERLAY=1", "TEST_NORMAL=VERTEX", "SPLOT_COUNT=3"}, paint3d},
      {"stickers", LP::PAINT_USE_STENCIL | LP::PAINT_PER_SPLOT_STENCIL, PROJECTION_STICKER, 2, 7,
       {"USE_STENCIL=1", "PER_SPLOT_STENCIL=1", "TEST_NORMAL=TANGENT_SPACE", "SPLOT_COUNT=1"},
       "data/shader/paint/stickerpaint.vert"},
  };
  for (const Case& c : cases) {
    LP::PaintShaderKey key;
    key.flags = c.flags;
    key.projection.mode = uint8_t(c.mode);
    key.projection.testNormal = c.testNormal;
    key.splotCount = c.count;
    std::string vertex;
    EXPECT_EQ(LP::paintShaderDefines(key, &vertex), c.defines) << c.what;
    EXPECT_EQ(vertex, c.vertex) << c.what;
  }
  // The 2D flag draws a generated quad; a material fitted to the brush writes footprint
  // coordinates on the mesh only.
  LP::PaintShaderKey flat;
  flat.flags = LP::PAINT_USE_FALLOFF;
  flat.is2D = 1;
  flat.splotCount = 3;
  flat.projection.testNormal = 9;
  EXPECT_EQ(LP::paintShaderDefines(flat),
            (std::vector<std::string>{"THIN_STROKE=1", "USE_FALLOFF=1", "GENERATE_GEOMETRY=1", "SPLOT_COUNT=3"}));
  paint->tools.slot(0).material.projector.surfaceMode = PROJECTOR_FIT_TO_BRUSH;
  LP::PaintShaderKey fitted;
  fitted.flags = LP::PAINT_USE_FALLOFF;
  fitted.splotCount = 1;
  fitted.projection.testNormal = 9;
  EXPECT_EQ(LP::paintShaderDefines(fitted), (std::vector<std::string>{"USE_FALLOFF=1", "OUTPUT_UVS=1", "SPLOT_COUNT=1"}));
  EXPECT_EQ(LP::paintShaderDefines(flat),
            (std::vector<std::string>{"THIN_STROKE=1", "USE_FALLOFF=1", "GENERATE_GEOMETRY=1", "SPLOT_COUNT=3"}));
}

TEST_F(LayerPainterStrokes, TheSurfaceContextFollowsThePainter) {
  // The project's tangent-space normal map is copied for the reference normals with the target.
  SmartReference<TextureResource> normals =
      getTextureResource("data/texture/flatnormal.dds", cpr::TextureDesc(), 0, true);
  ASSERT_TRUE(normals && normals->texture().valid());
  project->inputOverrides[2] = normals;
  target();
  PaintSurfaceContext& context = paintSurfaceContext();
  EXPECT_EQ(context.palette, &paint->tools);
  ASSERT_TRUE(context.normalMap);
  EXPECT_EQ(context.normalMap->desc().width, normals->texture().getDesc().width);
  // Dabs take the painter's size unit: texels of the project's height in pixel mode.
  paint->tools.slot(0).brush.tip.pixelMode = 1;
  press(0.5f, 0.5f);
  EXPECT_FLOAT_EQ(context.brushSizeUnit, 0.001f / 128.0f * 1000.0f);
  ASSERT_EQ(LP::globalStroke().committedDabs.size(), 1u);
  EXPECT_NEAR(LP::globalStroke().committedDabs[0].radius * 128.0f, 10.0f, 1e-3f) << "Size 20: 20 texels across";
  LP::onRelease();
  // Without a target there is no palette; a project without the map drops the copy.
  LP::setActiveEffect(nullptr, 2);
  EXPECT_EQ(context.palette, nullptr);
  project->inputOverrides[2] = nullptr;
  target();
  EXPECT_FALSE(context.normalMap);
}

TEST_F(LayerPainterStrokes, ATargetWhoseLayerIsGonePaintsNothing) {
  target();
  // Another project is the one being edited when the target's layer is deleted.
  SmartReference<LayerProject> other(new LayerProject());
  setCurrentProject(other.get());
  project->deleteLayer(layer.get());
  layer = nullptr;
  EXPECT_EQ(LP::getTargetProject(), nullptr);
  EXPECT_FALSE(LP::hasTarget());
  press(0.5f, 0.5f);
  EXPECT_FALSE(LP::state().strokeInProgress);
  LP::onRelease();
  EXPECT_TRUE(paint->strokes.empty());
  setCurrentProject(nullptr);
}

TEST_F(LayerPainterStrokes, ClearingTheSelectionErasesInsideItOnly) {
  target();
  SmartReference<TextureResource> albedo = greyAlbedoWithLeftHalfSelected();
  ASSERT_TRUE(albedo);
  // Not while a stroke is painted.
  press(0.9f, 0.9f);
  LP::compositeActiveEffect(1u << 2);
  LP::onRelease();
  ImageHandle before = LayerPaintSupport::textureToImage(albedo.get(), true);
  LP::compositeActiveEffect(1u << 2);
  ImageHandle after = LayerPaintSupport::textureToImage(albedo.get(), true);
  ASSERT_TRUE(before && after);
  const uint8_t* b = before->level(0, 0).data;
  const uint8_t* a = after->level(0, 0).data;
  ASSERT_EQ(before->level(0, 0).byteSize, 128u * 128u * 4u);
  const size_t stride = 128 * 4;
  auto alpha = [&](const uint8_t* p_rows, int p_x, int p_y) { return int(p_rows[size_t(p_y) * stride + size_t(p_x) * 4 + 3]); };
  EXPECT_EQ(alpha(b, 10, 64), 255) << "the press during a stroke erased";
  EXPECT_EQ(alpha(a, 10, 64), 0);
  EXPECT_EQ(alpha(a, 100, 64), 255);
  EXPECT_EQ(a[size_t(64) * stride + 10 * 4], b[size_t(64) * stride + 10 * 4]) << "erasing keeps the colour";
}

TEST_F(LayerPainterStrokes, EraseSelectionIsOneUndoStepFromTheChannelsAsTheyAre) {
  target();
  SmartReference<TextureResource> albedo = greyAlbedoWithLeftHalfSelected();
  ASSERT_TRUE(albedo);
  std::vector<std::string> steps;
  LP::state().commitHook = [&steps](const char* p_name) { steps.push_back(p_name); };
  // Nothing to erase: no channel, a channel the layer does not paint, a hidden layer.
  EXPECT_FALSE(LP::eraseSelection(0));
  EXPECT_FALSE(LP::eraseSelection(1u << 5));
  layer->visible = false;
  EXPECT_FALSE(LP::eraseSelection(1u << 2));
  layer->visible = true;
  EXPECT_TRUE(steps.empty());
  // The channel changed after the composite last took its base (a quarter grey now): the erase
  // keeps that change outside the selection instead of bringing the old base back.
  {
    cpr::RenderStateScope scope(true);
    cpr::Output output;
    ASSERT_TRUE(output.createFromTexture(&albedo->texture(), nullptr));
    cpr::Render::setOutput(&output);
    cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0.25f, 0.25f, 0.25f, 1.0f, 1.0f, 0);
    cpr::Render::setOutput(nullptr);
  }
  EXPECT_TRUE(LP::eraseSelection(1u << 2));
  EXPECT_EQ(steps, std::vector<std::string>{"Erase Selection"});
  ImageHandle after = LayerPaintSupport::textureToImage(albedo.get(), true);
  ASSERT_TRUE(after);
  const uint8_t* a = after->level(0, 0).data;
  const size_t at = size_t(64) * 128 * 4;
  EXPECT_EQ(int(a[at + 10 * 4 + 3]), 0) << "inside the selection";
  EXPECT_EQ(int(a[at + 100 * 4 + 3]), 255) << "outside the selection";
  EXPECT_NEAR(int(a[at + 100 * 4]), 64, 1) << "outside keeps the channel as it was";
  // Not while a stroke is painted.
  press(0.9f, 0.9f);
  EXPECT_FALSE(LP::eraseSelection(1u << 2));
  LP::onRelease();
  LP::state().commitHook = nullptr;
}

TEST_F(LayerPainterStrokes, ATargetChangedWhileAStrokePaintsEndsTheStrokeOnItsOwnLayerFirst) {
  std::vector<std::string> steps;
  LP::state().commitHook = [&steps](const char* p_name) { steps.push_back(p_name); };
  struct Case {
    const char* what;
    EffectPaint* effect;
    int32_t channel;
  };
  for (const Case& c : {Case{"no paint layer picked", nullptr, 2}, Case{"another channel picked", paint, 3}}) {
    steps.clear();
    target();
    const size_t before = paint->strokes.size();
    press(0.3f, 0.5f);
    ASSERT_TRUE(LP::state().strokeInProgress) << c.what;
    LP::setActiveEffect(c.effect, c.channel);
    EXPECT_FALSE(LP::state().strokeInProgress) << c.what;
    EXPECT_EQ(paint->strokes.size(), before + 1) << c.what << ": the half stroke is kept on its layer";
    EXPECT_EQ(steps, std::vector<std::string>{"Paint"}) << c.what << ": its step comes before the switch";
    // The button let go later adds nothing.
    LP::onRelease();
    EXPECT_EQ(steps.size(), 1u) << c.what;
    EXPECT_EQ(paint->strokes.size(), before + 1) << c.what;
    LP::setActiveEffect(nullptr, 2);
  }
  LP::state().commitHook = nullptr;
}

TEST_F(LayerPainterStrokes, StrokeBuffersFollowUndersamplingAndTheMaterial) {
  // 302 x 152 under factor 3: the undersampled pair is 100 x 50 (rounded down).
  ProjectMapOptions options = project->mapOptions;
  options.projectWidth = 302;
  options.projectHeight = 152;
  project->setMapOptions(options);
  project->mapOptions.previewUndersample = 3;
  paint->tools.slot(0).brush.tip.param(BRUSH_FLOW).pressureSource = PRESSURE_FADE;
  target();
  LP::updateFrame();
  press(0.5f, 0.5f);
  ASSERT_EQ(LP::state().bufferIndex, 1);
  const cpr::Texture* under = LP::flowBuffer(1);
  ASSERT_TRUE(under && under->valid());
  EXPECT_EQ(under->getDesc().width, 100u);
  EXPECT_EQ(under->getDesc().height, 50u);
  EXPECT_EQ(LP::flowBuffer(0)->getDesc().format, uint8_t(cpr::R16));
  LP::onRelease();
  // A material fitted to the brush needs the footprint coordinates: four 16-bit channels.
  paint->tools.slot(0).material.projector.surfaceMode = PROJECTOR_FIT_TO_BRUSH;
  LP::ensureStrokeBuffers(0);
  EXPECT_EQ(LP::flowBuffer(0)->getDesc().format, uint8_t(cpr::RGBA16));
  EXPECT_EQ(LP::flowBuffer(0)->getDesc().width, 302u);
}

TEST_F(LayerPainterStrokes, TheCursorDrawnDuringAStrokeLeavesItsPixelsAndBoxesAsTheyWere) {
  // The cursor's footprint goes through the stroke's splot pass into a target of its own: a
  // stroke whose frames are each followed by a footprint elsewhere on the square paints the same
  // bytes, and keeps the same composite boxes, as the stroke alone. Fitted to the brush, every
  // splot is composited and its buffers cleared by their drawn rectangles.
  target();
  struct Case {
    const char* what;
    bool fitted;
  };
  const auto unfitted = paint->tools.slot(0).material.projector.surfaceMode;
  for (const Case& c : {Case{"plain", false}, Case{"fitted to the brush", true}}) {
    paint->tools.slot(0).material.projector.surfaceMode = c.fitted ? PROJECTOR_FIT_TO_BRUSH : unfitted;
    ASSERT_EQ(LP::usesFitToBrush(), c.fitted) << c.what;
    std::vector<uint8_t> painted[2];
    std::vector<float> boxes[2];
    for (int withCursor = 0; withCursor < 2; ++withCursor) {
      SmartReference<TextureResource> albedo = greyAlbedoWithLeftHalfSelected();
      ASSERT_TRUE(albedo) << c.what;
      LP::setSelectionMask(SmartReference<TextureResource>());
      const uint32_t rendersBefore = LP::cursorState().footprintRenders;
      int32_t frame = 0;
      auto cursor = [&]() {
        if (!withCursor) return;
        const float at[2][2] = {{0.85f, 0.15f}, {0.7f, 0.85f}};
        const Vector4 uv = {at[frame % 2][0], at[frame % 2][1], 0, 0};
        ++frame;
        PaintSample sample = initPaintSample();
        ASSERT_TRUE(sampleAtUV(uv, sample, LP::getBrushSettings()));
        sample.uv = uv;
        LP::setCursorSample(sample);
        LP::renderCursorFootprint();
      };
      auto keep = [&]() {
        const LP::State& s = LP::state();
        boxes[withCursor].push_back(s.strokeBoxed ? 1.0f : 0.0f);
        boxes[withCursor].insert(boxes[withCursor].end(), s.strokeBox, s.strokeBox + 4);
        boxes[withCursor].insert(boxes[withCursor].end(), s.dirtyBox, s.dirtyBox + 4);
      };
      cursor();
      press(0.2f, 0.5f);
      keep();
      // The splot budget follows the clock, which the footprints take time from: it stays put.
      auto pin = []() {
        LP::state().budgetTime = -1.0;
        LP::state().splotBudget = 3;
      };
      for (float u : {0.3f, 0.4f, 0.5f, 0.6f}) {
        cursor();
        pin();
        drag(u, 0.5f);
        keep();
        pin();
        LP::updateFrame();
        keep();
      }
      cursor();
      LP::onRelease();
      cursor();
      LP::compositeActiveEffect(1u << 2);
      ImageHandle image = LayerPaintSupport::textureToImage(albedo.get(), true);
      ASSERT_TRUE(image) << c.what;
      const uint8_t* bytes = image->level(0, 0).data;
      painted[withCursor].assign(bytes, bytes + image->level(0, 0).byteSize);
      if (withCursor) {
        EXPECT_GE(LP::cursorState().footprintRenders - rendersBefore, 6u) << c.what;
      }
    }
    EXPECT_EQ(boxes[1], boxes[0]) << c.what << ": the footprints changed the stroke's boxes";
    ASSERT_EQ(painted[1].size(), painted[0].size()) << c.what;
    EXPECT_TRUE(painted[1] == painted[0]) << c.what << ": the footprints changed the painted texels";
    size_t changed = 0;
    for (size_t i = 0; i < painted[0].size(); i += 4) changed += painted[0][i] != 127 && painted[0][i] != 128;
    EXPECT_GT(changed, 100u) << c.what << ": the stroke painted";
  }
}

TEST_F(LayerPainterStrokes, ShuttingDownLetsGoOfTheCursorsBrush) {
  // The footprint keeps the brush it drew with, and its tip with it: shut down, the painter holds
  // none of its textures past the device.
  SmartReference<TextureResource> tip(new TextureResource());
  cpr::TextureDesc desc;
  desc.width = desc.height = 4;
  desc.format = cpr::R8;
  const std::vector<uint8_t> white(16, 255);
  ASSERT_TRUE(tip->texture().createWithData(desc, white.data()));
  paint->tools.slot(0).brush.tip.tipTexture = tip;
  target();
  PaintSample sample = initPaintSample();
  ASSERT_TRUE(sampleAtUV({0.5f, 0.5f, 0, 0}, sample, LP::getBrushSettings()));
  LP::setCursorSample(sample);
  ASSERT_TRUE(LP::renderCursorFootprint());
  paint->tools.slot(0).brush.tip.tipTexture.reset();
  LP::setActiveEffect(nullptr, 2);
  LP::shutdown();
  EXPECT_EQ(tip->refCount(), 1);
  LP::initialize();
}

TEST_F(LayerPainterStrokes, AMovedCursorClearsOnlyWhereItsLastFootprintWas) {
  // Cleared whole when it is made, the footprint is then cleared only over the rectangle the last
  // one was drawn in: after moves across the square it holds the bytes of one made afresh at the
  // last place, on the flat canvas and on the surface alike.
  auto at = [](float p_u, float p_v) {
    PaintSample sample = initPaintSample();
    const Vector4 uv = {p_u, p_v, 0, 0};
    if (!sampleAtUV(uv, sample, LP::getBrushSettings())) return false;
    sample.uv = uv;
    LP::setCursorSample(sample);
    return LP::renderCursorFootprint();
  };
  auto footprint = []() {
    std::vector<uint16_t> texels;
    const cpr::Texture* texture = LP::footprintTexture();
    if (!texture) return texels;
    cpr::Output output;
    if (!output.createFromTexture(texture, nullptr)) return texels;
    const int32_t w = int32_t(texture->getDesc().width), h = int32_t(texture->getDesc().height);
    texels.resize(size_t(w) * size_t(h));
    cpr::RenderStateScope scope(true);
    cpr::Render::setOutput(&output);
    if (!cpr::Render::copyOutputToMemory(texels.data(), {0, 0, w, h}, 0)) texels.clear();
    cpr::Render::setOutput(nullptr);
    return texels;
  };
  paint->tools.slot(0).brush.tip.param(BRUSH_SIZE).value = 200.0f;
  for (int32_t mode : {int32_t(PROJECTION_UV), int32_t(PROJECTION_TANGENT)}) {
    paint->tools.slot(0).brush.projection.mode = mode;
    target();
    ASSERT_TRUE(at(0.2f, 0.3f)) << mode;
    const uint32_t whole = LP::cursorState().footprintWholeClears;
    const float places[3][2] = {{0.7f, 0.8f}, {0.5f, 0.2f}, {0.25f, 0.6f}};
    for (const auto& place : places) ASSERT_TRUE(at(place[0], place[1])) << mode;
    EXPECT_EQ(LP::cursorState().footprintWholeClears, whole) << mode << ": a move cleared the whole footprint";
    const std::vector<uint16_t> moved = footprint();
    LP::releaseCursorResources();
    ASSERT_TRUE(at(0.25f, 0.6f)) << mode;
    const std::vector<uint16_t> fresh = footprint();
    ASSERT_FALSE(fresh.empty()) << mode;
    EXPECT_GT(std::count_if(fresh.begin(), fresh.end(), [](uint16_t p_texel) { return p_texel > 0; }), 200) << mode;
    EXPECT_TRUE(moved == fresh) << mode << ": the earlier footprints left texels behind";
    LP::setActiveEffect(nullptr, 2);
  }
}

}  // namespace
