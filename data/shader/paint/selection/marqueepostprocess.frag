// The screen-shape selections' post-process: the raw coverage kept within 0..1, texel for texel.
USE_TEXTURE2D_NOSAMPLER(tTex);
uniform int2 uBufferSize;

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 p = clamp(int2(IN_POSITION.xy), int2(0, 0), max(uBufferSize - int2(1, 1), int2(0, 0)));
  float value = saturate(tTex.Load(int3(p, 0)).r);
  OUT_COLOR0 = float4(value, value, value, 1.0);
}
