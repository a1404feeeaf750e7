// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Sky resources: the cached sky used for image-based lighting and as the visible background.
//
// A sky holds a reflection cube (256 x 256 faces with mips, for filtered reflections), a
// background image (BC6H at full face size when made from an image), an importance map for
// sampling (luminance x cos(latitude) over a latitude-longitude grid, with mips whose last
// texel is the average luminance), order-2 spherical harmonics (as stored, convolved for
// lighting, and for the background), brightness values, its transforms, and the shaders that
// draw the sky behind a scene.
//
// Sources: ".qxsky" files (serializer blocks, below), image files (a cube, a 3:4 or 4:3
// unfolded cross, or a latitude-longitude panorama), and scene files (the sky scene object
// writes and reads the same blocks).
//
//   block "QXSky"    fields bright, bgbright, sphere (144 bytes), bgsphere (only when it
//                    differs from the lighting coefficients), avgLum, hasrefl, hasbg2, hasbg,
//                    hasImp, useImp
//   block "ReflImg"  a DDS file: the reflection cube
//   block "BackImg2" a ZPIC file: a BC6H background      (or)
//   block "BackImg"  a DDS file: any other background
//   block "ImpImg"   a DDS file: the importance map
//
// A ".qxggx" file (the GGX-filtered reflection made from a sky file, skyGGXFilePath):
//   block "QXSkyGGX" fields reflhash (of the reflection image it was made from), device (the
//                    adapter, driver and shader compiler that made it), samples (the GGX
//                    table, 288 bytes), dither
//   block "GGXImg"   a DDS file: the filtered cube, RGBA16F with its levels
//
// The CPU reflection image stays in RGBA16F; on devices that sample R11G11B10_FLOAT the
// reflection texture is made from a packed copy, so a saved sky always carries the full image.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "cpr/buffer.h"
#include "cpr/depthstencilstate.h"
#include "image/image.h"
#include "resource/dither.h"
#include "resource/resource.h"
#include "resource/shaderresource.h"
#include "resource/skyfilter.h"
#include "resource/sphericalharmonics.h"
#include "resource/textureresource.h"
#include "cpr/vertexlayout.h"

namespace orvo {

class Stream;

// Draw modes of the sky.
enum SkyDrawMode : uint32_t {
  SKY_DRAW_NONE = 0,
  SKY_DRAW_SHARP = 1,
  SKY_DRAW_FILTERED = 2,
  SKY_DRAW_SPHERICAL_HARMONICS = 3,
};

// The parameters the sky shaders are looked up by, in the order of their cached indices.
enum SkyParameter : uint32_t {
  SKY_PARAM_LIGHT_MATRIX,         // "uLightMatrix"
  SKY_PARAM_INVERSE_PROJECTION,   // "uInverseProjection"
  SKY_PARAM_INVERSE_VIEW,         // "uInverseView"
  SKY_PARAM_TEXTURE,              // "tSkyTexture"
  SKY_PARAM_BRIGHTNESS,           // "uSkyBrightness"
  SKY_PARAM_COEFFICIENTS,         // "uSkyCoefficients"
  SKY_PARAM_SAMPLE_KERNEL,        // "uSampleKernel"
  SKY_PARAM_SAMPLE_LOD,           // "uSampleLod"
  SKY_PARAM_COUNT,
};

// How a sky is drawn or lit: the mode, the blur amount of the filtered mode, a brightness
// multiplier and the dither setting of the spherical-harmonics mode.
struct SkyModeSettings {
  uint32_t mode = SKY_DRAW_SHARP;
  float blur = 0.0f;
  float brightness = 1.0f;
  int32_t dither = 0;
};

class SkyBoxResource : public Resource {
 public:
  // Requests the sky shaders and waits for them, looks up their parameters, and creates the
  // quad's vertex buffer and layout and the depth-stencil state.
  SkyBoxResource();
  ~SkyBoxResource() override;

  uint32_t typeCode() const override { return RESOURCE_SKYBOX; }

  // Makes the textures from the images given (each may be empty): the reflection texture, the
  // importance map (computed from the reflection image when not given, which also sets the
  // average luminance) and the background texture (the reflection texture when there is no
  // background image of its own). False when a texture cannot be made.
  bool buildTextures(ImageHandle p_reflection, ImageHandle p_background, ImageHandle p_importance);
  // Projects the reflection image onto the spherical harmonics; background samples are limited
  // to p_lightClamp x the average luminance when p_lightClamp is positive. False (logged) when
  // there is no usable reflection image.
  bool recomputeLighting(float p_lightClamp);
  // Drops the CPU images, keeping the textures.
  void releaseImages();
  // Writes the sky file to p_path (background as ZPIC when it is BC6H); false, writing nothing,
  // for a sky whose images were released.
  bool saveFile(const char* p_path) const;

