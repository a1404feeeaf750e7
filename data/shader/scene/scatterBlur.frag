// Subsurface scatter blur, one direction per draw (uBlurPolarity (1, 0) across, then (0, 1)
// down): spreads the light that entered the surface (tLightTex) over the surface around it. The
// spread of each colour channel follows the scatter colour (tColorTex, square-root encoded):
// channels the surface scatters strongly reach further. Taps are jittered by the rotation noise
// (tNoise, placed by uNoiseScaleBias: scale in noise tiles per screen, offset in pixels) and
// weighed down across creases and silhouettes by the scatter direction (tDirTex, the view-space
// normal as 0.5 + 0.5 n) and the prepass normal (tNormalTex). Distances are fractions of the
// image height, turned into texture units by uSampleAspect; uMillimeterScale (millimetres per
// scene unit) scales the profile's width for scenes whose unit is not the millimetre-sized
// skin the widths were tuned on.
#include "screenspace.h"

USE_TEXTURE2D(tLightTex);
USE_TEXTURE2D(tColorTex);
USE_TEXTURE2D(tDirTex);
USE_TEXTURE2D(tNormalTex);
USE_TEXTURE2D(tNoise);
uniform float4 uNoiseScaleBias;
uniform float2 uSampleAspect;
uniform float2 uBlurPolarity;
uniform float uMillimeterScale;

#define SCATTER_TAPS 8
// The widest spread, as a fraction of the image height, of a fully scattering channel.
#define SCATTER_RADIUS 0.02

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float2 uv = inTexCoord;
  float4 center = texture2DLod(tLightTex, uv, 0.0);
  float4 centerColor = texture2DLod(tColorTex, uv, 0.0);
  float4 centerDir = texture2DLod(tDirTex, uv, 0.0);
  if (centerDir.a <= 0.0 || center.a <= 0.0)
  {
    OUT_COLOR0 = center;
    return;
  }
  float3 normal = normalize(centerDir.xyz * 2.0 - 1.0);
  float3 prepassNormal = screenViewNormal(texture2DLod(tNormalTex, uv, 0.0));
  float3 scatter = centerColor.rgb * centerColor.rgb;
  // Millimetre-sized scenes keep the tuned width; larger units shrink it, with limits.
  float unitScale = clamp(sqrt(1.0 / max(uMillimeterScale, 1e-3)), 0.25, 1.0);
  float3 width = max(SCATTER_RADIUS * unitScale * (0.1 + 0.9 * scatter), 1e-5);
  // A surface seen edge-on shows its spread shortened along the screen direction of its normal.
  float2 axis = uBlurPolarity;
  float foreshorten = lerp(1.0, max(abs(normal.z), 0.2), abs(dot(normalize(normal.xy + 1e-6), axis)));
  float2 noiseSize;
  uint noiseWidth, noiseHeight, noiseLevels;
  imageSize2D(tNoise, noiseWidth, noiseHeight, noiseLevels);
  noiseSize = float2(noiseWidth, noiseHeight);
  float jitter = texture2DLod(tNoise, uv * uNoiseScaleBias.xy + uNoiseScaleBias.zw / noiseSize, 0.0).b - 0.5;

  float3 sum = center.rgb;
  float3 weights = float3(1.0, 1.0, 1.0);
  float maxWidth = max(width.r, max(width.g, width.b));
  HINT_UNROLL
  for (int i = 0; i < SCATTER_TAPS; ++i)
  {
    // Taps spread over -3 to +3 of the widest channel's deviation, none at the centre.
    float offset = ((float(i) + 0.5 + 0.5 * jitter) / float(SCATTER_TAPS) * 2.0 - 1.0) * 3.0 * maxWidth;
    float2 tapUV = uv + axis * offset * foreshorten * float2(uSampleAspect.x, uSampleAspect.y);
    float4 tap = texture2DLod(tLightTex, tapUV, 0.0);
    float4 tapDir = texture2DLod(tDirTex, tapUV, 0.0);
    float3 tapPrepassNormal = screenViewNormal(texture2DLod(tNormalTex, tapUV, 0.0));
    float edge = tapDir.a > 0.0 && tap.a > 0.0 ? 1.0 : 0.0;
    edge *= saturate(dot(normalize(tapDir.xyz * 2.0 - 1.0), normal) * 2.0 - 0.5);
    edge *= saturate(dot(tapPrepassNormal, prepassNormal) * 2.0 - 0.5);
    float3 gauss = exp(-0.5 * (offset * offset) / (width * width));
    float3 w = gauss * edge;
    sum += tap.rgb * w;
    weights += w;
  }
  OUT_COLOR0 = float4(sum / weights, center.a);
}
