// The Layer Settings window built headless: the "Active Maps" offer and its write-back, the
// effects that get no selector, the undo label, the scroll offset across a rebuild, the
// stretchy panel, the layout passes of a resize, the stale-effect request and an effect freed
// while shown with a new one made at its address.
#include <gtest/gtest.h>

#include <new>

#include "gui/channelselector.h"
#include "gui/scrollbox.h"
#include "layers/constanteffectstandin.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerprojectevents.h"
#include "layerui/layereffectwindow.h"

using namespace orvo;

namespace {

// An effect that fills the content window with a column of fixed-height controls and, when
// asked, one stretching control in the stretchy panel; it reports the mask it was given.
class TallEffect : public Effect {
 public:
  explicit TallEffect(int p_rows, bool p_stretchy) : rows(p_rows), stretchy(p_stretchy) {}
  EffectType typeTag() const override { return effectTag("BLUR"); }
  std::string displayName() const override { return "Tall"; }
  void placeGUI(Window* p_parent, void* p_stretchy, uint32_t p_mask) override {
    placedMask = p_mask;
    auto* panel = dynamic_cast<AutoWindow*>(p_parent);
    for (int i = 0; panel && i < rows; ++i) {
      SmartReference<Control> box(new Control());
      box->setQuad(GUIQuad::rect(0, 0, 100, 40));
      panel->add(box);
      panel->add(nullptr);
    }
    if (stretchy && p_stretchy) {
      SmartReference<Control> strip(new Control());
      strip->setQuad(GUIQuad::rect(0, 0, 100, 60));
      static_cast<AutoWindow*>(p_stretchy)->add(strip);
    }
  }
  int rows;
  bool stretchy;
  uint32_t placedMask = 0;
};

// An effect of a chosen type that is built in one fixed slot while the slot is free, so that an
// effect made after another was freed lands at the freed one's address, as the allocator may
// do with any two effects.
class SlotEffect : public Effect {
 public:
  explicit SlotEffect(const char* p_tag) : tag(effectTag(p_tag)) {}
  ~SlotEffect() override { ++destroyed; }
  EffectType typeTag() const override { return tag; }
  std::string displayName() const override { return "Slot"; }
  void placeGUI(Window*, void*, uint32_t) override { ++placed; }
  static void* operator new(size_t p_size) {
    if (!slotTaken && p_size <= sizeof(slot)) {
      slotTaken = true;
      return slot;
    }
    return ::operator new(p_size);
  }
  static void operator delete(void* p_object) {
    if (p_object == slot) {
      slotTaken = false;
      return;
    }
    ::operator delete(p_object);
  }
  EffectType tag;
  int placed = 0;
  static inline int destroyed = 0;
  alignas(std::max_align_t) static inline unsigned char slot[1024];
  static inline bool slotTaken = false;
};

class LayerSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    project = SmartReference<LayerProject>(new LayerProject());
    for (int c : {1, 2, 5, 6}) project->enableChannel(c);
    project->finalizeChannelList();
    project->cancelUpdates();
    setCurrentProject(project.get());
  }
  void TearDown() override {
    setCurrentProject(nullptr);
    window = nullptr;
    project = nullptr;
  }
  Layer* addLayer(const char* p_name, SmartReference<Effect> p_effect) {
    SmartReference<Layer> layer(new Layer());
    layer->name = p_name;
    layer->setContentEffect(p_effect);
    Layer& root = *project->root;
    root.insertChild(layer, root.children.empty() ? nullptr : root.children.back().get());
    return layer.get();
  }
  LayerEffectWindow& select(Layer* p_layer) {
    project->clearSelection();
    project->selectLayer(p_layer);
    if (!window) window = SmartReference<LayerEffectWindow>(new LayerEffectWindow());
    window->followSelection();
    return *window;
  }
  SmartReference<LayerProject> project;
  SmartReference<LayerEffectWindow> window;
};

TEST_F(LayerSettings, ActiveMapsOffersProjectAndEffectChannelsAndWritesBack) {
  SmartReference<Effect> blur(new TallEffect(1, false));
  blur->channelBits = 0xffffffu & ~(1u << 6);  // the effect produces no Metalness
  Layer* layer = addLayer("Blurry", blur);
  LayerEffectWindow& w = select(layer);
  ASSERT_NE(w.activeMaps, nullptr);
  EXPECT_EQ(w.offeredMaps, project->channelMask & blur->channelBits);
  EXPECT_EQ(w.offeredMaps >> 6 & 1u, 0u);
  EXPECT_EQ(w.getUndoLabel(), "Modify Layer (Blurry)");
  const int64_t before = w.rebuilds;
  // Unticking Albedo in the selector stores the mask in the layer and rebuilds.
  w.activeMaps->setMask(w.activeMaps->currentMask & ~(1u << 2));
  w.activeMaps->onChange();
  EXPECT_EQ(layer->channelMask >> 2 & 1u, 0u);
  EXPECT_GT(w.rebuilds, before);
  EXPECT_EQ(static_cast<TallEffect*>(blur.get())->placedMask >> 2 & 1u, 0u);
}

