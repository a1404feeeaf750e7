// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// One channel of a material surface: its mode (own settings, or the surface's material), the
// two colour records (one per mode), kind flags, whether its map is used, and its texture,
// held loaded, loading (a job) or pending (reference text while the surface defers textures).
#pragma once

#include <cstdint>
#include <string>

#include "core/smartreference.h"
#include "material/channelsettings.h"
#include "resource/textureresource.h"

namespace orvo {

class MaterialSurface;

// Where a channel's value comes from.
enum ChannelSource : int32_t { CHANNEL_SOURCE_COLOR = 0, CHANNEL_SOURCE_TEXTURE = 1, CHANNEL_SOURCE_MATERIAL = 2 };

struct MaterialChannel {
  int32_t mode = 0;  // 0 own settings, 1 the surface's material; the index of the record in use
  ChannelSettings settings[2];
  uint32_t flags = 11;
  int32_t grayscaleChannel = 0;
  bool textureEnabled = true;
  SmartReference<TextureLoadJob> loadJob;
  std::string pendingTextureText;
  SmartReference<TextureResource> texture;

  ChannelSettings& record() { return settings[mode == 1 ? 1 : 0]; }
  const ChannelSettings& record() const { return settings[mode == 1 ? 1 : 0]; }

  // A channel in mode 0 without an enabled texture always shows its own colour.
  bool isCustomColor() const;
  // The colour in use: the own colour in the case above, else the record's colour when it is
  // custom, else its default colour.
  void getColor(float r_rgba[4]) const;
  void getDefaultColor(float r_rgba[4]) const;
  // Sets the record's colour (alpha kept) and decides its custom flag.
  void setColor(float p_red, float p_green, float p_blue);
  void setColor(const float p_rgb[3]) { setColor(p_rgb[0], p_rgb[1], p_rgb[2]); }
  // Drops the custom flag; in mode 0 the colour becomes the channel's project default.
  void resetColor(int p_channel);
  float getContrast() const { return record().contrast; }
  void setContrast(float p_contrast) { record().contrast = p_contrast; }
  bool getInvert() const { return record().invert; }
  bool toggleInvert() { return record().invert = !record().invert; }
  bool getLeftHandedNormals() const { return record().leftHandedNormals; }
  bool toggleLeftHandedNormals() { return record().leftHandedNormals = !record().leftHandedNormals; }
  // Takes the texture; record 0's default colour becomes its mean (zeros without one).
  void setTexture(SmartReference<TextureResource> p_texture);
  ChannelSource source(const MaterialSurface& p_surface, int p_channel) const;
  uint64_t hash() const;

  // The block "MatSrfCh" and its "ChParams" and two "ChParam" blocks.
  void write(Serializer& r_serializer) const;
  // Reads the channel's blocks; an absent "MatSrfCh" leaves the channel unchanged. False when
  // one of its blocks was refused as cut short.
  bool read(Serializer& r_serializer, bool p_deferTextures);
  void toJSON(JSONNode& r_data) const;
  bool fromJSON(const JSONNode& p_data);
};

// The reference text of a texture as channels store it.
std::string channelTextureReference(const TextureResource& p_texture);
// The mean colour of a texture (the texture cache's statistics).
void textureMeanColor(const TextureResource* p_texture, float r_rgba[4]);

}  // namespace orvo
