// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The sky's prefiltered cubes, made on the GPU once per change of what they depend on rather
// than summed per fragment or pixel:
//
// - the GGX-filtered reflection: level k (k = 0..6, while the source has the size) holds, for
//   the direction through each texel, the reflection cube averaged over the GGX lobe of gloss
//   1 - k/6 with normal and view along that direction, at the material's table of half
//   vectors rotated by the dither (mat/reflection/ggxenvironment.h). The lit pass reads it in
//   the mirror direction at level (1 - gloss) x 6. Remade when the reflection texture, the
//   table or the dither changes; the sky's rotation turns light space, in which the cube is
//   both made and read, so it needs nothing;
// - the pre-blurred background: one level holding the blurred sky's 32-point disc average at
//   brightness 1 (scene/skyblur.h), at four times the resolution of the source level the
//   average reads. Remade when the source texture or the blur amount changes.
//
// Making a cube draws into its faces; the current output, its layer and the viewport are put
// back afterwards. A reflection made before (the installation's skies ship theirs, made at
// build time by the same draw on the same kind of device) can be offered instead: the first
// request it answers uploads its texels rather than drawing them. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "cpr/blendstate.h"
#include "cpr/depthstencilstate.h"
#include "cpr/output.h"
#include "cpr/rasterstate.h"
#include "cpr/texture.h"
#include "image/image.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"

namespace orvo {

class SkyFilter {
 public:
  // Levels of the GGX-filtered reflection: glosses 1, 5/6, ..., 0.
  static constexpr uint32_t kGGXLevels = 7;
  static constexpr uint32_t kGGXSamples = 24;

  SkyFilter() = default;
  SkyFilter(const SkyFilter&) = delete;
  SkyFilter& operator=(const SkyFilter&) = delete;

  // The GGX-filtered reflection of p_source for the table (kGGXSamples entries of radius, cos,
  // sin) and the dither (0-255), made when any of them changed since the last one; null when
  // it cannot be made (no source, no shader, no target).
  const cpr::Texture* ggxReflection(const SmartReference<TextureResource>& p_source, const float (*p_samples)[3],
                                    float p_dither);
  // The pre-blurred background of p_source for the blur amount, its kernel (32 disc points,
  // two per float4) and the source level it reads; null when it cannot be made.
  const cpr::Texture* blurredBackground(const SmartReference<TextureResource>& p_source, float p_blur,
                                        const float* p_kernel, float p_sourceLevel);
  // The GGX-filtered reflection last made, without making one; null before the first.
  const cpr::Texture* madeGGXReflection() const { return m_ggx.made ? &m_ggx.texture : nullptr; }
  // The texels of the GGX-filtered reflection last made, read back from the device (an
  // RGBA_FLOAT16 cube image with its levels, rows in the texture's order); null before the
  // first or when the device cannot read it back. Waits for the device.
  ImageHandle readMadeGGXReflection();
  // A GGX-filtered reflection made before of p_source's texture for the table and dither it was
  // made at (as readMadeGGXReflection gives it): the next ggxReflection of that source, table
  // and dither uploads it in place of drawing, once. A cube of another size, level count or
  // format is not taken.
  void offerGGXReflection(ImageHandle p_cube, const SmartReference<TextureResource>& p_source,
                          const float (*p_samples)[3], float p_dither);
  // Whether an offered reflection waits for its request.
  bool hasOfferedGGXReflection() const { return bool(m_offer.cube); }
  // Drops both cubes (a new sky image makes them again on the next request).
  void reset();
  // Asks for the GGX filter's program, so that it compiles in the background until the first
  // reflection is made.
  void startCompiling();

 private:
  struct Cube {
    cpr::Texture texture;
    std::vector<cpr::Output> outputs;  // face-major: face * levels + level
    SmartReference<TextureResource> source;
    bool made = false;
  };
  bool prepareStates();
  // Makes r_cube's texture and outputs for a face size and level count; false when it cannot.
  static bool allocate(Cube& r_cube, uint32_t p_size, uint32_t p_levels);
  // Makes r_cube's texture with p_cube's texels (its outputs wait for a draw); false when it
  // cannot.
  static bool upload(Cube& r_cube, const Image& p_cube);
  static cpr::TextureDesc cubeDesc(uint32_t p_size, uint32_t p_levels);
  // Draws p_shader's full-screen triangle into every face and level of r_cube; p_bind sets the
  // parameters of one face and level.
  template <typename Bind>
  void drawFaces(Cube& r_cube, ShaderResource& r_shader, const Bind& p_bind);

  Cube m_ggx;
  float m_ggxSamples[kGGXSamples][3] = {};
  float m_ggxDither = -1.0f;
  struct Offer {
    ImageHandle cube;
    SmartReference<TextureResource> source;
    float samples[kGGXSamples][3] = {};
    float dither = 0.0f;
  } m_offer;
  Cube m_blur;
  float m_blurAmount = -1.0f;
  SmartReference<ShaderResource> m_ggxShader;
  SmartReference<ShaderResource> m_blurShader;
  cpr::BlendState m_blend;
  cpr::RasterState m_raster;
  cpr::DepthStencilState m_depth;
  bool m_statesMade = false;
};

}  // namespace orvo
