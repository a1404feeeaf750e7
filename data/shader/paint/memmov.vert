// Copies a rectangle of tTex onto the rectangle uDest of the target: both in fractions of
// their sizes, uDest with y counted from the target's row 0, uSrc with its vertical axis running
// from the source's last row (0) to its row 0 (1). uSrc = (0, 1, 1, -1) copies unflipped.
uniform float4 uDest;
uniform float4 uSrc;

// Wound front-facing for the default raster state.
static const float2 kCorners[6] = {float2(0.0, 0.0), float2(0.0, 1.0), float2(1.0, 0.0),
                                   float2(1.0, 0.0), float2(0.0, 1.0), float2(1.0, 1.0)};

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  float2 corner = kCorners[vertexId % 6u];
  float2 position = uDest.xy + corner * uDest.zw;
  float2 source = uSrc.xy + corner * uSrc.zw;
  // Texture coordinates count from row 0.
  outTexCoord = float2(source.x, 1.0 - source.y);
  OUT_POSITION = float4(position.x * 2.0 - 1.0, 1.0 - position.y * 2.0, 0.5, 1.0);
}
