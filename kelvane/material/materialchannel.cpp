// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/materialchannel.h"

#include <cjson/cJSON.h>
#include <cmath>
#include <cstring>

#include "core/jobqueue.h"
#include "material/materialsurface.h"
#include "resource/texturereference.h"
#include "resource/texturestatistics.h"

namespace orvo {

namespace {

// Resolves what a surface channel shows and moves that state to and from the binary blocks and
// JSON. The mode picks one of two settings records, and most colour methods go through record(),
// so the mode must be settled before a colour is set. A texture supplies the default colour
// through its mean, against which setColor decides whether a colour is custom. Reading blocks
// leaves a texture as pending text or a load job, while reading JSON fetches it at once.
const uint32_t kLoadFlags = 5;  // mips, watched file

bool isObject(const JSONNode& p_node) { return p_node.isValid() && cJSON_IsObject(p_node.item()); }

// Texture references read from files always get mipmaps: the first "mip 0" becomes "mip 1".
void forceMips(std::string& r_text) {
  const size_t at = r_text.find("mip 0");
  // Offset 4 is the digit after "mip " and the replacement has the same length, so the rest of the
  // text keeps its position.
  if (at != std::string::npos) r_text[at + 4] = '1';
}

}  // namespace

std::string channelTextureReference(const TextureResource& p_texture) { return p_texture.writeReference(true); }

void textureMeanColor(const TextureResource* p_texture, float r_rgba[4]) {
  const TextureStatistics statistics = textureStatistics(p_texture);
  std::memcpy(r_rgba, statistics.mean, 16);
}

bool MaterialChannel::isCustomColor() const {
  if (mode == 0 && (!texture || !textureEnabled)) return true;
  return record().hasCustomColor;
}

void MaterialChannel::getColor(float r_rgba[4]) const {
  if (mode == 0 && (!texture || !textureEnabled)) {
    std::memcpy(r_rgba, settings[0].color, 16);
    return;
  }
  const ChannelSettings& r = record();
  std::memcpy(r_rgba, r.hasCustomColor ? r.color : r.defaultColor, 16);
}

void MaterialChannel::getDefaultColor(float r_rgba[4]) const { std::memcpy(r_rgba, record().defaultColor, 16); }

// With an enabled texture or in mode 1 the comparison with the default colour is exact, so setting
// precisely the default clears the custom flag. Without one in mode 0 the flag is set even for an
// equal colour, since there is no texture mean to fall back on.
void MaterialChannel::setColor(float p_red, float p_green, float p_blue) {
  ChannelSettings& r = record();
  r.color[0] = p_red;
  r.color[1] = p_green;
  r.color[2] = p_blue;
  if (mode == 0 && (!texture || !textureEnabled))
    r.hasCustomColor = true;
  else
    r.hasCustomColor = p_red != r.defaultColor[0] || p_green != r.defaultColor[1] || p_blue != r.defaultColor[2];
}

void MaterialChannel::resetColor(int p_channel) {
  ChannelSettings& r = record();
  r.hasCustomColor = false;
  // In mode 0 without an enabled texture getColor ignores the custom flag and returns this colour,
  // so clearing the flag alone would leave the old colour showing.
  if (mode == 0) channelDefaultValue(p_channel, r.color);
}

// The mean goes to record 0 whatever the mode is; the colours and custom flags of both records
// stay as they were.
void MaterialChannel::setTexture(SmartReference<TextureResource> p_texture) {
  texture = std::move(p_texture);
  if (texture)
    textureMeanColor(texture.get(), settings[0].defaultColor);
  else
    std::memset(settings[0].defaultColor, 0, 16);
}

// Channel 20 never takes its value from the material, even in mode 1. On a solidMat surface with a
// material, mode 1 gives the plain colour for the other channels. Otherwise mode 1 gives the
// material without needing a texture here, as long as textureEnabled is set.
ChannelSource MaterialChannel::source(const MaterialSurface& p_surface, int p_channel) const {
  const bool useMaterial = mode == 1 && p_channel != 20;
  const bool hasMaterial = p_surface.material() != nullptr;
  if (p_surface.solidMat && hasMaterial) {
    if (useMaterial || !texture) return CHANNEL_SOURCE_COLOR;
    return textureEnabled ? CHANNEL_SOURCE_TEXTURE : CHANNEL_SOURCE_COLOR;
  }
  if (hasMaterial && useMaterial) return textureEnabled ? CHANNEL_SOURCE_MATERIAL : CHANNEL_SOURCE_COLOR;
  return texture && textureEnabled ? CHANNEL_SOURCE_TEXTURE : CHANNEL_SOURCE_COLOR;
}

uint64_t MaterialChannel::hash() const {
  uint64_t h = FNV1_OFFSET_BASIS;
  if (texture) {
    const uint32_t textureHash = texture->settingsHash();
    h = fnv1(h, &textureHash, 4);
  }
  // The bool is hashed as a byte of 0 or 1, which fixes its size and value in the hash.
  const uint8_t enabled = textureEnabled ? 1 : 0;
  h = fnv1(h, &flags, 4);
  h = fnv1(h, &grayscaleChannel, 4);
  h = fnv1(h, &mode, 4);
  h = fnv1(h, &enabled, 1);
  h = fnv1Fold64(h, settings[0].hash());
  h = fnv1Fold64(h, settings[1].hash());
  return h;
}

void MaterialChannel::write(Serializer& r_serializer) const {
  {
    Serializer::WriteBlock block("MatSrfCh", r_serializer);
    block.addI32("chMode", mode);
    block.addBool("texable", textureEnabled);
    block.addI32("gsChan", grayscaleChannel);
    // A loaded texture takes precedence; otherwise the pending text is written back unchanged, so
    // saving before the texture is loaded keeps the reference.
    if (texture)
      block.addString("tex", channelTextureReference(*texture));
    else if (!pendingTextureText.empty())
      block.addString("tex", pendingTextureText);
    block.finish();
  }
  {
    Serializer::WriteBlock block("ChParams", r_serializer);
    block.addI32("pCount", 2);
    block.finish();
  }
  settings[0].write(r_serializer);
  settings[1].write(r_serializer);
}

bool MaterialChannel::read(Serializer& r_serializer, bool p_deferTextures) {
  const bool history = r_serializer.context != 0;
  bool usemat = false;
  {
    Serializer::ReadBlock block("MatSrfCh", r_serializer);
    // An absent block counts as success and leaves the channel alone; only a refused one reports
    // failure.
    if (!block.found()) return !block.refused();
    int32_t value;
    // Any stored value other than 1 becomes 0, which keeps mode a valid index into settings.
    if (block.readBlockI32("chMode", &value, 1)) mode = value == 1 ? 1 : 0;
    uint8_t byte;
    if (block.readBlockBytes("texable", &byte, 1)) textureEnabled = byte != 0;
    if (block.readBlockI32("gsChan", &value, 1)) grayscaleChannel = value;
    std::string text;
    if (block.readBlockString("tex", &text, 1)) {
      // Text read with a nonzero serializer context keeps its mip setting as written.
      if (!history) forceMips(text);
      if (p_deferTextures) {
        pendingTextureText = text;
      } else {
        cpr::TextureDesc desc;
        uint32_t loadFlags = kLoadFlags;
        loadJob = readTextureReference(text, desc, loadFlags, nullptr, false);
        // A job that already carries its resource has nothing left to load and is not queued.
        if (loadJob && !loadJob->resource) defaultJobQueue().submit(loadJob);
      }
    }
    // Older files.
    if (block.readBlockBytes("usemat", &byte, 1)) {
      // The presence of the key, not its value, marks the older layout, which ends the read before
      // "ChParams".
      usemat = true;
      mode = byte != 0 ? 1 : 0;
    }
    float rgb[3];
    // This follows both mode keys because setColor writes to the record the mode selects.
    if (block.readBlockFloat("color", rgb, 3)) setColor(rgb);
    float contrast;
    if (block.readBlockFloat("cont", &contrast, 1)) record().contrast = contrast;
  }
  if (usemat) return true;
  int32_t count = 0;
  {
    Serializer::ReadBlock block("ChParams", r_serializer);
    if (block.refused()) return false;
    if (block.found()) block.readBlockI32("pCount", &count, 1);
  }
  // The count is held to the two records that exist; a missing, zero or negative count reads none.
  for (int32_t i = 0; i < count && i < 2; ++i) {
    bool refused = false;
    // A record that is merely absent ends the loop with success, keeping the records read so far.
    if (!settings[i].read(r_serializer, &refused)) return !refused;
  }
  return true;
}

void MaterialChannel::toJSON(JSONNode& r_data) const {
  float rgba[4];
  getColor(rgba);
  JSONNode color = r_data.addObject("color");
  static const char* const kKeys[4] = {"r", "g", "b", "a"};
  // Rounds to the nearest 8-bit step, halves away from zero: 0.5 becomes 127.5 and is written as
  // 128.
  for (int i = 0; i < 4; ++i) color.setNumber(kKeys[i], std::lround(rgba[i] * 255.0f));
  const ChannelSettings& r = record();
  r_data.setBool("hasCustomColor", r.hasCustomColor);
  r_data.setNumber("contrast", r.contrast);
  r_data.setBool("leftHandedNormals", r.leftHandedNormals);
  r_data.setBool("useMaterial", mode == 1);
  r_data.setBool("textureEnabled", textureEnabled);
  SmartReference<TextureResource> written = texture;
  if (!written && !pendingTextureText.empty()) {
    cpr::TextureDesc desc;
    uint32_t loadFlags = kLoadFlags;
    // The pending texture is loaded into a local reference, so this const method leaves the
    // channel's own state pending.
    written = loadTextureReferenceNow(pendingTextureText, desc, loadFlags, nullptr);
  }
  if (written) {
    JSONNode object = r_data.addObject("texture");
    written->writeReferenceJSON(object);
  }
}

bool MaterialChannel::fromJSON(const JSONNode& p_data) {
  if (!isObject(p_data)) return false;
  ChannelSettings fresh;
  bool custom = false;
  const bool customGiven = p_data.getBool("hasCustomColor", custom);
  if (customGiven) fresh.hasCustomColor = custom;
  float rgb[3] = {0, 0, 0};
  const JSONNode color = p_data.get("color");
  float r, g, b;
  // The colour is taken only when all three components are finite numbers; otherwise rgb stays
  // black. The factor is 1/255, so 128 becomes about 0.502.
  if (isObject(color) && color.getFiniteFloat("r", r) && color.getFiniteFloat("g", g) && color.getFiniteFloat("b", b)) {
    rgb[0] = r * 0.003921569f;
    rgb[1] = g * 0.003921569f;
    rgb[2] = b * 0.003921569f;
  }
  p_data.getFiniteFloat("contrast", fresh.contrast);
  // Twelve bytes cover red, green and blue; alpha keeps the fresh record's value.
  if (!customGiven || custom) std::memcpy(fresh.color, rgb, 12);
  bool flag = false;
  fresh.leftHandedNormals = p_data.getBool("leftHandedNormals", flag) && flag;
  flag = false;
  const int32_t newMode = p_data.getBool("useMaterial", flag) && flag ? 1 : 0;
  p_data.getBool("textureEnabled", textureEnabled);
  JSONNode textureNode = p_data.get("texture");
  if (isObject(textureNode)) {
    textureNode.setBool("mipmaps", true);
    texture = readTextureReferenceJSON(textureNode);
    if (texture) {
      textureMeanColor(texture.get(), fresh.defaultColor);
      if (!customGiven) {
        fresh.hasCustomColor = false;
        // Without a stored flag, a colour within one 8-bit step of the texture's mean counts as
        // the default. Against a mean of 0.5, 128 differs by about 0.002 and is not custom, while
        // 130 differs by about 0.01 and is.
        for (int i = 0; i < 3; ++i)
          if (std::fabs(rgb[i] - fresh.defaultColor[i]) >= 0.003921569f) fresh.hasCustomColor = true;
      }
    }
  }
  mode = newMode;
  // Only the record of the new mode is replaced; the other one keeps its values.
  settings[mode] = fresh;
  return true;
}

}  // namespace orvo
