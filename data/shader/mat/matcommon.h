// Shared by every material stage and subroutine source: the per-draw uniforms the merge
// subroutine sets, the state a fragment of a material carries from slot to slot, and the
// decoding of the mesh vertex records.
#ifndef MAT_COMMON_H
#define MAT_COMMON_H

#include "reflection/ggxalbedo.h"

uniform float4x4 uModelViewProjectionMatrix;
uniform float4x4 uModelLightMatrix;
uniform float4x4 uInvModelLightMatrix;
uniform float4x4 uModelInverseTransposeLightMatrix;
uniform float4 uLightSpaceCameraPosition;
uniform float4 uTexCoordScaleBias;
uniform float4 uScreenTexCoordScaleBias;
uniform float2 uMeshTexCoord0Params;
uniform float2 uMeshTexCoord1Params;
USE_SAMPLER(sMaterialSampler);
USE_SAMPLER(sMaterialNormalSampler);

// What the subroutines of a material compute for one point of its surface, in light space.
struct MaterialState
{
  float3 position;
  float3 normal;
  float3 tangent;
  float3 bitangent;
  float2 texCoord;
  // The second texture-coordinate set (the first again where a pass has no second).
  float2 texCoord1;
  float4 vertexColor;
  float3 albedo;
  float alpha;
  float3 reflectivity;
  float gloss;
  // The metalness the reflectivity was made from (0 where it is given as a specular colour).
  float metalness;
  float3 emission;
  float occlusion;
  float3 diffuseLight;
  float3 specularLight;
  // The lights' direct light of the sheen and of the clear coat, kept apart from the base's
  // lobes: each layer's own light is added over what it passes on from below, never dimmed by it.
  float3 sheenLight;
  float3 coatLight;
  // Reflectivity extras: the Fresnel colour at grazing angles and whether the diffuse part
  // gives up the energy the reflection takes (1) or not (0).
  float3 fresnelColor;
  float conserve;
  // The reflectivity of the part that diffuses, where metalness mixes a metal in (the metal
  // diffuses nothing, so its reflection takes nothing from the diffuse part); negative: the
  // reflectivity itself.
  float3 diffuseReflectivity;
  // The clear coat: its reflectivity and gloss (reflectivity 0: no coat).
  float3 clearcoatReflectivity;
  float clearcoatGloss;
  // Anisotropic reflection: the stretch direction in light space and the aspect (a, 1/a).
  float3 anisoDirection;
  float2 anisoAspect;
  // Sheen: colour (0: none), tint towards the albedo, roughness.
  float3 sheenColor;
  float sheenTint;
  float sheenRoughness;
  // Thin-film interference tint of the clear coat's reflection (1 1 1: none).
  float3 filmTint;
  // Cavity darkening of the diffuse and specular light (1: none).
  float cavityDiffuse;
  float cavitySpecular;
  // Transmission: the fraction of the diffuse part that lets light through (0: opaque) and the
  // light that comes through it.
  float transmissivity;
  float3 transmittedLight;
  // The pixel's position on the screen (0 to 1), where the pass has one.
  float2 screenCoord;
  // Exported maps only: the subsurface scatter and translucency colours and the refraction
  // mask (1: refracts everywhere).
  float3 scatterColor;
  float3 translucencyColor;
  float refractionMask;
};

