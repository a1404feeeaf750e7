// Fog over the frame, one full-screen pass. Each pixel's view ray is rebuilt through the
// inverse projection and view; its length d is the prepass distance (the sky counts as
// infinitely far). The fog's opacity along d is uFogOpacity x (1 - e^(-d k)) (exponential),
// x min(1, d k) (linear) or x (1 - 1 / (1 + d k)^2) (inverse square), k = 1 / distance.
//   FOG_IBL:  the sky's spherical-harmonics light (uFogLightSphere, band-scaled by the
//             dispersion) scattered towards the eye; premultiplied colour and coverage.
//   FOG_DIR / FOG_SPOT / FOG_OMNI: one light's scattered light, ray-marched in 16 dithered
//             steps through the part of the ray inside the scene's sphere (uCylinder), each
//             step weighted by the opacity the fog gains there; FOG_SHADOWS tests each step
//             against the light's simple shadow layer. Light passes only add (alpha 0).
// Nothing that is not finite is ever written.
USE_TEXTURE2D(tScreenDepth);
uniform float3 uFogColor;
uniform float uFogOpacity;
uniform float uFogInvDistance;
uniform float uFogDispersion;
uniform float uFogIllum;
uniform float3 uFogType;
uniform float4 uScreenScaleBias;
uniform float uFlip;
// How far behind the camera the eye stands along the view axis (an orthographic view fitted to
// the scene; 0 otherwise): the fog begins that far along the ray, on the camera's plane.
uniform float uEyePullBack;
uniform float4x4 uUnproject;
uniform float4x4 uInvViewMatrix;
uniform float4x4 uLightMatrix;
uniform float4 uFogLightSphere[9];
#ifndef FOG_IBL
#define FOG_MAX_LIGHTS 64
uniform float4 uLightPosition[FOG_MAX_LIGHTS];
uniform float3 uLightColor[FOG_MAX_LIGHTS];
uniform float4 uSpotParams;
uniform float uInvRadius;
uniform float uShadowLayer;
uniform float4x4 uShadowMatrix;
uniform float4x4 uShadowProjection;
uniform float uDitherOffset;
uniform float4 uCylinder;
USE_TEXTURE2DARRAY(tShadowMap);
#endif

#define FOG_STEPS 16

float fogOpacity(float p_distance)
{
  float x = max(p_distance, 0.0) * uFogInvDistance;
  float exponential = 1.0 - exp(-x);
  float linearRamp = min(1.0, x);
  float inverseSquare = 1.0 - 1.0 / ((1.0 + x) * (1.0 + x));
  if (x > 1e30)
  {
    exponential = 1.0;
    inverseSquare = 1.0;
  }
  return uFogOpacity * dot(uFogType, float3(linearRamp, inverseSquare, exponential));
}

float3 fogSky(float3 p_direction)
{
  float3 d = normalize(mul(uLightMatrix, float4(p_direction, 0.0)).xyz);
  float3 c = uFogLightSphere[0].rgb;
  c += uFogLightSphere[1].rgb * d.y + uFogLightSphere[2].rgb * d.z + uFogLightSphere[3].rgb * d.x;
  c += uFogLightSphere[4].rgb * (d.x * d.y) + uFogLightSphere[5].rgb * (d.y * d.z);
  c += uFogLightSphere[6].rgb * (3.0 * d.z * d.z - 1.0) + uFogLightSphere[7].rgb * (d.x * d.z);
  c += uFogLightSphere[8].rgb * (d.x * d.x - d.y * d.y);
  return max(c, float3(0.0, 0.0, 0.0));
}

#ifndef FOG_IBL
// Visibility of the light at a world position from its simple shadow layer.
float fogShadow(float3 p_position)
{
#ifdef FOG_SHADOWS
  float4 lightView = mul(uShadowMatrix, float4(p_position, 1.0));
  float distance = length(lightView.xyz);
  float2 uv;
#ifdef FOG_OMNI
  float3 n = lightView.xyz / max(abs(lightView.x) + abs(lightView.y) + abs(lightView.z), 1e-8);
  float2 folded = (1.0 - abs(n.zx)) * float2(n.x >= 0.0 ? 1.0 : -1.0, n.z >= 0.0 ? 1.0 : -1.0);
  float2 o = n.y >= 0.0 ? n.xz : folded;
  uv = o * 0.5 + 0.5;
  uv.y = uFlip < 0.0 ? 1.0 - uv.y : uv.y;
#else
  float4 clip = mul(uShadowProjection, lightView);
  if (clip.w <= 0.0) return 0.0;
  uv = clip.xy / clip.w * float2(0.5, 0.5 * uFlip) + 0.5;
  if (any(uv < 0.0) || any(uv > 1.0)) return 1.0;
#endif
  float stored = texture2DArrayLod(tShadowMap, float3(uv, uShadowLayer), 0.0).r;
  return distance <= stored * 1.01 + 1e-4 ? 1.0 : 0.0;
#else
  return 1.0;
#endif
}

