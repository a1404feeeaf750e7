/*
 * Shows the editors of one effect and keeps them in step with the selection. The work centres on
 * rebuild(): it takes the current effect, discards the old controls, works out a channel mask and
 * lets the effect place its own controls, either in the scrolled content or in the stretchy panel
 * above it. Selection changes arrive by polling in animateSelf, project requests through
 * handleEvent, and other code reaches the window through the free functions at the end. They share
 * mEffect, which is compared with the current effect before its owner is read, since its layer may
 * be gone.
 */
#include "layerui/layereffectwindow.h"
#include "layerui/materialpreviewers.h"

#include <algorithm>

#include "core/log.h"
#include "gui/channelselector.h"
#include "gui/drawer.h"
#include "gui/scrollbox.h"
#include "gui/windowregistry.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerprojectevents.h"
#include "layers/layertreeops.h"

namespace orvo {

namespace {

constexpr float kMargin = 3.0f;

// The selector inside the drawer createActiveMapsDrawer made.
ChannelSelector* selectorOf(Drawer* p_drawer) {
  // Looks only at the direct items of the drawer's content and takes the first selector; a missing
  // drawer, content or selector gives null.
  if (!p_drawer) return nullptr;
  SmartReference<AutoWindow> inside = p_drawer->getContent();
  if (!inside) return nullptr;
  for (const SmartReference<Control>& item : inside->items)
    if (auto* selector = dynamic_cast<ChannelSelector*>(item.get())) return selector;
  return nullptr;
}

}  // namespace

// Handed out by reference because the selector writes through its address, which a function-local
// static keeps valid across rebuilds.
uint32_t& LayerEffectWindow::activeMapsMask() {
  static uint32_t mask = 0xffffffu;
  return mask;
}

LayerEffectWindow::LayerEffectWindow() : AutoWindow("Layer Settings") {
  // The material surface editors placed here share the two material previewers.
  initMaterialPreviewers();
  setMinWidth(330);
  setMinHeight(160);
  setPreferredWidth(330);
  setPreferredHeight(500);
  setSpacing(kMargin, kMargin, 0, 0);
  rebuild();
  GUIQuad start;
  start.setRect(0, 0, 330, 500);
  setQuad(start);
  layout();
}

// The window's own references to the controls go first, then the controls, then the effect. The
// previewers are released last, matching the initMaterialPreviewers call in the constructor.
LayerEffectWindow::~LayerEffectWindow() {
  stretchy = nullptr;
  scrollBox = nullptr;
  content = nullptr;
  // The effect's editors go before the effect they point into.
  clear();
  mEffect = nullptr;
  releaseMaterialPreviewers();
}

void LayerEffectWindow::rebuild() {
  ++rebuilds;
  // The window shows the selection's effect. The one shown until now stays alive until its
  // editors are gone below; when its layer was deleted or an undo took it back, its owner is
  // already cleared.
  const SmartReference<Effect> previous = mEffect;
  mEffect = currentProjectEffect();
  Layer* owner = mEffect ? mEffect->owner : nullptr;
  if (mEffect) setUndoLabelFormatted("Modify Layer (%s)", owner ? owner->name.c_str() : "");
  // Read before the old scroll box is replaced; it is put back at the end, once the new content
  // has been laid out.
  const float offset = scrollBox ? scrollBox->getScrollOffset() : 0.0f;

  removeAllChildren();
  clear();
  activeMaps = nullptr;
  offeredMaps = 0;
  stretchy = SmartReference<LEWStretchyWindow>(new LEWStretchyWindow());
  add(SmartReference<Control>(stretchy.get()));
  add(nullptr);
  content = SmartReference<AutoWindow>(new AutoWindow("Effect Properties AW"));
  scrollBox = SmartReference<ScrollBox>(new ScrollBox());
  scrollBox->setStretch(true, true);
  scrollBox->setContent(SmartReference<Control>(content.get()));
  add(SmartReference<Control>(scrollBox.get()));
  layout();

  // Without an effect, or when its layer is gone, the frame stays empty.
  if (mEffect && owner) {
    LayerProject* project = owner->getProject();
    uint32_t mask = project ? project->channelMask : 0u;
    if (mEffect == owner->maskBaseEffect.get() || owner->isInMaskStack()) {
      // A mask has a single channel, so its effect is given bit 0 alone and no Active Maps
      // selector.
      mask = 1u;
    } else {
      const uint32_t produced = mEffect->channelBits & 0xffffffu;
      const uint32_t tag = mEffect->typeTag();
      if (tag != effectTag("PINT") && tag != effectTag("FILL")) {
        activeMapsMask() = owner->channelMask;
        // The selector offers what the project has and the effect produces; the editors get that,
        // further cut to the layer's active channels. With a project mask of 0x0f, produced
        // channels 0x07 and a layer mask of 0x05, the selector offers 0x07 and the effect places
        // editors for 0x05.
        offeredMaps = mask & produced;
        Drawer* drawer = createActiveMapsDrawer(&activeMapsMask(), content.get(), offeredMaps, Function<void()>([this]() {
          // A selector left from an effect that is no longer the selection's writes nothing.
          Layer* layer = mEffect && mEffect == currentProjectEffect() ? mEffect->owner : nullptr;
          if (!layer) return;
          layer->channelMask = activeMapsMask();
          mEffect->markProjectDirty();
          rebuild();
        }));
        activeMaps = selectorOf(drawer);
      }
      mask = mask & produced & owner->channelMask;
    }
    mEffect->placeGUI(content.get(), stretchy.get(), mask);
  }

  // The panel could not be left out beforehand, as the effect decides in placeGUI whether to use
  // it. setQuad treats the null as a height of 0 and gives the scroll box the room.
  if (stretchy && stretchy->items.empty()) {
    remove(SmartReference<Control>(stretchy.get()));
    stretchy = nullptr;
  }
  // Same size as before, so this takes one pass; it is needed because the stretchy panel's height
  // is known only now.
  setQuad(GUIQuad(getQuad()));
  content->layout();
  scrollBox->setScrollOffset(offset);
}

void LayerEffectWindow::setQuad(const GUIQuad& p_quad) {
  const float W = p_quad.width(), H = p_quad.height();
  // The width is compared before Control::setQuad stores the new one. A changed width takes three
  // passes, since the stretchy panel is measured anew in each pass and its height moves the scroll
  // box.
  const int passes = W == getQuad().width() ? 1 : 3;
  Control::setQuad(p_quad);
  lastLayoutPasses = passes;
  for (int pass = 0; pass < passes; ++pass) {
    float h = 0.0f;
    if (stretchy) {
      float w = 0.0f;
      bool sx = false, sy = false;
      stretchy->getLayoutSize(w, h, sx, sy);
      GUIQuad q;
      // Y grows upwards, so the panel hangs from the top edge and the scroll box fills the rest.
      // With H 500, marginY 3 and a panel height of 100, the panel spans 397 to 497 and the scroll
      // box 3 to 397.
      q.setRect(marginX, H - marginY - h, std::max(marginX, W - marginX), H - marginY);
      stretchy->setQuad(q);
      stretchy->layout();
    }
    if (scrollBox) {
      const float height = std::max(0.0f, H - h - marginY - 3.0f);
      GUIQuad q;
      q.setRect(marginX, std::max(0.0f, H - marginY - h - height), std::max(marginX, W - marginX), H - marginY - h);
      scrollBox->setQuad(q);
    }
    layout();
  }
}

void LayerEffectWindow::followSelection() {
  if (mEffect == currentProjectEffect()) return;
  rebuild();
}

void LayerEffectWindow::showCurrentEffect() { rebuild(); }

// Polled on each animation call, so a selection change needs no notice to this window; the pointer
// comparison keeps the unchanged case cheap.
void LayerEffectWindow::animateSelf() {
  if (currentProjectEffect() != mEffect) followSelection();
}

void LayerEffectWindow::handleEvent(Event* p_event) {
  auto* request = dynamic_cast<EventLayerProjectRequest*>(p_event);
  if (!request) return;
  // An effect that is no longer the selection's may have lost its layer: it is dropped unread.
  if (mEffect && mEffect != currentProjectEffect()) {
    logError("Warning: LayerEffectWindow::handleEvent - verify *mEffect");
    mEffect = nullptr;
  }
  // A request that names a project counts only when the shown effect belongs to it; one without a
  // project passes on to the check below.
  if (request->project) {
    if (!mEffect || !mEffect->owner || mEffect->owner->getProject() != request->project) return;
  }
  if (request->channelsRefreshed) rebuild();
}

LayerEffectWindow* findLayerSettingsWindow() {
  return dynamic_cast<LayerEffectWindow*>(WindowRegistry::findWindow("layereffect"));
}

void rebuildLayerSettings() {
  if (LayerEffectWindow* window = findLayerSettingsWindow()) window->rebuild();
}

void layerSettingsProjectSwitched() {
  LayerEffectWindow* window = findLayerSettingsWindow();
  if (!window) return;
  window->mEffect = nullptr;
  window->followSelection();
}

}  // namespace orvo
