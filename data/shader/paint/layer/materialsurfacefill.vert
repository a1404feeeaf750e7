// Material surface fill: quads without vertex input, six vertices (two triangles) per quad. The
// quad uQuads spans (x0, y0)-(x1, y1) in 0-1 target space; clip space is scaled and offset by
// uViewportScaleBias (xy scale, zw bias); the corners keep the default front face.
uniform float4 uViewportScaleBias;
uniform float4 uQuads;

static const float2 kCorners[6] = {float2(0.0, 0.0), float2(1.0, 0.0), float2(0.0, 1.0),
                                   float2(1.0, 1.0), float2(0.0, 1.0), float2(1.0, 0.0)};

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  float2 corner = kCorners[vertexId % 6];
  float2 uv = lerp(uQuads.xy, uQuads.zw, corner);
  // Clip y points up and textures keep their files' bottom row at v = 0, so the target shows
  // the texture the way its file does.
  outTexCoord = uv;
  float2 position = uv * 2.0 - 1.0;
  position = position * uViewportScaleBias.xy + uViewportScaleBias.zw;
  OUT_POSITION = float4(position, 0.5, 1.0);
}
