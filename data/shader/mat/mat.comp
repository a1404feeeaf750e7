// Ray-traced hits of a material: a compute stage for the primary and secondary hit passes
// (passes 10 and 12, one thread per slot of the hit list, shading the slots whose object index
// is this draw item's) and the pixel stage of the primary hit's raster form (pass 11, after
// mat.vert, one fragment per pixel through the stencil), which also writes the colour targets
// of the raster form (the hit's one-bounce estimate under the sky, its normal). Every
// hit runs each present subroutine's hook on the hit's state and then continues the path:
//   - its emission times the path's throughput into the pixel's radiance (the primary hit
//     starts the radiance: emission, alpha 1);
//   - one light ray towards a light chosen uniformly (the diffuse lobe's response times the
//     light's radiance over the choice's probability), traced by the direct trace; a light that
//     casts no shadows adds the same straight into the radiance;
//   - one lobe chosen by its weight (refraction through the surface with its Fresnel
//     reflection, the reflection lobe, or cosine-weighted diffusion) and a direction from it:
//     while the path-flag bit of that kind of lobe says the path goes on (1 reflection, 2
//     transmission), an indirect ray carrying the sky along it times the new throughput, with
//     the throughput in this bounce's path state (from the second bounce on, only by Russian
//     roulette); otherwise a scattering ray carrying the same, added where nothing blocks it
//     (none when it carries nothing).
// Random numbers come from the pixel, the sample's index in the accumulation, the sampler seed
// and the sampler dimension, so a frame does not depend on the order the GPU runs threads in.
//
// Load/store (the path-state output of the bounce): 0 counters, 1 light rays, 2 scattering
// rays, 3 indirect rays, 4 this bounce's path state, 5 radiance.
#include "matcommon.h"
#include "diffusion/sampleLambertian.frag"
#include "merge/raytraceMerge.frag"
#include "../trace/traceCommon.h"
// The path writes exist only in the ray-traced lighting's frames (MATERIAL_TRACE_PATH); a draw of
// the raster form on its own writes its colour targets alone.
#ifdef MATERIAL_TRACE_PATH
// In the pixel stage the load/store registers follow the two colour outputs.
#if defined(MATERIAL_PASS_RT_PRIMARYHIT_RASTER)
#define MAT_LS_COUNTERS 2
#define MAT_LS_LIGHT 3
#define MAT_LS_SCATTER 4
#define MAT_LS_INDIRECT 5
#define MAT_LS_PATH 6
#define TRACE_RADIANCE_SLOT 7
#else
#define MAT_LS_COUNTERS 0
#define MAT_LS_LIGHT 1
#define MAT_LS_SCATTER 2
#define MAT_LS_INDIRECT 3
#define MAT_LS_PATH 4
#define TRACE_RADIANCE_SLOT 5
#endif
#include "../trace/traceRadiance.h"
#endif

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


#ifdef MATERIAL_TRACE_PATH
RWByteAddressBuffer bCountersOut : TRACE_UAV(MAT_LS_COUNTERS);
RWStructuredBuffer<uint4> bLightRaysOut : TRACE_UAV(MAT_LS_LIGHT);
RWStructuredBuffer<uint4> bScatterRaysOut : TRACE_UAV(MAT_LS_SCATTER);
RWStructuredBuffer<uint4> bIndirectRaysOut : TRACE_UAV(MAT_LS_INDIRECT);
RWStructuredBuffer<float4> bPathStateOut : TRACE_UAV(MAT_LS_PATH);

uniform int uRTWidth;
uniform int uBounceRandom;
uniform int uSamplerDimension;
uniform int uSampleIndex;
uniform int uSampleSeed;
uniform int uPathFlags;
// The texture baker's indirect-lighting views: a primary hit adds nothing of its own (emission,
// its light ray, the sky along its next ray); the path's later bounces add as usual.
uniform int uTraceIndirectOnly;
#ifdef ComponentShading
// The component views' shading components at the primary hit (lightingComponentMask): 1 the
// albedo (else white), 2 the diffuse lobe, 4 the reflection lobe, 32 refraction; every bit (255)
// also its emission. The bounces after it shade everything.
uniform int uShadingComponents;
#endif
uniform float uShadowRayOffset;
// Lights are sampled only when the frame's permutation says some shine.
#if defined(SceneHasPointLights) || defined(SceneHasDistantLights)
#define MAT_HIT_LIGHTS
uniform int uLightCountTotal;
uniform int uLightCountPoint;
USE_BUFFER(uint4, bLightData);
#endif

