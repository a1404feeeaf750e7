// The paint stroke pass, fragment stage: up to SPLOT_COUNT brush footprints at this texel.
// Each footprint's point is the texel's UV (uFake2D) or its world position carried into the
// unit footprint by uModelBrushMatrix and uPostTransform; coverage is 1 within hardness x
// radius, 0 from the radius on and linear between (an edge of at most one texel when the
// hardness is 1). Flow of the footprints unites as a + b - a b; the first output carries it,
// the second the stroke's opacity in alpha (kept at the maximum by the blend state).
//
// Switches:
//   USE_TEXTURE           the tip texture's red, spread by uTipContrast, scales the coverage
//   USE_W                 screen-aligned footprints: uModelBrushMatrix ends in clip space, the
//                         point is divided by w before uPostTransform (nothing behind the eye)
//   PIXEL_MODE            hard pixels: a texel is covered whole when its centre lies inside
//   USE_STENCIL           the stencil seen through uStencilViewProjectionMatrix (the first, or
//                         with PER_SPLOT_STENCIL the splot's own) scales the coverage; with
//                         uUVStencil the point is the texel's UV on the -1..1 square
//   USE_COMPENSATION_MAP  tUVLookup in the unit footprint: rg moves the footprint point (to where
//                         the surface distance from the centre puts it), b is the brush-space depth
//                         of the surface nearest the brush (the largest; texels below it are
//                         occluded); the neutral lookup (0, 0, -large, 1) changes nothing
//   OUTPUT_UVS            the first output also carries the footprint coordinates (0..1) in
//                         green and blue for a material fitted to the brush
//   USE_OVERLAY           the cursor's footprint: coverage only, no falloff cut-off
#ifndef SPLOT_COUNT
#define SPLOT_COUNT 1
#endif
#ifdef USE_STENCIL
#include "paintstencil.h"
#ifdef PER_SPLOT_STENCIL
#define STENCIL_MATRICES SPLOT_COUNT
#else
#define STENCIL_MATRICES 1
#endif
uniform float4x4 uStencilViewProjectionMatrix[STENCIL_MATRICES];
uniform float uUVStencil;
#endif
uniform float4x4 uModelBrushMatrix[SPLOT_COUNT];
uniform float4x4 uPostTransform[SPLOT_COUNT];
uniform float4 uRefNorm[SPLOT_COUNT];
uniform float uFlow[SPLOT_COUNT];
uniform float uOpacity[SPLOT_COUNT];
uniform float uHardness[SPLOT_COUNT];
uniform float uSplotRadius[SPLOT_COUNT];
uniform float uFake2D;
uniform float uTipContrast;
uniform float uMaxAngle;
uniform float uFalloffAmount;
// 1 for stickers: the tip covers the square of the sticker (no disc, no falloff).
uniform float uStickerMode;
USE_TEXTURE2D(tBrushTex);
#ifdef USE_COMPENSATION_MAP
USE_TEXTURE2D(tUVLookup);
#endif

BEGIN_PARAMS
  INPUT0(float2, inUV)
  INPUT1(float3, inWorld)
  INPUT2(float3, inNormal)
  INPUT3(float4, inSplots0)
#if SPLOT_COUNT > 2
  INPUT4(float4, inSplots1)
#endif
#if SPLOT_COUNT > 4
  INPUT5(float4, inSplots2)
#endif
#if SPLOT_COUNT > 6
  INPUT6(float4, inSplots3)
#endif
#if SPLOT_COUNT > 8
  INPUT7(float4, inSplots4)
#endif
#if SPLOT_COUNT > 10
  INPUT8(float4, inSplots5)
#endif
#if SPLOT_COUNT > 12
  INPUT9(float4, inSplots6)
#endif
  OUTPUT_COLOR0(float4)
  OUTPUT_COLOR1(float4)
