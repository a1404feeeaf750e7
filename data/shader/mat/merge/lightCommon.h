// The raster light uniforms (bound by the light packing) and the direct light they give a
// surface with Lambert diffusion and a simple specular lobe.
#ifndef MAT_LIGHT_COMMON_H
#define MAT_LIGHT_COMMON_H

#define MAT_MAX_LIGHTS 64
uniform int uLightCount;
uniform int uLightShadowCount;
uniform float4 uLightPosition[MAT_MAX_LIGHTS];
uniform float4 uLightX[MAT_MAX_LIGHTS];
uniform float4 uLightY[MAT_MAX_LIGHTS];
uniform float3 uLightColor[MAT_MAX_LIGHTS];
uniform float4 uLightSize[MAT_MAX_LIGHTS];
// The screen-space shadow mask: layer i holds what reaches the surface of light i (its
// occlusion, spot cone and gel colour) for the first uLightShadowCount lights.
USE_TEXTURE2DARRAY(tShadow);

// What light i's mask lets through at the surface; lights without a layer pass everything.
// Without shadow masks in the frame (LightingWithoutShadowMasks) uLightShadowCount is 0.
float3 materialLightMask(MaterialState s, int p_light)
{
#ifdef LightingWithoutShadowMasks
  return float3(1.0, 1.0, 1.0);
#else
  if (p_light >= uLightShadowCount) return float3(1.0, 1.0, 1.0);
  return texture2DArrayLod(tShadow, float3(s.screenCoord, float(p_light)), 0.0).rgb;
#endif
}

// The cone of light i at the surface, for a spot light that has no shadow-mask layer to carry it
// (past the frame's layers, or a frame without masks): the same cone as the layer's, a square
// perspective of the full spot angle whose edge softens over the last 1/sharpness of its radius;
// nothing behind the light. uLightX.w holds the cosine of half the spot angle (-1 for the other
// kinds), uLightY.w the sharpness; the light looks down its negative Z axis.
float materialSpotCone(float3 p_fromLight, int p_light)
{
  float cosine = uLightX[p_light].w;
  if (cosine <= -1.0) return 1.0;
  float3 axisX = uLightX[p_light].xyz;
  float3 axisY = uLightY[p_light].xyz;
  float forward = -dot(p_fromLight, cross(axisX, axisY));
  if (forward <= 0.0) return 0.0;
  float tangent = max(sqrt(max(1.0 - cosine * cosine, 0.0)) / max(cosine, 1e-6), 1e-5);
  float radial = length(float2(dot(p_fromLight, axisX), dot(p_fromLight, axisY))) / (forward * tangent);
  float edge = 1.0 - 1.0 / max(uLightY[p_light].w, 1.0);
  return 1.0 - smoothstep(min(edge, 0.999), 1.0, radial);
}

// The direct light of every light on the surface, each through its own shadow mask. The diffusion
// and reflection subroutines give their lobes through hooks, multiplied by the light's radiance
// here (its irradiance over pi: a white light of intensity 1 lights a white Lambert surface
// facing it to 1). The diffusion's MATERIAL_DIFFUSION_LIGHT returns the reflected fraction times
// the cosine (pi times its BRDF); MATERIAL_REFLECTION_LIGHT, the clear coat's
// MATERIAL_REFLECTION_LIGHT_SECONDARY and MATERIAL_SHEEN_LIGHT return their BRDF times the
// cosine, taken pi times, so that a highlight is what the lobe reflects of the same irradiance.
// The base's lobes go to diffuseLight and specularLight, the clear coat's to coatLight and the
// sheen's to sheenLight, which the merge lays over the layers below them.
// The light a transmission lets through from behind comes from MATERIAL_TRANSMISSION_LIGHT.
// Without a diffusion hook the surface is Lambertian; without a reflection hook it has no
// specular lobe.
void materialDirectLight(inout MaterialState s)
{
  float3 view = materialView(s.position);
  for (int i = 0; i < min(uLightCount, MAT_MAX_LIGHTS); ++i)
  {
    float4 p = uLightPosition[i];
    float3 toLight = p.w > 0.0 ? p.xyz - s.position : p.xyz;
    float distanceSquared = p.w > 0.0 ? max(dot(toLight, toLight), 1e-8) : 1.0;
    float3 l = normalize(toLight);
    float3 radiance = uLightColor[i] / distanceSquared * materialLightMask(s, i);
#ifndef LightingWithoutShadowMasks
    if (i >= uLightShadowCount)
#endif
    if (p.w > 0.0) radiance *= materialSpotCone(-toLight, i);
#ifdef MATERIAL_DIFFUSION_LIGHT
    s.diffuseLight += radiance * MATERIAL_DIFFUSION_LIGHT(s, view, l);
#else
    s.diffuseLight += radiance * saturate(dot(s.normal, l));
#endif
#ifdef MATERIAL_REFLECTION_LIGHT
    s.specularLight += radiance * (MAT_PI * MATERIAL_REFLECTION_LIGHT(s, view, l));
#endif
#ifdef MATERIAL_REFLECTION_LIGHT_SECONDARY
    s.coatLight += radiance * (MAT_PI * MATERIAL_REFLECTION_LIGHT_SECONDARY(s, view, l));
#endif
#ifdef MATERIAL_SHEEN_LIGHT
    s.sheenLight += radiance * (MAT_PI * MATERIAL_SHEEN_LIGHT(s, view, l));
#endif
#ifdef MATERIAL_TRANSMISSION_LIGHT
    s.transmittedLight += radiance * MATERIAL_TRANSMISSION_LIGHT(s, view, l);
#endif
  }
}

#endif
