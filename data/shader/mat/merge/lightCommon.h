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

void materialDirectLight(inout MaterialState s)
{
  float3 view = normalize(uLightSpaceCameraPosition.xyz - s.position * uLightSpaceCameraPosition.w);
  for (int i = 0; i < min(uLightCount, MAT_MAX_LIGHTS); ++i)
  {
    float4 p = uLightPosition[i];
    float3 toLight = p.w > 0.0 ? p.xyz - s.position : p.xyz;
    float distanceSquared = p.w > 0.0 ? max(dot(toLight, toLight), 1e-8) : 1.0;
    float3 l = normalize(toLight);
    float nl = saturate(dot(s.normal, l));
    float3 radiance = uLightColor[i] * (nl / distanceSquared);
    s.diffuseLight += radiance;
    float3 h = normalize(l + view);
    float power = exp2(10.0 * s.gloss + 1.0);
    s.specularLight += radiance * pow(saturate(dot(s.normal, h)), power) * (power + 8.0) / 8.0;
  }
}

#endif
