// Ray-traced hits of a material: a compute stage for the primary and secondary hit passes
// (one thread per pixel of the trace buffers; the hit record is read from bIndirectHits) and
// the pixel stage of the primary hit's raster form (pass 11, after mat.vert), which writes the
// radiance and the hit record as colour targets. Both run every present subroutine's hook on
// the hit's state before the merge.
#include "matcommon.h"

void materialTraceHooks(inout MaterialState s)
{
#ifdef MATERIAL_SURFACE
  MATERIAL_SURFACE(s);
#endif
#ifdef MATERIAL_ALBEDO
  MATERIAL_ALBEDO(s);
#endif
#ifdef MATERIAL_MICROSURFACE
  MATERIAL_MICROSURFACE(s);
#endif
#ifdef MATERIAL_MICROSURFACE_SECONDARY
  MATERIAL_MICROSURFACE_SECONDARY(s);
#endif
#ifdef MATERIAL_REFLECTIVITY
  MATERIAL_REFLECTIVITY(s);
#endif
#ifdef MATERIAL_REFLECTIVITY_SECONDARY
  MATERIAL_REFLECTIVITY_SECONDARY(s);
#endif
#ifdef MATERIAL_SHEEN
  MATERIAL_SHEEN(s);
#endif
#ifdef MATERIAL_FILM
  MATERIAL_FILM(s);
#endif
#ifdef MATERIAL_CUSTOM
  MATERIAL_CUSTOM(s);
#endif
#ifdef MATERIAL_OCCLUSION
  MATERIAL_OCCLUSION(s);
#endif
#ifdef MATERIAL_EMISSION
  MATERIAL_EMISSION(s);
#endif
#ifdef MATERIAL_TRANSMISSIVITY
  MATERIAL_TRANSMISSIVITY(s);
#endif
}

#if defined(MATERIAL_PASS_RT_PRIMARYHIT_RASTER)

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float3, inNormal)
  INPUT2(float4, inTangent)
  INPUT3(float2, inTexCoord)
  INPUT4(float4, inColor)
  INPUT5(float2, inTexCoord1)
  OUTPUT_COLOR0(float4)
  OUTPUT_COLOR1(float4)
END_PARAMS
{
  MaterialState s = materialStateDefault();
  s.position = inPosition;
  s.normal = normalize(inNormal);
  s.tangent = normalize(inTangent.xyz);
  s.bitangent = cross(s.normal, s.tangent) * inTangent.w;
  s.texCoord = materialTexCoord(inTexCoord);
  s.texCoord1 = materialTexCoord(inTexCoord1);
  s.vertexColor = inColor;
  materialTraceHooks(s);
#ifdef MATERIAL_TRANSPARENCY_PRIMITIVE
  MATERIAL_TRANSPARENCY_PRIMITIVE(IN_POSITION, IN_PRIMITIVEID);
#endif
#ifdef MATERIAL_TRANSPARENCY
  MATERIAL_TRANSPARENCY(s, IN_POSITION);
#endif
  uint2 pixel = uint2(IN_POSITION.xy);
  OUT_COLOR0 = MergeRayTrace(s, pixel.y * 65536u + pixel.x);
  OUT_COLOR1 = float4(s.normal, length(s.position));
}

#else

// A hit: world position (w: 1 when something was hit), normal, texture coordinate.
struct MaterialHit
{
  float4 position;
  float4 normal;
  float4 texCoord;
};
USE_BUFFER(MaterialHit, bIndirectHits);
USE_RAWBUFFER(bObjectIndices);
#if defined(MATERIAL_PASS_RT_SECONDARYHIT)
USE_BUFFER(float4, bInPathState);
#endif
USE_INTERLOCKED_BUFFER(bRadianceOut, 0);

COMPUTE(64, 1, 1)
{
  uint pixel = DISPATCH_THREAD_ID.x;
  if (pixel >= uint(uRTBufferStride)) return;
  if (rawLoad(bObjectIndices, pixel) != uint(uRTObjectIndex)) return;
  MaterialHit hit = bIndirectHits[pixel];
  if (hit.position.w == 0.0) return;
  MaterialState s = materialStateDefault();
  s.position = hit.position.xyz;
  s.normal = normalize(hit.normal.xyz);
  s.texCoord = materialTexCoord(hit.texCoord.xy);
  s.texCoord1 = s.texCoord;
  materialTraceHooks(s);
#ifdef MATERIAL_TRANSPARENCY_TRACE
  MATERIAL_TRANSPARENCY_TRACE(s, pixel);
#endif
  float4 radiance = MergeRayTrace(s, pixel);
#if defined(MATERIAL_PASS_RT_SECONDARYHIT)
  radiance.rgb *= bInPathState[pixel * 2u].rgb;
#endif
  uint2 packed = uint2(f32tof16(radiance.r) | (f32tof16(radiance.g) << 16), f32tof16(radiance.b) | (f32tof16(radiance.a) << 16));
  interlockedStore2(bRadianceOut, pixel * 2u, packed);
}

#endif