// The sky along a direction (the merge's uniforms).
float3 hitSky(float3 p_direction)
{
  return rayTraceSky(p_direction);
}

// Two numbers of the pixel's low-discrepancy sequence: its sample uSampleIndex of the
// accumulation in the pair of dimensions uSamplerDimension + p_dimension (the bounce's first
// pair plus the hit's own), so the samples of a pixel spread evenly over each choice.
float2 hitRandom(uint p_pixel, uint p_dimension)
{
  return traceSample2(p_pixel, uint(uSampleSeed), uint(uSampleIndex), uint(uSamplerDimension) + p_dimension);
}

float hitLuminance(float3 p_c)
{
  return dot(p_c, float3(0.2126, 0.7152, 0.0722));
}

// Appends a ray to the list of counter word p_counter.
void hitEmitRay(uint p_counter, TraceRayRecord p_ray)
{
  uint slot;
  interlockedAdd(bCountersOut, p_counter, 1u, slot);
  if (slot >= uint(uRTBufferStride)) return;
  uint4 a;
  uint4 b;
  tracePackRay(p_ray, a, b);
  if (p_counter == TRACE_COUNTER_LIGHT) {
    bLightRaysOut[slot * 2u] = a;
    bLightRaysOut[slot * 2u + 1u] = b;
  } else if (p_counter == TRACE_COUNTER_SCATTER) {
    bScatterRaysOut[slot * 2u] = a;
    bScatterRaysOut[slot * 2u + 1u] = b;
  } else {
    bIndirectRaysOut[slot * 2u] = a;
    bIndirectRaysOut[slot * 2u + 1u] = b;
  }
}

#ifdef MAT_HIT_LIGHTS
// Light i towards the point: the direction, its distance (3e38 for distant lights) and the
// light that arrives, in the raster lighting's units (a white light of intensity 1 lights a white
// Lambert surface facing it to 1, so the irradiance is pi times colour times intensity).
// r_shadows: whether the light casts shadows (its light ray is traced) or lights the point
// whatever lies between.
// The record's intensity is per unit of the emitter's area (sphere radius and rectangle lengths in
// its second and third words): times that area it is the whole emitter's, as the raster lights
// with. A spot lights its cone only, softened over the last 1/sharpness of the cone's tangent
// radius as the raster's shadow mask does; it shines along the light's -Z (the cross product of
// its X and Y axes, packed as halves).
float3 hitLightSample(uint p_index, float3 p_position, out float3 r_direction, out float r_distance, out bool r_shadows)
{
  uint4 w0 = bLightData[p_index * 3u];
  uint4 w1 = bLightData[p_index * 3u + 1u];
  uint4 w2 = bLightData[p_index * 3u + 2u];
  float3 v = asfloat(w0.xyz);
  r_shadows = (w2.x & (1u << 24)) != 0u;
  float3 color = float3(float((w2.x >> 16) & 0xFFu), float((w2.x >> 8) & 0xFFu), float(w2.x & 0xFFu));
  float intensity = asfloat(w2.y);
  float radius = traceUnpackHalf2(w0.w).x;
  float2 lengths = traceUnpackHalf2(w1.x);
  float area = radius > 0.0 ? MAT_PI * radius * radius : lengths.x * lengths.y;
  if (area > 0.0) intensity *= area;
  // A light far brighter than any pixel holds (a brightness near the float range, or one that
  // became infinite when packed) saturates here instead of overflowing on the way to the pixel:
  // an infinite or NaN contribution would be dropped as broken and leave what it lights unlit.
  // kMaxLight is still some 1e25 times what the half-float radiance holds.
  const float kMaxLight = 1.0e30;
  intensity = min(intensity, kMaxLight);
  if (int(p_index) < uLightCountPoint) {
    float3 d = v - p_position;
    float d2 = max(dot(d, d), 1e-12);
    r_distance = sqrt(d2);
    r_direction = d / r_distance;
    float2 spot = traceUnpackHalf2(w2.z);
    if (spot.x > 0.0) {
      float2 zs = traceUnpackHalf2(w1.w);
      float3 axisX = float3(traceUnpackHalf2(w1.y), zs.x);
      float3 axisY = float3(traceUnpackHalf2(w1.z), zs.y);
      float3 axis = cross(axisX, axisY);
      float along = dot(r_direction, axis) * rsqrt(max(dot(axis, axis), 1e-12));
      if (along <= 0.0) return float3(0.0, 0.0, 0.0);
      float sinHalf = min(spot.x, 1.0);
      float tanHalf = sinHalf / sqrt(max(1.0 - sinHalf * sinHalf, 1e-8));
      float radial = sqrt(max(1.0 - along * along, 0.0)) / (along * tanHalf);
      float edge = 1.0 - 1.0 / max(spot.y, 1.0);
      intensity *= 1.0 - smoothstep(min(edge, 0.999), 1.0, radial);
    }
    return color * min(intensity * MAT_PI / d2, kMaxLight / 255.0);
  }
  r_direction = normalize(v);
  r_distance = 3.0e38;
  return color * min(intensity * MAT_PI, kMaxLight / 255.0);
}
#endif

