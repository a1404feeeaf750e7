// Depth of field composite, full resolution. The blend makes the result
//   colour = composite.rgb + sharp x composite.a
// so this returns the defocused colour premultiplied and, in alpha, how much of the sharp
// frame remains. With DOF_ALPHA the blend is off and only alpha is written: the sharp alpha
// comes from the copy (tDestAlphaCopy, red) and the layers hold alpha in every channel.
//   blur: how far the pixel's own circle c is from sharp, saturate(|c| x -uFarBlend.x +
//         uFarBlend.y); a blurred pixel takes the far layer's weighted average (behind a
//         near pixel that is what lies behind it, spread by its own circle)
//   near: the near layer's average, over everything by the layer's coverage (its weight sum)
uniform float2 uBokehSize;
uniform float4 uFocusParams;
uniform float4 uOrthoUnproject;
uniform float4 uOrthoDepth;
uniform float2 uFarBlend;
uniform float2 uTexelSize;
USE_TEXTURE2D_NOSAMPLER(tFar);
USE_TEXTURE2D_NOSAMPLER(tNear);
USE_TEXTURE2D_NOSAMPLER(tDepth);
USE_TEXTURE2D_NOSAMPLER(tLowResColor);
USE_SAMPLER(sSampler);
#ifdef DOF_ALPHA
USE_TEXTURE2D_NOSAMPLER(tDestAlphaCopy);
#endif

// The distance the lens focuses at, from the stored distance from the eye (0: nothing drawn)
// at texture coordinate p_uv: as stored for a perspective view; for an orthographic one the
// depth along the view axis from the camera, whose eye may stand uOrthoDepth.y behind it.
// What lies behind the camera's plane counts as at the lens (the nearest blur).
float lensDistance(float p_stored, float2 p_uv)
{
  if (uOrthoDepth.x == 0.0 || !(p_stored > 0.0)) return p_stored;
  float2 xy = p_uv * uOrthoUnproject.xy + uOrthoUnproject.zw;
  float depth = sqrt(max(p_stored * p_stored - dot(xy, xy), 0.0)) - uOrthoDepth.y;
  return depth > 1e-20 ? depth : 1e-20;
}

float circleOfConfusion(float p_distance, float4 p_focus)
{
  float a = p_distance > 0.0 ? 1.0 - p_focus.x / p_distance : 1.0;
  if (abs(a) >= p_focus.w * abs(p_focus.z))
    return a == 0.0 ? 0.0 : (a > 0.0 ? p_focus.w : -p_focus.w) * (p_focus.y > 0.0 ? 1.0 : -1.0);
  return a / p_focus.z;
}

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int3 pixel = int3(int2(IN_POSITION.xy), 0);
  float c = circleOfConfusion(lensDistance(tDepth.Load(pixel).r, (float2(pixel.xy) + 0.5) * uOrthoDepth.zw), uFocusParams);
  float4 farSum = textureWithSamplerLod(tFar, sSampler, inTexCoord, 0.0);
  float4 nearSum = textureWithSamplerLod(tNear, sSampler, inTexCoord, 0.0);
  float blurAmount = farSum.a > 1e-6 ? saturate(-abs(c) * uFarBlend.x + uFarBlend.y) : 0.0;
  float3 farColor = farSum.a > 1e-6 ? farSum.rgb / farSum.a : float3(0.0, 0.0, 0.0);
  float nearAmount = saturate(nearSum.a);
  float3 nearColor = nearSum.a > 1e-6 ? nearSum.rgb / nearSum.a : float3(0.0, 0.0, 0.0);
  float3 defocused = farColor * (blurAmount * (1.0 - nearAmount)) + nearColor * nearAmount;
  float sharp = (1.0 - blurAmount) * (1.0 - nearAmount);
#ifdef DOF_ALPHA
  float alpha = tDestAlphaCopy.Load(pixel).r * sharp + defocused.r;
  OUT_COLOR0 = float4(0.0, 0.0, 0.0, saturate(alpha));
#else
  OUT_COLOR0 = float4(defocused, sharp);
#endif
}
