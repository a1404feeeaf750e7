// One rectangle (six vertices, two counter-clockwise triangles, no vertex input) covering
// uBlitRect = (x, y, width, height) of the target as shares of its size from the top left.
// outTexCoord runs 0..1 over the rectangle with v = 0 at its top row.
uniform float4 uBlitRect;

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  // Corners per vertex: (0,0) (0,1) (1,0), (1,0) (0,1) (1,1).
  const float2 kCorners[6] = {float2(0.0, 0.0), float2(0.0, 1.0), float2(1.0, 0.0),
                              float2(1.0, 0.0), float2(0.0, 1.0), float2(1.0, 1.0)};
  float2 corner = kCorners[vertexId % 6u];
  float2 uv = uBlitRect.xy + corner * uBlitRect.zw;
  outTexCoord = corner;
  OUT_POSITION = float4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.5, 1.0);
}
