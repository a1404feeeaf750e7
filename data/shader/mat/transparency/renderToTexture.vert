// The coverage render of the transparency subroutines: one triangle over the whole output.
// Clip-space y points up (the GPU library flips the viewport), so texture coordinate (0, 0)
// lands on the output's first pixel row and column, and pixel (x, y) is
// shaded at ((x + 1/2) / W, (y + 1/2) / H).
BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  float2 corner = float2(float(vertexId & 2u), float((vertexId << 1) & 2u));  // counter-clockwise
  outTexCoord = corner;
  OUT_POSITION = float4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.0, 1.0);
}
