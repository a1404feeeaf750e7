// Omni shadow shrink: the cube map unwrapped octahedrally into a 512 x 512 simple layer (the
// fog looks directions up the same way). Texel (u, v) holds the distance in the light-frame
// direction decoded from (2u - 1, 2v - 1), v taken from the bottom row up when uFlipVertical.
USE_TEXTURECUBE(tInput);
uniform int uFlipVertical;

float3 octahedralDirection(float2 p_o)
{
  float3 n = float3(p_o.x, 1.0 - abs(p_o.x) - abs(p_o.y), p_o.y);
  float t = saturate(-n.y);
  n.x += n.x >= 0.0 ? -t : t;
  n.z += n.z >= 0.0 ? -t : t;
  return normalize(n);
}

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float2 uv = float2(inTexCoord.x, uFlipVertical != 0 ? 1.0 - inTexCoord.y : inTexCoord.y);
  float3 direction = octahedralDirection(uv * 2.0 - 1.0);
  OUT_COLOR0 = float4(textureCubeLod(tInput, direction, 0.0).r, 0.0, 0.0, 0.0);
}
