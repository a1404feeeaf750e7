// Shadow shrink: one full-screen triangle over a 512 x 512 simple shadow layer, with texture
// coordinates whose origin is the first stored row.
BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  float2 position = float2(vertexId == 1 ? 3.0 : -1.0, vertexId == 2 ? 3.0 : -1.0);
  outTexCoord = float2(position.x * 0.5 + 0.5, 0.5 - position.y * 0.5);
  OUT_POSITION = float4(position, 0.5, 1.0);
}
