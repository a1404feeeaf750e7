// Coverage of a dithered surface: the alpha itself (the tracer draws its own random numbers).
#include "coverage.h"

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float a = saturate(coverageAlpha(inTexCoord));
  OUT_COLOR0 = float4(a, a, a, 1.0);
}
