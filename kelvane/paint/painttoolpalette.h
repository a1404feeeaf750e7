// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PaintToolPalette: the three paint tools of a paint effect and the one in use.
//
// Stored form (serializer blocks): "ToolPal" {numT: 1 byte, 3}, then per slot the brush's
// blocks, the material surface's blocks and "ToolBits" {bits: u32 mask}. The active slot is
// not stored. Readers take any tool count: groups past the third all land in slot 2.
#pragma once

#include <cstdint>
#include <vector>

#include "core/serializer.h"
#include "paint/painttoolsettings.h"

namespace orvo {

class Event;
class MaterialResource;
class TextureResource;

class PaintToolPalette {
 public:
  static constexpr int SLOTS = 3;

  // Slot accessors: an index outside 0..2 makes the setters do nothing and slot() give slot 0.
  const PaintToolSettings& slot(int p_index) const;
  PaintToolSettings& slot(int p_index);
  void setBrush(int p_index, const BrushSettings& p_brush);
  void setMaterial(int p_index, const MaterialSurface& p_surface);
  void setChannelMask(int p_index, uint32_t p_mask);
  void setTool(int p_index, const PaintToolSettings& p_settings);

  // The same on the active slot (slot 0 while activeSlot is outside 0..2).
  const PaintToolSettings& activeTool() const { return slot(activeSlot); }
  PaintToolSettings& activeTool() { return slot(activeSlot); }
  void setActiveBrush(const BrushSettings& p_brush) { setBrush(activeIndex(), p_brush); }
  void setActiveMaterial(const MaterialSurface& p_surface) { setMaterial(activeIndex(), p_surface); }
  void setActiveChannelMask(uint32_t p_mask) { setChannelMask(activeIndex(), p_mask); }
  void setActiveTool(const PaintToolSettings& p_settings) { setTool(activeIndex(), p_settings); }
  int activeIndex() const { return activeSlot >= 0 && activeSlot < SLOTS ? activeSlot : 0; }

  // With the flag set every slot paints the first channel only (mask 1).
  void setAllMasksToFirstChannel(bool p_flag);
  // Copies brush, material and mask of a freshly built palette into every slot.
  void resetTools();

  // Palette-wide operations, slot 0 to 2 in order.
  void handleEvent(Event& p_event);
  void finishTextureLoads();
  void loadPendingTextures();
  void updateChannelTextures();
  // Each slot's surface textures, then its brush's tip texture when it has one.
  void collectTextures(std::vector<SmartReference<TextureResource>>& r_textures);
  // Every slot painting with p_material loses it; the channels that came from it are reset.
  void clearMaterial(const MaterialResource* p_material);

  static bool write(const PaintToolPalette& p_palette, Serializer& r_serializer);
  // No "ToolPal" block leaves the palette as it was; the active slot is never changed.
  static void read(PaintToolPalette& r_palette, Serializer& r_serializer);

  PaintToolSettings slots[SLOTS];
  int32_t activeSlot = 0;
};

}  // namespace orvo
