// Pixel stage of the raster material passes. The state of the surface is built from the
// varyings, each present subroutine's source (included before this file) refines it through its
// hook macro, and the pass's merge source writes the pass's targets:
//   prepass            normal, depth, vertex, reflectivity-gloss, albedo (prepass.h)
//   ray-traced occlusion prepass: feature, depth, vertex; ray-traced prepass: depth, primitive id
//   scatter            scatter light, colour, direction
//   shadow map         the distance from the light's eye
//   export             the eight texture-space maps of the web-viewer package (merge/exportMerge.frag)
//   light              colour; in the indirect pass (IndirectLightingMask) also the coverage mask
//   others             one colour target
#include "matcommon.h"

#if defined(MATERIAL_PASS_PREPASS)
  #define MATERIAL_TARGETS OUTPUT_COLOR0(float4) OUTPUT_COLOR1(float4) OUTPUT_COLOR2(float4) OUTPUT_COLOR3(float4) OUTPUT_COLOR4(float4)
#elif defined(MATERIAL_PASS_EXPORT)
  #define MATERIAL_TARGETS OUTPUT_COLOR0(float4) OUTPUT_COLOR1(float4) OUTPUT_COLOR2(float4) OUTPUT_COLOR3(float4) OUTPUT_COLOR4(float4) OUTPUT_COLOR5(float4) OUTPUT_COLOR6(float4) OUTPUT_COLOR7(float4)
#elif defined(MATERIAL_PASS_PREPASS_RTAO) || defined(MATERIAL_PASS_SCATTER)
  #define MATERIAL_TARGETS OUTPUT_COLOR0(float4) OUTPUT_COLOR1(float4) OUTPUT_COLOR2(float4)
#elif defined(MATERIAL_PASS_PREPASS_RT) || (defined(MATERIAL_PASS_LIGHT) && defined(IndirectLightingMask))
  #define MATERIAL_TARGETS OUTPUT_COLOR0(float4) OUTPUT_COLOR1(float4)
#else
  #define MATERIAL_TARGETS OUTPUT_COLOR0(float4)
#endif

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float3, inNormal)
  INPUT2(float4, inTangent)
  INPUT3(float2, inTexCoord)
  INPUT4(float4, inColor)
  INPUT5(float2, inTexCoord1)
  MATERIAL_TARGETS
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
  s.screenCoord = (IN_POSITION.xy + uScreenTexCoordScaleBias.zw) * uScreenTexCoordScaleBias.xy;
  const float3 geometricNormal = s.normal;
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
#ifdef MATERIAL_ANISOTROPY
  MATERIAL_ANISOTROPY(s);
#endif
#ifdef MATERIAL_SHEEN
  MATERIAL_SHEEN(s);
#endif
#ifdef MATERIAL_FILM
  MATERIAL_FILM(s);
#endif
#ifdef MATERIAL_GLINTS
  MATERIAL_GLINTS(s);
#endif
#ifdef MATERIAL_CUSTOM
  MATERIAL_CUSTOM(s);
#endif
#ifdef MATERIAL_TRANSPARENCY
  MATERIAL_TRANSPARENCY(s, IN_POSITION);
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
#ifdef MATERIAL_TRANSMISSION
  MATERIAL_TRANSMISSION(s);
#endif
#if defined(MATERIAL_PASS_PREPASS)
  MergePrepass(s, IN_POSITION, OUT_COLOR0, OUT_COLOR1, OUT_COLOR2, OUT_COLOR3, OUT_COLOR4);
#elif defined(MATERIAL_PASS_PREPASS_RTAO)
  MergePrepassRTAO(s, IN_POSITION, OUT_COLOR0, OUT_COLOR1, OUT_COLOR2);
#elif defined(MATERIAL_PASS_PREPASS_RT)
  MergePrepassRT(s, IN_POSITION, IN_PRIMITIVEID, OUT_COLOR0, OUT_COLOR1);
#elif defined(MATERIAL_PASS_SCATTER)
  MergeScatter(s, OUT_COLOR0, OUT_COLOR1, OUT_COLOR2);
#elif defined(MATERIAL_PASS_SHADOWMAP)
  OUT_COLOR0 = MergeShadowMap(s);
#elif defined(MATERIAL_PASS_LIGHT)
  OUT_COLOR0 = MergeLight(s, IN_POSITION);
#ifdef IndirectLightingMask
  // The indirect pass also marks the pixels it covers (red), blended as the colour is.
  OUT_COLOR1 = float4(1.0, 0.0, 0.0, OUT_COLOR0.a);
#endif
#elif defined(MATERIAL_PASS_WIREFRAME)
  OUT_COLOR0 = MergeWireframe(s);
#elif defined(MATERIAL_PASS_EXPORT)
  MergeExport(s, OUT_COLOR0, OUT_COLOR1, OUT_COLOR2, OUT_COLOR3, OUT_COLOR4, OUT_COLOR5, OUT_COLOR6, OUT_COLOR7);
#elif defined(MATERIAL_PASS_COMPONENTVIEW)
  #ifndef MATERIAL_TRANSPARENCY
  // Without a transparency subroutine the surface is opaque, whatever alpha its albedo map has.
  s.alpha = 1.0;
  #endif
  OUT_COLOR0 = MergeComponentView(s, geometricNormal);
#else
  // Render to texture: the surface's albedo and coverage.
  OUT_COLOR0 = float4(s.albedo, s.alpha);
#endif
}
