// The polygon and lasso on the texture canvas: each texel's texture coordinate placed in the
// canvas view through uUVRect (the texture-space rectangle the canvas shows: corner, size)
// takes the outline raster's value there.
uniform int2 uVPSize;
uniform float4 uUVRect;
#include "outlineraster.h"

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float2 size = float2(abs(uUVRect.z) > 1.0e-8 ? uUVRect.z : 1.0e-8, abs(uUVRect.w) > 1.0e-8 ? uUVRect.w : 1.0e-8);
  float2 view01 = (inTexCoord - uUVRect.xy) / size;
  float value = all(view01 >= float2(0.0, 0.0)) && all(view01 <= float2(1.0, 1.0)) ? outlineValue(view01) : 0.0;
  OUT_COLOR0 = float4(value, value, value, 1.0);
}
