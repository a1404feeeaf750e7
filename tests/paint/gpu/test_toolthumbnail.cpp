// The tool thumbnail through the layer painter on the shared software Vulkan device: a thumbnail
// made while the painter works on a user's paint layer leaves that layer, the painter's target,
// its seeds, the current project and the undo history as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/sparseimage.h"
#include "layers/sparsetexturearray.h"
#include "material/materialsurface.h"
#include "paint/brushparam.h"
#include "paint/brushsettings.h"
#include "paint/effectpaint.h"
#include "paint/layerpainter.h"
#include "paint/sparsemesh.h"
#include "paintlayerfixture.h"
#include "paint/toolpreset.h"
#include "resource/resource.h"

namespace {

using namespace orvo;

class ToolThumbnailGpu : public painttest::PaintLayerGpuTest {
 protected:
  void SetUp() override {
    PaintLayerGpuTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(makePaintProject(64));
  }
  void TearDown() override {
    LayerPainter::state().commitHook = nullptr;
    LayerPainter::shutdown();
    setCurrentProject(nullptr);
    PaintLayerGpuTest::TearDown();
  }
};

TEST_F(ToolThumbnailGpu, AThumbnailLeavesThePaintersWorkAsItWas) {
  namespace LP = LayerPainter;
  setCurrentProject(project.get());
  LP::initialize();
  LP::State& state = LP::state();
  std::vector<std::string> commits;
  state.commitHook = [&](const char* p_name) { commits.push_back(p_name ? p_name : ""); };
  state.paintingRequested = true;
  LP::setActiveEffect(paint, 5);
  LP::updateFrame();
  LP::Stroke& stroke = LP::globalStroke();
  stroke.seed = 11;
  stroke.savedSeed = 22;
  stroke.startSeed = 33;

  BrushSettings brush;
  brush.tip.param(BRUSH_SIZE).value = 40.0f;
  ImageHandle image = paintToolThumbnail(&brush, nullptr, 0, 64, 48);
  ASSERT_TRUE(hasLevels(image));
  EXPECT_EQ(image->width(), 64u);
  EXPECT_EQ(image->height(), 48u);
  EXPECT_EQ(image->format(), uint32_t(cpr::BGRA8));
  // Grey levels: the stroke's core is full, the corner away from the S is background.
  const uint8_t* texels = static_cast<const uint8_t*>(image->level(0, 0).data);
  uint8_t brightest = 0;
  for (size_t i = 0; i < size_t(64) * 48; ++i) {
    EXPECT_EQ(texels[4 * i], texels[4 * i + 1]);
    EXPECT_EQ(texels[4 * i], texels[4 * i + 2]);
    brightest = std::max(brightest, texels[4 * i]);
  }
  EXPECT_EQ(brightest, 255);
  EXPECT_EQ(texels[0], 0);

  EXPECT_EQ(state.targetEffect.get(), paint);
  EXPECT_EQ(state.channel, 5);
  EXPECT_EQ(currentProject(), project.get());
  EXPECT_TRUE(commits.empty()) << commits.front();
  EXPECT_TRUE(paint->strokes.empty());
  EXPECT_EQ(stroke.seed, 11u);
  EXPECT_EQ(stroke.savedSeed, 22u);
  EXPECT_EQ(stroke.startSeed, 33u);
  EXPECT_TRUE(state.commitHook);
}

TEST_F(ToolThumbnailGpu, APainterStartedForTheThumbnailStopsAgain) {
  ASSERT_FALSE(LayerPainter::state().initialized);
  BrushSettings brush;
  EXPECT_TRUE(hasLevels(paintToolThumbnail(&brush, nullptr, 0, 16, 16)));
  EXPECT_FALSE(LayerPainter::state().initialized);
  EXPECT_EQ(currentProject(), nullptr);
  // A material needs the thumbnail scene, which the layers above this one provide.
  MaterialSurface surface;
  EXPECT_FALSE(paintToolThumbnail(nullptr, &surface, 0x66, 16, 16));
  EXPECT_FALSE(paintToolThumbnail(&brush, nullptr, 0, 0, 16));
}

}  // namespace
