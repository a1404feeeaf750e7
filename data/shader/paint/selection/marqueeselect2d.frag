// The marquee and ellipse on the texture canvas: the shape is in texture coordinates
// (uSelectionArea), measured in the mask's texels (uVPSize is the working selection's size,
// twice the mask's when anti-aliased), so a drag selects the same texels at any zoom.
#include "selectshape.h"
uniform int2 uVPSize;

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float2 texels = float2(uVPSize) / (uAA != 0 ? 2.0 : 1.0);
  float value = shapeCoverage(inTexCoord * texels, uSelectionArea * float4(texels, texels), uAA != 0 ? 0.5 : 1.0);
  OUT_COLOR0 = float4(value, value, value, 1.0);
}
