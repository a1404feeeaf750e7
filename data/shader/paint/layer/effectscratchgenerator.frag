// The scratch generator's raw mask (pass A). Per texel: an edge term from the curvature map
// (remapped by uCurveClamp, shifted by uEdgeThickness, contrast uContrastCurvature about 0.5,
// times uEdgeIntensity), combined with the occlusion map (contrast uContrastOcclusion, faded in
// by uOcclusionAlpha) by the blend code uOcclusionMode; then the grunge and scratch patterns,
// sampled through their texture matrices (tri-planar over the surface position and normal when
// their switch is set), inverted and contrasted, each blended in by its code at its alpha
// (15: left out). Intensity and contrast, the effect invert, then the channel gradient.
// Without maps the occlusion reads 1 and the curvature 0.5. Values stay in 0..1.
#include "layerblend.h"

uniform float uContrastOcclusion;
uniform int uOcclusionMode;
uniform float uOcclusionAlpha;
uniform float uContrastCurvature;
uniform float uContrastScratch;
uniform float uInvertScratch;
uniform float uGrayScratch;
uniform float uContrastGrunge;
uniform float uInvertGrunge;
uniform float uGrayGrunge;
uniform int uInvertEffect;
uniform float uBrightness;
uniform float uContrast;
uniform int uScratchMode;
uniform float4x4 uScratchTextureMatrix;
uniform int uGrungeMode;
uniform float4x4 uGrungeTextureMatrix;
uniform float uEdgeThickness;
uniform float uEdgeIntensity;
uniform int uEnableScratchSample;
uniform int uEnableGrungeSample;
uniform float uScratchAlpha;
uniform float uGrungeAlpha;
uniform int uTriPlanarGrunge;
uniform int uTriPlanarScratch;
uniform float2 uCurveClamp;
uniform int uInvertGradient;
// The patterns are read at level 0 through samplers of their textures' settings without
// anisotropy: an anisotropic filter may take its footprint from the neighbouring texels'
// coordinates whatever level is asked for (the software driver does), and where the pattern wraps
// or a seam cuts a quad those coordinates lie a whole tile apart, which smeared the pattern along
// a line.
USE_TEXTURE2D_NOSAMPLER(tScratch);
USE_TEXTURE2D_NOSAMPLER(tGrunge);
USE_SAMPLER(sScratchSampler);
USE_SAMPLER(sGrungeSampler);
USE_TEXTURE2D_NOSAMPLER(tTextureGradient);
#ifdef USE_INPUT_AO
USE_TEXTURE2D_NOSAMPLER(tInputMapINPUT_AO);
#endif
#ifdef USE_INPUT_CURVATURE
USE_TEXTURE2D_NOSAMPLER(tInputMapINPUT_CURVATURE);
#endif

float scratchContrastAbout(float p_value, float p_contrast) { return saturate((p_value - 0.5) * p_contrast + 0.5); }

// The layer blend codes on two scalars (a below, b above).
float scratchBlend(float a, float b, int p_mode)
{
  if (p_mode == 2) return saturate(a + b);
  if (p_mode == 5) return a * b;
  if (p_mode == 6) return a < 0.5 ? 2.0 * a * b : 1.0 - 2.0 * (1.0 - a) * (1.0 - b);
  if (p_mode == 7) return 1.0 - (1.0 - a) * (1.0 - b);
  if (p_mode == 8) return max(a, b);
  if (p_mode == 9) return min(a, b);
  if (p_mode == 10) return b >= 1.0 ? 1.0 : saturate(a / (1.0 - b));
  if (p_mode == 11) return b <= 0.0 ? 0.0 : saturate(1.0 - (1.0 - a) / b);
  if (p_mode == 12) return saturate(a + b - 1.0);
  return b;
}

float scratchTap(Texture2D p_texture, SamplerState p_sampler, float4x4 p_matrix, float2 p_coord, float p_gray)
{
  float2 t = mul(p_matrix, float4(p_coord, 0.0, 1.0)).xy;
  float4 v = p_texture.SampleLevel(p_sampler, frac(t), 0.0);
  return p_gray > 0.5 ? v.x : dot(v.xyz, float3(0.2126, 0.7152, 0.0722));
}