// How much of the way to the smooth surface (p_smooth, along the outward face normal) a light ray
// towards p_light starts: all of it where the light grazes the flat triangle or lies behind it,
// none once the triangle faces the light by a tenth (there its own plane keeps the ray clear).
float hitSmoothShare(float3 p_smooth, float3 p_light)
{
  float height = length(p_smooth);
  if (height <= 0.0) return 0.0;
  return saturate(1.0 - 10.0 * dot(p_smooth / height, p_light));
}

// Dielectric Fresnel reflectance for the cosine on the incoming side and the index ratio.
float hitFresnel(float p_cos, float p_eta)
{
  float sin2 = p_eta * p_eta * max(1.0 - p_cos * p_cos, 0.0);
  if (sin2 >= 1.0) return 1.0;
  float cosT = sqrt(1.0 - sin2);
  float rs = (p_eta * p_cos - cosT) / (p_eta * p_cos + cosT);
  float rp = (p_cos - p_eta * cosT) / (p_cos + p_eta * cosT);
  return 0.5 * (rs * rs + rp * rp);
}

#ifdef MATERIAL_TRACE_SHADOW_CATCHER
// A camera ray's hit on a shadow catcher: the pixel shows what lies behind the catcher,
// transparent (drawn primary hits composite over the background, so that is black here; the
// camera trace left the background in the hit's colour), and each ray towards the light the
// catcher would receive that is blocked takes its share of it (TRACE_RAY_ALPHA): on average the
// pixel shows the background times the unblocked share of the catcher's light, and its alpha is
// the shadow. That light is the lights' (one ray to a light chosen by what it gives here;
// unshadowed lights are never blocked) and, weighed by uShadowCatcherSkyShadow, the sky's (one
// cosine-weighted ray); a catcher that receives no light at all shows no shadow.
// With "Indirect Shadow" (uShadowCatcherIndirect) the catcher also shows what the scene's objects
// send it, added over that: while the bounce's path flags let reflected paths go on, its path
// goes on in one lobe, its reflection (by its specular settings and roughness) or its white
// diffusion, and what the path meets adds its light as any bounce does; what it finds of the sky
// is the background already shown, so a path that leaves the scene adds nothing. In the
// diffusion the path's ray is the sky's shadow ray as well.
void hitShadeShadowCatcher(MaterialState s, uint p_pixel, float3 p_view, float3 p_geometric, float3 p_smooth,
                           bool p_inside)
{
  float3 behind = float3(0.0, 0.0, 0.0);
#if !defined(MATERIAL_PASS_RT_PRIMARYHIT_RASTER)
  behind = traceLoadRadiance(p_pixel, uint(uRTWidth)).rgb;
#endif
  traceStoreRadiance(p_pixel, uint(uRTWidth), float4(behind, 0.0));
  float lights = 0.0;
#ifdef MAT_HIT_LIGHTS
  for (int i = 0; i < uLightCountTotal; ++i) {
    float3 l;
    float distance;
    bool shadows;
    float3 arriving = hitLightSample(uint(i), s.position, l, distance, shadows);
    lights += hitLuminance(arriving) * saturate(dot(s.normal, l)) / MAT_PI;
  }
#endif
  float sky = max(uShadowCatcherSkyShadow, 0.0) * hitLuminance(hitSky(s.normal));
  float total = lights + sky;
  bool indirect = uShadowCatcherIndirect != 0 && (uint(uPathFlags) & 1u) != 0u;
  if (!(total > 1e-12 || indirect) || uTraceIndirectOnly != 0) return;
#ifdef MAT_HIT_LIGHTS
  if (lights > 0.0) {
    // The light whose running sum passes u x the lights' total.
    float pick = hitRandom(p_pixel, 0u).x * lights;
    float3 l = float3(0.0, 1.0, 0.0);
    float distance = 0.0;
    bool shadows = false;
    for (int i = 0; i < uLightCountTotal; ++i) {
      float3 arriving = hitLightSample(uint(i), s.position, l, distance, shadows);
      float share = hitLuminance(arriving) * saturate(dot(s.normal, l)) / MAT_PI;
      if (share <= 0.0) continue;
      pick -= share;
      if (pick < 0.0) break;
    }
    if (shadows) {
      TraceRayRecord ray;
      float3 lift = p_inside ? float3(0.0, 0.0, 0.0) : p_smooth * hitSmoothShare(p_smooth, l);
      ray.origin = traceOffsetOrigin(s.position + lift, s.normal, l) + s.normal * uShadowRayOffset;
      ray.pixel = p_pixel;
      ray.direction = l;
      ray.contribution = float3(lights / total, 0.0, 0.0);
      ray.flags = TRACE_RAY_ALPHA;
      ray.tmax = distance < 3.0e38 ? distance * 0.9999 : distance;
      hitEmitRay(TRACE_COUNTER_LIGHT, ray);
    }
  }
#endif
  // The chance of the reflection lobe for the path that goes on, and the diffusion's share of the
  // light (what the reflection leaves of it at this view).
  float reflection = 0.0;
  float3 diffuseShare = float3(1.0, 1.0, 1.0);
#ifdef MATERIAL_TRACE_REFLECTION
  if (indirect) {
    reflection = clamp(hitLuminance(s.reflectivity), 0.0, 0.9);
    float3 lobeAlbedo = float3(0.0, 0.0, 0.0);
    MATERIAL_TRACE_REFLECTION(materialConservingState(s), p_view, float2(0.5, 0.5), lobeAlbedo);
    diffuseShare = 1.0 - saturate(lobeAlbedo) * s.conserve;
  }
#endif
  TraceRayRecord ray;
  ray.pixel = p_pixel;
  ray.tmax = 3.0e38;
  if (hitRandom(p_pixel, 2u).x < reflection) {
#ifdef MATERIAL_TRACE_REFLECTION
    float3 weight = float3(0.0, 0.0, 0.0);
    float3 direction = MATERIAL_TRACE_REFLECTION(s, p_view, hitRandom(p_pixel, 3u), weight);
    weight /= reflection;
    if (dot(direction, direction) < 1e-8 || dot(direction, s.normal) <= 0.0 || hitLuminance(weight) <= 0.0) return;
    ray.direction = normalize(direction);
    ray.origin = traceOffsetOrigin(s.position, p_geometric, ray.direction);
    ray.contribution = float3(0.0, 0.0, 0.0);
    ray.flags = 0u;
    bPathStateOut[p_pixel * 2u] = float4(weight, 0.0);
    bPathStateOut[p_pixel * 2u + 1u] = float4(0.0, 0.0, 0.0, 0.0);
    hitEmitRay(TRACE_COUNTER_INDIRECT, ray);
#endif
    return;
  }
  if (sky > 0.0 || indirect) {
    float pdf = 0.0;
    float diffuseChance = 1.0 - reflection;
    float3 direction = normalize(DiffusionLambertianSample(s.normal, hitRandom(p_pixel, 3u), pdf));
    ray.origin = traceOffsetOrigin(s.position, p_geometric, direction);
    ray.direction = direction;
    ray.contribution = float3(sky > 0.0 ? sky / total / diffuseChance : 0.0, 0.0, 0.0);
    ray.flags = sky > 0.0 ? TRACE_RAY_ALPHA : 0u;
    // The bounce's indirect list when the path goes on (what the ray meets then shades with the
    // diffusion's throughput with "Indirect Shadow", else with none, adding nothing), else the
    // scattering list.
    if ((uint(uPathFlags) & 1u) != 0u) {
      float3 throughput = indirect ? s.albedo * diffuseShare / diffuseChance : float3(0.0, 0.0, 0.0);
      bPathStateOut[p_pixel * 2u] = float4(throughput, 0.0);
      bPathStateOut[p_pixel * 2u + 1u] = float4(0.0, 0.0, 0.0, 0.0);
      hitEmitRay(TRACE_COUNTER_INDIRECT, ray);
    } else {
      hitEmitRay(TRACE_COUNTER_SCATTER, ray);
    }
  }
}
#endif

