// The texture export preview: three vertices without a vertex buffer make one triangle over the
// whole viewport; the texture coordinate runs 0..1 across the viewport from the bottom left.
BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  uint k = vertexId % 3u;
  float2 corner = float2(k == 1u ? 3.0 : -1.0, k == 2u ? 3.0 : -1.0);
  outTexCoord = corner * 0.5 + 0.5;
  OUT_POSITION = float4(corner, 0.5, 1.0);
}
