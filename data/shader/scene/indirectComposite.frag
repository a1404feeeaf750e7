// Puts the indirect light (tIndirectColor) over the main colour: the blend adds the colour and
// keeps the main colour by one minus the indirect mask (tIndirectMask) where the indirect pass
// covered it.
USE_TEXTURE2D(tIndirectColor);
USE_TEXTURE2D(tIndirectMask);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 pixel = int2(IN_POSITION.xy);
  float3 indirect = max(imageLoad(tIndirectColor, pixel).rgb, 0.0);
  float mask = saturate(imageLoad(tIndirectMask, pixel).r);
  OUT_COLOR0 = float4(indirect, mask);
}
