// Full-screen triangle of the live compositor's passes (no vertex input); outTexCoord has v = 0
// on the first row.
BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  float2 corner = float2(float(vertexId & 2u), float((vertexId & 1u) << 1u));
  outTexCoord = corner;
  OUT_POSITION = float4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.5, 1.0);
}