END_PARAMS
{
  float remaining = 1.0;
  float opacity = 0.0;
  float2 footprint = float2(0.0, 0.0);
  float strongest = 0.0;
  float3 here = uFake2D > 0.5 ? float3(inUV, 0.0) : inWorld;
  // The footprint points the vertex stage interpolated, two to a varying.
  float2 points[SPLOT_COUNT];
  points[0] = inSplots0.xy;
#if SPLOT_COUNT > 1
  points[1] = inSplots0.zw;
#endif
#if SPLOT_COUNT > 2
  points[2] = inSplots1.xy;
#endif
#if SPLOT_COUNT > 3
  points[3] = inSplots1.zw;
#endif
#if SPLOT_COUNT > 4
  points[4] = inSplots2.xy;
#endif
#if SPLOT_COUNT > 5
  points[5] = inSplots2.zw;
#endif
#if SPLOT_COUNT > 6
  points[6] = inSplots3.xy;
#endif
#if SPLOT_COUNT > 7
  points[7] = inSplots3.zw;
#endif
#if SPLOT_COUNT > 8
  points[8] = inSplots4.xy;
#endif
#if SPLOT_COUNT > 9
  points[9] = inSplots4.zw;
#endif
#if SPLOT_COUNT > 10
  points[10] = inSplots5.xy;
#endif
#if SPLOT_COUNT > 11
  points[11] = inSplots5.zw;
#endif
#if SPLOT_COUNT > 12
  points[12] = inSplots6.xy;
#endif
  for (int i = 0; i < SPLOT_COUNT; ++i) {
    bool inFront = true;
#ifdef USE_W
    float4 brushPoint = mul(uModelBrushMatrix[i], float4(here, 1.0));
    inFront = brushPoint.w > 1e-6;
    brushPoint = float4(brushPoint.xy / max(brushPoint.w, 1e-6), 0.0, 1.0);
    float4 q = mul(uPostTransform[i], brushPoint);
#else
    // The footprint transform turns and squeezes in x and y only: z is the brush space's.
    float4 q = float4(points[i], uFake2D > 0.5 ? 0.0 : mul(uModelBrushMatrix[i], float4(here, 1.0)).z, 1.0);
#endif
#ifdef USE_COMPENSATION_MAP
    float4 lookup = texture2DLod(tUVLookup, saturate(q.xy * 0.5 + 0.5), 0.0);
    q.xy += lookup.rg;
    bool occluded = q.z < lookup.b - 0.01;
#else
    bool occluded = false;
#endif
    float d = length(q.xy);
    float radius = max(uSplotRadius[i], 0.0);
#ifdef PIXEL_MODE
    float coverage = d <= 1.0 ? 1.0 : 0.0;
#else
    float soft = max(radius * (1.0 - saturate(uHardness[i])), 1.0);
    float coverage = saturate((1.0 - d) * radius / soft);
#endif
#ifndef USE_W
    if (uFake2D < 0.5 && abs(q.z) > 1.0) coverage = 0.0;
#endif
    if (!inFront || occluded) coverage = 0.0;
    if (uStickerMode > 0.5) coverage = (abs(q.x) <= 1.0 && abs(q.y) <= 1.0) ? 1.0 : 0.0;
#ifdef USE_TEXTURE
    float tip = texture2DLod(tBrushTex, q.xy * 0.5 + 0.5, 0.0).r;
    coverage *= saturate((tip - 0.5) * max(uTipContrast, 0.0001) + 0.5);
#endif
#if defined(USE_FALLOFF) && !defined(USE_OVERLAY)
    if (uFake2D < 0.5 && uRefNorm[i].w > -1.5 && uStickerMode < 0.5) {
      float facing = dot(normalize(inNormal), normalize(uRefNorm[i].xyz));
      float fade = saturate((facing - uMaxAngle) / max(1.0 - uMaxAngle, 0.0001));
      coverage *= lerp(1.0, fade, saturate(uFalloffAmount));
      // Surfaces turned past the culling angle take no paint, whatever the falloff.
      if (facing < uMaxAngle) coverage = 0.0;
    }
#endif
#ifdef USE_STENCIL
#ifdef PER_SPLOT_STENCIL
    float4x4 stencilMatrix = uStencilViewProjectionMatrix[i];
#else
    float4x4 stencilMatrix = uStencilViewProjectionMatrix[0];
#endif
    // On the canvas the matrix takes the texture (-1..1 across it) to the canvas as shown; in a
    // 3D view the stencil is seen from the view.
    float4 clip = mul(stencilMatrix, uUVStencil > 0.5 ? float4(inUV * 2.0 - 1.0, 0.0, 1.0) : float4(inWorld, 1.0));
    coverage *= clip.w > 1e-6 ? paintStencil(clip.xy / clip.w) : 0.0;
#endif
    float flow = saturate(uFlow[i]) * coverage;
    remaining *= 1.0 - flow;
    if (coverage > 0.0) opacity = max(opacity, saturate(uOpacity[i]));
#ifdef OUTPUT_UVS
    if (coverage > strongest) {
      strongest = coverage;
      footprint = q.xy * 0.5 + 0.5;
    }
#endif
  }
#ifdef OUTPUT_UVS
  OUT_COLOR0 = float4(1.0 - remaining, saturate(footprint.x), saturate(footprint.y), strongest > 0.0 ? 1.0 : 0.0);
#else
  OUT_COLOR0 = float4(1.0 - remaining, 0.0, 0.0, 0.0);
#endif
  OUT_COLOR1 = float4(0.0, 0.0, 0.0, opacity);
}
