// Full-screen triangle for the bake's post-processing (padding, soften, fill): vertices 0, 1, 2
// at clip (-1, -1), (3, -1), (-1, 3).
BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  float2 corner = float2(float((vertexId & 1u) << 1u), float(vertexId & 2u));
  outTexCoord = corner;
  OUT_POSITION = float4(corner * 2.0 - 1.0, 0.5, 1.0);
}
