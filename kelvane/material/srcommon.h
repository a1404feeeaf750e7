// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// What the shading subroutines of the default material share: fields declared with their layout
// written as four digits (rowBreak, noLabel, flag3, stretchAfter: "1010"), texture fields with
// their load settings, uniform names with the clear-coat suffix, and the Hammersley angles of
// the importance-sample tables.
//
// Main thread only.
#pragma once

#include "material/materialsubroutine.h"
#include "material/matfieldtexture.h"
#include "resource/textureresource.h"

namespace cpr {
class Texture;
}

namespace orvo {

class SkyBoxResource;

class SRBase : public MaterialSubroutine {
 public:
  explicit SRBase(const SubroutinePlacement& p_placement) : MaterialSubroutine(p_placement) {}

 protected:
  // Adds a field with the layout of four '0'/'1' digits.
  void addLaidOut(SmartReference<MatField> p_field, const char* p_layout);
  // A texture field: anisotropy 4, optionally sRGB, load flags "mips and watch the file" (5).
  // Returns the field so that a texture-assigned reaction can be attached.
  MatFieldTexture* addTexture(const char* p_name, SmartReference<TextureResource>* p_slot, const char* p_tooltip,
                              bool p_sRGB, const char* p_layout, bool p_samplerSettings = false);
  // The name, with "Secondary" appended in the clear-coat slot. The text lives in one buffer
  // shared by every subroutine and is overwritten by the next call.
  const char* uniformName(const char* p_name) const;

  // A default or lookup texture of the installation (null when it does not load: nothing is
  // bound then and the shader reads zeros).
  static SmartReference<TextureResource> loadDefault(const char* p_path);
  static SmartReference<TextureResource> loadDefault(const char* p_path, const cpr::TextureDesc& p_desc);
  static const cpr::Texture* gpuTexture(const TextureResource* p_texture);
  // The bound texture: the user's, else the default.
  static const TextureResource* either(const SmartReference<TextureResource>& p_user,
                                       const SmartReference<TextureResource>& p_default) {
    return p_user ? p_user.get() : p_default.get();
  }
  // Pixel format of one channel (albedo, sheen, specular greyscale flags).
  static int32_t grayscale(const TextureResource* p_texture);
  static float clamp01(float p_value) { return p_value < 0.0f ? 0.0f : (p_value > 1.0f ? 1.0f : p_value); }
  // The unit vector of a channel clamped to 0..3 (no single-channel rule).
  static void channelUnit(int32_t p_channel, float (&r_swizzle)[4]);
};

// Metres per scene unit of a document unit index: millimetre, centimetre, metre, kilometre,
// inch, foot, yard, mile for 0 to 7; any other index counts as the metre.
double metresPerUnit(int32_t p_unitIndex);

// The sky's nine spherical-harmonics coefficients of radiance premultiplied by the basis and its
// brightness (b, b, b, 1), into r_values; zeros without a sky.
void skyRadianceSphere(SkyBoxResource* p_sky, float (&r_values)[36]);

// The 16 bits of p_value in reverse order.
uint32_t reverse16(uint32_t p_value);
// 2 pi reverse16(i) / 65535, with 2 pi as the float 6.2831855.
float hammersleyAngle(uint32_t p_index);

}  // namespace orvo
