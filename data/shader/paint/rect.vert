// A rectangle from six vertices without vertex input: uPosAndSize is its top left corner and
// size as fractions of the viewport (origin top left, y down). outLocal runs 0..1 across the
// rectangle, left to right and bottom to top.
uniform float4 uPosAndSize;

static const float2 kCorners[6] = {float2(0.0, 0.0), float2(1.0, 0.0), float2(0.0, 1.0),
                                   float2(0.0, 1.0), float2(1.0, 0.0), float2(1.0, 1.0)};

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float2, outLocal)
END_PARAMS
{
  float2 corner = kCorners[vertexId % 6u];
  // corner.y counts from the rectangle's top.
  float2 fraction = uPosAndSize.xy + corner * uPosAndSize.zw;
  outLocal = float2(corner.x, 1.0 - corner.y);
  OUT_POSITION = float4(fraction.x * 2.0 - 1.0, 1.0 - fraction.y * 2.0, 0.5, 1.0);
}
