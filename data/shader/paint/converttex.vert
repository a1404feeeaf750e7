// Two triangles over the whole target; outTexCoord has v = 0 on the target's first row, so the
// source's rows land on the same rows of the target.
// Wound front-facing for the default raster state (the conversion draws without culling anyway).
static const float2 kCorners[6] = {float2(0.0, 0.0), float2(0.0, 1.0), float2(1.0, 0.0),
                                   float2(1.0, 0.0), float2(0.0, 1.0), float2(1.0, 1.0)};

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  float2 corner = kCorners[vertexId % 6u];
  outTexCoord = corner;
  OUT_POSITION = float4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.5, 1.0);
}
