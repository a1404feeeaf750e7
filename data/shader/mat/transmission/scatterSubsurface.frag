// Scatter prepass of a subsurface surface: the light entering it (the lights, added by the
// merge, and the sky's harmonics) and the colour it scatters in; the screen-space filter then
// spreads it by the scatter depth.
#include "../matcommon.h"

MAT_MAP(tScatterMap);
uniform int uScatterMapGrayscale;
uniform float4 uScatterColor;
uniform float uScatterDepth;
uniform float uMillimeterScale;
uniform float4 uScatterLightSphere[9];
uniform float4x4 uLightToViewMatrix;
uniform float4x4 uProjectionMatrix;

void SubsurfaceScatterPrepass(inout MaterialState s)
{
  float3 texel = MAT_MAP2D(tScatterMap, s.texCoord).rgb;
  if (uScatterMapGrayscale != 0) texel = texel.rrr;
  s.diffuseLight += materialSphereIrradiance(uScatterLightSphere, s.normal);
  s.albedo *= texel * uScatterColor.rgb;
  s.normal = normalize(mul(uLightToViewMatrix, float4(s.normal, 0.0)).xyz);
}

#define MATERIAL_SCATTER_PREPASS(s) SubsurfaceScatterPrepass(s)
