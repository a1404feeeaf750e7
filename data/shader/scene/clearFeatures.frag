// Clears the denoiser's feature layers before the surfaces are drawn: where nothing will be
// drawn the first layer (albedo) shows the background as drawn into the main colour
// (tBackground), the second (normal) the zero normal (0.5 per channel) with alpha 0.
USE_TEXTURE2D(tBackground);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
  OUTPUT_COLOR1(float4)
END_PARAMS
{
  float4 background = imageLoad(tBackground, int2(IN_POSITION.xy));
  OUT_COLOR0 = float4(saturate(background.rgb), 1.0);
  OUT_COLOR1 = float4(0.5, 0.5, 0.5, 0.0);
}
