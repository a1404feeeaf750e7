// Full-screen triangle without vertex input, wound clockwise: vertices 0, 1, 2 at clip
// (-1, -1), (-1, 3), (3, -1), for passes drawn with the reversed winding. The output coordinate
// has the top row at v = 0, as the screen's textures are stored.
BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  float2 corner = float2(float(vertexId & 2u), float((vertexId & 1u) << 1u));
  outTexCoord = float2(corner.x, 1.0 - corner.y);
  OUT_POSITION = float4(corner * 2.0 - 1.0, 0.5, 1.0);
}
