// The canvas quad: four corners (x, y, u, v) in GUI quad order (top-left, bottom-left,
// bottom-right, top-right), expanded into two triangles without vertex input.
uniform float4x4 uModel;
uniform float4x4 uViewProjection;
uniform float4 uVerts[4];

static const int kCanvasCorner[6] = {0, 1, 2, 0, 2, 3};

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  float4 corner = uVerts[kCanvasCorner[vertexId % 6u]];
  outTexCoord = corner.zw;
  OUT_POSITION = mul(uViewProjection, mul(uModel, float4(corner.xy, 0.0, 1.0)));
}
