// The dirt generator's first pass: dirt from the project's occlusion (tInputMapINPUT_AO),
// curvature (tInputMapINPUT_CURVATURE) and normal maps (object-space preferred to
// tangent-space), each shaped by its contrast and scaled by its intensity, gathered as a union
// (1 - the product of what each leaves clean; the direction dirt gathers on surfaces facing
// against uDirection, so that the default (0, -1, 0) dirties upward faces), then the grunge texture blended over it by the
// grunge mode, the overall contrast, intensity and invert, and the channel gradient. A mode of
// 15 marks a missing source, which adds nothing. The pass writes the coloured dirt as it is
// (no blending); the post-process pass blends it into the layer.
#include "layerblend.h"

USE_TEXTURE2D_NOSAMPLER(tInputMapINPUT_AO);
USE_TEXTURE2D_NOSAMPLER(tInputMapINPUT_CURVATURE);
USE_TEXTURE2D_NOSAMPLER(tInputMapINPUT_NORMAL);
USE_TEXTURE2D_NOSAMPLER(tInputMapINPUT_NORMAL_OBJECT);
USE_TEXTURE2D(tGrunge);
USE_TEXTURE2D_NOSAMPLER(tTextureGradient);

uniform int uInvertEffect;
uniform float uBrightness;
uniform float uContrast;
uniform float uContrastOcclusion;
uniform float uIntensityOcclusion;
uniform float uInvertOcclusion;
uniform int uEnableOcclusionSample;
uniform int uCreviceMode;
uniform float2 uCurveClamp;
uniform float uContrastCurvature;
uniform float uCreviceThickness;
uniform float uInvertCurvature;
uniform float uCreviceAlpha;
uniform int uEnableCurvatureSample;
uniform float uContrastNormals;
uniform float uContrastNormalsObject;
uniform int uDirectionMode;
uniform float3 uDirection;
uniform float uDirectionAlpha;
uniform int uEnableNormalsSample;
uniform int uEnableNormalsObjectSample;
// Bit i: input slot i samples through an sRGB view (re-encoded to the stored values).
uniform int uDirtMapSRGB;
uniform int uEnableGrungeSample;
uniform float uContrastGrunge;
uniform float uInvertGrunge;
uniform float uGrayGrunge;
uniform int uGrungeSRGB;
uniform int uGrungeMode;
uniform float4x4 uGrungeTextureMatrix;
uniform float uGrungeAlpha;
uniform int uTriPlanarGrunge;
uniform int uInvertGradient;

float dirtContrast(float p_value, float p_contrast)
{
  return saturate((p_value - 0.5) * p_contrast + 0.5);
}

float4 dirtMap(int p_slot, int2 p_texel)
{
  float4 v = float4(0.0, 0.0, 0.0, 0.0);
  if (p_slot == 0) LAYER_FETCH(tInputMapINPUT_AO, p_texel, v)
  if (p_slot == 1) LAYER_FETCH(tInputMapINPUT_CURVATURE, p_texel, v)
  if (p_slot == 2) LAYER_FETCH(tInputMapINPUT_NORMAL, p_texel, v)
  if (p_slot == 3) LAYER_FETCH(tInputMapINPUT_NORMAL_OBJECT, p_texel, v)
  if (((uDirtMapSRGB >> p_slot) & 1) != 0) v.xyz = layerLinearToSrgb(v.xyz);
  return v;
}

float dirtGrunge(float2 p_uv, float3 p_position, float3 p_normal)
{
  float4 g;
  if (uTriPlanarGrunge != 0) {
    float3 n = abs(normalize(p_normal + float3(0.0, 0.0, 1e-6)));
    float3 w = n * n * n * n;
    w /= max(w.x + w.y + w.z, 1e-6);
    float2 px = mul(uGrungeTextureMatrix, float4(p_position.yz, 0.0, 1.0)).xy;
    float2 py = mul(uGrungeTextureMatrix, float4(p_position.xz, 0.0, 1.0)).xy;
    float2 pz = mul(uGrungeTextureMatrix, float4(p_position.xy, 0.0, 1.0)).xy;
    g = texture2D(tGrunge, px) * w.x + texture2D(tGrunge, py) * w.y + texture2D(tGrunge, pz) * w.z;
  } else {
    float2 uv = mul(uGrungeTextureMatrix, float4(p_uv.x, 1.0 - p_uv.y, 0.0, 1.0)).xy;
    g = texture2D(tGrunge, uv);
  }
  if (uGrungeSRGB != 0) g.xyz = layerLinearToSrgb(g.xyz);
  float v = uGrayGrunge > 0.5 ? g.x : dot(g.xyz, float3(0.2126, 0.7152, 0.0722));
  v = dirtContrast(v, uContrastGrunge);
  if (uInvertGrunge > 0.5) v = 1.0 - v;
  return v;
}