MaterialState materialStateDefault()
{
  MaterialState s;
  s.position = float3(0.0, 0.0, 0.0);
  s.normal = float3(0.0, 0.0, 1.0);
  s.tangent = float3(1.0, 0.0, 0.0);
  s.bitangent = float3(0.0, 1.0, 0.0);
  s.texCoord = float2(0.0, 0.0);
  s.texCoord1 = float2(0.0, 0.0);
  s.vertexColor = float4(1.0, 1.0, 1.0, 1.0);
  s.albedo = float3(1.0, 1.0, 1.0);
  s.alpha = 1.0;
  s.reflectivity = float3(0.04, 0.04, 0.04);
  s.gloss = 0.5;
  s.metalness = 0.0;
  s.emission = float3(0.0, 0.0, 0.0);
  s.occlusion = 1.0;
  s.diffuseLight = float3(0.0, 0.0, 0.0);
  s.specularLight = float3(0.0, 0.0, 0.0);
  s.sheenLight = float3(0.0, 0.0, 0.0);
  s.coatLight = float3(0.0, 0.0, 0.0);
  s.fresnelColor = float3(1.0, 1.0, 1.0);
  s.conserve = 1.0;
  s.diffuseReflectivity = float3(-1.0, -1.0, -1.0);
  s.clearcoatReflectivity = float3(0.0, 0.0, 0.0);
  s.clearcoatGloss = 1.0;
  s.anisoDirection = float3(1.0, 0.0, 0.0);
  s.anisoAspect = float2(1.0, 1.0);
  s.sheenColor = float3(0.0, 0.0, 0.0);
  s.sheenTint = 0.0;
  s.sheenRoughness = 0.5;
  s.filmTint = float3(1.0, 1.0, 1.0);
  s.cavityDiffuse = 1.0;
  s.cavitySpecular = 1.0;
  s.transmissivity = 0.0;
  s.transmittedLight = float3(0.0, 0.0, 0.0);
  s.screenCoord = float2(0.0, 0.0);
  s.scatterColor = float3(0.0, 0.0, 0.0);
  s.translucencyColor = float3(0.0, 0.0, 0.0);
  s.refractionMask = 1.0;
  return s;
}

// The state whose reflection the diffuse part gives up: the same, with the diffusing part's own
// reflectivity where metalness mixes a metal in.
MaterialState materialConservingState(MaterialState s)
{
  if (s.diffuseReflectivity.x >= 0.0) s.reflectivity = s.diffuseReflectivity;
  return s;
}

// Texture reads of the subroutine sources. The names go through one more macro so that names
// built by _p (clear-coat copies) are expanded before the sampler name is pasted on; compute
// stages have no derivatives and read level 0.
#if defined(MATERIAL_PASS_RT_PRIMARYHIT) || defined(MATERIAL_PASS_RT_SECONDARYHIT) || defined(LAYER_COMPUTE)
  #define MAT_TEX2D_READ(t, uv) texture2DLod(t, uv, 0.0)
#else
  #define MAT_TEX2D_READ(t, uv) texture2D(t, uv)
#endif
#define MAT_TEX2D(t, uv) MAT_TEX2D_READ(t, uv)
#define MAT_TEX2DLOD(t, uv, l) texture2DLod(t, uv, l)
#define MAT_TEXCUBELOD(t, d, l) textureCubeLod(t, d, l)
#define MAT_TEXTURE2D(name) USE_TEXTURE2D(name)
// User maps read with the material's one sampler (sMaterialSampler, the merge's tiling, wrap
// and filter settings), so that a material with many maps stays within the stage's samplers.
// The normal map has one of its own with the same settings (sMaterialNormalSampler): where every
// other map reads a built-in texture of 0 or 1 texels the merge binds sMaterialSampler without
// anisotropy, while the flat normal's texel (128, 128, 255) keeps the filtered read.
#define MAT_MAP(name) USE_TEXTURE2D_NOSAMPLER(name)
#if defined(MATERIAL_PASS_RT_PRIMARYHIT) || defined(MATERIAL_PASS_RT_SECONDARYHIT) || defined(LAYER_COMPUTE)
  #define MAT_MAP_READ_WITH(t, s, uv) textureWithSamplerLod(t, s, uv, 0.0)
#else
  #define MAT_MAP_READ_WITH(t, s, uv) textureWithSampler(t, s, uv)
#endif
#define MAT_MAP_READ(t, uv) MAT_MAP_READ_WITH(t, sMaterialSampler, uv)
#define MAT_MAP2D(t, uv) MAT_MAP_READ(t, uv)
#define MAT_NORMAL_MAP2D(t, uv) MAT_MAP_READ_WITH(t, sMaterialNormalSampler, uv)
#define MAT_TEXTURECUBE(name) USE_TEXTURECUBE(name)
#define MAT_PI 3.14159265

