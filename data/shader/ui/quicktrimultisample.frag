// The colour sampler's loupe brought down from its 720 x 720 texture: the 4 x 4 texels around
// the texture coordinate (uSampleStep apart) averaged, times the interpolated colour, so the
// ring and its text keep smooth edges at a quarter of the size. The texture is premultiplied.
uniform float uPremultAlpha;
uniform float2 uSampleStep;
USE_TEXTURE2D(tTex);

BEGIN_PARAMS
  INPUT0(float4, inColor)
  INPUT1(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float4 sum = float4(0.0, 0.0, 0.0, 0.0);
  for (int y = 0; y < 4; ++y)
  {
    for (int x = 0; x < 4; ++x)
    {
      float2 offset = (float2(float(x), float(y)) - 1.5) * uSampleStep;
      sum += texture2DLod(tTex, inTexCoord + offset, 0.0);
    }
  }
  float4 color = uPremultAlpha > 0.5 ? float4(inColor.rgb * inColor.a, inColor.a) : inColor;
  OUT_COLOR0 = sum / 16.0 * color;
}
