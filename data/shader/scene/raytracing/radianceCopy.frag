// Copies the accumulated radiance (tRadiance, the colour copy the samples were added into) into
// the current target.
USE_TEXTURE2D(tRadiance);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  OUT_COLOR0 = imageLoad(tRadiance, int2(IN_POSITION.xy));
}
