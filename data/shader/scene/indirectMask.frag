// Indirect-only views: clears the main colour where the indirect pass drew a surface. The blend
// multiplies the target's colour by the output alpha, one minus the indirect mask.
USE_TEXTURE2D(tIndirectMask);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float mask = saturate(imageLoad(tIndirectMask, int2(IN_POSITION.xy)).r);
  OUT_COLOR0 = float4(0.0, 0.0, 0.0, 1.0 - mask);
}
