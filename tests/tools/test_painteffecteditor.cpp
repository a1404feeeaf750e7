// The paint surface window's write-back without a window system: an edit reaches the current
// tool slot only, a current tool index outside the three slots shows slot 0 and writes nothing,
// and a window left over from a layer that is no longer selected writes into no layer.
#include <gtest/gtest.h>

#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layertreeops.h"
#include "paint/effectpaint.h"
#include "resource/resource.h"
#include "tools/painteffecteditor.h"

using namespace orvo;

namespace {

constexpr int kSurfaceAlbedo = 2;

class PaintSurfaceWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    registerPaintEffect();
    project = SmartReference<LayerProject>(new LayerProject());
    project->enableChannel(kSurfaceAlbedo);
    project->finalizeChannelList();
    project->cancelUpdates();
    other = project->newEffectLayer(effectTag("PINT"));
    project->insertAndSelect(other);
    layer = project->newEffectLayer(effectTag("PINT"));
    project->insertAndSelect(layer);
    paint = dynamic_cast<EffectPaint*>(layer->contentEffect.get());
    otherPaint = dynamic_cast<EffectPaint*>(other->contentEffect.get());
    ASSERT_TRUE(paint && otherPaint);
    setCurrentProject(project.get());
    ASSERT_EQ(currentProjectEffect(), static_cast<Effect*>(paint.get()));
  }
  void TearDown() override {
    setCurrentProject(nullptr);
    paint = otherPaint = nullptr;
    layer = other = nullptr;
    project = nullptr;
    releaseAllResources();
  }
  // The material hashes of the three slots of p_effect.
  static std::vector<uint64_t> slotHashes(const EffectPaint& p_effect) {
    std::vector<uint64_t> out;
    for (int s = 0; s < 3; ++s) out.push_back(p_effect.tools.slot(s).material.hash(MATERIAL_SURFACE_CHANNELS));
    return out;
  }
  // A window over the selected layer's effect whose working copy then gets Albedo contrast 3.
  SmartReference<PaintEffectEditor> editedWindow() {
    SmartReference<PaintEffectEditor> window(new PaintEffectEditor(paint.get(), nullptr));
    window->surface.channels[kSurfaceAlbedo].setContrast(3.0f);
    return window;
  }
  SmartReference<LayerProject> project;
  SmartReference<Layer> layer, other;
  SmartReference<EffectPaint> paint, otherPaint;
};

TEST_F(PaintSurfaceWindow, AnEditReachesTheCurrentSlotOnly) {
  paint->tools.activeSlot = 1;
  const std::vector<uint64_t> before = slotHashes(*paint), otherBefore = slotHashes(*otherPaint);
  SmartReference<PaintEffectEditor> window = editedWindow();
  window->applySurface();
  const std::vector<uint64_t> after = slotHashes(*paint);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_NE(after[1], before[1]);
  EXPECT_EQ(after[2], before[2]);
  EXPECT_FLOAT_EQ(paint->tools.slot(1).material.channels[kSurfaceAlbedo].getContrast(), 3.0f);
  EXPECT_EQ(slotHashes(*otherPaint), otherBefore);
}

TEST_F(PaintSurfaceWindow, AToolIndexOutsideTheSlotsShowsSlotZeroAndWritesNothing) {
  paint->tools.slot(0).material.channels[kSurfaceAlbedo].setContrast(2.0f);
  paint->tools.activeSlot = 5;
  const std::vector<uint64_t> before = slotHashes(*paint);
  SmartReference<PaintEffectEditor> window(new PaintEffectEditor(paint.get(), nullptr));
  EXPECT_EQ(window->currentSlotIndex(), 0);
  EXPECT_FLOAT_EQ(window->surface.channels[kSurfaceAlbedo].getContrast(), 2.0f);
  window->surface.channels[kSurfaceAlbedo].setContrast(3.0f);
  window->applySurface();
  EXPECT_EQ(slotHashes(*paint), before);
}

TEST_F(PaintSurfaceWindow, AWindowOfALayerNoLongerSelectedWritesIntoNoLayer) {
  SmartReference<PaintEffectEditor> window = editedWindow();
  project->clearSelection();
  project->selectLayer(other.get());
  ASSERT_EQ(currentProjectEffect(), static_cast<Effect*>(otherPaint.get()));
  const std::vector<uint64_t> before = slotHashes(*paint), otherBefore = slotHashes(*otherPaint);
  window->applySurface();
  EXPECT_EQ(slotHashes(*paint), before);
  EXPECT_EQ(slotHashes(*otherPaint), otherBefore);
}

}  // namespace
