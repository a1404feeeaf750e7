// PaintLayerContent: what the layer model asks of a paint layer's content (the effect of tag
// "PINT"). The class itself lives in the painting engine above the layer model (EffectPaint,
// paint/effectpaint.h), which registers its constructor with the effect factory; the layer tree,
// its rasterisation, previews and the Layers window actions reach it through this interface.
#pragma once

#include <string>

#include "layers/effect.h"

namespace orvo {

class TextureResource;

class PaintLayerContent : public Effect {
 public:
  // The channel's content becomes a copy of the buffer's texture, in the project's format of
  // the channel; the channel counts as changed. Nothing happens without a buffer.
  virtual void setChannelFromBuffer(int p_channel, BufferPool::Buffer* p_buffer) = 0;
  // Whether the channel holds content (a full texture or a valid tile array).
  virtual bool hasContent(int p_channel) const = 0;
  // The channel's content as one full texture: its own texture, or a texture made from its
  // tiles for the purpose; null without content or for a channel above 23.
  virtual SmartReference<TextureResource> contentTexture(int p_channel) = 0;
  // Every channel emptied and marked changed ("Clear Layer Contents").
  virtual void clearAllChannels() = 0;
  // The three tool slots back to their defaults ("Reset Layer Tool Settings").
  virtual void resetToolSettings() = 0;
  // Applies a tool preset file to the current tool slot; false (nothing changed) when the file
  // cannot be read as a JSON object.
  virtual bool applyToolPreset(const std::string& p_path) = 0;
  // Converts the channels' content to the project's current channel sizes and formats.
  virtual void adaptToProjectFormats() = 0;
};

}  // namespace orvo