float dirtBlend(float p_dirt, float p_grunge)
{
  float b = p_dirt;
  float s = p_grunge;
  float r = s;
  if (uGrungeMode == 2) r = b + s;
  else if (uGrungeMode == 5) r = b * s;
  else if (uGrungeMode == 6) r = b < 0.5 ? 2.0 * b * s : 1.0 - 2.0 * (1.0 - b) * (1.0 - s);
  else if (uGrungeMode == 10) r = b == 0.0 ? 0.0 : (s >= 1.0 ? 1.0 : min(1.0, b / (1.0 - s)));
  else if (uGrungeMode == 11) r = b >= 1.0 ? 1.0 : (s <= 0.0 ? 0.0 : 1.0 - min(1.0, (1.0 - b) / s));
  return saturate(lerp(b, saturate(r), saturate(uGrungeAlpha)));
}

float dirtValue(int2 p_texel, float2 p_uv, float3 p_position, float3 p_normal)
{
  float clean = 1.0;
  if (uEnableOcclusionSample != 0) {
    float ao = dirtMap(0, p_texel).x;
    float d = uInvertOcclusion > 0.5 ? 1.0 - ao : ao;
    d = dirtContrast(d, uContrastOcclusion) * max(uIntensityOcclusion, 0.0);
    clean *= 1.0 - saturate(d);
  }
  if (uCreviceMode != 15 && uEnableCurvatureSample != 0) {
    float c = saturate((dirtMap(1, p_texel).x - uCurveClamp.x) * uCurveClamp.y);
    // Concave texels lie below the flat 0.5; thickness reaches further up the slopes.
    float d = saturate((0.5 - c) * 2.0 * (1.0 + max(uCreviceThickness, 0.0)));
    if (uInvertCurvature > 0.5) d = 1.0 - d;
    d = dirtContrast(d, uContrastCurvature) * max(uCreviceAlpha, 0.0);
    clean *= 1.0 - saturate(d);
  }
  if (uDirectionMode != 15 && (uEnableNormalsObjectSample != 0 || uEnableNormalsSample != 0)) {
    float3 n;
    if (uEnableNormalsObjectSample != 0) {
      n = dirtMap(3, p_texel).xyz * 2.0 - 1.0;
    } else {
      // The tangent-space normal about the surface normal (the pass has no tangents: any
      // direction across the normal stands for the tangent).
      float3 t = dirtMap(2, p_texel).xyz * 2.0 - 1.0;
      float3 normal = normalize(p_normal + float3(0.0, 0.0, 1e-12));
      float3 tangent = abs(normal.z) < 0.9 ? normalize(cross(float3(0.0, 0.0, 1.0), normal)) : float3(1.0, 0.0, 0.0);
      tangent = normalize(tangent - normal * dot(normal, tangent));
      n = tangent * t.x + cross(normal, tangent) * t.y + normal * t.z;
    }
    float len = length(n);
    n = len > 1e-6 ? n / len : float3(0.0, 0.0, 1.0);
    float contrast = uEnableNormalsObjectSample != 0 ? uContrastNormalsObject : uContrastNormals;
    float d = dirtContrast(saturate(dot(n, -uDirection)), contrast) * max(uDirectionAlpha, 0.0);
    clean *= 1.0 - saturate(d);
  }
  float dirt = 1.0 - clean;
  if (uGrungeMode != 15 && uEnableGrungeSample != 0) dirt = dirtBlend(dirt, dirtGrunge(p_uv, p_position, p_normal));
  dirt = dirtContrast(dirt, uContrast) * max(uBrightness, 0.0);
  dirt = saturate(dirt);
  if (uInvertEffect != 0) dirt = 1.0 - dirt;
  return dirt;
}

float4 dirtColor(float p_value)
{
  float x = saturate(p_value);
  if (uInvertGradient != 0) x = 1.0 - x;
  uint w, h, mips;
  tTextureGradient.GetDimensions(0, w, h, mips);
  float at = x * float(max(w, 1u) - 1u);
  int i = int(floor(at));
  int j = min(i + 1, int(w) - 1);
  float4 color = lerp(tTextureGradient.Load(int3(i, 0, 0)), tTextureGradient.Load(int3(j, 0, 0)), at - float(i));
  // The ramp holds perceptual values; the pass writes them as the channel stores them.
#if defined(LAYER_OUTPUT_PERCEPTUAL) && defined(LAYER_OUTPUT_LINEAR)
  color.xyz = layerSrgbToLinear(color.xyz);
#endif
  return color;
}

#ifdef LAYER_COMPUTE
COMPUTE(8, 8, 1)
{
  int2 texel;
  if (!layerComputeTexel(GROUP_ID, GROUP_THREAD_ID, texel)) return;
  float2 uv = layerMapPosition(texel);
  float4 value = dirtColor(dirtValue(texel, uv, float3(uv.x, 1.0 - uv.y, 0.0), float3(0.0, 0.0, 1.0)));
  imageStore(oLayerTarget, texel, layerComposite(value, texel));
}
#else
BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  INPUT1(float3, inWorldPosition)
  INPUT2(float3, inWorldNormal)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 texel = int2(IN_POSITION.xy);
  float4 value = layerComposite(dirtColor(dirtValue(texel, inTexCoord, inWorldPosition, inWorldNormal)), texel);
#ifdef RASTER_IN_PLACE
  imageStore(oLayerTarget, texel, value);
  OUT_COLOR0 = float4(1.0, 1.0, 1.0, 1.0);
#else
  OUT_COLOR0 = value;
#endif
}
#endif
