// Full-screen triangle without vertex input: vertices 0, 1, 2 at clip (-1, -1), (3, -1),
// (-1, 3), counter-clockwise (front facing with the default winding). The output coordinate
// has the top row at v = 0, as the screen's textures are stored.
BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  float2 corner = float2(float((vertexId & 1u) << 1u), float(vertexId & 2u));
  outTexCoord = float2(corner.x, 1.0 - corner.y);
  OUT_POSITION = float4(corner * 2.0 - 1.0, 0.5, 1.0);
}
