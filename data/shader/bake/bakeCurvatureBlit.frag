// The resolved curvature back into the bake target: the value in every colour channel, the
// coverage as alpha (texels no destination covers keep the bias with alpha 0 for padding).
USE_TEXTURE2D(tInput);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float2 v = imageLoad(tInput, int2(IN_POSITION.xy)).xy;
  OUT_COLOR0 = float4(v.x, v.x, v.x, v.y);
}
