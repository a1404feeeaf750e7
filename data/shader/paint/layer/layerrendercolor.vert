// A layer pass over rectangles of the target: 6 vertices (two triangles, wound front-facing
// for the default raster state) per rectangle of uQuads (x, y, width, height in target units
// 0..1; the full-target quad is the one rectangle (0, 0, 1, 1)), from the vertex index without
// vertex input, placed by uViewportScaleBias (scale x, y, bias x, y). outTexCoord is the target
// position, v = 0 on the first row.
uniform float4 uViewportScaleBias;
uniform float4 uQuads[16];

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  const float2 kCorners[6] = {float2(0.0, 0.0), float2(0.0, 1.0), float2(1.0, 0.0),
                              float2(1.0, 0.0), float2(0.0, 1.0), float2(1.0, 1.0)};
  float4 quad = uQuads[min(vertexId / 6u, 15u)];
  float2 corner = quad.xy + kCorners[vertexId % 6u] * quad.zw;
  outTexCoord = corner;
  // Clip y points up: v = 0 (the first row) is at the top.
  // The aim works on the target's -1..1 square with y down the rows: (1, 1, 0, 0) draws the target
  // itself, (w, h, -(2u - 1) w, -(2v - 1) h) puts the map position (u, v) at the centre of the target.
  float2 placed = (corner * 2.0 - 1.0) * uViewportScaleBias.xy + uViewportScaleBias.zw;
  OUT_POSITION = float4(placed.x, -placed.y, 0.5, 1.0);
}