  // Shader parameters of the current shader for the raster renderer ("tSkyTexture",
  // "uSkyBrightness", both transforms), for importance sampling ("tSkyImportanceMap" and its
  // dimensions and last level), for the tracers (by mode) and for the shadow-catcher material.
  void setSkyUniforms(bool p_background, float p_multiplier) const;
  void setImportanceUniforms() const;
  void setTraceUniforms(const SkyModeSettings& p_settings);
  void setShadowCatcherUniforms(const SkyModeSettings& p_settings);
  // Draws the sky behind the scene into the current output with the current view and
  // projection; modes other than 1-3 and a missing shader draw nothing. The blurred mode reads
  // the filter's pre-blurred background (made here when the blur changed), or blurs per pixel
  // when it cannot be made. Spherical-harmonics draws advance the dither frame counter.
  void draw(const SkyModeSettings& p_settings);
  // Makes the draw mode's program current, waiting for its compile; the first selection looks
  // its parameters up (and makes the quad's layout). False when the program is not usable.
  bool selectShader(uint32_t p_mode);

  float brightness = 1.0f;            // "bright"
  float backgroundBrightness = 1.0f;  // "bgbright"
  uint8_t useImportance = 1;          // "useImp"
  SmartReference<TextureResource> backgroundTexture;
  ImageHandle backgroundImage;
  SmartReference<TextureResource> reflectionTexture;
  ImageHandle reflectionImage;
  SmartReference<TextureResource> importanceTexture;
  ImageHandle importanceImage;
  SphericalHarmonics skyCoefficients;         // "sphere"
  SphericalHarmonics lightingCoefficients;    // sphere, convolved for irradiance
  SphericalHarmonics backgroundCoefficients;  // "bgsphere"
  float skyToWorld[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float worldToSky[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float averageLuminance = 0.0f;  // "avgLum"

  SmartReference<ShaderResource> shaders[4];  // by draw mode; 0 stays empty
  // Looked up when the mode's program is first selected ("not found" until then).
  uint16_t parameterIndices[4][SKY_PARAM_COUNT] = {};
  bool parametersFound[4] = {};
  cpr::Buffer vertexBuffer;
  cpr::VertexLayout vertexLayout;
  cpr::DepthStencilState depthStencilState;
  Dither dither;  // its frame counter advances with each spherical-harmonics draw
  // The prefiltered reflection and blurred background made from the textures above.
  SkyFilter filter;
};

// The sky cached under the path, or one read from the file (located through the search
// folders) and registered under the located path. A file already read under another spelling of
// its path (relative, absolute, through ".." or a link) gives that sky: one file is one sky.
// Logs "opening sky %s..." and, when the file does not open, "cannot open sky %s".
SmartReference<SkyBoxResource> getSkyBoxResource(const char* p_path);
// Starts reading and decoding the sky file of the path on a worker, so that the first
// getSkyBoxResource of it only makes its textures (and waits for the read if it is not done).
// Nothing for a sky already loaded or being read. Main thread only.
void startReadingSkyBox(const char* p_path);
// Reads the blocks above from the stream's position; empty after a logged error.
SmartReference<SkyBoxResource> readSkyBox(Stream& p_stream);
// Writes the blocks; with p_ddsOnly a BC6H background goes to "BackImg" as DDS too. True when
// every block and image was written.
bool writeSkyBox(const SkyBoxResource& p_sky, Stream& p_stream, bool p_ddsOnly);
// The file that holds the GGX-filtered reflection made for the sky file of p_skyPath:
// "<name>.qxggx" beside "<name>.qxsky". getSkyBoxResource offers it to the sky's filter when it
// was made from that sky's very reflection texels on a device like the current one (same
// adapter, driver and shader compiler), so that the first lit frame uploads it in place of
// filtering on the device.
std::string skyGGXFilePath(const std::string& p_skyPath);
// Makes p_sky's GGX-filtered reflection for the table and dither on the current device and
// writes it with what it was made from to p_path; false after a logged error.
bool writeSkyGGXFile(SkyBoxResource& p_sky, const float (*p_samples)[3], float p_dither, const char* p_path);

// A sky made from an image file (cube, cross or panorama) with the light clamp for the
// background coefficients; empty after a logged error.
SmartReference<SkyBoxResource> createSkyBoxFromImage(const char* p_path, float p_lightClamp);

// The importance map of a cube image of face size w x h: W = max(2, 8 max(w, h)) by W / 2
// texels of luminance x cos(latitude) in R16_FLOAT with its mips; r_average gets the last
// level's texel. A black cube gives the flat 2 x 1 map of 1.0 texels (average 0). Empty for an
// image that is not a readable cube ("cannot create skybox importance map: invalid input
// image").
ImageHandle computeSkyImportanceMap(const ImageHandle& p_cube, float& r_average);
// RGBA16F pixels packed into R11G11B10_FLOAT (negative halves become 0), every layer and mip.
ImageHandle packReflectionR11G11B10(const ImageHandle& p_image);

}  // namespace orvo
