// The whole target from six vertices without vertex input (the blur's mask and skirt passes).
static const float2 kSimpleCorners[6] = {float2(0.0, 0.0), float2(0.0, 1.0), float2(1.0, 0.0),
                                         float2(1.0, 0.0), float2(0.0, 1.0), float2(1.0, 1.0)};

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
END_PARAMS
{
  float2 corner = kSimpleCorners[vertexId % 6u];
  OUT_POSITION = float4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.5, 1.0);
}
