// The visibility depth: the nearest surface's linear depth per view pixel (the depth test keeps
// the nearest).
BEGIN_PARAMS
  INPUT0(float, inDepth)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  OUT_COLOR0 = float4(inDepth, inDepth, inDepth, inDepth);
}
