// Footprints as plain quads: SPLOT_COUNT quads of six vertices each, quad i centred on
// uQuadCenter[i].xy (UV) with half-size uQuadCenter[i].zw (UV), handing the fragment stage the
// position inside the quad (-1..1).
#ifndef SPLOT_COUNT
#define SPLOT_COUNT 13
#endif
uniform float4 uQuadCenter[SPLOT_COUNT];
uniform float uFlip;

static const float2 kQuadCorners[6] = {float2(-1.0, -1.0), float2(1.0, -1.0), float2(-1.0, 1.0),
                                       float2(-1.0, 1.0), float2(1.0, -1.0), float2(1.0, 1.0)};

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outCorner)
END_PARAMS
{
  uint quad = min(vertexId / 6u, uint(SPLOT_COUNT - 1));
  float2 corner = kQuadCorners[vertexId % 6u];
  float4 q = uQuadCenter[quad];
  float2 uv = q.xy + corner * q.zw;
  outCorner = corner;
  OUT_POSITION = float4(uv.x * 2.0 - 1.0, (uv.y * 2.0 - 1.0) * uFlip, 0.5, 1.0);
}
