// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/painttoolpalette.h"

namespace orvo {

namespace {
// Keeps a fixed set of paint tools, each a brush, a material surface and a channel mask, and saves
// and loads them as a group. The indexed setters share one range check, and palette-wide calls
// pass over the slots in order, mostly handing the work to each slot's material. Reading must take
// the blocks in the order writing emits them: the tool count, then brush, material and mask for
// each tool.
bool validSlot(int p_index) { return p_index >= 0 && p_index < PaintToolPalette::SLOTS; }
}  // namespace

const PaintToolSettings& PaintToolPalette::slot(int p_index) const { return slots[validSlot(p_index) ? p_index : 0]; }
PaintToolSettings& PaintToolPalette::slot(int p_index) { return slots[validSlot(p_index) ? p_index : 0]; }

void PaintToolPalette::setBrush(int p_index, const BrushSettings& p_brush) {
  if (validSlot(p_index)) slots[p_index].brush = p_brush;
}

void PaintToolPalette::setMaterial(int p_index, const MaterialSurface& p_surface) {
  if (validSlot(p_index)) slots[p_index].material = p_surface;
}

void PaintToolPalette::setChannelMask(int p_index, uint32_t p_mask) {
  if (validSlot(p_index)) slots[p_index].channelMask = p_mask;
}

void PaintToolPalette::setTool(int p_index, const PaintToolSettings& p_settings) {
  if (!validSlot(p_index)) return;
  slots[p_index].brush = p_settings.brush;
  slots[p_index].material = p_settings.material;
  slots[p_index].channelMask = p_settings.channelMask;
}

void PaintToolPalette::setAllMasksToFirstChannel(bool p_flag) {
  // A false flag does not bring earlier masks back; they were overwritten.
  if (!p_flag) return;
  for (PaintToolSettings& tool : slots) tool.channelMask = 1;
}

void PaintToolPalette::resetTools() {
  PaintToolPalette fresh;
  // Going through setTool slot by slot leaves activeSlot alone, which assigning the whole palette
  // would reset to 0.
  for (int i = 0; i < SLOTS; ++i) setTool(i, fresh.slots[i]);
}

void PaintToolPalette::handleEvent(Event& p_event) {
  for (PaintToolSettings& tool : slots) tool.material.handleEvent(p_event);
}

void PaintToolPalette::finishTextureLoads() {
  for (PaintToolSettings& tool : slots) tool.material.finishTextureLoads();
}

void PaintToolPalette::loadPendingTextures() {
  for (PaintToolSettings& tool : slots) {
    tool.material.loadPendingTextures();
    tool.material.finishTextureLoads();
  }
}

void PaintToolPalette::updateChannelTextures() {
  for (PaintToolSettings& tool : slots) tool.material.ensureTexturesLoaded();
}

// Appends to the list without clearing it or removing duplicates: a tip texture shared by two
// slots is added twice.
void PaintToolPalette::collectTextures(std::vector<SmartReference<TextureResource>>& r_textures) {
  for (PaintToolSettings& tool : slots) {
    tool.material.collectTextures(r_textures);
    if (tool.brush.tip.tipTexture) r_textures.push_back(tool.brush.tip.tipTexture);
  }
}

void PaintToolPalette::clearMaterial(const MaterialResource* p_material) {
  // Without this check a null argument would match a slot whose material() is null.
  if (!p_material) return;
  for (PaintToolSettings& tool : slots) {
    if (tool.material.material() == p_material) tool.material.detachMaterial(p_material, true);
  }
}

bool PaintToolPalette::write(const PaintToolPalette& p_palette, Serializer& r_serializer) {
  {
    Serializer::WriteBlock block("ToolPal", r_serializer);
    uint8_t count = SLOTS;
    block.addBytes("numT", &count, 1);
    // The count block is finished in its own scope before the first tool's blocks are written. A
    // failure here or later returns at once, leaving what was already written in the stream.
    if (!block.finish()) return false;
  }
  for (const PaintToolSettings& tool : p_palette.slots) {
    if (!tool.brush.writeChunks(r_serializer)) return false;
    tool.material.write(r_serializer);
    Serializer::WriteBlock bits("ToolBits", r_serializer);
    bits.addU32("bits", tool.channelMask);
    if (!bits.finish()) return false;
  }
  return true;
}

void PaintToolPalette::read(PaintToolPalette& r_palette, Serializer& r_serializer) {
  uint8_t count = 0;
  {
    Serializer::ReadBlock block("ToolPal", r_serializer);
    if (!block.found()) return;
    // A field of another size is logged by the reader, which still copies its first byte; an
    // empty field copies nothing and counts no tools.
    block.readBlockBytes("numT", &count, 1);
  }
  for (int j = 0; j < count; ++j) {
    // With a count of 5 the groups go to slots 0, 1, 2, 2, 2, so the last one wins in slot 2 and
    // all five are consumed. With a count of 1 slots 1 and 2 keep their tools.
    PaintToolSettings& tool = r_palette.slots[j < SLOTS ? j : SLOTS - 1];
    tool.brush.readChunks(r_serializer);
    tool.material.read(r_serializer, true);
    Serializer::ReadBlock bits("ToolBits", r_serializer);
    if (bits.found()) {
      bits.readBlockU32("bits", &tool.channelMask);
      // Drops stored bits outside the known channels. Without a "ToolBits" block the slot keeps
      // the mask it had.
      tool.channelMask &= PAINT_TOOL_ALL_CHANNELS;
    }
  }
}

}  // namespace orvo