TEST_F(LayerSettings, PaintFillAndMaskEffectsGetNoSelector) {
  for (const char* tag : {"PINT", "FILL"}) {
    Layer* layer = addLayer(tag, SmartReference<Effect>(new ConstantEffectStandIn(effectTag(tag))));
    EXPECT_EQ(select(layer).activeMaps, nullptr) << tag;
  }
  // A layer showing its mask edits the mask base effect, offered the Mask channel only.
  Layer* owner = addLayer("Owner", SmartReference<Effect>(new ConstantEffectStandIn(effectTag("FILL"))));
  SmartReference<TallEffect> base(new TallEffect(0, false));
  owner->setMaskBaseEffect(SmartReference<Effect>(base.get()));
  owner->maskMode = true;
  LayerEffectWindow& w = select(owner);
  EXPECT_EQ(w.mEffect, base.get());
  EXPECT_EQ(w.activeMaps, nullptr);
  EXPECT_EQ(base->placedMask, 1u);
}

TEST_F(LayerSettings, RebuildKeepsScrollOffsetWhenContentIsTallEnough) {
  SmartReference<TallEffect> tall(new TallEffect(40, false));
  LayerEffectWindow& w = select(addLayer("Tall", SmartReference<Effect>(tall.get())));
  w.scrollBox->setScrollOffset(200);
  const float kept = w.scrollBox->getScrollOffset();
  ASSERT_EQ(kept, 200.0f);
  w.rebuild();
  EXPECT_EQ(w.scrollBox->getScrollOffset(), 200.0f);
  // Shorter content: the offset is clamped by the new box.
  tall->rows = 1;
  w.rebuild();
  EXPECT_LT(w.scrollBox->getScrollOffset(), 200.0f);
}

TEST_F(LayerSettings, StretchyPanelOnlyWhenUsedAndResizePasses) {
  LayerEffectWindow& w = select(addLayer("Plain", SmartReference<Effect>(new TallEffect(2, false))));
  EXPECT_FALSE(w.stretchy);
  // Without the stretchy panel the scroll box takes the whole height less the margins.
  EXPECT_FLOAT_EQ(w.scrollBox->getQuad().height(), w.getQuad().height() - 3.0f - 3.0f);
  select(addLayer("Wide", SmartReference<Effect>(new TallEffect(2, true))));
  ASSERT_TRUE(w.stretchy);
  EXPECT_LT(w.scrollBox->getQuad().top(), w.stretchy->getQuad().bottom() + 0.01f);
  w.setQuad(GUIQuad::rect(0, 0, 400, 500));
  EXPECT_EQ(w.lastLayoutPasses, 3);
  w.setQuad(GUIQuad::rect(0, 0, 400, 300));
  EXPECT_EQ(w.lastLayoutPasses, 1);
}

TEST_F(LayerSettings, RequestsRebuildOnlyForTheShownProjectAndDropStaleEffects) {
  Layer* layer = addLayer("A", SmartReference<Effect>(new TallEffect(1, false)));
  LayerEffectWindow& w = select(layer);
  const int64_t start = w.rebuilds;
  SmartReference<LayerProject> other(new LayerProject());
  EventLayerProjectRequest foreign(other.get());
  foreign.channelsRefreshed = true;
  w.handleEvent(&foreign);
  EXPECT_EQ(w.rebuilds, start);
  EventLayerProjectRequest own(project.get());
  w.handleEvent(&own);
  EXPECT_EQ(w.rebuilds, start);  // no interface refresh asked
  own.channelsRefreshed = true;
  w.handleEvent(&own);
  EXPECT_EQ(w.rebuilds, start + 1);
  // The selection moved on without a frame: the shown effect is forgotten, never read.
  project->clearSelection();
  EventLayerProjectRequest any(nullptr);
  w.handleEvent(&any);
  EXPECT_EQ(w.mEffect, nullptr);
}

// The shown effect is freed (an undo, a redo or a load replaced it) and, before the window
// looks again, an effect of another type is made at its address: the window shows the new
// effect instead of keeping the old panel, whose editors would point into the new object. The
// shown effect lives on until the window lets go of it, so its panel never points at freed
// memory.
TEST_F(LayerSettings, EffectMadeWhereTheShownOneWasIsShownAnew) {
  ASSERT_FALSE(SlotEffect::slotTaken);
  SmartReference<Effect> blur(new SlotEffect("BLUR"));
  Layer* layer = addLayer("L", blur);
  LayerEffectWindow& w = select(layer);
  ASSERT_EQ(w.mEffect, blur.get());
  ASSERT_NE(w.activeMaps, nullptr);
  const int destroyedBefore = SlotEffect::destroyed;
  const Effect* shown = blur.get();
  blur = nullptr;
  layer->setContentEffect(SmartReference<Effect>());
  EXPECT_EQ(SlotEffect::destroyed, destroyedBefore) << "the effect on show was freed under its panel";
  SmartReference<SlotEffect> fill(new SlotEffect("FILL"));
  layer->setContentEffect(SmartReference<Effect>(fill.get()));
  w.animateSelf();
  EXPECT_EQ(w.mEffect, fill.get());
  EXPECT_EQ(fill->placed, 1) << "the new effect at " << (fill.get() == shown ? "the same" : "another") << " address";
  EXPECT_EQ(w.activeMaps, nullptr);
  EXPECT_EQ(SlotEffect::destroyed, destroyedBefore + 1);
  // Nothing selected: the window lets go of what it showed.
  project->clearSelection();
  w.animateSelf();
  EXPECT_EQ(w.mEffect, nullptr);
  layer->setContentEffect(SmartReference<Effect>());
  fill = nullptr;
  EXPECT_EQ(SlotEffect::destroyed, destroyedBefore + 2);
  EXPECT_FALSE(SlotEffect::slotTaken);
}

}  // namespace
