// Depth of field, full-target passes (alpha copy, prepass, composite): two triangles over the
// whole output from the vertex index alone; texture coordinates start at the top row.
static const float2 kCorners[6] = {float2(-1.0, -1.0), float2(1.0, -1.0), float2(-1.0, 1.0),
                                   float2(1.0, 1.0), float2(-1.0, 1.0), float2(1.0, -1.0)};

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  float2 corner = kCorners[vertexId % 6];
  outTexCoord = float2(corner.x * 0.5 + 0.5, 0.5 - corner.y * 0.5);
  OUT_POSITION = float4(corner, 0.5, 1.0);
}
