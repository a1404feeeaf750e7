// Screen-space diffuse bounce: two cosine-distributed rays per pixel marched through the screen
// depth; the screen colour where they land lights the surface's albedo (tAlbedo, square-root
// encoded, alpha 1 where the surface is diffuse), fading with the distance travelled t as
// (1 - t^2 / uDistance)^2, so nothing is gathered past sqrt(uDistance). Writes the bounced light
// (the albedo times the mean of what the rays saw); pixels without diffusion write 0.
#include "screentrace.h"
#include "ldsampler.h"

USE_TEXTURE2D(tNormal);
USE_TEXTURE2D(tAlbedo);
USE_TEXTURE2D(tScreenColor);
uniform int uRandomSeed;
uniform float uDistance;

#define BOUNCE_RAYS 2
#define BOUNCE_STEPS 24

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  OUT_COLOR0 = float4(0.0, 0.0, 0.0, 0.0);
  int2 pixel = int2(IN_POSITION.xy);
  float distance = imageLoad(tScreenDepth, pixel).r;
  float4 albedoEncoded = imageLoad(tAlbedo, pixel);
  float3 albedo = prepassDecodeColor(albedoEncoded);
  if (!(distance > 0.0) || albedoEncoded.a <= 0.0 || max(albedo.r, max(albedo.g, albedo.b)) <= 0.0) return;

  float2 uv = (float2(pixel) + 0.5) * uScreenColorSize.yw;
  float3 position = screenViewPosition(uv, distance);
  float3 normal = screenViewNormal(imageLoad(tNormal, pixel));
  float3 t, b;
  screenBasis(normal, t, b);
  float reach = min(uScreenTraceMaxDistance, sqrt(uDistance));
  float3 origin = position + normal * (0.002 * distance);
  uint seed = uint(max(uRandomSeed, 0));
  float3 light = float3(0.0, 0.0, 0.0);
  HINT_LOOP
  for (int r = 0; r < BOUNCE_RAYS; ++r)
  {
    float2 xi = float2(ldSample(uint2(pixel), uint(3 * r), seed), ldSample(uint2(pixel), uint(3 * r + 1), seed));
    float phi = 6.2831853 * xi.x;
    float sinTheta = sqrt(xi.y);
    float3 direction = normalize(t * (cos(phi) * sinTheta) + b * (sin(phi) * sinTheta) + normal * sqrt(1.0 - xi.y));
    float2 hit;
    float fraction;
    if (screenTrace(origin, direction, reach, BOUNCE_STEPS, ldSample(uint2(pixel), uint(3 * r + 2), seed), hit, fraction))
    {
      float travelled = fraction * reach;
      float falloff = saturate(1.0 - travelled * travelled / uDistance);
      light += max(texture2DLod(tScreenColor, hit, 0.0).rgb, 0.0) * (falloff * falloff);
    }
  }
  OUT_COLOR0 = float4(albedo * light / float(BOUNCE_RAYS), 1.0);
}
