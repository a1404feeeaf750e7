// The paint stroke pass, fragment stage: up to SPLOT_COUNT brush footprints at this texel.
// Each footprint's point is the texel's UV (uFake2D) or its world position carried into the
// unit footprint by uModelBrushMatrix and uPostTransform; coverage is 1 within hardness x
// radius, 0 from the radius on and linear between (an edge of at most one texel when the
// hardness is 1). Flow of the footprints unites as a + b - a b; the first output carries it,
// the second the stroke's opacity in alpha (kept at the maximum by the blend state).
#ifndef SPLOT_COUNT
#define SPLOT_COUNT 1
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
USE_TEXTURE2D(tBrushTex);

BEGIN_PARAMS
  INPUT0(float2, inUV)
  INPUT1(float3, inWorld)
  INPUT2(float3, inNormal)
  OUTPUT_COLOR0(float4)
  OUTPUT_COLOR1(float4)
END_PARAMS
{
  float remaining = 1.0;
  float opacity = 0.0;
  float3 here = uFake2D > 0.5 ? float3(inUV, 0.0) : inWorld;
  for (int i = 0; i < SPLOT_COUNT; ++i) {
    float4 q = mul(uPostTransform[i], mul(uModelBrushMatrix[i], float4(here, 1.0)));
    float d = length(q.xy);
    float radius = max(uSplotRadius[i], 0.0);
    float soft = max(radius * (1.0 - saturate(uHardness[i])), 1.0);
    float coverage = saturate((1.0 - d) * radius / soft);
    if (uFake2D < 0.5 && abs(q.z) > 1.0) coverage = 0.0;
#ifdef USE_TEXTURE
    float tip = texture2DLod(tBrushTex, q.xy * 0.5 + 0.5, 0.0).r;
    coverage *= saturate((tip - 0.5) * max(uTipContrast, 0.0001) + 0.5);
#endif
#ifdef USE_FALLOFF
    if (uFake2D < 0.5 && uRefNorm[i].w > -1.5) {
      float facing = dot(normalize(inNormal), normalize(uRefNorm[i].xyz));
      float fade = saturate((facing - uMaxAngle) / max(1.0 - uMaxAngle, 0.0001));
      coverage *= lerp(1.0, fade, saturate(uFalloffAmount));
    }
#endif
    float flow = saturate(uFlow[i]) * coverage;
    remaining *= 1.0 - flow;
    if (coverage > 0.0) opacity = max(opacity, saturate(uOpacity[i]));
  }
  OUT_COLOR0 = float4(1.0 - remaining, 0.0, 0.0, 0.0);
  OUT_COLOR1 = float4(0.0, 0.0, 0.0, opacity);
}
