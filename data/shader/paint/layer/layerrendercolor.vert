// A layer pass over the whole target: two triangles from the vertex index (no vertex input),
// wound front-facing for the default raster state, placed by uViewportScaleBias (scale x, y, bias x, y in
// target units 0..1). outTexCoord is the target position, v = 0 on the first row.
uniform float4 uViewportScaleBias;

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  const float2 kCorners[6] = {float2(0.0, 0.0), float2(1.0, 0.0), float2(0.0, 1.0),
                              float2(1.0, 0.0), float2(1.0, 1.0), float2(0.0, 1.0)};
  float2 corner = kCorners[vertexId % 6u] * uViewportScaleBias.xy + uViewportScaleBias.zw;
  outTexCoord = corner;
  OUT_POSITION = float4(corner * 2.0 - 1.0, 0.5, 1.0);
}
