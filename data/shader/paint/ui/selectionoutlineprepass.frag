// The selection outline's pre-pass: per screen pixel the selection value of the nearest
// visible texel of the project (red), and 1 in alpha where a mesh of the project lies.
USE_TEXTURE2D(tSelection);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float selected = texture2DLod(tSelection, inTexCoord, 0.0).r;
  OUT_COLOR0 = float4(selected, selected, selected, 1.0);
}
