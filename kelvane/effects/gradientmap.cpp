/*
 * Looks after an effect's set of per-channel gradients, from first setup through editing, hashing
 * and storage to binding one for a draw. A bit mask, with bit c for channel c, selects the
 * channels that setup, reset and file storage touch. Stasis keeps the built textures under a key
 * derived from the effect's key, and restoring accepts a texture only if the gradient's hash still
 * matches, so the gradients must be loaded before they are restored.
 */
#include "effects/gradientmap.h"

#include <algorithm>

#include "core/log.h"
#include "core/serializer.h"
#include "cpr/render.h"
#include "effects/gradientstasispayload.h"
#include "gui/imagebox.h"
#include "layers/layerproject.h"
#include "layers/stasispayloads.h"

namespace orvo {

namespace {

constexpr uint64_t kGradientMapPrime = GradientData::kHashPrime;

bool isGradientChannel(int p_channel) { return p_channel >= 0 && p_channel < kProjectChannels; }

// The channel must lie in 0 to 31 for the shift to be defined; the callers pass loop indices below
// kProjectChannels. Mask 5 selects channels 0 and 2.
bool gradientMaskHas(uint32_t p_mask, int p_channel) { return (p_mask >> p_channel) & 1u; }

}  // namespace

// Adds the two handles without clearing the gradient first, so it is meant for a fresh set;
// resetChannelGradients is the one for a set already in use. Channels outside the mask get cleared
// pointers and flags but no handles.
void initChannelGradients(GradientMap& r_set, uint32_t p_mask) {
  const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
  for (int c = 0; c < kProjectChannels; ++c) {
    r_set.previews[c] = nullptr;
    r_set.invertButtons[c] = nullptr;
    r_set.invert[c] = false;
    if (!gradientMaskHas(p_mask, c)) continue;
    GradientData& g = r_set.gradients[c];
    g.addHandle(0.0f, 0.5f, black, false);
    g.addHandle(1.0f, 0.5f, white, false);
    g.updateTexture();
  }
  r_set.channelMask = p_mask;
}

void resetChannelGradients(GradientMap& r_set, bool p_refreshPreviews, uint32_t p_mask) {
  r_set.channelMask = p_mask;
  for (int c = 0; c < kProjectChannels; ++c) {
    r_set.invert[c] = false;
    if (!gradientMaskHas(p_mask, c)) continue;
    GradientData& g = r_set.gradients[c];
    // The copies below write to handles 0 and 1 directly, so a gradient with any other number of
    // handles is rebuilt first.
    if (g.handleCount() != 2) g.resetToDefault();
    const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    std::copy(black, black + 4, g.handles[0].color);
    std::copy(white, white + 4, g.handles[1].color);
    g.updateTexture();
    if (p_refreshPreviews && r_set.previews[c]) {
      // Read after updateTexture, which may replace the texture. The extra reference is moved into
      // the preview, and the gradient keeps its own.
      SmartReference<TextureResource> shown = g.srgbTexture;
      r_set.previews[c]->setTexture(std::move(shown));
    }
  }
}

void setChannelGradientGray(GradientMap& r_set, int p_channel, bool p_gray) {
  if (!isGradientChannel(p_channel)) return;
  if (p_gray) {
    r_set.gradients[p_channel].makeGrayscale();
  } else {
    r_set.gradients[p_channel].expandGrayscale();
  }
}

uint64_t channelGradientHash(const GradientMap& p_set, int p_channel, uint64_t p_seed) {
  if (!isGradientChannel(p_channel)) return p_seed;
  // Invert enters as the lowest bit after the multiplication, so toggling it changes the hash
  // although the handles stay the same.
  return (p_set.gradients[p_channel].hash(p_seed) * kGradientMapPrime) ^ (p_set.invert[p_channel] ? 1u : 0u);
}

// Invert flags are written for all the channels, but gradient chunks only for those in the mask,
// in ascending order. The chunks carry no channel number here, so the reader relies on "selchan"
// and the same order.
bool writeChannelGradients(const GradientMap& p_set, Serializer& r_serializer, uint32_t p_mask) {
  Serializer::WriteBlock block("GradMap", r_serializer);
  block.addI32("chanmax", kProjectChannels);
  uint8_t flags[kProjectChannels];
  for (int c = 0; c < kProjectChannels; ++c) flags[c] = p_set.invert[c] ? 1 : 0;
  block.addBytes("invgrads", flags, sizeof(flags));
  block.addU32("selchan", p_mask);
  bool ok = block.finish();
  // writeChunk stands before ok, so one failed chunk does not keep the later ones from being
  // written.
  for (int c = 0; c < kProjectChannels; ++c)
    if (gradientMaskHas(p_mask, c)) ok = p_set.gradients[c].writeChunk(r_serializer) && ok;
  return ok;
}

void readChannelGradients(GradientMap& r_set, Serializer& r_serializer) {
  Serializer::ReadBlock block("GradMap", r_serializer);
  if (!block.found()) return;
  int32_t stored = 0;
  if (!block.readBlockI32("chanmax", &stored)) stored = 0;
  // The set has 24 channels; a negative count reads none.
  const int count = std::clamp(stored, 0, kProjectChannels);
  uint8_t flags[kProjectChannels];
  // Starts from the present flags, so a block without "invgrads" leaves them as they are. With a
  // stored count of 12, flags 12 to 23 are not touched.
  for (int c = 0; c < kProjectChannels; ++c) flags[c] = r_set.invert[c] ? 1 : 0;
  if (block.findField("invgrads")) block.readBlockBytes("invgrads", flags, uint32_t(count));
  for (int c = 0; c < count; ++c) r_set.invert[c] = flags[c] != 0;
  uint32_t selected = 0xFFFFFF;
  // A block without a mask is read as if every channel had a gradient chunk.
  if (!block.readBlockU32("selchan", &selected)) selected = 0xFFFFFF;
  selected &= 0xFFFFFF;
  for (int c = 0; c < count; ++c)
    if (gradientMaskHas(selected, c)) r_set.gradients[c].readChunk(r_serializer);
}

uint64_t gradientStasisKey(uint64_t p_effectKey) {
  // FNV-1 continued over the four little-endian bytes of the 32-bit value 42.
  uint64_t h = p_effectKey;
  // Spelled out as bytes so that the key does not depend on the machine's byte order.
  const uint8_t bytes[4] = {42, 0, 0, 0};
  for (uint8_t b : bytes) h = (h * kGradientMapPrime) ^ b;
  return h;
}

// With a project, the channel's format decides: one or two components count as single, three or
// more do not. The fixed list is used only without a project.
bool gradientChannelIsSingle(const LayerProject* p_project, int p_channel) {
  if (!isGradientChannel(p_channel)) return false;
  if (p_project) return channelBufferFormat(p_project->mapOptions.formats[p_channel], 0).channelCount < 3;
  switch (p_channel) {
    case 0:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 12:
    case 15:
    case 19:
    case 22:
    case 23:
      return true;
    default:
      return false;
  }
}

bool storeGradientsToStasis(const LayerProject* p_project, const GradientMap& p_set, uint64_t p_effectKey) {
  return storeGradientsToStasis(p_project, p_set.gradients, p_effectKey);
}

bool storeGradientsToStasis(const LayerProject* p_project, const GradientData* p_gradients, uint64_t p_effectKey) {
  GradientStasisPayload payload;
  for (int c = 0; c < kProjectChannels; ++c) {
    const GradientData& g = p_gradients[c];
    // A channel without a built texture leaves its entry empty, which the restore recognises by
    // the null linearTexture.
    if (!g.linearTexture) continue;
    GradientStasisPayload::Entry& e = payload.entries[c];
    e.singleChannel = gradientChannelIsSingle(p_project, c);
    e.hash = g.hash(GradientData::kHashOffsetBasis);
    e.linearTexture = g.linearTexture;
    e.srgbTexture = g.srgbTexture;
  }
  return stasisStore(payload, gradientStasisKey(p_effectKey));
}

uint32_t restoreGradientsFromStasis(const LayerProject* p_project, GradientMap& r_set, uint64_t p_effectKey) {
  return restoreGradientsFromStasis(p_project, r_set.gradients, p_effectKey);
}

// Returns a mask of the restored channels, for example 9 for channels 0 and 3, and 0 if nothing
// was stored. Channels not in the mask keep the textures they had.
uint32_t restoreGradientsFromStasis(const LayerProject* p_project, GradientData* r_gradients, uint64_t p_effectKey) {
  GradientStasisPayload payload;
  if (!stasisRetrieve(payload, gradientStasisKey(p_effectKey))) return 0;
  uint32_t restored = 0;
  for (int c = 0; c < kProjectChannels; ++c) {
    GradientStasisPayload::Entry& e = payload.entries[c];
    GradientData& g = r_gradients[c];
    // The hash has to start from the same basis as in storeGradientsToStasis, or no entry would
    // match.
    if (!e.linearTexture || g.hash(GradientData::kHashOffsetBasis) != e.hash) continue;
    if (e.singleChannel != gradientChannelIsSingle(p_project, c)) {
      logWarning("channel output color option changed - not restoring from stasis");
      continue;
    }
    g.linearTexture = e.linearTexture;
    g.srgbTexture = e.srgbTexture;
    // Records which gradient settings the restored textures belong to.
    g.textureHash = e.hash;
    restored |= 1u << c;
  }
  return restored;
}

void bindChannelGradient(GradientMap& r_set, int p_channel) {
  if (!isGradientChannel(p_channel)) return;
  GradientData& g = r_set.gradients[p_channel];
  // Brings the textures up to date before one is chosen below: sRGB for a colour channel, linear
  // for the others.
  g.updateTexture();
  const bool color = isColorChannel(p_channel);
  SmartReference<TextureResource> texture = color ? g.srgbTexture : g.linearTexture;
  if (!texture) {
    // The shader still gets a valid ramp: the default one's pair, made on first need.
    texture = sharedGradientTexture(false, color);
    if (!texture) {
      GradientData fallback;
      fallback.resetToDefault();
      fallback.updateTexture();
      texture = sharedGradientTexture(false, color);
    }
  }
  cpr::Render::setTexture("tTextureGradient", texture ? &texture->texture() : nullptr);
  // The shader does the inversion, so the same texture serves both directions and toggling invert
  // needs no rebuild.
  cpr::Render::setInt("uInvertGradient", r_set.invert[p_channel] ? 1 : 0);
}

}  // namespace orvo
