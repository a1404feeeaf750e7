// Adds gathered screen-space light (tInput, from the reflection gather or the diffuse bounce)
// to the lit image, scaled by uBrightness; the blend adds it. With COMPOSITE_DUAL the same
// light goes to both targets (the main colour and the indirect colour). Alpha is left as it
// was (0 added).
USE_TEXTURE2D(tInput);
uniform float uBrightness;

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
#ifdef COMPOSITE_DUAL
  OUTPUT_COLOR1(float4)
#endif
END_PARAMS
{
  float3 light = max(texture2DLod(tInput, inTexCoord, 0.0).rgb, 0.0) * uBrightness;
  OUT_COLOR0 = float4(light, 0.0);
#ifdef COMPOSITE_DUAL
  OUT_COLOR1 = float4(light, 0.0);
#endif
}
