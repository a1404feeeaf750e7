// Coverage of a cutout: 1 where the alpha reaches the threshold, else 0.
#include "coverage.h"

uniform float uAlphaTestValue;

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float covered = coverageAlpha(inTexCoord) >= uAlphaTestValue ? 1.0 : 0.0;
  OUT_COLOR0 = float4(covered, covered, covered, 1.0);
}
