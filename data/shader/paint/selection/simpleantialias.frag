// The wand's post-process: the hard-edged selection softened at its border. Each texel becomes
// the mean of itself and the mean of its 3 x 3 neighbourhood, so the inside keeps 1, the
// outside keeps 0 and the texels on either side of the border step between them.
USE_TEXTURE2D_NOSAMPLER(tTex);
uniform int2 uBufferSize;

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 last = max(uBufferSize - int2(1, 1), int2(0, 0));
  int2 p = clamp(int2(IN_POSITION.xy), int2(0, 0), last);
  float centre = saturate(tTex.Load(int3(p, 0)).r);
  float sum = 0.0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) sum += saturate(tTex.Load(int3(clamp(p + int2(dx, dy), int2(0, 0), last), 0)).r);
  float value = 0.5 * centre + 0.5 * sum / 9.0;
  OUT_COLOR0 = float4(value, value, value, 1.0);
}
