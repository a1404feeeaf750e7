// Two triangles covering the target (six vertices, no vertex input); the texture coordinate
// runs 0..1 from the first stored row and column.
BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  // (0,0) (1,0) (0,1) | (1,0) (1,1) (0,1)
  uint k = vertexId % 6u;
  float u = (k == 1u || k == 3u || k == 4u) ? 1.0 : 0.0;
  float v = (k == 2u || k == 4u || k == 5u) ? 1.0 : 0.0;
  outTexCoord = float2(u, v);
  OUT_POSITION = float4(u * 2.0 - 1.0, v * 2.0 - 1.0, 0.5, 1.0);
}
