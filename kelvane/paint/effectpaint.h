// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// EffectPaint ("PINT", "Paint"): the content of a paint layer. One image per texture-project
// channel, held on the GPU as a full-size texture while the layer is painted (or has just
// changed) and as a sparse tile array while it is idle, with a CPU copy (a sparse image in
// chunks of 128 texels) that is saved and survives undo, and the coverage and sector keys
// derived from that copy. It also carries the layer's three paint tool slots, a colour and an
// alpha gradient per channel and the paint tools' small state.
//
//   beginPainting / reconstituteChannels   tile arrays back to full textures
//   endPainting / sparsifyChannels         sparse or empty full textures (sides multiples of 16)
//                                          to tile arrays; full coverage keeps the texture
//   syncImages                             the CPU copies refreshed from the textures whose
//                                          revision moved since they were last read
//   serialize / deserialize                "EfBase", "EfPaint", per channel "PaintSrf" (+ the
//                                          sparse image), "ToolPal", the stored gradients
//   storeToStasis / deserialize            unchanged channels taken back from the stasis locker
//                                          without decoding their chunks
//
// Main thread only, with the GPU device current for everything that touches textures.
#pragma once

#include "core/function.h"

#include <cstdint>
#include <string>
#include <vector>

#include "effects/gradientmap.h"
#include "layers/paintlayercontent.h"
#include "paint/paintchannelcontent.h"
#include "paint/paintstrokerecord.h"
#include "paint/paintsurface.h"
#include "paint/painttoolpalette.h"

namespace orvo {

class PaintStasisPayload;

class EffectPaint : public PaintLayerContent {
 public:
  static constexpr int kChannels = 24;
  static constexpr uint32_t kChunkSize = 128;

  EffectPaint();
  ~EffectPaint() override;

  // ---- Effect
  SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input,
                                            int p_channel, const LayerBlendStage& p_stage) override;
  // With the flag set, every tool slot painting with the material loses it; always 0.
  uint32_t refreshMaterial(const MaterialResource* p_material, bool p_reload) override;
  void setGradientGray(int p_channel, bool p_gray) override;
  // The paint surface window for this effect in the content window p_parent, with p_stretchy
  // (the Layer Settings' stretchy panel, an AutoWindow) for its preview; placed through the
  // editor hook its area installs (nothing without one).
  void placeGUI(Window* p_parent, void* p_stretchy, uint32_t p_channelMask) override;
  // The layer painter and eraser, the gradient and flood-fill tools, then the selection tools.
  void collectTools(std::vector<EffectToolRequest>& r_tools) override;
  // The channel's coverage becomes full and its keys 0, then its revision moves.
  int bumpRevision(int p_channel) override;
  EffectType typeTag() const override { return effectTag("PINT"); }
  std::string displayName() const override { return "Paint"; }
  // The layer's role: as a mask (or inside a mask stack) every tool slot paints channel 0 only.
  void updateMaskState() override;
  uint64_t settingsHash(int p_channel) const override;
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;
  void restoreFromStasis() override;
  void adoptIdentity(const Effect& p_other) override;
  void collectTextures(std::vector<SmartReference<Resource>>& r_list) const override;
  void collectMaterials(std::vector<SmartReference<Resource>>& r_list) const override;
  void reportMemory(ProjectMemoryReport& r_report) const override;
  void storeToStasis() override;

  // ---- PaintLayerContent
  void setChannelFromBuffer(int p_channel, BufferPool::Buffer* p_buffer) override;
  bool hasContent(int p_channel) const override;
  SmartReference<TextureResource> contentTexture(int p_channel) override;
  void clearAllChannels() override;
  void resetToolSettings() override;
  bool applyToolPreset(const std::string& p_path) override;

  // ---- channels
  SmartReference<TextureResource> getChannelTexture(int p_channel) const;
  void createChannelTexture(int p_channel, const cpr::TextureDesc& p_desc);
  void clearChannelTexture(int p_channel, bool p_markChanged);
  // The descriptor of the content: the texture's, else the tile array's content descriptor.
  cpr::TextureDesc channelDesc(int p_channel) const;
  void markChannelChanged(int p_channel) { bumpRevision(p_channel); }
  void sparsifyChannels();
  void reconstituteChannels();
  void beginPainting();
  void endPainting();
  void syncImages();
  bool uploadChannel(int p_channel);
  void adaptToProjectFormats() override;
  uint64_t paintStasisKey() const;

  // The current tool slot (slot 0 when currentTool is outside 0..2).
  PaintToolSettings& currentSlot() { return tools.activeTool(); }

  PaintSurface surfaces[kChannels];
  PaintChannelContent contents[kChannels];
  PaintToolPalette tools;  // tools.activeSlot is the current tool index
  std::vector<PaintStrokeRecord> strokes;
  uint32_t gradientChannels = 0;
  uint32_t channelState[kChannels] = {};
  GradientMap colourGradients;
  GradientMap alphaGradients;
  bool invertGradient = false;
  float lastPosition[4] = {};
  // "Blob" blocks decoded by the last deserialize (0 when every channel came from stasis).
  uint32_t lastDecodedBlobs = 0;

 private:
  bool isMaskRole() const;
  void resetGradients();
  void readSurfaces(Serializer& r_serializer, uint32_t p_count);
};

SmartReference<PaintStasisPayload> retrievePaintStasisPayload(uint64_t p_key);
bool storePaintStasisPayload(PaintStasisPayload* p_payload, uint64_t p_key);

// The brush editor's reload from the selected paint layer, installed by the editor: run by
// whatever changed that layer's tools or the selection (presets, the Layers window, resets).
Function<void()>& brushEditorSyncHook();
// Runs the hook when one is installed.
void syncBrushEditor();

// Places the paint surface window of an effect into the content window, with the stretchy
// panel (or null); installed by the area that builds the window.
using PaintEffectEditorHook = void (*)(EffectPaint& r_effect, AutoWindow& r_content, AutoWindow* p_stretchy);
PaintEffectEditorHook& paintEffectEditorHook();

// Registers the paint effect's constructor with the effect factory (at start-up, before effects
// are made).
void registerPaintEffect();

}  // namespace orvo
