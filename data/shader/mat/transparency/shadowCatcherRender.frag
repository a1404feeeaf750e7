// Coverage of a shadow catcher: its alpha (the fade-out depends on the traced point and is
// applied by the tracer).
#include "coverage.h"

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float a = saturate(coverageAlpha(inTexCoord));
  OUT_COLOR0 = float4(a, a, a, 1.0);
}
