// The Layer Settings window: the settings panel of the effect being edited in the current
// texture project (the selected layer's content, or its mask effect while it shows its mask).
// It knows no effect type: it frames what the effect places with the "Active Maps" channel
// selector, a scroll box and a panel for controls that stretch, and it rebuilds whenever the
// selection, the tool or the project's map interface changes. Main thread only.
#pragma once

#include <cstdint>

#include "gui/autowindow.h"
#include "layerui/lewstretchywindow.h"

namespace orvo {

class ChannelSelector;
class Effect;
class ScrollBox;

class LayerEffectWindow : public AutoWindow {
 public:
  static constexpr uint32_t kTypeCode = controlCode("LEWD");

  LayerEffectWindow();
  ~LayerEffectWindow() override;
  uint32_t typeCode() const override { return kTypeCode; }

  // Builds the whole content anew for the selection's effect (taken into mEffect), keeping the scroll
  // offset where it fits.
  void rebuild();
  // Takes the current project's edited effect and rebuilds when it differs from mEffect.
  void followSelection();
  // Takes the current project's edited effect and rebuilds either way.
  void showCurrentEffect();
  void setQuad(const GUIQuad& p_quad) override;
  void animateSelf() override;
  // Only the project requests: a stale effect is forgotten, a request for the shown project
  // that rebuilt its map interface rebuilds the window.
  void handleEvent(Event* p_event) override;

  // The mask the "Active Maps" selector edits, shared by every rebuild of the run (all 24
  // channels until first loaded from a layer).
  static uint32_t& activeMapsMask();

  // Counted, so that the effect the panel's editors point into lives as long as they do, and no
  // effect made later can take its address while it is compared with the selection.
  SmartReference<Effect> mEffect;
  SmartReference<ScrollBox> scrollBox;
  SmartReference<LEWStretchyWindow> stretchy;
  SmartReference<AutoWindow> content;
  ChannelSelector* activeMaps = nullptr;  // owned by the content window; null when not offered
  uint32_t offeredMaps = 0;               // the channels the selector offers
  int lastLayoutPasses = 0;                // layout passes of the last placing
  int64_t rebuilds = 0;
};

// The run's window registered as "layereffect", or null.
LayerEffectWindow* findLayerSettingsWindow();
// Rebuilds the window, when there is one (after a tool change or a change of the list).
void rebuildLayerSettings();
// After another project became current: the window forgets its effect and follows the new
// selection.
void layerSettingsProjectSwitched();

}  // namespace orvo