float scratchPattern(Texture2D p_texture, SamplerState p_sampler, float4x4 p_matrix, float2 p_uv, float3 p_position,
                     float3 p_normal, int p_triPlanar, float p_gray)
{
  if (p_triPlanar == 0) return scratchTap(p_texture, p_sampler, p_matrix, p_uv, p_gray);
  float3 w = abs(normalize(p_normal + float3(0.0, 0.0, 1e-6)));
  w = w * w * w;
  w /= max(w.x + w.y + w.z, 1e-6);
  return scratchTap(p_texture, p_sampler, p_matrix, p_position.yz, p_gray) * w.x +
         scratchTap(p_texture, p_sampler, p_matrix, p_position.xz, p_gray) * w.y +
         scratchTap(p_texture, p_sampler, p_matrix, p_position.xy, p_gray) * w.z;
}

float4 scratchColor(float p_value)
{
  float x = saturate(p_value);
  if (uInvertGradient != 0) x = 1.0 - x;
  uint w, h, mips;
  tTextureGradient.GetDimensions(0, w, h, mips);
  float at = x * float(max(w, 1u) - 1u);
  int i = int(floor(at));
  int j = min(i + 1, int(max(w, 1u)) - 1);
  float4 color = lerp(tTextureGradient.Load(int3(i, 0, 0)), tTextureGradient.Load(int3(j, 0, 0)), at - float(i));
#if defined(LAYER_OUTPUT_PERCEPTUAL)
#if LAYER_BLEND == 4
#ifdef LAYER_OUTPUT_LINEAR
  color.xyz = layerSrgbToLinear(color.xyz);
#endif
#elif defined(LAYER_INPUT_LINEAR)
  color.xyz = layerSrgbToLinear(color.xyz);
#endif
#endif
  return color;
}

float scratchMask(int2 p_texel, float2 p_uv, float3 p_position, float3 p_normal)
{
  float occlusion = 1.0;
  float curvature = 0.5;
  float4 v;
#ifdef USE_INPUT_AO
  LAYER_FETCH(tInputMapINPUT_AO, p_texel, v)
  occlusion = v.x;
#endif
#ifdef USE_INPUT_CURVATURE
  LAYER_FETCH(tInputMapINPUT_CURVATURE, p_texel, v)
  curvature = saturate((v.x - uCurveClamp.x) / max(uCurveClamp.y - uCurveClamp.x, 1e-6));
#endif
  float edge = scratchContrastAbout(curvature + uEdgeThickness * 0.25, uContrastCurvature) * uEdgeIntensity;
  float mask = saturate(edge);
  float occ = lerp(1.0, scratchContrastAbout(occlusion, uContrastOcclusion), saturate(uOcclusionAlpha));
  mask = saturate(scratchBlend(mask, occ, uOcclusionMode));
  if (uEnableGrungeSample != 0 && uGrungeMode != 15) {
    float g = scratchPattern(tGrunge, sGrungeSampler, uGrungeTextureMatrix, p_uv, p_position, p_normal, uTriPlanarGrunge,
                             uGrayGrunge);
    if (uInvertGrunge > 0.5) g = 1.0 - g;
    g = scratchContrastAbout(g, uContrastGrunge);
    mask = lerp(mask, scratchBlend(mask, g, uGrungeMode), saturate(uGrungeAlpha));
  }
  if (uEnableScratchSample != 0 && uScratchMode != 15) {
    float s = scratchPattern(tScratch, sScratchSampler, uScratchTextureMatrix, p_uv, p_position, p_normal,
                             uTriPlanarScratch, uGrayScratch);
    if (uInvertScratch > 0.5) s = 1.0 - s;
    s = scratchContrastAbout(s, uContrastScratch);
    mask = lerp(mask, scratchBlend(mask, s, uScratchMode), saturate(uScratchAlpha));
  }
  mask = scratchContrastAbout(saturate(mask * max(uBrightness, 0.0)), uContrast);
  if (uInvertEffect != 0) mask = 1.0 - mask;
  return saturate(mask);
}

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  INPUT1(float3, inWorldPosition)
  INPUT2(float3, inWorldNormal)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 texel = int2(IN_POSITION.xy);
  float2 uv = float2(inTexCoord.x, 1.0 - inTexCoord.y);
  float4 value = layerComposite(scratchColor(scratchMask(texel, uv, inWorldPosition, inWorldNormal)), texel);
#ifdef RASTER_IN_PLACE
  imageStore(oLayerTarget, texel, value);
  OUT_COLOR0 = float4(1.0, 1.0, 1.0, 1.0);
#else
  OUT_COLOR0 = value;
#endif
}
