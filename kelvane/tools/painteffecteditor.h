// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PaintEffectEditor ("Paint Surface Window"): what a paint layer shows in the Layer Settings
// window. Its content follows the scene's active viewport tool: the eraser gets an "Active
// Maps" selector, the paint brush and the flood fill the material surface editor of the tool's
// surface (its preview moved into the Layer Settings' stretchy panel), the gradient tool an
// "Active Maps" selector without Normal and the gradient editor's channel sections, any other
// tool nothing. It edits copies of the current tool slot's surface and channel mask and writes
// them back into that slot only (after checking the effect is still the one shown); it watches
// the slot through a 64-bit hash and rebuilds when the slot changed elsewhere. Drops take
// materials and tool presets. Edits are recorded as "Modify Paint Material". Main thread only.
#pragma once

#include <cstdint>

#include "gui/autowindow.h"
#include "material/materialsurface.h"

namespace orvo {

class EffectPaint;
class MaterialSurfaceEditor;

class PaintEffectEditor : public AutoWindow {
 public:
  static constexpr uint32_t kTypeCode = controlCode("PEED");
  static constexpr uint64_t kLargestPresetDrop = 16ull << 20;

  PaintEffectEditor(EffectPaint* p_effect, AutoWindow* p_stretchy);
  ~PaintEffectEditor() override;
  uint32_t typeCode() const override { return kTypeCode; }

  // The host's width less both margins and the content height, at least the minimum size.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  // The rectangle moved so that its lower edge lies at 3 in the parent's space.
  void setQuad(const GUIQuad& p_quad) override;
  // Watches the current slot: a changed hash takes its surface and mask and rebuilds.
  void animateSelf() override;
  bool drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;

  void rebuild();
  void applySurface();
  uint64_t surfaceHash(const MaterialSurface& p_surface, uint32_t p_mask) const;

  // The current tool slot: the effect's current tool index when it is 0 to 2, else 0.
  int currentSlotIndex() const;
  // The effect still exists as the current project's edited effect.
  bool effectIsCurrent() const;
  bool isMaskEffect() const;

  AutoWindow* host = nullptr;
  AutoWindow* stretchy = nullptr;
  MaterialSurface surface;
  uint32_t channelMask = 0xFFFFFFu;
  AutoWindow* surfaceControls = nullptr;  // owned by this window's items
  SmartReference<EffectPaint> effect;
  uint64_t hash = 0;

  // For checks: the kinds of content of the last rebuild ("surface", "preview", "selector",
  // "gradient"), the selector's offered channels, the rebuilds so far and the tool it was for.
  std::vector<const char*> contentKinds;
  uint32_t offeredChannels = 0;
  MaterialSurfaceEditor* surfaceEditor = nullptr;
  uint32_t toolCode = 0;
  int64_t rebuilds = 0;

 private:
  void channelsChanged();
  void takeMaterial(SmartReference<MaterialResource> p_material);
};

// Makes the paint effect place this window into the Layer Settings window.
void installPaintEffectEditor();

}  // namespace orvo
