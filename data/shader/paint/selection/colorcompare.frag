// The wand's selection anywhere in the texture: a texel of the target is 1 where the source
// texel it covers matches the sample texel, 0 elsewhere. The sample texel is the one the
// contiguous fill seeds at: the texel under uSamplePoint, (trunc(w u), trunc(h v)), held inside
// the source. A texel matches when the sum of its four channels' differences from the sample
// is at most four times uTolerance (0..1), the 8-bit colour rule of the contiguous fill on the
// 0..1 scale. The target (the working selection, uTargetSize) may be larger than the source
// (uTexSize): each target texel reads the source texel under it.
USE_TEXTURE2D_NOSAMPLER(tTex);
uniform float uTolerance;
uniform float2 uSamplePoint;
uniform int2 uTexSize;
uniform int2 uTargetSize;

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 last = max(uTexSize - int2(1, 1), int2(0, 0));
  float2 seed = floor(float2(uTexSize) * saturate(uSamplePoint));
  float4 sample = tTex.Load(int3(clamp(int2(seed), int2(0, 0), last), 0));
  int2 target = max(uTargetSize, int2(1, 1));
  int2 texel = clamp(int2(floor(IN_POSITION.xy * float2(uTexSize) / float2(target))), int2(0, 0), last);
  float4 difference = abs(tTex.Load(int3(texel, 0)) - sample);
  float distance = difference.r + difference.g + difference.b + difference.a;
  float inside = distance <= 4.0 * uTolerance + 1.0e-5 ? 1.0 : 0.0;
  OUT_COLOR0 = float4(inside, inside, inside, 1.0);
}
