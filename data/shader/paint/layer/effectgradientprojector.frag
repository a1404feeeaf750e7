// The gradient projector: a shape value t in 0..1 over the projection (the texture coordinates
// in UV mode, v = 1 on the top row; the surface position in Planar mode, held to the projector's
// square with its clamp, effectprojection.h), coloured by the
// channel's colour gradient and given its opacity by the alpha gradient (512 x 1 lookup
// textures, texel i the value at i / 511). Shapes (uGradientMode): 0 linear t = u; 2 reflected
// t = 1 - |2u - 1|; 1 radial t = min(1, 2 x distance to the centre); 3 diamond t = min(1,
// |2u - 1| + |2v - 1|); 4 knurled, a lattice of diamond knurls unchanged by a quarter turn about
// the centre. uScale repeats linear and reflected uScale times across u and shrinks the others
// about the centre; uVTiling scales v. uInvertEffect runs the shape backwards (1 - t); uContrast
// (the intensity) scales t about 0.5. Also compiled as a compute shader (LAYER_COMPUTE).
#include "layerblend.h"
#include "effectprojection.h"

USE_TEXTURE2D_NOSAMPLER(tTextureColorGradient);
USE_TEXTURE2D_NOSAMPLER(tTextureAlphaGradient);
uniform int uInvertEffect;
uniform float uContrast;
uniform float uScale;
uniform float uVTiling;
uniform int uPlanar;
uniform int uGradientMode;

float4 rampAt(int p_which, float p_t)
{
  float x = saturate(p_t) * 511.0;
  int i = int(floor(x));
  int j = min(i + 1, 511);
  float f = x - float(i);
  float4 a, b;
  if (p_which == 0) {
    a = tTextureColorGradient.Load(int3(i, 0, 0));
    b = tTextureColorGradient.Load(int3(j, 0, 0));
  } else {
    a = tTextureAlphaGradient.Load(int3(i, 0, 0));
    b = tTextureAlphaGradient.Load(int3(j, 0, 0));
  }
  return lerp(a, b, f);
}

float shapeValue(float2 p_uv)
{
  float s = uScale;
  float2 uv = float2(p_uv.x, (p_uv.y - 0.5) * (uVTiling != 0.0 ? uVTiling : 1.0) + 0.5);
  float2 d = (uv - 0.5) * s;  // about the centre, shrunk by the scale
  float t;
  if (uGradientMode == 0) {
    float u = uv.x * s;
    t = (u >= 1.0 && u - floor(u) == 0.0) ? 1.0 : u - floor(u);
  } else if (uGradientMode == 2) {
    float u = uv.x * s;
    u = u - floor(u);
    t = 1.0 - abs(2.0 * u - 1.0);
  } else if (uGradientMode == 1) {
    t = min(1.0, 2.0 * length(d));
  } else if (uGradientMode == 3) {
    t = min(1.0, abs(2.0 * d.x) + abs(2.0 * d.y));
  } else {
    // Knurls: diamond cells along both diagonals, brightest at each cell's centre.
    float2 k = float2(d.x + d.y, d.x - d.y) * 4.0;
    float2 f = abs(k - floor(k) - 0.5) * 2.0;
    t = 1.0 - max(f.x, f.y);
  }
  if (uInvertEffect != 0) t = 1.0 - t;
  return saturate((t - 0.5) * uContrast + 0.5);
}

float4 projectorValue(float2 p_uv, float3 p_position)
{
#if defined(EFFECT_PLANAR)
  float2 uv = uPlanar != 0 ? planarCoords(p_position) : p_uv;
#else
  float2 uv = uPlanar != 0 ? p_position.xy : p_uv;
#endif
  float t = shapeValue(uv);
  float4 color = rampAt(0, t);
  float opacity = rampAt(1, t).x;
#if defined(LAYER_OUTPUT_PERCEPTUAL) && !defined(LAYER_INPUT_LINEAR)
  // Colour channels take the sRGB-blended ramp (linear values); the blend reads stored values.
  color.xyz = layerLinearToSrgb(color.xyz);
#endif
  return float4(color.xyz, color.w * opacity);
}

#ifdef LAYER_COMPUTE
COMPUTE(8, 8, 1)
{
  int2 texel;
  if (!layerComputeTexel(GROUP_ID, GROUP_THREAD_ID, texel)) return;
  float2 uv = (float2(texel) + 0.5) / uOutputSize;
  uv.y = 1.0 - uv.y;
  imageStore(oLayerTarget, texel, layerComposite(projectorValue(uv, float3(uv, 0.0)), texel));
}
#else
BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  INPUT1(float3, inWorldPosition)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 texel = int2(IN_POSITION.xy);
  float2 uv = float2(inTexCoord.x, 1.0 - inTexCoord.y);
  float4 value = layerComposite(projectorValue(uv, inWorldPosition), texel);
#ifdef RASTER_IN_PLACE
  imageStore(oLayerTarget, texel, value);
  OUT_COLOR0 = float4(1.0, 1.0, 1.0, 1.0);
#else
  OUT_COLOR0 = value;
#endif
}
#endif
