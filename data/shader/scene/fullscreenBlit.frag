// Texel-for-texel copy of tInput into a target of the same size (the full-screen triangle of
// fullscreenAuto.vert covers it once); blending, when a state is pushed, is the caller's.
USE_TEXTURE2D(tInput);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  OUT_COLOR0 = imageLoad(tInput, int2(IN_POSITION.xy));
}
