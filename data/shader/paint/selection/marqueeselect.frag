// The marquee and ellipse in a scene viewport: each texel's surface point projected into the
// view, covered by the shape in view pixels (uSelectionArea in 0..1 of the view, y up), and,
// with uShadowing, seen from the view.
#include "selectshape.h"
uniform int2 uVPSize;
#include "visibility.h"

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  INPUT1(float3, inNormal)
  INPUT2(float4, inWorld)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float3 pixel = viewPixel(inWorld);
  float value = 0.0;
  if (pixel.z > 0.0) {
    float4 area = uSelectionArea * float4(uVPSize, uVPSize);
    value = shapeCoverage(pixel.xy, area, 1.0) * visibility(inWorld, pixel.xy);
  }
  OUT_COLOR0 = float4(value, value, value, 1.0);
}
