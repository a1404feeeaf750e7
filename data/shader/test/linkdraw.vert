// Test vertex stage: a triangle over the whole target made from the vertex number alone (no
// vertex buffer), writing two constant varyings of which the paired pixel stage reads only
// the second.
BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float4, outFirst)
  OUTPUT1(float4, outSecond)
END_PARAMS
{
  // Vertices 0, 1, 2 at (-1,-1), (3,-1), (-1,3): the clip square lies inside.
  float2 corner = float2((vertexId << 1) & 2, vertexId & 2);
  OUT_POSITION = float4(corner * 2.0 - 1.0, 0.0, 1.0);
  outFirst = float4(1.0, 0.4, 0.0, 1.0);
  outSecond = float4(0.0, 1.0, 0.2, 1.0);
}
