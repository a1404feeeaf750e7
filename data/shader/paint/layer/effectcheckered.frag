// The checkered effect: two colours in a checker of uScale tiles per unit, optionally warped by
// a value noise. In UV projection the pattern runs over the texture coordinates (v = 1 at the
// top row). The positional projections run it over the surface position: 3D as a checker of
// cubes through the volume, half a cube off the projector's origin so that a flat model through
// its centre lies inside one layer of cubes; Tri-Planar over the axis planes the surface faces,
// blended by the projector's fade (effectprojection.h); Planar over the projector's x-y plane. uColorA fills the odd
// squares, uColorB the even ones, and uContrast (the intensity) scales the pattern about the two
// colours' mean. Also compiled as a compute shader (LAYER_COMPUTE).
#include "layerblend.h"
#include "effectprojection.h"

uniform float uContrast;
uniform float uScale;
uniform float4 uPerlinUVWrap;
uniform int uWrapPerlinUVs;
uniform float uWarpAmplitude;
uniform float uWarpFrequency;
uniform float uWarpScale;
uniform float4 uColorA;
uniform float4 uColorB;

float checkerHash(float2 p_cell)
{
  float3 p = frac(float3(p_cell.x, p_cell.y, p_cell.x) * 0.1031);
  p += dot(p, p.yzx + 33.33);
  return frac((p.x + p.y) * p.z);
}

// Value noise in 0..1 over cells of size 1; a lattice with a period above 0 repeats every
// p_period cells.
float checkerNoise(float2 p_position, float2 p_period)
{
  float2 cell = floor(p_position);
  float2 f = p_position - cell;
  float2 c00 = cell, c10 = cell + float2(1.0, 0.0), c01 = cell + float2(0.0, 1.0), c11 = cell + float2(1.0, 1.0);
  if (p_period.x > 0.0) {
    float2 wrap = max(p_period, float2(1.0, 1.0));
    c00 = c00 - wrap * floor(c00 / wrap);
    c10 = c10 - wrap * floor(c10 / wrap);
    c01 = c01 - wrap * floor(c01 / wrap);
    c11 = c11 - wrap * floor(c11 / wrap);
  }
  float2 s = f * f * (3.0 - 2.0 * f);
  float a = lerp(checkerHash(c00), checkerHash(c10), s.x);
  float b = lerp(checkerHash(c01), checkerHash(c11), s.x);
  return lerp(a, b, s.y);
}

// The parity of the square or cube a checker position falls in: 1 for the odd ones.
float checkerParity(float3 p_cell)
{
  return frac((p_cell.x + p_cell.y + p_cell.z) * 0.5) * 2.0;
}

// The parity over a plane: p_position's x-y (Tri-Planar passes hand each axis plane in as it).
float checkerOdd(float2 p_uv, float3 p_position, float3 p_normal)
{
#if defined(EFFECT_POSITIONAL) && !defined(EFFECT_TRIPLANAR) && !defined(EFFECT_PLANAR)
  float3 p = p_position * uScale;
  if (uWarpAmplitude > 0.0) {
    // Each axis moved by the warp noise over the other two, so that the warp is one field
    // through the volume.
    float3 q = p * uWarpScale * uWarpFrequency;
    float3 offset = float3(checkerNoise(q.yz, float2(0.0, 0.0)), checkerNoise(q.zx + float2(17.3, 41.7), float2(0.0, 0.0)),
                           checkerNoise(q.xy + float2(29.1, 5.9), float2(0.0, 0.0))) * 2.0 - 1.0;
    p += offset * uWarpAmplitude;
  }
  return checkerParity(floor(p + 0.5));
#else
#if defined(EFFECT_PLANAR)
  float2 p = planarCoords(p_position) * uScale;
#elif defined(EFFECT_POSITIONAL)
  float2 p = p_position.xy * uScale;
#else
  float2 p = p_uv * uScale;
#endif
  if (uWarpAmplitude > 0.0) {
    // The warp noise runs over the unscaled coordinates (p x uWarpScale) at uWarpFrequency.
#ifdef EFFECT_POSITIONAL
    float2 q = p * uWarpScale * uWarpFrequency;
    float2 period = uWrapPerlinUVs != 0 ? max(uPerlinUVWrap.xy, float2(1.0, 1.0)) : float2(0.0, 0.0);
#else
    // Over the texture the warp lattice has a whole number of cells, repeating across its
    // edges as the checker does.
    float cells = clamp(floor(uScale * uWarpScale * uWarpFrequency + 0.5), 0.0, 16384.0);
    float2 q = p_uv * cells;
    float2 period = float2(max(cells, 1.0), max(cells, 1.0));
#endif
    float2 offset = float2(checkerNoise(q, period), checkerNoise(q + float2(17.3, 41.7), period)) * 2.0 - 1.0;
    p += offset * uWarpAmplitude;
  }
  return checkerParity(float3(floor(p), 0.0));
#endif
}

float4 checkerValue(float2 p_uv, float3 p_position, float3 p_normal)
{
#if defined(EFFECT_TRIPLANAR)
  // Each axis plane's checker, weighted by the share the surface faces it.
  float3 w = tripWeights(p_normal);
  float odd = 0.0;
  for (int k = 0; k < 3; ++k) {
    float weight = k == 0 ? w.x : (k == 1 ? w.y : w.z);
    if (weight > 0.0) odd += weight * checkerOdd(p_uv, float3(tripPlane(p_position, k), 0.0), p_normal);
  }
#else
  float odd = checkerOdd(p_uv, p_position, p_normal);
#endif
  float4 a = uColorA;
  float4 b = uColorB;
#if defined(LAYER_OUTPUT_PERCEPTUAL) && defined(LAYER_OUTPUT_LINEAR)
  // The colours are stored values; a target that stores linear values takes them decoded.
  a.xyz = layerSrgbToLinear(a.xyz);
  b.xyz = layerSrgbToLinear(b.xyz);
#endif
  float4 mean = (a + b) * 0.5;
#if defined(EFFECT_TRIPLANAR)
  float4 value = lerp(b, a, odd);
#else
  float4 value = odd > 0.5 ? a : b;
#endif
  // The intensity scales the colour and its opacity about the mean, as an offset from it: a lerp
  // of two equal alphas by a huge intensity can cancel to 0 in floats.
  return mean + (value - mean) * uContrast;
}

#ifdef LAYER_COMPUTE
COMPUTE(8, 8, 1)
{
  int2 texel;
  if (!layerComputeTexel(GROUP_ID, GROUP_THREAD_ID, texel)) return;
  float2 uv = (float2(texel) + 0.5) / uOutputSize;
  uv.y = 1.0 - uv.y;
  imageStore(oLayerTarget, texel, layerComposite(checkerValue(uv, float3(uv, 0.0), float3(0.0, 0.0, 1.0)), texel));
}
#else
BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  INPUT1(float3, inWorldPosition)
  INPUT2(float3, inWorldNormal)
  INPUT3(float4, inWorldTangent)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 texel = int2(IN_POSITION.xy);
  float2 uv = float2(inTexCoord.x, 1.0 - inTexCoord.y);
#if defined(EFFECT_TRIPLANAR)
  float3 normal = tripFragmentNormal(inWorldNormal, inWorldTangent, texel);
#else
  float3 normal = inWorldNormal;
#endif
  float4 value = layerComposite(checkerValue(uv, inWorldPosition, normal), texel);
#ifdef RASTER_IN_PLACE
  imageStore(oLayerTarget, texel, value);
  OUT_COLOR0 = float4(1.0, 1.0, 1.0, 1.0);
#else
  OUT_COLOR0 = value;
#endif
}
#endif
