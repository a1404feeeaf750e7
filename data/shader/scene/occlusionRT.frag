// Ray-traced ambient occlusion, one compute thread per pixel in 8 x 8 groups. Each pixel casts
// one cosine-distributed ray per frame from its prepass point (rebuilt from the distance and
// lifted off its surface, see occlusionRayOrigin) through the trace backend's traceOcclusion; the low-discrepancy
// sampler picks the direction. A hit within the ray distance (uOcclusionParams.y, 0 for
// unlimited) occludes by uOcclusionParams.x.
//   OCCLUSION_PREPASS_RTAO: the normal comes from the ray-traced prepass features (layer 1).
// The occlusion view's own prepass writes its normal as view-space components mapped to 0..1
// (the features' form, layer 1 of tFeatures or, without them, tNormal: uNormalFromFeatures set);
// the shaded prepass writes tNormal in its octahedral encoding.
//   WITH_OCCLUSION_DISTANCE: writes the occlusion and the hit distance into the two targets
//   the bilateral filter reads; otherwise the occlusion alone.
// The trace backend puts its ray source in front of this file and defines TRACE_BACKEND.
#ifndef TRACE_BACKEND
#include "../trace/traceStandIn.h"
#endif
#include "../mat/prepass.h"
#include "ldsampler.h"

USE_TEXTURE2D(tDepth);
#ifdef OCCLUSION_PREPASS_RTAO
USE_TEXTURE2DARRAY(tFeatures);
#else
USE_TEXTURE2D(tNormal);
uniform int uNormalFromFeatures;
#endif
uniform int2 uScreenSize;
uniform float2 uInvScreenSize;
uniform float4 uUnproject;
uniform int uPerspective;
uniform float4x4 uInvViewMatrix;
uniform float uNormalAdjust;
uniform float4 uOcclusionParams;
#ifdef WITH_OCCLUSION_DISTANCE
USE_LOADSTORE_TEXTURE2D(float, oOcclusion, 0);
USE_LOADSTORE_TEXTURE2D(float, oDistance, 1);
#else
USE_LOADSTORE_TEXTURE2D(float, oOcclusion, 0);
#endif

// One low-discrepancy sample pair for the pixel: the sampler's first two dimensions, so that
// the pixel's rays over an accumulation spread over the whole hemisphere (both the radius and
// the angle around the normal vary).
float2 occlusionSample(int2 p_pixel)
{
  return float2(ldSample(uint2(p_pixel), 0u, 0u), ldSample(uint2(p_pixel), 1u, 0u));
}

// Where a pixel's ray starts: above its rebuilt point by a share of the point's magnitude, as
// the path tracer's rays leave a hit, so that the surface the point lies on (within the
// rounding of its distance and of the triangles) does not stop the ray at once; then by the
// user's offset along the normal.
float3 occlusionRayOrigin(float3 p_position, float3 p_normal)
{
  float scale = max(max(abs(p_position.x), abs(p_position.y)), max(abs(p_position.z), 1.0));
  return p_position + p_normal * (scale * 2e-4 + uOcclusionParams.z);
}

// The occlusion of one pixel into the load/store targets.
void occlusionAt(int2 pixel)
{
  if (any(pixel >= uScreenSize)) return;
  float distance = imageLoad(tDepth, pixel).r;
  float occlusion = 1.0;
  float hitDistance = 0.0;
  if (distance > 0.0)
  {
    float2 screen = (float2(pixel) + 0.5) * uInvScreenSize;
    float2 xy = screen * uUnproject.xy + uUnproject.zw;
    float3 viewPosition = uPerspective != 0 ? -normalize(float3(xy, 1.0)) * distance
                                            : float3(xy, -sqrt(max(distance * distance - dot(xy, xy), 0.0)));
#ifdef OCCLUSION_PREPASS_RTAO
    float3 viewNormal = normalize(imageLoadArray(tFeatures, pixel, 1).xyz * 2.0 - 1.0);
#else
    float4 encoded = imageLoad(tNormal, pixel);
    float3 viewNormal = uNormalFromFeatures != 0 ? normalize(encoded.xyz * 2.0 - 1.0) : prepassDecodeNormal(encoded.xy);
#endif
    float3 position = mul(uInvViewMatrix, float4(viewPosition, 1.0)).xyz;
    float3 normal = normalize(mul(uInvViewMatrix, float4(viewNormal, 0.0)).xyz) * uNormalAdjust;
    float2 u = occlusionSample(pixel);
    float3 helper = abs(normal.y) < 0.99 ? float3(0.0, 1.0, 0.0) : float3(1.0, 0.0, 0.0);
    float3 tangent = normalize(cross(helper, normal));
    float3 bitangent = cross(normal, tangent);
    float r = sqrt(u.x);
    float phi = 6.2831853 * u.y;
    float3 direction = normalize(tangent * (r * cos(phi)) + bitangent * (r * sin(phi)) + normal * sqrt(1.0 - u.x));
    float maxDistance = uOcclusionParams.y > 0.0 ? uOcclusionParams.y : 1e30;
    float hit = 0.0;
    if (traceOcclusion(occlusionRayOrigin(position, normal), direction, maxDistance, hit))
    {
      occlusion = saturate(1.0 - uOcclusionParams.x);
      hitDistance = hit;
    }
  }
  imageStore(oOcclusion, pixel, float4(occlusion, occlusion, occlusion, 1.0));
#ifdef WITH_OCCLUSION_DISTANCE
  imageStore(oDistance, pixel, float4(hitDistance, 0.0, 0.0, 1.0));
#endif
}

// The renderer dispatches this file as a compute stage; read by its extension as a pixel stage
// it draws the same per pixel over a full-screen triangle.
#ifdef COMPUTE
COMPUTE(8, 8, 1)
{
  occlusionAt(int2(DISPATCH_THREAD_ID.xy));
}
#else
BEGIN_PARAMS
END_PARAMS
{
  occlusionAt(int2(IN_POSITION.xy));
}
#endif
