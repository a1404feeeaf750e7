// The supersampling resolve's quad: vertices 0..5 of two triangles over the unit square, placed
// by uScaleBias on the output tile the storage-sized tile texture resolves into.
uniform float4 uScaleBias;

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  uint corner = vertexId < 3u ? vertexId : vertexId - 2u;
  float2 q = float2(float(corner & 1u), float((corner >> 1) & 1u));
  if (vertexId == 3u) q = float2(1.0, 0.0);
  if (vertexId == 4u) q = float2(1.0, 1.0);
  if (vertexId == 5u) q = float2(0.0, 1.0);
  // Row 0 of the tile texture is the tile's top row: with clip-space y up (a positive y scale)
  // the quad's top edge, q.y = 1, reads row 0.
  outTexCoord = uScaleBias.y > 0.0 ? float2(q.x, 1.0 - q.y) : q;
  OUT_POSITION = float4(q * uScaleBias.xy + uScaleBias.zw, 0.5, 1.0);
}
