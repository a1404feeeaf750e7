// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The brush editor's apply without a window: a brush edit reaches the selected paint layer and
// asks the painter for the stroke-pass variants of the new brush, so that they compile before
// the first dab and not during it.
#include <gtest/gtest.h>

#include "layers/layer.h"
#include "layers/layerproject.h"
#include "paint/effectpaint.h"
#include "paint/layerpainter.h"
#include "resource/resource.h"
#include "tools/brusheditor.h"

namespace {

using namespace orvo;
namespace LP = LayerPainter;

TEST(BrushEditorApply, ABrushEditAsksForTheStrokeVariantsOfTheNewBrush) {
  SmartReference<LayerProject> project(new LayerProject());
  SmartReference<Layer> layer(new Layer());
  project->root->insertChild(layer, nullptr);
  auto* paint = new EffectPaint();
  layer->setContentEffect(SmartReference<Effect>(paint));
  project->selectLayer(layer.get());
  setCurrentProject(project.get());
  LP::state().targetEffect = SmartReference<Effect>(paint);
  {
    SmartReference<BrushEditor> editor(new BrushEditor());
    editor->brush.projection.mode = PROJECTION_SCREEN;
    editor->applyToActiveLayer();
    const BrushSettings& applied = paint->currentSlot().brush;
    EXPECT_EQ(applied.projection.mode, PROJECTION_SCREEN) << "the layer paints with the edited brush";
    LP::PaintShaderKey key;
    key.flags = LP::PAINT_USE_W | LP::PAINT_USE_FALLOFF | (applied.tip.tipTexture ? LP::PAINT_USE_TEXTURE : 0u);
    key.projection = applied.projection;
    key.splotCount = 1;
    EXPECT_TRUE(LP::hasPaintShader(key)) << "the screen-aligned variant is asked for";
  }
  LP::state().targetEffect = nullptr;
  setCurrentProject(nullptr);
  layer = nullptr;
  project = nullptr;
  releaseAllResources();
}

}  // namespace