// Continues the path of pixel p_pixel from a hit with state s, reached along p_rayDirection
// with p_throughput; p_primary: the radiance starts here. p_smooth: from the hit to the smooth
// surface its interpolated normal stands for (0 where the normal is the triangle's own); light
// rays leave from there where the light grazes the flat triangle, so that the triangles around a
// terminator do not shadow each other in facets. p_face: the triangle's own normal on the side
// of s.normal, which tells whether the ray meets the surface from inside; an interpolated normal
// turns away from the view at every silhouette of a smooth mesh seen from outside.
void hitShade(MaterialState s, uint p_pixel, float3 p_rayDirection, float3 p_throughput, bool p_primary,
              float3 p_smooth, float3 p_face)
{
  float3 geometric = s.normal;
  float3 view = -p_rayDirection;
  bool inside = dot(view, p_face) < 0.0;
  s.normal = inside ? -geometric : geometric;
  bool direct = !(p_primary && uTraceIndirectOnly != 0);
  uint components = 255u;
#ifdef ComponentShading
  if (p_primary) components = uint(uShadingComponents);
#endif
  if ((components & 1u) == 0u) s.albedo = float3(1.0, 1.0, 1.0);
  if (components != 255u) s.emission = float3(0.0, 0.0, 0.0);
#ifdef MATERIAL_TRACE_SHADOW_CATCHER
  if (p_primary) {
    hitShadeShadowCatcher(s, p_pixel, view, geometric, p_smooth, inside);
    return;
  }
#endif
  float3 radiance = direct ? p_throughput * s.emission : float3(0.0, 0.0, 0.0);
  if (p_primary)
    traceStoreRadiance(p_pixel, uint(uRTWidth), float4(radiance, 1.0));
  else
    traceAddRadiance(p_pixel, uint(uRTWidth), radiance);

  float transmission = 0.0;
#ifdef MATERIAL_TRACE_TRANSMISSION
  transmission = saturate(s.transmissivity);
#endif
  float reflection = 0.0;
#ifdef MATERIAL_TRACE_REFLECTION
  reflection = (1.0 - transmission) * clamp(hitLuminance(s.reflectivity), 0.0, 0.9);
#endif
  float diffuse = max(1.0 - transmission - reflection, 0.0);
#ifdef Unlit
  diffuse = 0.0;
#endif
  // The diffuse lobe's share of the light (the numbers above are the lobes' chances): what the
  // transmission leaves, less what the reflection lobe takes at this view (its directional
  // albedo) where the material conserves energy, as the raster merge shares it.
  float3 diffuseShare = float3(1.0, 1.0, 1.0) * (1.0 - transmission);
#ifdef MATERIAL_TRACE_REFLECTION
  float3 lobeAlbedo = float3(0.0, 0.0, 0.0);
  MATERIAL_TRACE_REFLECTION(materialConservingState(s), view, float2(0.5, 0.5), lobeAlbedo);
  diffuseShare *= 1.0 - saturate(lobeAlbedo) * s.conserve;
#endif
  // The clear coat lies over every lobe above: it reflects its directional albedo at this view
  // and passes on the rest, as the raster merge layers it. Its lobe is chosen with the chance
  // coat (its albedo's luminance), the lobes below share what is left of the choice.
  float coat = 0.0;
  float3 coatAlbedo = float3(0.0, 0.0, 0.0);
#if defined(MATERIAL_TRACE_REFLECTION_SECONDARY) && !defined(Unlit)
  MATERIAL_TRACE_REFLECTION_SECONDARY(s, view, float2(0.5, 0.5), coatAlbedo);
  coatAlbedo = saturate(coatAlbedo);
  coat = clamp(hitLuminance(coatAlbedo), 0.0, 0.9);
#endif
  float3 coatPasses = 1.0 - coatAlbedo;
  // A lobe the view leaves out ends the paths that choose it.
  bool diffuseShown = (components & 2u) != 0u;
  bool reflectionShown = (components & 4u) != 0u;
  bool transmissionShown = (components & 32u) != 0u;

#ifdef MAT_HIT_LIGHTS
  // The light ray: the diffuse lobe's share and what the reflection lobe reflects of the light
  // (lights are points to the paths: no reflected ray ever meets one).
  bool reflectsLights = false;
#if defined(MATERIAL_TRACE_REFLECTION_LIGHT) && !defined(Unlit)
  reflectsLights = reflectionShown && transmission < 1.0;
#endif
  bool diffuseLit = diffuseShown && diffuse > 0.0;
  bool coatLit = reflectionShown && coat > 0.0;
  if (direct && (diffuseLit || reflectsLights || coatLit) && uLightCountTotal > 0) {
    float2 u = hitRandom(p_pixel, 0u);
    uint index = min(uint(u.x * float(uLightCountTotal)), uint(uLightCountTotal - 1));
    float3 l;
    float distance;
    bool shadows;
    float3 arriving = hitLightSample(index, s.position, l, distance, shadows);
    float3 response = float3(0.0, 0.0, 0.0);
    if (diffuseLit) {
#ifdef MATERIAL_TRACE_DIFFUSE
      response = MATERIAL_TRACE_DIFFUSE(s, view, l) * diffuseShare;
#else
      response = s.albedo * (saturate(dot(s.normal, l)) / MAT_PI) * diffuseShare;
#endif
    }
#if defined(MATERIAL_TRACE_REFLECTION_LIGHT) && !defined(Unlit)
    if (reflectsLights) response += MATERIAL_TRACE_REFLECTION_LIGHT(s, view, l) * (1.0 - transmission);
#endif
    response *= coatPasses;
#if defined(MATERIAL_TRACE_REFLECTION_LIGHT_SECONDARY) && !defined(Unlit)
    if (coatLit) response += MATERIAL_TRACE_REFLECTION_LIGHT_SECONDARY(s, view, l);
#endif
    float3 contribution = p_throughput * response * arriving * float(uLightCountTotal);
    if (dot(s.normal, l) > 0.0 && hitLuminance(contribution) > 0.0 && !shadows) {
      // A light without shadows is not occluded: no light ray is traced.
      traceAddRadiance(p_pixel, uint(uRTWidth), contribution);
    } else if (dot(s.normal, l) > 0.0 && hitLuminance(contribution) > 0.0) {
      TraceRayRecord ray;
      // Seen from behind, the smooth surface lies on the other side: the ray leaves the hit itself.
      float3 lift = inside ? float3(0.0, 0.0, 0.0) : p_smooth * hitSmoothShare(p_smooth, l);
      ray.origin = traceOffsetOrigin(s.position + lift, s.normal, l) + s.normal * uShadowRayOffset;
      ray.pixel = p_pixel;
      ray.direction = l;
      ray.contribution = contribution;
      ray.flags = 0u;
      ray.tmax = distance < 3.0e38 ? distance * 0.9999 : distance;
      hitEmitRay(TRACE_COUNTER_LIGHT, ray);
    }
  }
#endif

  // One lobe and a direction from it.
  float2 choice = hitRandom(p_pixel, 2u);
  float2 u = hitRandom(p_pixel, 3u);
  float3 direction = float3(0.0, 0.0, 0.0);
  float3 weight = float3(0.0, 0.0, 0.0);
  uint kind = 1u;  // 1 reflection, 2 transmission
  bool coated = choice.x < coat;
  if (!coated) choice.x = (choice.x - coat) / (1.0 - coat);
  if (coated) {
#ifdef MATERIAL_TRACE_REFLECTION_SECONDARY
    direction = MATERIAL_TRACE_REFLECTION_SECONDARY(s, view, u, weight);
    weight /= coat;
#endif
  } else if (choice.x < transmission) {
    kind = 2u;
#ifdef MATERIAL_TRACE_REFRACTION_INDEX
    float ior = MATERIAL_TRACE_REFRACTION_INDEX(s);
    float outside = max(MATERIAL_TRACE_MEDIUM_IOR, 1e-3);
    float eta = inside ? ior / outside : outside / ior;
    float cosI = saturate(dot(view, s.normal));
    float fresnel = hitFresnel(cosI, eta);
    if (choice.y < fresnel) {
      direction = reflect(-view, s.normal);
      weight = float3(1.0, 1.0, 1.0);
    } else {
      direction = refract(-view, s.normal, eta);
      weight = inside ? float3(1.0, 1.0, 1.0) : MATERIAL_TRACE_REFRACTION_TINT(s);
    }
#else
#ifdef MATERIAL_TRACE_TRANSMISSION
    direction = MATERIAL_TRACE_TRANSMISSION(s, view, u, weight);
#endif
#endif
  } else if (choice.x < transmission + reflection) {
#ifdef MATERIAL_TRACE_REFLECTION
    direction = MATERIAL_TRACE_REFLECTION(s, view, u, weight);
    weight /= max(reflection, 1e-6);
#endif
  } else if (diffuse > 0.0) {
    float pdf = 0.0;
    direction = DiffusionLambertianSample(s.normal, u, pdf);
#ifdef MATERIAL_TRACE_DIFFUSE
    if (pdf > 1e-6) weight = MATERIAL_TRACE_DIFFUSE(s, view, direction) / pdf;
#else
    weight = s.albedo;
#endif
    weight *= diffuseShare / max(diffuse, 1e-6);
  }
  if (!coated) weight *= coatPasses / (1.0 - coat);
  bool shown = coated ? reflectionShown
                      : kind == 2u ? transmissionShown
                                   : choice.x < transmission + reflection ? reflectionShown : diffuseShown;
  float3 throughput = p_throughput * weight;
  if (!shown || dot(direction, direction) < 1e-8 || hitLuminance(throughput) <= 0.0) return;
  bool continues = (uint(uPathFlags) & kind) != 0u;
  // From the second bounce's hit on (path flag 4) a path that goes on survives with the
  // probability min(sqrt(largest throughput channel), 1) and carries its throughput over that
  // probability (Russian roulette): dim paths end early at no cost in expectation.
  if (continues && (uint(uPathFlags) & 4u) != 0u) {
    float survival = min(sqrt(max(throughput.r, max(throughput.g, throughput.b))), 1.0);
    if (hitRandom(p_pixel, 1u).x >= survival) return;
    throughput /= survival;
  }
  direction = normalize(direction);
  TraceRayRecord ray;
  ray.origin = traceOffsetOrigin(s.position, geometric, direction);
  ray.pixel = p_pixel;
  ray.direction = direction;
  ray.contribution = direct ? throughput * hitSky(direction) : float3(0.0, 0.0, 0.0);
  ray.flags = TRACE_RAY_SKY;
  ray.tmax = 3.0e38;
  if (continues) {
    bPathStateOut[p_pixel * 2u] = float4(throughput, 0.0);
    bPathStateOut[p_pixel * 2u + 1u] = float4(0.0, 0.0, 0.0, 0.0);
    hitEmitRay(TRACE_COUNTER_INDIRECT, ray);
  } else if (direct && hitLuminance(ray.contribution) > 0.0) {
    // A scattering ray only adds its contribution: one that carries nothing is not traced.
    hitEmitRay(TRACE_COUNTER_SCATTER, ray);
  }
}

