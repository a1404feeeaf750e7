// LayerPaintSupport: free GPU operations of painting that many areas share. Each is a short
// sequence of GPU library calls with a full-target draw of a small shader from
// "data/shader/paint/":
//   convertTexture   a texture drawn into a render target of another pixel format (the plain copy
//                    shader when the formats are equal, else the conversion shader, dithered
//                    with seeds from one process-wide generator);
//   textureToImage   a texture's top level read back into a new CPU image; a texture that is not
//                    a render target is first converted into a temporary one;
//   saveTexture      a read-back written to an image file (one channel formats as grey);
//   buildPaddingLUT  a table, one texel per texel of the painted texture, that holds for each
//                    texel the coordinates of the nearest texel covered by the sub-meshes' UV
//                    islands (blue 1 where a triangle covers the texel, 0.5 where a smear
//                    pass reached it, 0 elsewhere);
//   padTexture       a painted texture copied through such a table, so that texels outside the
//                    islands repeat the nearest island texel.
//
// Row order: a read-back image holds the texture's rows in memory order (row 0 of the texture is
// row 0 of the image), so that a texture made from an image reads back as that image.
//
// Nothing keeps state between calls but the dither generator's state; the shaders are shared
// through the resource cache, outputs and samplers live for one call. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/smartreference.h"
#include "image/image.h"

namespace orvo {

class SubMeshSceneObject;
class TextureResource;

class LayerPaintSupport {
 public:
  // What the last convertTexture did: the copy shader, or the conversion shader with these
  // flags and dither seed. For tools that report the pass.
  struct Conversion {
    bool copy = true;
    int32_t srgbOutput = 0;
    int32_t multiChannelIn = 0;
    int32_t multiChannelOut = 0;
    int32_t u16In = 0;
    int32_t u16Out = 0;
    int32_t grayAlpha = 0;
    float ditherSeed[2] = {0.0f, 0.0f};
  };

  // Renders the source into the destination render target, converting between their pixel
  // formats. Nothing happens when either is null (or has no GPU texture), or when the
  // destination is not a render target. The display output is current afterwards.
  // p_grayAlpha reads a two-channel texture as grey and alpha, as paint layers keep their grey
  // channels: a colour source gives its red and its alpha, a grey source its grey in red, green
  // and blue and its second channel as alpha (without it, red and green pass as they are and a
  // grey source becomes opaque). Paint content holds straight colour beside its coverage, so
  // with p_grayAlpha a plain 2D source is also filtered with each texel's colour weighted by its
  // coverage: resampled, a soft edge keeps its colour instead of taking on the unpainted texels'.
  static void convertTexture(const TextureResource* p_source, const TextureResource* p_destination,
                             bool p_grayAlpha = false);
  // Level 0 of the texture (first layer; a cube map's image has 6 layers of which the first is
  // filled) as a new image. Render targets keep their pixel format; other textures come back as
  // BGRA8, or with p_keepFormat in their own format (one- and two-channel block formats as R8 and
  // RG8). Null for a null texture or a failed read-back. The current output is kept.
  static ImageHandle textureToImage(const TextureResource* p_texture, bool p_keepFormat);
  // textureToImage in the row order images keep, the bottom row first: render targets drawn as
  // pictures (views, renders) are drawn top row first and come back flipped; a texture made from
  // an image reads back in its own order. Map targets (channel buffers and the textures copied
  // from them) already hold the row of v = 0 first, as images do: they are read with
  // textureToImage.
  static ImageHandle textureToImageRows(const TextureResource* p_texture, bool p_keepFormat = false);
  // Writes the read-back of the texture to the path (the writer chosen by its extension): RG8
  // as the grey of its first channel; R16 into a ".psd" as 16 bits per channel. The file is
  // written beside and renamed into place, so an older file keeps its bytes on failure. False,
  // with the reason in r_error, when there is no image or the writer refuses.
  static bool saveTexture(const std::string& p_path, const TextureResource* p_texture, std::string* r_error = nullptr);
  // The padding table of the sub-meshes (RGBA16, nearest sampling), p_width x p_height, after
  // p_smearPasses passes that each spread coverage one texel further. Null, with "padding
  // table WxH is not supported" logged, for a size of 0 or above 16384. The current output is
  // left on the table.
  static SmartReference<TextureResource> buildPaddingLUT(int32_t p_width, int32_t p_height, int32_t p_smearPasses,
                                                         const std::vector<SmartReference<SubMeshSceneObject>>& p_subMeshes);
  // Fills the destination render target from the source through the table. A null argument
  // logs "LayerPaintSupport::padTexture has a null argument", a destination that is not a render
  // target "LayerPaintSupport::padTexture dst texture needs to be a render target"; neither
  // touches the destination. The current output is kept.
  static void padTexture(const TextureResource* p_source, const TextureResource* p_destination,
                         const TextureResource* p_lookupTable);

  static const Conversion& lastConversion();
  // The dither generator: state = state x 214013 + 2531011 (mod 2^32), value (state >> 16) / 65536.
  static uint32_t ditherState();
  static void setDitherState(uint32_t p_state);
  static float nextDither(uint32_t& r_state);
};

}  // namespace orvo
