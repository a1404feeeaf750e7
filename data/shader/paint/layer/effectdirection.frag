// The direction generator: how much the surface faces uDirection, 0.5 + 0.5 (n . d) with n the
// normal decoded from the map (the input stage's scale and bias): the object-space map as it
// stands, the tangent-space map turned into object space through the surface's tangent frame.
// Then the input-map adjustments (sharpen, contrast about the centre, intensity, invert) and the
// channel gradient.
uniform float uIntensityDIR;
uniform float uInvertDIR;
uniform float uContrastDIR;
uniform float uContrastCenterDIR;
uniform float uBlurOrSharpDIR;
uniform float uSharpnessDIR;
uniform float4 uDirection;
uniform int uObjectSpaceNormals;
uniform float4 uInputScaleINPUT_NORMAL_OBJECT;
uniform float4 uInputBiasINPUT_NORMAL_OBJECT;
uniform float4 uInputScaleINPUT_NORMAL;
uniform float4 uInputBiasINPUT_NORMAL;

#define GEN_NO_MAIN
#define GEN_MAP_VALUE(value, texel) value.x
#define GEN_INTENSITY uIntensityDIR
#define GEN_INVERT uInvertDIR
#define GEN_CONTRAST uContrastDIR
#define GEN_CENTER uContrastCenterDIR
#define GEN_BLUR_OR_SHARP uBlurOrSharpDIR
#define GEN_SHARPNESS uSharpnessDIR
#include "generatorbase.h"

float directionFacing(int2 p_texel, float3 p_normal, float4 p_tangent)
{
  float4 v = generatorTexelAt(p_texel);
  if (uGeneratorMapSRGB != 0) v.xyz = layerLinearToSrgb(v.xyz);
  float3 n;
  if (uObjectSpaceNormals != 0) {
    n = v.xyz * uInputScaleINPUT_NORMAL_OBJECT.xyz + uInputBiasINPUT_NORMAL_OBJECT.xyz;
  } else {
    float3 t = v.xyz * uInputScaleINPUT_NORMAL.xyz + uInputBiasINPUT_NORMAL.xyz;
    float3 normal = normalize(p_normal + float3(0.0, 0.0, 1e-12));
    float3 tangent = p_tangent.xyz - normal * dot(normal, p_tangent.xyz);
    float length2 = dot(tangent, tangent);
    // A mesh without tangents: any direction across the normal.
    if (length2 > 1e-12)
      tangent *= rsqrt(length2);
    else
      tangent = abs(normal.z) < 0.9 ? normalize(cross(float3(0.0, 0.0, 1.0), normal)) : float3(1.0, 0.0, 0.0);
    float3 bitangent = cross(normal, tangent) * (p_tangent.w < 0.0 ? -1.0 : 1.0);
    n = tangent * t.x + bitangent * t.y + normal * t.z;
  }
  float len = length(n);
  n = len > 1e-6 ? n / len : float3(0.0, 0.0, 1.0);
  return 0.5 + 0.5 * dot(n, uDirection.xyz);
}

float directionValue(int2 p_texel, float3 p_normal, float4 p_tangent)
{
  float v = directionFacing(p_texel, p_normal, p_tangent);
  if (uBlurOrSharpDIR > 0.5 && uSharpnessDIR > 0.0) {
    float around = 0.0;
    for (int y = -1; y <= 1; ++y)
      for (int x = -1; x <= 1; ++x)
        if (x != 0 || y != 0) around += directionFacing(p_texel + int2(x, y), p_normal, p_tangent);
    v = v + uSharpnessDIR * (v - around / 8.0);
  }
  v = (v - uContrastCenterDIR) * uContrastDIR + uContrastCenterDIR;
  v = saturate(v * max(uIntensityDIR, 0.0));
  if (uInvertDIR > 0.5) v = 1.0 - v;
  return v;
}

#ifdef LAYER_COMPUTE
COMPUTE(8, 8, 1)
{
  int2 texel;
  if (!layerComputeTexel(GROUP_ID, GROUP_THREAD_ID, texel)) return;
  float4 frame = float4(1.0, 0.0, 0.0, 1.0);
  imageStore(oLayerTarget, texel, layerComposite(generatorColor(directionValue(texel, float3(0.0, 0.0, 1.0), frame)), texel));
}
#else
BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  INPUT1(float3, inWorldPosition)
  INPUT2(float3, inWorldNormal)
  INPUT3(float4, inWorldTangent)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 texel = int2(IN_POSITION.xy);
  float4 value = layerComposite(generatorColor(directionValue(texel, inWorldNormal, inWorldTangent)), texel);
#ifdef RASTER_IN_PLACE
  imageStore(oLayerTarget, texel, value);
  OUT_COLOR0 = float4(1.0, 1.0, 1.0, 1.0);
#else
  OUT_COLOR0 = value;
#endif
}
#endif
