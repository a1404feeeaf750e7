// UV triangle map, pixel stage: the triangle identifier (uTriangleOffset + the primitive, so
// identifiers start at 1 and 0 means no triangle) in red and 1 in green, the mark of a texel a
// triangle covers (the smear writes its ring number + 1 there).
uniform int uTriangleOffset;

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  OUT_COLOR0 = float4(float(uint(uTriangleOffset) + IN_PRIMITIVEID), 1.0, 0.0, 0.0);
}
