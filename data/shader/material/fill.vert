// Material fill: quads without vertex input, six vertices (two triangles, counter-clockwise)
// per quad. Each quad of uQuads spans (x0, y0)-(x1, y1) in 0-1 target space; the result is
// mapped to clip space and scaled and offset by uViewportScaleBias (xy scale, zw bias).
uniform float4 uViewportScaleBias[1];
uniform float4 uQuads[1];

static const float2 kCorners[6] = {float2(0.0, 0.0), float2(1.0, 0.0), float2(0.0, 1.0),
                                   float2(1.0, 1.0), float2(0.0, 1.0), float2(1.0, 0.0)};

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
END_PARAMS
{
  float2 corner = kCorners[vertexId % 6];
  float4 quad = uQuads[0];
  float2 position = lerp(quad.xy, quad.zw, corner) * 2.0 - 1.0;
  position = position * uViewportScaleBias[0].xy + uViewportScaleBias[0].zw;
  OUT_POSITION = float4(position, 0.5, 1.0);
}
