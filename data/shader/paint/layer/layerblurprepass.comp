// Blur prepass of an input-map processor: the input (tSrc) blurred by the processor's kernel
// into a pooled buffer of the input's format (load/store attachment 0), one thread per texel.
//
// The kernel holds uSampleCount taps along x (offsets in UV units, weights summing to 1); the
// blur is its separable product, tap (i, j) at offset (uKernel[i].x, uKernel[j].x) with weight
// uSampleWeight[i] x uSampleWeight[j], so the result is isotropic and keeps a flat input flat.
// Each tap is a bilinear read of level 0 done here from four texel loads, with texel centres
// at (x + 0.5) / width and coordinates clamped to the edge texels: an atlas does not bleed into
// its opposite edge, and the result does not depend on the input's own sampler.
//
// Normal inputs (INPUT_NORMAL, INPUT_NORMAL_OBJECT) are blurred as vectors and renormalised,
// stored back as 0.5 v + 0.5. Without BLUR_MODE, or with a radius of 0, the input is copied.
uniform float uRadius;
uniform float2 uInverseResolution;
uniform int2 uResolution;
uniform int uSampleCount;
uniform float2 uKernel[19];
uniform float uSampleWeight[19];
USE_TEXTURE2D_NOSAMPLER(tSrc);
USE_LOADSTORE_TEXTURE2D(float, oResult, 0);

float4 texelAt(int2 p)
{
  return imageLoad(tSrc, clamp(p, int2(0, 0), uResolution - int2(1, 1)));
}

// Bilinear read at a UV position, edges clamped.
float4 bilinear(float2 uv)
{
  float2 at = uv * float2(uResolution) - 0.5;
  float2 base = floor(at);
  float2 f = at - base;
  int2 p = int2(base);
  float4 a = lerp(texelAt(p), texelAt(p + int2(1, 0)), f.x);
  float4 b = lerp(texelAt(p + int2(0, 1)), texelAt(p + int2(1, 1)), f.x);
  return lerp(a, b, f.y);
}

COMPUTE(8, 8, 1)
{
  int2 texel = int2(DISPATCH_THREAD_ID.xy);
  if (texel.x >= uResolution.x || texel.y >= uResolution.y) return;
  float2 uv = (float2(texel) + 0.5) * uInverseResolution;
#ifdef BLUR_MODE
  if (uRadius <= 0.0) {
    imageStore(oResult, texel, texelAt(texel));
    return;
  }
  float4 sum = float4(0.0, 0.0, 0.0, 0.0);
  int count = min(uSampleCount, 19);
  for (int j = 0; j < count; ++j) {
    float4 row = float4(0.0, 0.0, 0.0, 0.0);
    for (int i = 0; i < count; ++i)
      row += uSampleWeight[i] * bilinear(uv + float2(uKernel[i].x, uKernel[j].x));
    sum += uSampleWeight[j] * row;
  }
#if defined(INPUT_NORMAL) || defined(INPUT_NORMAL_OBJECT)
  float3 n = sum.xyz * 2.0 - 1.0;
  float len = length(n);
  n = len > 1e-6 && len < 3.0e38 ? n / len : float3(0.0, 0.0, 1.0);
  sum.xyz = n * 0.5 + 0.5;
#endif
  imageStore(oResult, texel, sum);
#else
  imageStore(oResult, texel, texelAt(texel));
#endif
}