// The light arriving at a world position (before shadowing), as the lighting pass sees it,
// faded out towards the light's range.
float3 fogLightAt(float3 p_position)
{
  float4 p = uLightPosition[0];
#ifdef FOG_DIR
  return uLightColor[0];
#else
  float3 toLight = p.xyz - p_position;
  float distanceSquared = max(dot(toLight, toLight), 1e-8);
  float range = saturate(1.0 - distanceSquared * uInvRadius * uInvRadius);
  float3 light = uLightColor[0] / distanceSquared * range * range;
#ifdef FOG_SPOT
  float along = dot(-toLight, uSpotParams.xyz);
  if (along <= 0.0 || along * along < uSpotParams.w * distanceSquared) light = float3(0.0, 0.0, 0.0);
#endif
  return light;
#endif
}

// The part [r_near, r_far] of the ray inside the scene's sphere; false when it misses. A
// sphere of radius 0 (a scene without meshes) limits nothing. The sphere is chosen by selects,
// not by a branch on uCylinder alone: software drivers build a program again for every draw
// whose constants decide a branch.
bool fogClipToScene(float3 p_origin, float3 p_direction, inout float r_near, inout float r_far)
{
  bool unlimited = uCylinder.w <= 0.0;
  float3 oc = p_origin - uCylinder.xyz;
  float b = dot(oc, p_direction);
  float c = dot(oc, oc) - uCylinder.w;
  float h = b * b - c;
  float root = sqrt(max(h, 0.0));
  float clippedNear = max(r_near, -b - root);
  float clippedFar = min(r_far, -b + root);
  bool inside = h >= 0.0 && clippedFar > clippedNear;
  r_near = unlimited ? r_near : clippedNear;
  r_far = unlimited ? r_far : clippedFar;
  return unlimited ? true : inside;
}
#endif

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float2 screen = (IN_POSITION.xy + uScreenScaleBias.zw) * uScreenScaleBias.xy;
  float stored = imageLoad(tScreenDepth, int2(IN_POSITION.xy)).r;
  float2 ndc = float2(screen.x * 2.0 - 1.0, (screen.y * 2.0 - 1.0) * uFlip);
  // The view ray through the pixel (near and middle depth; the far plane may be infinite),
  // started where it crosses the eye's plane: the eye for perspective views.
  float4 nearPoint = mul(uUnproject, float4(ndc, 0.0, 1.0));
  float4 midPoint = mul(uUnproject, float4(ndc, 0.5, 1.0));
  float3 onNear = nearPoint.xyz / nearPoint.w;
  float3 viewDirection = normalize(midPoint.xyz / midPoint.w - onNear);
  float3 viewOrigin = onNear - viewDirection * (onNear.z / min(viewDirection.z, -1e-6));
  // The prepass distance is measured from the eye; the sky counts as infinitely far.
  float distance = stored > 0.0 ? sqrt(max(stored * stored - dot(viewOrigin.xy, viewOrigin.xy), 0.0)) : 1e32;
  distance = max(distance - uEyePullBack, 0.0);
  float3 direction = normalize(mul(uInvViewMatrix, float4(viewDirection, 0.0)).xyz);
  float3 eye = mul(uInvViewMatrix, float4(viewOrigin, 1.0)).xyz + direction * uEyePullBack;
  float4 result = float4(0.0, 0.0, 0.0, 0.0);
#ifdef FOG_IBL
  float opacity = saturate(fogOpacity(distance));
  result = float4(uFogColor * fogSky(-direction) * uFogIllum * opacity, opacity);
#else
  float nearT = 0.0;
  float farT = min(distance, 1e6 / max(uFogInvDistance, 1e-6));
  if (fogClipToScene(eye, direction, nearT, farT))
  {
    float3 sum = float3(0.0, 0.0, 0.0);
    float previous = fogOpacity(nearT);
    float stepLength = (farT - nearT) / float(FOG_STEPS);
    for (int i = 0; i < FOG_STEPS; ++i)
    {
      float t1 = nearT + (float(i) + 1.0) * stepLength;
      float opacity = fogOpacity(t1);
      float3 p = eye + direction * (nearT + (float(i) + frac(uDitherOffset + float(i) * 0.618034)) * stepLength);
      sum += fogLightAt(p) * fogShadow(p) * (opacity - previous);
      previous = opacity;
    }
    result = float4(uFogColor * sum * uFogIllum, 0.0);
  }
#endif
  if (any(isnan(result)) || any(isinf(result))) result = float4(0.0, 0.0, 0.0, 0.0);
  OUT_COLOR0 = result;
}