// Irradiance over pi from nine spherical-harmonics coefficients of radiance premultiplied by
// their basis constants (the cosine lobe's convolution applied here).
float3 materialSphereIrradiance(float4 p_sh[9], float3 n)
{
  float3 c = p_sh[0].rgb + (p_sh[1].rgb * n.y + p_sh[2].rgb * n.z + p_sh[3].rgb * n.x) * (2.0 / 3.0) +
             (p_sh[4].rgb * n.x * n.y + p_sh[5].rgb * n.y * n.z + p_sh[6].rgb * (3.0 * n.z * n.z - 1.0) +
              p_sh[7].rgb * n.x * n.z + p_sh[8].rgb * (n.x * n.x - n.y * n.y)) * 0.25;
  return max(c, 0.0);
}

// The direction towards the viewer.
float3 materialView(float3 p_position)
{
  return normalize(uLightSpaceCameraPosition.xyz - p_position * uLightSpaceCameraPosition.w);
}

// The directional albedo of a GGX lobe with Schlick's Fresnel as scale and bias of F0
// (albedo = F0 x scale + bias): the integrated table of reflection/ggxalbedo.h read bilinearly
// at the viewing angle and the roughness, so that a white metal under a uniform sky reflects
// the sky's radiance.
float2 materialGGXAlbedo(float p_gloss, float p_nv)
{
  float2 t = saturate(float2(p_nv, max(1.0 - p_gloss, 0.02))) * 16.0 - 0.5;
  t = clamp(t, float2(0.0, 0.0), float2(15.0, 15.0));
  int2 i0 = int2(floor(t));
  int2 i1 = min(i0 + 1, int2(15, 15));
  float2 f = t - float2(i0);
  float2 low = lerp(kMaterialGGXAlbedo[i0.y * 16 + i0.x], kMaterialGGXAlbedo[i0.y * 16 + i1.x], f.x);
  float2 high = lerp(kMaterialGGXAlbedo[i1.y * 16 + i0.x], kMaterialGGXAlbedo[i1.y * 16 + i1.x], f.x);
  return lerp(low, high, f.y);
}

// A texture's mip level 0 read bilinearly with repeating coordinates, without a sampler, for
// compute stages: they have no screen derivatives, and an anisotropic sampler (the texture
// fields bind their own) filters from a blurred level there on some drivers even when the
// level is given.
float4 materialTextureLevel0(Texture2D p_texture, float2 p_texCoord)
{
  uint width, height, levels;
  p_texture.GetDimensions(0u, width, height, levels);
  int2 size = int2(max(width, 1u), max(height, 1u));
  float2 t = p_texCoord * float2(size) - 0.5;
  float2 cell = floor(t);
  float2 f = t - cell;
  int2 c0 = int2(cell) % size;
  c0 += size * int2(c0 < int2(0, 0));
  int2 c1 = (c0 + 1) % size;
  float4 a = p_texture.Load(int3(c0.x, c0.y, 0));
  float4 b = p_texture.Load(int3(c1.x, c0.y, 0));
  float4 c = p_texture.Load(int3(c0.x, c1.y, 0));
  float4 d = p_texture.Load(int3(c1.x, c1.y, 0));
  return lerp(lerp(a, b, f.x), lerp(c, d, f.x), f.y);
}

// The material's texture coordinates: tiling and offset of the merge subroutine.
float2 materialTexCoord(float2 p_texCoord)
{
  return p_texCoord * uTexCoordScaleBias.xy + uTexCoordScaleBias.zw;
}

// A unit vector packed as three 10-bit fields (q = c x 511 + 511.5) in one word.
float3 decodePackedUnitVector(uint p_word)
{
  uint3 q = uint3(p_word & 1023u, (p_word >> 10) & 1023u, (p_word >> 20) & 1023u);
  return float3(q) * (2.0 / 1022.0) - 1.0;
}

uint encodePackedUnitVector(float3 p_vector)
{
  uint3 q = uint3(clamp(p_vector, -1.0, 1.0) * 511.0 + 511.5);
  return q.x | (q.y << 10) | (q.z << 20);
}

// The same fields read by the vertex input unit as normalised values (0 to 1 of 1023).
float3 decodeVertexUnitVector(float3 p_unorm)
{
  return p_unorm * (1023.0 * 2.0 / 1022.0) - 1.0;
}

#endif