#endif

#if defined(MATERIAL_PASS_RT_PRIMARYHIT_RASTER)

// The depth (equal to the prepass's) and the stencil (one fragment per pixel) are tested before
// this stage runs: its ray and radiance writes are not undone by a later failed test, so a
// fragment hidden behind the visible surface, run to the end before being dropped, would add a
// second light ray and path to its pixel.
HINT_EARLYDEPTHSTENCIL
BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float3, inNormal)
  INPUT2(float4, inTangent)
  INPUT3(float2, inTexCoord)
  INPUT4(float4, inColor)
  INPUT5(float2, inTexCoord1)
  INPUT6(float3, inNormalSquare)
  INPUT7(float3, inNormalCross)
  INPUT8(float3, inTangentPlane)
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
  float3 rayDirection = -materialView(s.position);
  // The colour targets keep the hit's one-bounce estimate under the sky and its normal and
  // distance; the path goes on through the ray lists.
  OUT_COLOR0 = MergeRayTrace(s, pixel.y * 65536u + pixel.x);
  OUT_COLOR1 = float4(s.normal, length(s.position));
#ifdef MATERIAL_TRACE_PATH
  // The point of the smooth surface over this one (the mean of its projections onto the corners'
  // tangent planes, weighted as the corners are here): P + sum w_i ((p_i - P) . n_i) n_i. Only a
  // lift out of the triangle's face counts; where the corners' normals are the face's it is 0.
  float3x3 normalSquares = float3x3(inNormalSquare.x, inNormalCross.x, inNormalCross.y,
                                    inNormalCross.x, inNormalSquare.y, inNormalCross.z,
                                    inNormalCross.y, inNormalCross.z, inNormalSquare.z);
  float3 lift = inTangentPlane - mul(normalSquares, inPosition);
  float3 face = cross(ddx(inPosition), ddy(inPosition));
  face = dot(face, face) > 0.0 ? normalize(face) : s.normal;
  if (dot(face, s.normal) < 0.0) face = -face;
  float height = dot(lift, face);
  float3 lifted = height > 0.0 && all(lift == lift) ? face * height : float3(0.0, 0.0, 0.0);
  hitShade(s, pixel.y * uint(uRTWidth) + pixel.x, rayDirection, float3(1.0, 1.0, 1.0), true, lifted, face);
