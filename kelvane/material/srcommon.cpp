// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/srcommon.h"

#include <algorithm>
#include <cstring>

#include "cpr/pixelformat.h"
#include "resource/skyboxresource.h"

namespace orvo {

// Declares fields for the shading subroutines, loads and names the textures they bind, and
// computes the unit, sky and sample values they need. Texture fields go through the same
// four-digit layout as the others, and its digits are read without a length check, so a layout
// needs at least four characters. The free functions at the end keep no state between calls.
void SRBase::addLaidOut(SmartReference<MatField> p_field, const char* p_layout) {
  addField(std::move(p_field), p_layout[0] == '1', p_layout[1] == '1', p_layout[2] == '1', p_layout[3] == '1');
}

MatFieldTexture* SRBase::addTexture(const char* p_name, SmartReference<TextureResource>* p_slot,
                                    const char* p_tooltip, bool p_sRGB, const char* p_layout,
                                    bool p_samplerSettings) {
  cpr::TextureDesc desc;
  desc.sampler.anisotropy = 4;
  desc.sRGB = p_sRGB ? 1 : 0;
  SmartReference<MatFieldTexture> field = makeReference<MatFieldTexture>(
      p_name, p_slot, p_tooltip, desc, TEXTURE_FLAG_MIPS | TEXTURE_FLAG_WATCH, p_samplerSettings);
  // The plain pointer is taken before the move empties the smart reference; the field list then
  // holds the field.
  MatFieldTexture* raw = field.get();
  addLaidOut(std::move(field), p_layout);
  return raw;
}

const char* SRBase::uniformName(const char* p_name) const {
  if (!isSecondary()) return p_name;
  static char buffer[256];
  constexpr size_t kSuffix = sizeof("Secondary");
  // The suffix size counts the terminator, 10 bytes in all, so a name is cut at 246 characters and
  // the result still ends in a null.
  const size_t length = std::min(std::strlen(p_name), sizeof(buffer) - kSuffix);
  std::memcpy(buffer, p_name, length);
  std::memcpy(buffer + length, "Secondary", kSuffix);
  return buffer;
}

SmartReference<TextureResource> SRBase::loadDefault(const char* p_path) {
  return getTextureResource(p_path, cpr::TextureDesc(), 0, true);
}

SmartReference<TextureResource> SRBase::loadDefault(const char* p_path, const cpr::TextureDesc& p_desc) {
  return getTextureResource(p_path, p_desc, 0, true);
}

const cpr::Texture* SRBase::gpuTexture(const TextureResource* p_texture) {
  return p_texture ? &p_texture->texture() : nullptr;
}

int32_t SRBase::grayscale(const TextureResource* p_texture) {
  return p_texture && cpr::isSingleChannelFormat(p_texture->desc().format) ? 1 : 0;
}

void SRBase::channelUnit(int32_t p_channel, float (&r_swizzle)[4]) {
  // Channel 2 gives (0, 0, 1, 0); -1 counts as 0 and 7 as 3.
  const int32_t channel = p_channel < 0 ? 0 : (p_channel > 3 ? 3 : p_channel);
  for (int32_t i = 0; i < 4; ++i) r_swizzle[i] = i == channel ? 1.0f : 0.0f;
}

double metresPerUnit(int32_t p_unitIndex) {
  static const double kMetres[8] = {0.001, 0.01, 1.0, 1000.0, 0.0254, 0.3048, 0.9144, 1609.344};
  return p_unitIndex >= 0 && p_unitIndex < 8 ? kMetres[p_unitIndex] : 1.0;
}

void skyRadianceSphere(SkyBoxResource* p_sky, float (&r_values)[36]) {
  if (!p_sky) {
    std::fill(r_values, r_values + 36, 0.0f);
    return;
  }
  const float b = p_sky->brightness;
  const float* premultiplied = p_sky->skyCoefficients.premultiplyBasis(b, b, b, 1.0f);
  std::copy(premultiplied, premultiplied + 36, r_values);
}

uint32_t reverse16(uint32_t p_value) {
  uint32_t result = 0;
  // Bit 0 moves to bit 15, so 1 becomes 0x8000 and 6 becomes 0x6000; bits above 15 are dropped.
  for (uint32_t bit = 0; bit < 16; ++bit)
    if (p_value & (1u << bit)) result |= 1u << (15 - bit);
  return result;
}

// Index 1 reverses to 32768 and gives about 3.14164; index 65535 gives the full turn.
float hammersleyAngle(uint32_t p_index) { return 6.2831855f * float(reverse16(p_index)) / 65535.0f; }

}  // namespace orvo
