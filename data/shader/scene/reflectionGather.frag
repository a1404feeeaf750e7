// Screen-space reflection gather: the reflected light of each pixel from the trace of its
// neighbourhood (hit coordinates tReflectionCoord, confidences tReflectionMask), a wider
// neighbourhood for rougher surfaces, taps that lie on another surface (depth or normal apart)
// left out. The light is read from the screen colour at the hits and weighed by the surface's
// directional GGX albedo (reflectivity and gloss from tReflGloss). Writes the weighted light
// and the covered fraction in alpha.
#include "screenspace.h"

USE_TEXTURE2D(tReflectionCoord);
USE_TEXTURE2D(tReflectionMask);
USE_TEXTURE2D(tScreenColor);
USE_TEXTURE2D(tReflGloss);
USE_TEXTURE2D(tNormal);
USE_TEXTURE2D(tDepth);
uniform float2 uPixelSize;

// Scale and bias of F0 of the GGX directional albedo at this gloss and cosine of the view, by
// the usual analytic fit (Karis); a table lookup here makes pipeline creation on software
// drivers very slow.
float2 gatherGGXAlbedo(float p_gloss, float p_cosView)
{
  float4 r = (1.0 - p_gloss) * float4(-1.0, -0.0275, -0.572, 0.022) + float4(1.0, 0.0425, 1.04, -0.04);
  float a = min(r.x * r.x, exp2(-9.28 * p_cosView)) * r.x + r.y;
  return float2(-1.04, 1.04) * a + r.zw;
}

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  OUT_COLOR0 = float4(0.0, 0.0, 0.0, 0.0);
  float2 uv = inTexCoord;
  float distance = texture2DLod(tDepth, uv, 0.0).r;
  float4 reflGloss = texture2DLod(tReflGloss, uv, 0.0);
  float3 reflectivity = prepassDecodeColor(reflGloss);
  if (!(distance > 0.0) || max(reflectivity.r, max(reflectivity.g, reflectivity.b)) <= 0.0) return;
  float3 normal = screenViewNormal(texture2DLod(tNormal, uv, 0.0));
  float3 view = screenViewVector(screenViewPosition(uv, distance));

  float radius = 1.0 + 2.0 * (1.0 - reflGloss.a);
  float3 light = float3(0.0, 0.0, 0.0);
  float covered = 0.0;
  float total = 0.0;
  HINT_UNROLL
  for (int y = -1; y <= 1; ++y)
  {
    HINT_UNROLL
    for (int x = -1; x <= 1; ++x)
    {
      float2 tapUV = uv + float2(x, y) * radius * uPixelSize;
      float tapDistance = texture2DLod(tDepth, tapUV, 0.0).r;
      float3 tapNormal = screenViewNormal(texture2DLod(tNormal, tapUV, 0.0));
      float same = abs(tapDistance - distance) < 0.05 * distance && dot(tapNormal, normal) > 0.8 ? 1.0 : 0.0;
      float w = same * (x == 0 && y == 0 ? 2.0 : 1.0);
      float mask = texture2DLod(tReflectionMask, tapUV, 0.0).r;
      float2 hit = texture2DLod(tReflectionCoord, tapUV, 0.0).xy;
      light += texture2DLod(tScreenColor, hit, 0.0).rgb * (w * mask);
      covered += w * mask;
      total += w;
    }
  }
  if (covered <= 0.0) return;
  float2 ab = gatherGGXAlbedo(reflGloss.a, saturate(dot(normal, view)));
  float3 albedo = saturate(reflectivity * ab.x + ab.y);
  float coverage = covered / max(total, 1e-6);
  OUT_COLOR0 = float4(light / covered * albedo * coverage, coverage);
}
