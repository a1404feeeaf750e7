// The gradient tool's 3D gradient over the project's meshes. The start and end view rays span
// two planes (uPlanePos/uPlaneDir): a is the surface point's place between them (0 on the
// start ray's plane, 1 on the end ray's); the side planes (uSidePlanePos/uSidePlaneDir) across
// them give b, the place beside the line, centred on it. Both are in units of the gradient's
// length, so the modes read as in the 2D gradient: linear a, radial |(a, b)|, reflected |a|,
// diamond |a| + |b|, knurled max(|a|, |b|). With symmetry every instance's mirrored point is
// tried and the strongest coverage kept; faces turned further than uMaxAngle from the instance's
// view axis are culled (ramp uFalloffAmount).
#include "paintstencil.h"

uniform float4 uPlanePos1;
uniform float4 uPlanePos2;
uniform float4 uPlaneDir1;
uniform float4 uPlaneDir2;
uniform float4 uSidePlanePos1;
uniform float4 uSidePlanePos2;
uniform float4 uSidePlaneDir1;
uniform float4 uSidePlaneDir2;
uniform float4 uFrontDir1;
uniform float4 uFrontDir2;
uniform int uOrthoMode;
uniform float uRadialRange;
uniform int uSymmetryCount;
uniform float4x4 uSymmetryMats[16];
uniform float4x4 uSymmetryVPMats[16];
uniform float4 uRefNormals[16];
uniform float uFalloffAmount;
uniform float uMaxAngle;
uniform int uInvertEffect;
uniform int uGradientMode;
uniform float2 uTileValues;
uniform float uContrast;
uniform int uBlendExistingAlphas;
uniform int uEncodeColor;
USE_TEXTURE2D(tTextureColorGradient);
USE_TEXTURE2D(tTextureAlphaGradient);
USE_TEXTURE2D(tTextureOriginalSrc);
USE_TEXTURE2D(tTextureSelectionMask);
USE_TEXTURE2D(tTSNormalMap);

#define GRADIENT_LOOKUP(lookup, t, result) \
  { \
    uint lw, lh, ll; \
    imageSize2D(lookup, lw, lh, ll); \
    int n = max(int(lw), 2); \
    float x = clamp(t, 0.0, 1.0) * float(n - 1); \
    int i0 = clamp(int(floor(x)), 0, n - 2); \
    float f = x - float(i0); \
    result = lerp(imageLoad(lookup, int2(i0, 0)), imageLoad(lookup, int2(i0 + 1, 0)), f); \
  }

// The gradient parameter of a world point, 0 when the line has no length.
float gradientParameter(float3 p)
{
  float a, b;
  if (uOrthoMode != 0) {
    if (!(uRadialRange > 0.0))
      return 0.0;
    a = dot(p - uPlanePos1.xyz, uPlaneDir1.xyz) / uRadialRange;
    b = dot(p - uSidePlanePos1.xyz, uSidePlaneDir1.xyz) / uRadialRange - 0.5;
  } else {
    float d1 = dot(p - uPlanePos1.xyz, uPlaneDir1.xyz);
    float d2 = dot(p - uPlanePos2.xyz, uPlaneDir2.xyz);
    float s1 = dot(p - uSidePlanePos1.xyz, uSidePlaneDir1.xyz);
    float s2 = dot(p - uSidePlanePos2.xyz, uSidePlaneDir2.xyz);
    if (abs(d1 + d2) < 1e-12 || abs(s1 + s2) < 1e-12)
      return 0.0;
    a = d1 / (d1 + d2);
    b = s1 / (s1 + s2) - 0.5;
  }
  float t;
  if (uGradientMode == 1)
    t = length(float2(a, b));
  else if (uGradientMode == 2)
    t = abs(a);
  else if (uGradientMode == 3)
    t = abs(a) + abs(b);
  else if (uGradientMode == 4)
    t = max(abs(a), abs(b));
  else
    t = a;
  return t;
}

// A channel that keeps encoded (sRGB) values through a plain view (uEncodeColor) is blended in
// its stored values: the sRGB-blended ramp's linear samples are encoded first, as the layer
// effects encode theirs.
float3 gradientLinearToSrgb(float3 c)
{
  c = max(c, float3(0.0, 0.0, 0.0));
  float3 low = c * 12.92;
  float3 high = 1.055 * pow(c, float3(1.0 / 2.4, 1.0 / 2.4, 1.0 / 2.4)) - 0.055;
  return lerp(high, low, step(c, float3(0.0031308, 0.0031308, 0.0031308)));
}

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  INPUT1(float3, inWorldPosition)
  INPUT2(float3, inWorldNormal)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float3 normal = normalize(inWorldNormal);
  float bestCoverage = 0.0;
  float bestT = 0.0;
  int count = clamp(uSymmetryCount, 1, 16);
  for (int i = 0; i < count; ++i) {
    float3 p = mul(uSymmetryMats[i], float4(inWorldPosition, 1.0)).xyz;
    float3 axis = uRefNormals[i].xyz;
    float facing = dot(axis, axis) > 0.0 ? dot(normal, normalize(axis)) : 1.0;
    float culling = uFalloffAmount > 0.0 ? saturate((facing - uMaxAngle) / uFalloffAmount)
                                         : (facing >= uMaxAngle ? 1.0 : 0.0);
    float4 clip = mul(uSymmetryVPMats[i], float4(inWorldPosition, 1.0));
    float stencil = clip.w > 0.0 ? paintStencil(clip.xy / clip.w) : 1.0;
    float t = saturate(gradientParameter(p) * uTileValues.x);
    if (uInvertEffect != 0)
      t = 1.0 - t;
    float4 alphaSample;
    GRADIENT_LOOKUP(tTextureAlphaGradient, t, alphaSample);
    float coverage = saturate(alphaSample.r * uContrast) * culling * stencil;
    if (coverage > bestCoverage || i == 0) {
      bestCoverage = coverage;
      bestT = t;
    }
  }
  float4 color;
  GRADIENT_LOOKUP(tTextureColorGradient, bestT, color);
  if (uEncodeColor != 0) color.rgb = gradientLinearToSrgb(color.rgb);
  float coverage = bestCoverage * texture2DLod(tTextureSelectionMask, inTexCoord, 0.0).r;
  float4 original = texture2DLod(tTextureOriginalSrc, inTexCoord, 0.0);
  float keep = texture2DLod(tTSNormalMap, inTexCoord, 0.0).r * 0.0 + uFrontDir1.x * 0.0 + uFrontDir2.x * 0.0;
  float4 result;
  result.rgb = lerp(original.rgb, color.rgb, coverage) + keep;
  result.a = uBlendExistingAlphas != 0 ? lerp(original.a, 1.0, coverage) : max(original.a, coverage);
  OUT_COLOR0 = result;
}
