// The selection's commit: tTex sampled with linear filtering over the whole target, so a
// working selection of twice the target's size is averaged down, 2 x 2 texels to one.
USE_TEXTURE2D(tTex);
uniform int2 uTargetSize;

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float2 uv = IN_POSITION.xy / float2(max(uTargetSize, int2(1, 1)));
  float value = texture2DLod(tTex, uv, 0.0).r;
  OUT_COLOR0 = float4(value, value, value, value);
}