#endif
}

#elif defined(MATERIAL_TRACE_PATH)

#if defined(TypedObjectIndexLoad8) || defined(TypedObjectIndexLoad16)
USE_TYPEDBUFFER(uint, bObjectIndices);
#else
USE_BUFFER(uint, bObjectIndices);
#endif
USE_BUFFER(uint4, bIndirectHits);
#if defined(MATERIAL_PASS_RT_SECONDARYHIT)
USE_BUFFER(float4, bInPathState);
#endif

COMPUTE(64, 1, 1)
{
  uint slot = DISPATCH_THREAD_ID.x;
  if (slot >= interlockedLoad(bCountersOut, TRACE_COUNTER_HIT) || slot >= uint(uRTBufferStride)) return;
  if (bObjectIndices[slot] != uint(uRTObjectIndex)) return;
  uint4 a = bIndirectHits[slot * 2u];
  uint4 b = bIndirectHits[slot * 2u + 1u];
  uint pixel = a.w;
  MaterialState s = materialStateDefault();
  s.position = asfloat(a.xyz);
  s.normal = traceOctDecode(b.x);
  float3 up = abs(s.normal.z) < 0.999 ? float3(0.0, 0.0, 1.0) : float3(1.0, 0.0, 0.0);
  s.tangent = normalize(cross(up, s.normal));
  s.bitangent = cross(s.normal, s.tangent);
  s.texCoord = materialTexCoord(traceUnpackHalf2(b.z));
  s.texCoord1 = s.texCoord;
  materialTraceHooks(s);
#ifdef MATERIAL_TRANSPARENCY_TRACE
  MATERIAL_TRANSPARENCY_TRACE(s, pixel);
#endif
#if defined(MATERIAL_PASS_RT_SECONDARYHIT)
  hitShade(s, pixel, traceOctDecode(b.y), bInPathState[pixel * 2u].rgb, false, float3(0.0, 0.0, 0.0), s.normal);
#else
  hitShade(s, pixel, traceOctDecode(b.y), float3(1.0, 1.0, 1.0), true, float3(0.0, 0.0, 0.0), s.normal);
#endif
}

#else

// Without the frame's path buffers the hit passes have nothing to shade.
COMPUTE(64, 1, 1)
{
}

#endif
