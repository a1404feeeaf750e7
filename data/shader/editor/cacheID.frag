// Object-ID pass: the first target (four 16-bit unorm channels) takes the object id in red and
// green and the triangle number (uStartIndex / 3 + the primitive) in blue and alpha, low half
// first; each half is written as k / 65535, which the unorm conversion stores as k exactly. The
// second target takes the object's display colour.
uniform int uObjectID;
uniform int uStartIndex;
uniform float4 uColor;

float2 splitToUnorm16(uint p_value)
{
  return float2(float(p_value & 65535u), float(p_value >> 16u)) / 65535.0;
}

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
  OUTPUT_COLOR1(float4)
END_PARAMS
{
  uint primitive = uint(uStartIndex) / 3u + IN_PRIMITIVEID;
  OUT_COLOR0 = float4(splitToUnorm16(uint(uObjectID)), splitToUnorm16(primitive));
  OUT_COLOR1 = uColor;
}
